/*
 * Checks exact decimal arithmetic on Number, a count of units at a decimal scale, and its storage
 * in packed fields. Values are mostly built with FromUnits, where 150 at scale 2 means 1.50, then
 * compared, rounded, calculated with or turned into text. The packed tests write through
 * StoreDecimal and read through LoadDecimal. Out-of-range arithmetic yields a Number marked as
 * overflowed, whereas a store that does not fit returns false and leaves the field as it was.
 */
#include "platform/text/number.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

#include "print.h"

namespace gw {
namespace {

Number cents(std::int64_t c) {
  return Number::FromUnits(c, 2);
}

TEST(Number, EqualityIgnoresScale) {
  EXPECT_EQ(Number::FromUnits(150, 2), Number::FromUnits(15, 1));
  // The smallest step on either side of a whole number must still count, so a comparison may not
  // round to the coarser scale first.
  EXPECT_LT(Number::FromUnits(-1, 9), Number());
  EXPECT_GT(Number::FromUnits(1000000001, 9), Number(1));
}

struct RoundCase {
  std::int64_t units;
  int scale;
  int to;
  std::int64_t expect;  // units at `to`
};

TEST(Number, RoundsHalfAwayFromZero) {
  // Rounding happens in one step from the full value: 0.4999 gives 0, while going digit by digit
  // would climb through 0.5 to 1. A carry may reach the whole part, as 0.999999999 at two decimals
  // becomes 100 units.
  const RoundCase cases[] = {
      {125, 2, 1, 13}, {-125, 2, 1, -13}, {124, 2, 1, 12},  {-124, 2, 1, -12},      {5, 1, 0, 1},
      {-5, 1, 0, -1},  {4999, 4, 0, 0},   {15, 0, 2, 1500}, {999999999, 9, 2, 100}, {-1, 9, 0, 0},
  };
  for (const RoundCase& c : cases) {
    Number r = Number::FromUnits(c.units, c.scale).Rounded(c.to);
    // Equality ignores scale, so units and scale are checked separately; comparing two Numbers
    // would not notice a result left at its old scale.
    EXPECT_EQ(r.units(), c.expect) << c.units << "e-" << c.scale << " to " << c.to;
    EXPECT_EQ(r.scale(), c.to);
  }
}

TEST(Number, ArithmeticIsExact) {
  // 0.1 + 0.2 is exactly 0.3 here, unlike in binary floating point.
  EXPECT_EQ(Number::FromUnits(1, 1) + Number::FromUnits(2, 1), Number::FromUnits(3, 1));
  EXPECT_EQ(cents(1999) * Number(3) - cents(500), cents(5497));
  // The scales add up, 2 + 4 = 6, and nothing is rounded: 1999 * 725 = 1449275 units.
  EXPECT_EQ(cents(1999) * Number::FromUnits(725, 4), Number::FromUnits(1449275, 6));
  EXPECT_EQ(-cents(5), cents(-5));
}

TEST(Number, ProductKeepsDecimalsOnlyWhileTheyFit) {
  // The exact product has 9 + 9 = 18 decimals, more than a Number keeps, so it is rounded back to
  // the finest scale.
  Number tooFine = Number::FromUnits(123456789, 9) * Number::FromUnits(987654321, 9);
  EXPECT_EQ(tooFine.scale(), Number::kMaxScale);
  EXPECT_EQ(tooFine, Number::FromUnits(121932631, 9));  // 0.121932631112635269 rounded

  // 10^12 * 1.5 at scale 9 needs 22 digits; decimals give way, the whole part stays.
  Number big = Number(1000000000000) * Number::FromUnits(1500000000, 9);
  EXPECT_FALSE(big.Overflowed());
  EXPECT_EQ(big, Number(1500000000000));
}

TEST(Number, OverflowSaturatesAndSticks) {
  const Number max = Number(std::numeric_limits<std::int64_t>::max());
  Number sum = max + Number(1);
  EXPECT_TRUE(sum.Overflowed());
  EXPECT_FALSE(sum.IsNegative());
  EXPECT_TRUE((max * Number(-2)).Overflowed());
  EXPECT_TRUE((max * Number(-2)).IsNegative());
  // Worked out exactly this would be 1 - max, which is in range, yet a result that has once
  // overflowed must stay marked so that a later step cannot hide it.
  EXPECT_TRUE((sum - max - max).Overflowed());  // no way back into range
  EXPECT_FALSE(sum.ToLong().has_value());
  // The lowest 64-bit value counts as overflowed too; its negation would not fit in 64 bits.
  EXPECT_TRUE(Number(std::numeric_limits<std::int64_t>::min()).Overflowed());

  Packed<9, 0> p;
  ASSERT_TRUE(StoreDecimal(p, Number(7)));
  EXPECT_FALSE(StoreDecimal(p, sum));
  EXPECT_EQ(LoadDecimal(p), Number(7));
}

TEST(Number, FromUnitsKeepsOrSaturatesTheValue) {
  // A negative scale multiplies: 12 at scale -3 is 12 * 1000.
  EXPECT_EQ(Number::FromUnits(12, -3), Number(12000));
  EXPECT_EQ(Number::FromUnits(123456789012, 12), Number::FromUnits(123456789, 9));
  EXPECT_EQ(Number::FromUnits(5, 10), Number::FromUnits(1, 9));  // half away from zero
  // 10^19 is above the 64-bit limit of about 9.22 * 10^18. The next line passes the lowest int as
  // scale, which cannot be negated as an int, and the sign must survive even there.
  EXPECT_TRUE(Number::FromUnits(1, -19).Overflowed());
  EXPECT_TRUE(Number::FromUnits(-1, -2147483647 - 1).IsNegative());
  EXPECT_TRUE(Number::FromUnits(10, -18).Overflowed());
  EXPECT_TRUE(Number::FromUnits(0, -40).IsZero());
  EXPECT_TRUE(Number::FromUnits(std::numeric_limits<std::int64_t>::min(), 2).Overflowed());
}

TEST(Number, ToText) {
  EXPECT_EQ(cents(-1250).ToText(), "-12.50");
  EXPECT_EQ(Number::FromUnits(5, 3).ToText(), "0.005");
  // The whole part is 0 and carries no sign of its own, so the minus has to come from the value.
  EXPECT_EQ(Number::FromUnits(-5, 3).ToText(), "-0.005");
  EXPECT_EQ(Number().ToText(), "0");
  EXPECT_EQ(Number(std::numeric_limits<std::int64_t>::max()).ToText(), "9223372036854775807");
}

TEST(Number, ToLongRoundsAndChecksRange) {
  EXPECT_EQ(Number::FromUnits(25, 1).ToLong(), 3);
  EXPECT_EQ(Number::FromUnits(-25, 1).ToLong(), -3);
  EXPECT_EQ(Number(2147483647).ToLong(), 2147483647);
  EXPECT_EQ(Number(-2147483648LL).ToLong(), std::numeric_limits<std::int32_t>::min());
  EXPECT_FALSE(Number(2147483648LL).ToLong().has_value());
  // 2147483647.5 rounds to 2147483648, one too many, so the range must be checked after rounding.
  EXPECT_FALSE(Number::FromUnits(21474836475, 1).ToLong().has_value());
}

TEST(Number, Divided) {
  EXPECT_EQ(cents(1000).Divided(Number(3), 2), cents(333));
  EXPECT_EQ(cents(1000).Divided(Number(-6), 2), cents(-167));
  EXPECT_EQ(cents(14493).Divided(Number(100), 2), cents(145));  // 1.4493 rounds up
  EXPECT_EQ(Number(1).Divided(Number(0), 2), std::nullopt);
}

TEST(PackedDecimal, LayoutIsNibblesThenSign) {
  Packed<3, 2> p;
  ASSERT_TRUE(StoreDecimal(p, cents(-12345)));
  // Three bytes hold six nibbles: five digits, then the sign, D for minus and C for plus. -123.45
  // becomes 12 34 5D.
  EXPECT_EQ(p.b[0], 0x12);
  EXPECT_EQ(p.b[1], 0x34);
  EXPECT_EQ(p.b[2], 0x5D);
  ASSERT_TRUE(StoreDecimal(p, cents(7)));
  EXPECT_EQ(p.b[0], 0x00);
  EXPECT_EQ(p.b[1], 0x00);
  EXPECT_EQ(p.b[2], 0x7C);
}

TEST(PackedDecimal, RoundTripsEveryFieldShape) {
  struct Shape {
    std::size_t bytes;
    int decimals;
  };
  const Shape shapes[] = {{2, 0}, {2, 2}, {3, 0}, {4, 0}, {5, 2}, {6, 2}, {7, 0}, {9, 0}, {9, 4}};
  for (const Shape& s : shapes) {
    const Number max = PackedMaximum(s.bytes, s.decimals);
    // Zero, the smallest step and both ends of the range for each shape; n bytes hold 2n - 1
    // digits, so nine bytes reach 17.
    const Number values[] = {Number(), Number::FromUnits(1, s.decimals), -max, max};
    for (const Number& v : values) {
      std::array<unsigned char, 9> buf{};
      std::span<unsigned char> field(buf.data(), s.bytes);
      ASSERT_TRUE(StoreDecimal(field, s.decimals, v)) << s.bytes << "," << s.decimals;
      EXPECT_EQ(LoadDecimal(field, s.decimals), v) << s.bytes << "," << s.decimals;
    }
  }
}

TEST(PackedDecimal, CapacityOfTheShopFields) {
  EXPECT_EQ(PackedMaximum(2, 2), cents(999));
  EXPECT_EQ(PackedMaximum(3, 0), Number(99999));
  EXPECT_EQ(PackedMaximum(7, 0), Number(9999999999999));

  Packed<2, 2> tax;
  ASSERT_TRUE(StoreDecimal(tax, cents(999)));
  // The fit is judged after rounding to the field's decimals, so 9.994 is stored and 9.995 is
  // refused.
  EXPECT_TRUE(StoreDecimal(tax, Number::FromUnits(9994, 3)));  // rounds to 9.99
  EXPECT_EQ(LoadDecimal(tax), cents(999));
  EXPECT_FALSE(StoreDecimal(tax, Number::FromUnits(9995, 3)));  // rounds to 10.00
  EXPECT_FALSE(StoreDecimal(tax, Number(10)));
  EXPECT_FALSE(StoreDecimal(tax, cents(-1000)));
  EXPECT_EQ(LoadDecimal(tax), cents(999));  // refused stores kept the old bytes

  Packed<3, 0> zip;
  ASSERT_TRUE(StoreDecimal(zip, Number(99999)));
  EXPECT_FALSE(StoreDecimal(zip, Number(100000)));
  EXPECT_EQ(LoadDecimal(zip), Number(99999));
}

TEST(PackedDecimal, NegativeZeroStoresAsZero) {
  Packed<2, 2> p;
  ASSERT_TRUE(StoreDecimal(p, Number::FromUnits(-4, 3)));
  // The low nibble is the sign. -0.004 rounds to zero at two decimals and must then be stored with
  // the plus sign.
  EXPECT_EQ(p.b[1] & 0x0F, 0x0C);
  EXPECT_TRUE(LoadDecimal(p).IsZero());
}

TEST(PackedDecimal, ReadsFreshAndRejectsDamagedBytes) {
  struct Case {
    std::vector<unsigned char> bytes;
    int decimals;
    bool valid;
  };
  const Case cases[] = {
      {{0x00, 0x00, 0x00}, 0, true},  // a fresh, zeroed buffer
      {{0x00, 0x0D}, 0, true},        // negative zero
      {{0x1A, 0x2C}, 0, false},       // a digit nibble above 9
      {{0x12, 0x3F}, 0, false},       // unknown sign
      {{0x12, 0x30}, 0, false},       // a zero sign nibble on non-zero digits
      {{0x12, 0x3C}, 3, false},       // more decimals than digits
      {{}, 0, false},
      {std::vector<unsigned char>(10, 0x99), 0, false},  // beyond the exact range
  };
  for (const Case& c : cases) {
    auto v = LoadDecimal(c.bytes, c.decimals);
    EXPECT_EQ(v.has_value(), c.valid) << testing::PrintToString(c.bytes);
    if (v) {
      // Both valid rows above hold zero, so one check serves them.
      EXPECT_TRUE(v->IsZero());
    }
  }
  // The typed overload turns undecodable bytes into zero, where the span overload returns no
  // value; only the latter lets a caller tell damage from a real zero.
  Packed<2, 0> damaged{{0xAB, 0xCD}};
  EXPECT_TRUE(LoadDecimal(damaged).IsZero());
}

TEST(PackedDecimal, StoreRefusesBadShapes) {
  std::array<unsigned char, 10> buf{};
  buf.fill(0x11);
  EXPECT_FALSE(StoreDecimal(std::span<unsigned char>(buf.data(), 0), 0, Number(1)));
  EXPECT_FALSE(StoreDecimal(std::span<unsigned char>(buf.data(), 10), 0, Number(1)));
  EXPECT_FALSE(StoreDecimal(std::span<unsigned char>(buf.data(), 2), 3, Number(1)));
  // The 0x11 filling must survive in all ten bytes, so a refusal comes before any write.
  for (unsigned char c : buf) EXPECT_EQ(c, 0x11);
}

}  // namespace
}  // namespace gw
