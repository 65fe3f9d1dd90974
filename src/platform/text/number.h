// Exact decimal numbers for amounts, quantities and rates: an integer count of units of
// 10^-scale. Money never passes through floating point. Rounding, wherever a value meets
// fewer decimals than it has, is half away from zero.
//
// Arithmetic is exact in 128 bits and then brought back into 64: a result with more than
// kMaxScale decimals, or more decimals than fit beside its whole part, is rounded to fewer
// decimals (never fewer whole digits). A whole part beyond int64 saturates: the result is
// Overflowed(), stays so through further arithmetic, is refused by StoreDecimal and by ToLong,
// and shows as a row of '#'. Nothing wraps.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/text/fields.h"

namespace gw {

class Number {
 public:
  static constexpr int kMaxScale = 9;

  constexpr Number() = default;
  // NOLINTNEXTLINE: implicit by design, so whole numbers mix freely with amounts
  constexpr Number(std::int64_t whole)
      : units_(whole == INT64_MIN ? -INT64_MAX : whole), overflow_(whole == INT64_MIN) {}
  // units * 10^-scale; a scale above kMaxScale is rounded to it, a negative one multiplied out.
  static Number FromUnits(std::int64_t units, int scale);
  // The value that stands for an out-of-range result.
  static Number Saturated(bool negative);

  std::int64_t units() const { return units_; }
  int scale() const { return scale_; }

  // Rounded (half away from zero) to the given number of decimals.
  Number Rounded(int scale) const;
  // Whole part after rounding to 0 decimals; nullopt when it does not fit 32 bits.
  std::optional<std::int32_t> ToLong() const;
  bool IsZero() const { return units_ == 0; }
  bool IsNegative() const { return units_ < 0; }
  bool Overflowed() const { return overflow_; }
  // Plain decimal text with all of its scale's decimals: "-12.50", "0.005", "7".
  std::string ToText() const;
  // This value divided by divisor, rounded to `scale` decimals; nullopt for division by zero.
  std::optional<Number> Divided(const Number& divisor, int scale) const;

  friend Number operator+(const Number& a, const Number& b);
  friend Number operator-(const Number& a, const Number& b);
  friend Number operator*(const Number& a, const Number& b);
  friend Number operator-(const Number& a);
  friend bool operator==(const Number& a, const Number& b);
  friend std::strong_ordering operator<=>(const Number& a, const Number& b);

 private:
  std::int64_t units_ = 0;  // never INT64_MIN, so negation is always exact
  int scale_ = 0;
  bool overflow_ = false;
};

// Packed decimals (layout in fields.h). LoadDecimal of bytes that are not a valid packed
// decimal gives nullopt; the typed form treats them as zero.
std::optional<Number> LoadDecimal(std::span<const unsigned char> bytes, int decimals);
template <std::size_t N, int D>
Number LoadDecimal(const Packed<N, D>& p) {
  return LoadDecimal(std::span<const unsigned char>(p.b, N), D).value_or(Number());
}

// Rounds to the field's decimals and stores. A value whose digits do not fit the field is
// refused: the field keeps its old bytes and the result is false (ErrorCode is not touched;
// callers decide what to tell the user).
bool StoreDecimal(std::span<unsigned char> bytes, int decimals, const Number& value);
template <std::size_t N, int D>
bool StoreDecimal(Packed<N, D>& p, const Number& value) {
  return StoreDecimal(std::span<unsigned char>(p.b, N), D, value);
}

// Largest value a packed field of N bytes and D decimals can hold (2N-1 nines).
Number PackedMaximum(std::size_t bytes, int decimals);

}  // namespace gw
