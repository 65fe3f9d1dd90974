// Code page 437 at the program's edges. Program text is single-byte code page 437 (one byte,
// one column); only the terminal and text files speak UTF-8, through these conversions.
#pragma once

#include <string>
#include <string_view>

namespace gw {

// The Unicode character shown for a code-page byte, including the graphics of 0x01-0x1F and
// 0x7F; 0x00 and 0xFF show as a blank.
char32_t Cp437ToUnicode(unsigned char c);
// The code-page byte for a Unicode character, or -1 when it has none.
int UnicodeToCp437(char32_t u);

std::string Cp437ToUtf8(std::string_view text);
// Appends one character (up to U+FFFF, all the code page needs) as UTF-8.
void AppendUtf8(std::string& out, char32_t u);
// Each character without a code-page form, and each malformed UTF-8 sequence, becomes one
// `replacement` byte, so the result never has more columns than the input had characters.
std::string Utf8ToCp437(std::string_view text, char replacement = '?');

}  // namespace gw
