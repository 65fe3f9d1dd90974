#include "platform/text/number.h"

#include <limits>

namespace gw {

namespace {

using Wide = __int128;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

constexpr Wide pow10(int n) {
  Wide p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

bool fits(Wide v) {
  return v >= -Wide{kMax} && v <= Wide{kMax};
}

// Divides by 10^n, rounding half away from zero.
Wide dropDecimals(Wide v, int n) {
  if (n <= 0) return v;
  const Wide p = pow10(n);
  Wide q = v / p;
  Wide r = v % p;
  if (r < 0) r = -r;
  if (2 * r >= p) q += v < 0 ? -1 : 1;
  return q;
}

// The exact value units * 10^-scale brought into int64: decimals beyond kMaxScale are rounded
// away, then more decimals while the units do not fit. A whole part that does not fit even
// then saturates, so the value can never be stored or shown as a wrapped number.
Number normalized(Wide units, int scale) {
  if (scale > Number::kMaxScale) {
    units = dropDecimals(units, scale - Number::kMaxScale);
    scale = Number::kMaxScale;
  }
  while (!fits(units) && scale > 0) {
    units = dropDecimals(units, 1);
    --scale;
  }
  if (!fits(units)) return Number::Saturated(units < 0);
  return Number::FromUnits(static_cast<std::int64_t>(units), scale);
}

// Both values at the larger scale, exactly.
struct Aligned {
  Wide a, b;
  int scale;
};

Aligned align(const Number& a, const Number& b) {
  const int s = a.scale() > b.scale() ? a.scale() : b.scale();
  return {Wide{a.units()} * pow10(s - a.scale()), Wide{b.units()} * pow10(s - b.scale()), s};
}

}  // namespace

Number Number::FromUnits(std::int64_t units, int scale) {
  Number n;
  if (scale < 0) {
    // Past 10^18 even a single unit no longer fits.
    if (units == 0) return Number();
    if (scale < -18) return Saturated(units < 0);
    return normalized(Wide{units} * pow10(-scale), 0);
  }
  if (scale > kMaxScale) return normalized(Wide{units}, scale);
  // The most negative units have no positive twin; they are out of range like any overflow.
  if (units == std::numeric_limits<std::int64_t>::min()) return Saturated(true);
  n.units_ = units;
  n.scale_ = scale;
  return n;
}

Number Number::Saturated(bool negative) {
  Number n;
  n.units_ = negative ? -kMax : kMax;
  n.scale_ = 0;
  n.overflow_ = true;
  return n;
}

Number Number::Rounded(int scale) const {
  if (overflow_) return *this;
  if (scale < 0) scale = 0;
  if (scale > kMaxScale) scale = kMaxScale;
  if (scale <= scale_) return normalized(dropDecimals(units_, scale_ - scale), scale);
  const Wide up = Wide{units_} * pow10(scale - scale_);
  // More decimals than fit int64: the value is kept at its own scale, which is equal.
  if (!fits(up)) return *this;
  return FromUnits(static_cast<std::int64_t>(up), scale);
}

std::string Number::ToText() const {
  if (overflow_) return units_ < 0 ? "-overflow" : "overflow";
  std::uint64_t mag = units_ < 0 ? std::uint64_t(-units_) : std::uint64_t(units_);
  char buf[32];
  char* end = buf + sizeof buf;
  char* p = end;
  for (int i = 0; mag != 0 || i <= scale_; ++i) {
    if (i == scale_ && scale_ > 0) *--p = '.';
    *--p = static_cast<char>('0' + mag % 10);
    mag /= 10;
  }
  if (units_ < 0) *--p = '-';
  return std::string(p, end);
}

std::optional<std::int32_t> Number::ToLong() const {
  if (overflow_) return std::nullopt;
  const Wide whole = dropDecimals(units_, scale_);
  if (whole < std::numeric_limits<std::int32_t>::min() ||
      whole > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(whole);
}

std::optional<Number> Number::Divided(const Number& divisor, int scale) const {
  if (divisor.units_ == 0) return std::nullopt;
  if (overflow_ || divisor.overflow_) return Saturated(IsNegative() != divisor.IsNegative());
  if (scale < 0) scale = 0;
  if (scale > kMaxScale) scale = kMaxScale;
  // units_ * 10^(scale + divisor.scale_ - scale_ + 1) / divisor.units_, the extra digit for
  // rounding; int128 holds it since every factor is below 10^19 and the shift below 10^19.
  int shift = scale + divisor.scale_ - scale_ + 1;
  Wide num = units_;
  Wide den = divisor.units_;
  if (shift >= 0) {
    num *= pow10(shift);
  } else {
    den *= pow10(-shift);
  }
  Wide q = num / den;  // truncated, one digit more than wanted
  return normalized(dropDecimals(q, 1), scale);
}

Number operator+(const Number& a, const Number& b) {
  if (a.overflow_ || b.overflow_)
    return Number::Saturated(a.overflow_ ? a.IsNegative() : b.IsNegative());
  Aligned v = align(a, b);
  return normalized(v.a + v.b, v.scale);
}

Number operator-(const Number& a, const Number& b) {
  return a + (-b);
}

Number operator*(const Number& a, const Number& b) {
  if (a.overflow_ || b.overflow_) {
    if (a.IsZero() || b.IsZero()) return Number();
    return Number::Saturated(a.IsNegative() != b.IsNegative());
  }
  return normalized(Wide{a.units_} * Wide{b.units_}, a.scale_ + b.scale_);
}

Number operator-(const Number& a) {
  Number n = a;
  n.units_ = -a.units_;  // units_ is never INT64_MIN, so this cannot overflow
  return n;
}

bool operator==(const Number& a, const Number& b) {
  return (a <=> b) == 0;
}

std::strong_ordering operator<=>(const Number& a, const Number& b) {
  Aligned v = align(a, b);
  if (v.a < v.b) return std::strong_ordering::less;
  if (v.a > v.b) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

std::optional<Number> LoadDecimal(std::span<const unsigned char> bytes, int decimals) {
  if (bytes.empty() || bytes.size() > 9) return std::nullopt;
  const int digits = static_cast<int>(2 * bytes.size() - 1);
  if (decimals < 0 || decimals >= digits) return std::nullopt;
  bool allZero = true;
  for (unsigned char c : bytes) allZero = allZero && c == 0;
  if (allZero) return Number::FromUnits(0, decimals);

  std::int64_t units = 0;
  for (int i = 0; i < digits; ++i) {
    unsigned char byte = bytes[static_cast<std::size_t>(i / 2)];
    int nibble = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
    if (nibble > 9) return std::nullopt;
    units = units * 10 + nibble;
  }
  const int sign = bytes.back() & 0x0F;
  if (sign != 0x0C && sign != 0x0D) return std::nullopt;
  return Number::FromUnits(sign == 0x0D ? -units : units, decimals);
}

bool StoreDecimal(std::span<unsigned char> bytes, int decimals, const Number& value) {
  if (bytes.empty() || bytes.size() > 9 || value.Overflowed()) return false;
  const int digits = static_cast<int>(2 * bytes.size() - 1);
  if (decimals < 0 || decimals >= digits) return false;

  // Exact rescale to the field's decimals; int128 holds any int64 times 10^16.
  Wide units = value.units();
  if (decimals >= value.scale()) {
    units *= pow10(decimals - value.scale());
  } else {
    units = dropDecimals(units, value.scale() - decimals);
  }
  const bool negative = units < 0;
  if (negative) units = -units;
  if (units >= pow10(digits)) return false;

  unsigned char out[9] = {};
  // Digits fill from the right: the last byte holds the lowest digit and the sign.
  std::size_t n = bytes.size();
  out[n - 1] = negative ? 0x0D : 0x0C;
  for (int i = digits - 1; i >= 0; --i) {
    auto d = static_cast<unsigned char>(units % 10);
    units /= 10;
    std::size_t at = static_cast<std::size_t>(i / 2);
    out[at] = static_cast<unsigned char>(out[at] | (i % 2 == 0 ? d << 4 : d));
  }
  std::memcpy(bytes.data(), out, n);
  return true;
}

Number PackedMaximum(std::size_t bytes, int decimals) {
  if (bytes == 0) return Number();
  if (bytes > 9) bytes = 9;
  const int digits = static_cast<int>(2 * bytes - 1);
  return Number::FromUnits(static_cast<std::int64_t>(pow10(digits) - 1), decimals);
}

}  // namespace gw
