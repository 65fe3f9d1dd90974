#include "platform/text/cp437.h"

#include <gtest/gtest.h>

namespace gw {
namespace {

TEST(Cp437, EveryShownCharacterMapsBackToItsByte) {
  for (int c = 0x01; c <= 0xFE; ++c) {
    const char32_t u = Cp437ToUnicode(static_cast<unsigned char>(c));
    EXPECT_GE(u, U' ') << c;  // nothing reaches the terminal as a control character
    if (c >= 0x20 && c < 0x7F) {
      EXPECT_EQ(u, static_cast<char32_t>(c));
    }
    if (c == 0x20) continue;
    EXPECT_EQ(UnicodeToCp437(u), c) << std::hex << c;
  }
}

TEST(Cp437, KnownCells) {
  struct Case {
    unsigned char byte;
    char32_t u;
  };
  const Case cases[] = {
      {0x00, U' '},      {0xFF, U' '},      {0x01, U'\u263A'}, {0x10, U'\u25BA'}, {0x11, U'\u25C4'},
      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'},
      {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.u) << int(c.byte);
}

TEST(Cp437, ToUtf8) {
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB Caf\x82 \x9C"
                        "5"),
            "╔═╗ Café £5");
  EXPECT_EQ(Cp437ToUtf8(std::string("a\0b", 3)), "a b");
}

TEST(Utf8ToCp437, OneByteForEachCharacterOrBadSequence) {
  struct Case {
    std::string_view utf8;
    std::string_view cp437;
  };
  const Case cases[] = {
      {"Café ½", "Caf\x82 \xAB"},
      {"tab\there\n", "tab\there\n"},  // plain bytes stay as they are
      {"€", "?"},                      // no cell in the code page
      {"😀x", "?x"},                    // four bytes, one column
      {"\xC3", "?"},                   // cut short at the end
      {"\xC3x", "?x"},                 // a continuation that is not one
      {"\x80\x80", "??"},              // stray continuation bytes
      {"\xC0\xAF", "??"},              // overlong slash
      {"\xE0\x80\xAF", "???"},         // overlong three-byte form
      {"\xED\xA0\x80", "???"},         // a surrogate
      {"\xF4\x90\x80\x80", "????"},    // past U+10FFFF
      {"\xFF\xFE", "??"},
      {"\xE2\x94", "?"},  // two bytes of a three-byte box line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << testing::PrintToString(std::string(c.utf8));
  }
  EXPECT_EQ(Utf8ToCp437("€", '_'), "_");
}

TEST(Utf8ToCp437, NeverMoreColumnsThanBytes) {
  // Every two-byte string, well-formed or not.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const char s[2] = {static_cast<char>(a), static_cast<char>(b)};
      ASSERT_LE(Utf8ToCp437(std::string_view(s, 2)).size(), 2u);
    }
  }
}

TEST(Utf8ToCp437, RoundTripsEveryByteButTheBlankOnes) {
  std::string all;
  for (int c = 0x01; c <= 0xFE; ++c) all += static_cast<char>(c);
  const std::string back = Utf8ToCp437(Cp437ToUtf8(all));
  ASSERT_EQ(back.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto c = static_cast<unsigned char>(all[i]);
    EXPECT_EQ(static_cast<unsigned char>(back[i]), c) << std::hex << int(c);
  }
}

}  // namespace
}  // namespace gw
