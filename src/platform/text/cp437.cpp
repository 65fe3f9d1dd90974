#include "platform/text/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace gw {

namespace {

// What each byte shows. 0x00 and 0xFF (a no-break space on the IBM screen) show as blanks.
constexpr std::array<char32_t, 256> kToUnicode = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U' ',
};

using Pair = std::pair<char32_t, unsigned char>;

// Characters that are not in the table but have an obvious cell: look-alikes a keyboard or a
// text file may bring in.
constexpr Pair kAliases[] = {
    {U'\u00A0', 0xFF},  // no-break space
    {U'\u03B2', 0xE1},  // beta, drawn like sharp s
    {U'\u03BC', 0xE6},  // Greek mu beside the micro sign
    {U'\u2126', 0xEA},  // ohm sign
    {U'\u2205', 0xED},  // empty set, drawn like phi
    {U'\u2208', 0xEE},  // element of, drawn like epsilon
    {U'\u25B6', 0x10},  // the other right- and left-pointing triangles
    {U'\u25C0', 0x11},
};

// Reverse lookup, sorted by code point. Below 0x80 every byte stands for itself (controls such
// as tab and newline included); above, the graphics, letters and aliases.
constexpr auto kFromUnicode = [] {
  std::array<Pair, 127 + 31 + 1 + std::size(kAliases)> pairs{};
  std::size_t n = 0;
  for (int c = 0x80; c <= 0xFE; ++c) pairs[n++] = {kToUnicode[c], static_cast<unsigned char>(c)};
  for (int c = 0x01; c <= 0x1F; ++c) pairs[n++] = {kToUnicode[c], static_cast<unsigned char>(c)};
  pairs[n++] = {kToUnicode[0x7F], 0x7F};
  for (const Pair& p : kAliases) pairs[n++] = p;
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}();
static_assert(std::adjacent_find(kFromUnicode.begin(), kFromUnicode.end(),
                                 [](const Pair& a, const Pair& b) { return a.first == b.first; }) ==
                  kFromUnicode.end(),
              "each character has one cell");

// Decodes one character at text[i]: its code point and length, or a length of the malformed
// bytes to skip (at least 1) with ok false. Overlong forms, surrogates and values past
// U+10FFFF are malformed.
struct Decoded {
  char32_t u;
  std::size_t length;
  bool ok;
};

Decoded decodeUtf8(std::string_view text, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) return {b0, 1, true};
  int more;
  char32_t u;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    more = 1, u = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    more = 2, u = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    more = 3, u = b0 & 0x07, min = 0x10000;
  } else {
    return {0, 1, false};
  }
  std::size_t n = 1;
  for (; n <= static_cast<std::size_t>(more); ++n) {
    if (i + n >= text.size()) return {0, n, false};
    const auto b = static_cast<unsigned char>(text[i + n]);
    if ((b & 0xC0) != 0x80) return {0, n, false};
    u = (u << 6) | (b & 0x3F);
    // Reject as soon as the prefix can only lead to an overlong, surrogate or too large value,
    // so a bad sequence swallows no byte that could start the next character.
    if (n == 1 && ((b0 == 0xE0 && b < 0xA0) || (b0 == 0xED && b > 0x9F) ||
                   (b0 == 0xF0 && b < 0x90) || (b0 == 0xF4 && b > 0x8F))) {
      return {0, 1, false};
    }
  }
  if (u < min) return {0, n, false};
  return {u, n, true};
}

}  // namespace

void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

char32_t Cp437ToUnicode(unsigned char c) {
  return kToUnicode[c];
}

int UnicodeToCp437(char32_t u) {
  if (u < 0x80) return static_cast<int>(u);
  auto it = std::lower_bound(kFromUnicode.begin(), kFromUnicode.end(), u,
                             [](const Pair& p, char32_t v) { return p.first < v; });
  if (it == kFromUnicode.end() || it->first != u) return -1;
  return it->second;
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) AppendUtf8(out, kToUnicode[static_cast<unsigned char>(c)]);
  return out;
}

std::string Utf8ToCp437(std::string_view text, char replacement) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    Decoded d = decodeUtf8(text, i);
    i += d.length;
    const int c = d.ok ? UnicodeToCp437(d.u) : -1;
    out += c < 0 ? replacement : static_cast<char>(c);
  }
  return out;
}

}  // namespace gw
