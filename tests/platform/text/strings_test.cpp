/*
 * Checks the string helpers that work with fixed-length, blank-padded variables. Storing cuts or
 * pads to the variable's size, comparing ignores trailing blanks, and the remaining functions
 * build or trim text. The last test runs them together as they would make a message line.
 */
#include "platform/text/strings.h"

#include <gtest/gtest.h>

namespace gw {
namespace {

TEST(PopString, CutsOrPadsToTheVariable) {
  Text<45> line;
  PopString(line, std::string(50, 'x'));
  EXPECT_EQ(line.view(), std::string(45, 'x'));
  PopString(line, "0123456789");
  EXPECT_EQ(line.view(), "0123456789" + std::string(35, ' '));
  PopString(line, "");
  EXPECT_EQ(line.view(), std::string(45, ' '));
}

TEST(AssignString, OverlappingSourceIsCopiedWhole) {
  Text<8> t;
  t = "abcdefgh";
  // The source lies inside the target, two bytes further on. Blanking the target before copying
  // would destroy the text still to be read.
  AssignString(std::span<char>(t.bytes, 8), t.view().substr(2));
  EXPECT_EQ(t.view(), "cdefgh  ");
}

TEST(CompareStrings, PadsTheShorterWithBlanks) {
  struct Case {
    std::string_view a, b;
    int expect;
  };
  const Case cases[] = {
      {"     ", "", 0},      {"abc", "abc  ", 0}, {"abc", "abd", -1},
      {"abd", "abc ", 1},    {"ab", "ab\x01", 1},  // the blank padding is above a control byte
      {"a\xFF", "a\x7F", 1},  // bytes compare unsigned: 0xFF is high, not negative
      {"", "\x80", -1},      {"Z", "a", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareStrings(c.a, c.b), c.expect) << '"' << c.a << "\" vs \"" << c.b << '"';
    // Swapping the sides must flip the sign, so the padding has to work whichever side is shorter.
    EXPECT_EQ(CompareStrings(c.b, c.a), -c.expect);
  }
}

TEST(Center, BlanksOnBothSidesExtraOnTheRight) {
  // Blanks already around the text are dropped first; then, with 8 columns, the five spare ones
  // split into two left and three right.
  EXPECT_EQ(Center("abc", 9), "   abc   ");
  EXPECT_EQ(Center("abc", 8), "  abc   ");
  EXPECT_EQ(Center("  abc    ", 7), "  abc  ");
  EXPECT_EQ(Center("", 4), "    ");
  EXPECT_EQ(Center("abcdef", 4), "abcd");
}

TEST(Clip, RemovesOnlyTrailingBlanks) {
  EXPECT_EQ(Clip("  a b  "), "  a b");
  EXPECT_EQ(Clip("    "), "");
  EXPECT_EQ(Clip("a\t"), "a\t");
}

TEST(SubString, CountsFromOneOrFromTheEnd) {
  struct Case {
    int start;
    std::size_t length;
    std::string_view expect;
  };
  // -1 is the last character. A start of 0 or beyond either end gives an empty string, and a
  // length past the end is cut.
  const Case cases[] = {
      {1, 3, "abc"}, {4, 10, "def"}, {-1, 1, "f"}, {-1, 5, "f"}, {-3, 2, "de"},
      {6, 1, "f"},   {7, 1, ""},     {0, 2, ""},   {-7, 2, ""},  {2, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SubString("abcdef", c.start, c.length), c.expect) << c.start << "," << c.length;
  }
}

TEST(RepeatString, FillsExactlyTheLength) {
  EXPECT_EQ(RepeatString("-", 5), "-----");
  EXPECT_EQ(RepeatString("ab", 5), "ababa");
  EXPECT_EQ(RepeatString("abc", 0), "");
  EXPECT_EQ(RepeatString("", 3), "   ");
}

TEST(Concat, BuildsAMessageLine) {
  Text<45> line;
  PopString(line, Concat(Concat(Concat("Code: ", "33"), " "), "Record not available"));
  EXPECT_EQ(Clip(line.view()), "Code: 33 Record not available");
  // The length includes the padding, so it is the variable's size and not that of the message.
  EXPECT_EQ(StringLength(line.view()), 45u);
}

}  // namespace
}  // namespace gw
