/*
 * Copies, compares, trims, centres and cuts byte strings by their length, never by a terminating
 * zero. AssignString writes into the caller's memory; the other functions only read their
 * arguments and return a new string or a number. Nothing is kept between calls, so they can be
 * called in any order.
 */
#include "platform/text/strings.h"

#include <algorithm>
#include <cstring>

namespace gw {

void AssignString(std::span<char> dest, std::string_view src) {
  const std::size_t n = std::min(src.size(), dest.size());
  if (n > 0) std::memmove(dest.data(), src.data(), n);  // src may overlap dest
  // Empty when src fills dest; otherwise it overwrites what the field held before.
  std::fill(dest.begin() + static_cast<std::ptrdiff_t>(n), dest.end(), ' ');
}

int CompareStrings(std::string_view a, std::string_view b) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Unsigned, so that bytes above 127 sort after the letters even where char is signed. A blank
    // stands in past the end: "AB" against "AB  " gives 0.
    const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
    const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::string Clip(std::string_view s) {
  const std::size_t end = s.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1));
}

std::string Center(std::string_view s, std::size_t width) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string(width, ' ');
  std::string_view core = s.substr(first, s.find_last_not_of(' ') - first + 1);
  // A text wider than the field keeps its start, like every fixed-length assignment.
  if (core.size() >= width) return std::string(core.substr(0, width));
  // Width 10 and a core of 3 give left = 3, which leaves 4 blanks on the right.
  const std::size_t left = (width - core.size()) / 2;
  std::string out(width, ' ');
  std::memcpy(out.data() + left, core.data(), core.size());
  return out;
}

std::string SubString(std::string_view s, int start, std::size_t length) {
  const auto size = static_cast<long long>(s.size());
  // With 5 characters, start 2 gives 1, start -2 gives 3, and start -6 gives -1, which is refused
  // below.
  long long from = start > 0 ? start - 1LL : size + start;  // -1 is the last character
  if (start == 0 || from < 0 || from >= size) return {};
  return std::string(s.substr(static_cast<std::size_t>(from), length));
}

std::string RepeatString(std::string_view s, std::size_t length) {
  // An empty s would add nothing on each pass, and the loop below would never end.
  if (s.empty()) return std::string(length, ' ');
  std::string out;
  out.reserve(length);
  while (out.size() < length) out.append(s.substr(0, length - out.size()));
  return out;
}

std::size_t StringLength(std::string_view s) {
  return s.size();
}

std::string Concat(std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + b.size());
  out.append(a);
  out.append(b);
  return out;
}

}  // namespace gw
