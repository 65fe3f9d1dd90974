/*
 * Clears a record or single variables to blank, highest or lowest and reads the result back. The
 * sample record is seen two ways: ClearVariable reaches its raw bytes through a table of offsets,
 * while the checks read the typed members. Both views share the same storage, so the table and the
 * struct must agree byte for byte. Other tests fence an area with known bytes to show that nothing
 * outside it is written.
 */
#include "platform/text/fields.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/text/number.h"
#include "print.h"

namespace gw {
namespace {

// The members must lie back to back, since the table below gives their offsets as running sums: 0,
// 4, 5, 7, 11 and 14, ending at 16.
struct Sample {
  Text<4> name;
  Byte flag;
  Short count;
  Long number;
  Packed<3, 0> zip;
  Packed<2, 2> tax;
};

constexpr FieldDesc kSampleFields[] = {
    {"SAM:NAME", 0, FieldType::Text, 4, 0},   {"SAM:FLAG", 4, FieldType::Byte, 1, 0},
    {"SAM:COUNT", 5, FieldType::Short, 2, 0}, {"SAM:NUMBER", 7, FieldType::Long, 4, 0},
    {"SAM:ZIP", 11, FieldType::Packed, 3, 0}, {"SAM:TAX", 14, FieldType::Packed, 2, 2},
};
// Catches padding or a resized member. Swapping members keeps the size at 16, so the offsets above
// must then be changed by hand.
static_assert(sizeof(Sample) == 16);

std::span<unsigned char> bytesOf(Sample& s) {
  return {reinterpret_cast<unsigned char*>(&s), sizeof s};
}

struct ClearCase {
  ClearMode mode;
  char text;
  Byte flag;
  std::int16_t count;
  std::int32_t number;
  std::int64_t zipUnits;
  std::int64_t taxCents;
};

class ClearVariableTest : public testing::TestWithParam<ClearCase> {};

TEST_P(ClearVariableTest, SetsEveryFieldOfTheRecord) {
  const ClearCase& c = GetParam();
  Sample s;
  std::memset(&s, 0x5A, sizeof s);  // noise the clear must overwrite everywhere
  ClearVariable(bytesOf(s), kSampleFields, c.mode);

  // Built by count, not from a literal, because the Lowest case expects four zero bytes and a C
  // string would end at the first.
  EXPECT_EQ(s.name.view(), std::string(4, c.text));
  EXPECT_EQ(s.flag, c.flag);
  EXPECT_EQ(std::int16_t(s.count), c.count);
  EXPECT_EQ(std::int32_t(s.number), c.number);
  EXPECT_EQ(LoadDecimal(s.zip), Number::FromUnits(c.zipUnits, 0));
  EXPECT_EQ(LoadDecimal(s.tax), Number::FromUnits(c.taxCents, 2));
  // Every byte was written: the packed fields decode as valid, not as the zero fallback.
  EXPECT_TRUE(LoadDecimal(std::span<const unsigned char>(s.zip.b, 3), 0).has_value());
  EXPECT_TRUE(LoadDecimal(std::span<const unsigned char>(s.tax.b, 2), 2).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ClearVariableTest,
    testing::Values(ClearCase{ClearMode::Blank, ' ', 0, 0, 0, 0, 0},
                    ClearCase{ClearMode::Highest, '\xFF', 255, 32767, 2147483647, 99999, 999},
                    ClearCase{ClearMode::Lowest, '\0', 0, -32768, -2147483647 - 1, -99999, -999}),
    [](const testing::TestParamInfo<ClearCase>& info) {
      switch (info.param.mode) {
        case ClearMode::Lowest:
          return "Lowest";
        case ClearMode::Highest:
          return "Highest";
        case ClearMode::Blank:
          break;
      }
      return "Blank";
    });

TEST(ClearVariable, HighestAndLowestBracketEveryTypedValue) {
  // What a person can store: any text bytes 0x01-0xFE, any packed value in range.
  Sample high, low, typed;
  ClearVariable(bytesOf(high), kSampleFields, ClearMode::Highest);
  ClearVariable(bytesOf(low), kSampleFields, ClearMode::Lowest);
  ClearVariable(bytesOf(typed), kSampleFields, ClearMode::Blank);
  typed.name = "\xFE\xFE\xFE\xFE";
  // 9.98 is one cent below 9.99, the highest that three digits with two decimals can hold.
  ASSERT_TRUE(StoreDecimal(typed.tax, Number::FromUnits(998, 2)));
  // memcmp compares bytes as unsigned, so 0xFE ranks below 0xFF and above 0x00.
  EXPECT_LT(std::memcmp(typed.name.bytes, high.name.bytes, 4), 0);
  EXPECT_GT(std::memcmp(typed.name.bytes, low.name.bytes, 4), 0);
  EXPECT_LT(LoadDecimal(typed.tax), LoadDecimal(high.tax));
  EXPECT_GT(LoadDecimal(typed.tax), LoadDecimal(low.tax));
}

TEST(ClearVariable, FieldPastTheAreaIsLeftAlone) {
  std::array<unsigned char, 6> area;
  area.fill(0x5A);
  const FieldDesc fields[] = {{"A", 0, FieldType::Text, 4, 0}, {"B", 4, FieldType::Long, 4, 0}};
  // The span ends after five bytes. B starts inside it at offset 4 but needs four bytes, so it
  // must be skipped whole: byte 4 keeps its noise, and byte 5 shows that nothing ran past the
  // span.
  ClearVariable(std::span<unsigned char>(area.data(), 5), fields, ClearMode::Blank);
  EXPECT_EQ(std::string(area.begin(), area.begin() + 4), "    ");
  EXPECT_EQ(area[4], 0x5A);
  EXPECT_EQ(area[5], 0x5A);
}

TEST(ClearVariable, PlainVariables) {
  Text<5> t;
  ClearVariable(t);
  EXPECT_EQ(t.view(), "     ");
  ClearVariable(t, ClearMode::Highest);
  EXPECT_EQ(t.view(), std::string(5, '\xFF'));

  Short s;
  ClearVariable(s, ClearMode::Lowest);
  EXPECT_EQ(std::int16_t(s), -32768);
  Long l;
  ClearVariable(l, ClearMode::Highest);
  EXPECT_EQ(std::int32_t(l), 2147483647);

  // Five bytes are ten nibbles, nine digits and a sign, so the limits are 9999999.99 and its
  // negative.
  Packed<5, 2> p;
  ClearVariable(p, ClearMode::Highest);
  EXPECT_EQ(LoadDecimal(p), PackedMaximum(5, 2));
  ClearVariable(p, ClearMode::Lowest);
  EXPECT_EQ(LoadDecimal(p), -PackedMaximum(5, 2));
  ClearVariable(p);
  EXPECT_TRUE(LoadDecimal(p).IsZero());
}

TEST(FillBlank, BlanksOnlyTheGivenArea) {
  char area[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  FillBlank(std::span<char>(area + 1, 4));
  EXPECT_EQ(std::string(area, 6), "a    f");
}

}  // namespace
}  // namespace gw
