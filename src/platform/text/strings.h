// Fixed-length text operations as the program uses them. Texts are code page 437 bytes,
// one byte a column, and a text is equal to itself padded with any number of blanks.
// Where Center has an odd number of blanks to add, the extra blank goes to the right.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/text/fields.h"

namespace gw {

// Cut or blank-pad into a fixed-length destination.
void AssignString(std::span<char> dest, std::string_view src);
template <std::size_t N>
void AssignString(Text<N>& dest, std::string_view src) {
  AssignString(std::span<char>(dest.bytes, N), src);
}
template <std::size_t N>
void PopString(Text<N>& dest, std::string_view src) {
  AssignString(dest, src);
}

// 0 when equal with the shorter side padded with blanks, otherwise the sign of the first
// difference (bytes compared unsigned).
int CompareStrings(std::string_view a, std::string_view b);

std::string Clip(std::string_view s);  // without trailing blanks
// Clipped both sides, then centred in exactly `width` columns; a text wider than that keeps
// its first `width` characters.
std::string Center(std::string_view s, std::size_t width);
// From start (1-based; -1 is the last character, -2 the one before) for length characters,
// within the text: a start outside the text (or 0) gives the empty text.
std::string SubString(std::string_view s, int start, std::size_t length);
// `s` repeated and cut to exactly `length` characters; an empty `s` gives blanks.
std::string RepeatString(std::string_view s, std::size_t length);
std::size_t StringLength(std::string_view s);
std::string Concat(std::string_view a, std::string_view b);

}  // namespace gw
