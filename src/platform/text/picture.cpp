#include "platform/text/picture.h"

#include <cstring>
#include <optional>

#include "platform/text/date.h"
#include "platform/text/date_text.h"

namespace gw {

namespace {

using Wide = __int128;

enum class Kind : std::uint8_t { Text, Integer, Decimal, ShortDate, LongDate, Pattern };

constexpr int kMaxWidth = 255;       // no field, list line or report column is wider
constexpr int kMaxTypedDigits = 18;  // what a person can type stays well inside int64
constexpr int kShortDateWidth = 8;
constexpr int kLongDateWidth = 21;

struct Picture {
  Kind kind = Kind::Text;
  int width = 0;
  int decimals = 0;
  bool dollar = false;
  bool zeroPad = false;
  // The underscore option of number pictures and the final B of a pattern: zero shows as
  // blanks. Item numbers, quantities and account numbers use it, so a field not yet filled
  // in shows empty instead of a 0 the user would have to type over.
  bool blankZero = false;
  std::string_view pattern;  // between the P's, a view into the picture text
  int patternDigits = 0;
};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads digits at s[i] as a width or decimal count; false when there are none or too many.
bool readCount(std::string_view s, std::size_t& i, int& out) {
  int v = 0;
  std::size_t from = i;
  while (i < s.size() && isDigit(s[i]) && i - from < 3) v = v * 10 + (s[i++] - '0');
  out = v;
  return i > from && (i >= s.size() || !isDigit(s[i]));
}

std::optional<Picture> parsePicture(std::string_view s) {
  if (s.empty()) return std::nullopt;
  Picture p;
  const char kind = lower(s[0]);
  std::size_t i = 1;
  switch (kind) {
    case 's':
      p.kind = Kind::Text;
      if (!readCount(s, i, p.width) || i != s.size()) return std::nullopt;
      break;
    case 'd':
      if (s == "d1" || s == "D1") {
        p.kind = Kind::ShortDate, p.width = kShortDateWidth;
      } else if (s == "d4" || s == "D4") {
        p.kind = Kind::LongDate, p.width = kLongDateWidth;
      } else {
        return std::nullopt;
      }
      return p;
    case 'n': {
      p.kind = Kind::Integer;
      for (; i < s.size() && (s[i] == '$' || s[i] == '_'); ++i) {
        (s[i] == '$' ? p.dollar : p.blankZero) = true;
      }
      if (i + 1 < s.size() && s[i] == '0' && isDigit(s[i + 1])) p.zeroPad = true, ++i;
      if (!readCount(s, i, p.width)) return std::nullopt;
      if (i < s.size() && s[i] == '.') {
        ++i;
        if (!readCount(s, i, p.decimals) || p.decimals > Number::kMaxScale) return std::nullopt;
        p.kind = Kind::Decimal;
      }
      if (i != s.size()) return std::nullopt;
      break;
    }
    case 'p': {
      std::size_t end = s.size();
      if (lower(s[end - 1]) == 'b') p.blankZero = true, --end;
      if (end < 3 || lower(s[end - 1]) != 'p') return std::nullopt;
      p.kind = Kind::Pattern;
      p.pattern = s.substr(1, end - 2);
      for (char c : p.pattern) {
        // A digit written as itself could not be told from the value's digits when read back.
        if (lower(c) == 'p' || isDigit(c)) return std::nullopt;
        if (c == '#') ++p.patternDigits;
      }
      if (p.patternDigits == 0 || p.patternDigits > kMaxTypedDigits) return std::nullopt;
      p.width = static_cast<int>(p.pattern.size());
      break;
    }
    default:
      return std::nullopt;
  }
  if (p.width < 1 || p.width > kMaxWidth) return std::nullopt;
  return p;
}

constexpr Wide pow10(int n) {
  Wide p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// The value in units of 10^-decimals, rounded half away from zero; exact in 128 bits for every
// Number, since its units are below 10^19 and decimals at most 9.
Wide unitsAt(const Number& v, int decimals) {
  const int shift = decimals - v.scale();
  if (shift >= 0) return Wide{v.units()} * pow10(shift);
  const Wide p = pow10(-shift);
  Wide q = Wide{v.units()} / p;
  Wide r = Wide{v.units()} % p;
  if (r < 0) r = -r;
  if (2 * r >= p) q += v.units() < 0 ? -1 : 1;
  return q;
}

// Writes the decimal digits of v > 0 backwards, ending before `end`; returns the first digit.
// 64-bit division wherever the value allows it: 128-bit division is many times slower.
char* writeDigits(Wide v, char* end) {
  while (v >> 64 != 0) {
    *--end = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  }
  for (auto u = static_cast<std::uint64_t>(v); u != 0; u /= 10) {
    *--end = static_cast<char>('0' + static_cast<int>(u % 10));
  }
  return end;
}

// Formats into out[0, width). Returns false when the value cannot be shown in the width;
// the caller then shows the row of '#'.
bool formatNumber(const Number& value, const Picture& p, char* out) {
  const int w = p.width;
  if (value.Overflowed()) return false;
  const int decimals = p.kind == Kind::Decimal ? p.decimals : 0;
  Wide units = unitsAt(value, decimals);
  if (units == 0 && p.blankZero) {
    std::memset(out, ' ', static_cast<std::size_t>(w));
    return true;
  }
  const bool negative = units < 0;
  if (negative) units = -units;

  // The 28 digits of 2^63 * 10^9 at most, and zeros up to the point for small values.
  char buf[40];
  char* end = buf + sizeof buf;
  char* q = writeDigits(units, end);
  while (end - q <= decimals) *--q = '0';  // at least one digit before the point
  const auto count = static_cast<int>(end - q);
  const int digits = count + (decimals > 0 ? 1 : 0);
  const int signs = (negative ? 1 : 0) + (p.dollar ? 1 : 0);
  if (digits + signs > w) return false;
  const int zeros = p.zeroPad ? w - digits - signs : 0;
  char* at = out;
  std::memset(at, ' ', static_cast<std::size_t>(w - digits - signs - zeros));
  at += w - digits - signs - zeros;
  if (negative) *at++ = '-';
  if (p.dollar) *at++ = '$';
  std::memset(at, '0', static_cast<std::size_t>(zeros));
  at += zeros;
  const int whole = count - decimals;
  std::memcpy(at, q, static_cast<std::size_t>(whole));
  if (decimals > 0) {
    at[whole] = '.';
    std::memcpy(at + whole + 1, q + whole, static_cast<std::size_t>(decimals));
  }
  return true;
}

bool formatPattern(const Number& value, const Picture& p, char* out) {
  if (value.Overflowed()) return false;
  Wide units = unitsAt(value, 0);
  if (units < 0 || units >= pow10(p.patternDigits)) return false;
  if (units == 0 && p.blankZero) {
    std::memset(out, ' ', static_cast<std::size_t>(p.width));
    return true;
  }
  // Digits fill the '#' places from the right.
  for (int i = p.width - 1; i >= 0; --i) {
    const char c = p.pattern[static_cast<std::size_t>(i)];
    if (c == '#') {
      out[i] = static_cast<char>('0' + static_cast<int>(units % 10));
      units /= 10;
    } else {
      out[i] = c;
    }
  }
  return true;
}

bool formatDate(const Number& value, const Picture& p, char* out) {
  const std::optional<std::int32_t> day = value.ToLong();
  if (!day || *day < 0 || *day > kLastDay) return false;
  std::memset(out, ' ', static_cast<std::size_t>(p.width));
  if (*day == 0) return true;  // no date
  if (p.kind == Kind::ShortDate) {
    WriteShortDate(*day, out);
  } else {
    // Left-aligned in its 21 columns, like the text around it in the calendar's day window.
    const std::string text = LongDateText(*day);
    std::memcpy(out, text.data(), text.size());
  }
  return true;
}

bool formatText(const Number& value, const Picture& p, char* out) {
  const std::string text = value.ToText();
  if (value.Overflowed() || static_cast<int>(text.size()) > p.width) return false;
  std::memcpy(out, text.data(), text.size());
  std::memset(out + text.size(), ' ', static_cast<std::size_t>(p.width) - text.size());
  return true;
}

bool formatInto(const Number& value, const Picture& p, char* out) {
  switch (p.kind) {
    case Kind::Integer:
    case Kind::Decimal:
      return formatNumber(value, p, out);
    case Kind::Pattern:
      return formatPattern(value, p, out);
    case Kind::ShortDate:
    case Kind::LongDate:
      return formatDate(value, p, out);
    case Kind::Text:
      return formatText(value, p, out);
  }
  return false;
}

std::string format(const Number& value, const Picture& p) {
  std::string out(static_cast<std::size_t>(p.width), ' ');
  if (!formatInto(value, p, out.data())) out.assign(out.size(), '#');
  return out;
}

constexpr std::string_view kNotANumber = "Not a number";
constexpr std::string_view kTooLarge = "Too large for this field";
constexpr std::string_view kWholeNumbers = "Whole numbers only";
constexpr std::string_view kOnePoint = "Only one decimal point";
constexpr std::string_view kComma = "Misplaced comma";
constexpr std::string_view kNoNegative = "No negative numbers here";

Deformatted refuse(std::string_view hint) {
  return {false, Number(), std::string(hint)};
}

std::string_view trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// [sign] [$] [sign] digits, with commas between groups of three, [. digits].
Deformatted readAmount(std::string_view s, int maxDecimals) {
  std::size_t i = 0;
  bool negative = false, sign = false;
  auto takeSign = [&] {
    if (!sign && i < s.size() && (s[i] == '-' || s[i] == '+')) {
      negative = s[i++] == '-';
      sign = true;
    }
  };
  takeSign();
  if (i < s.size() && s[i] == '$') ++i;
  takeSign();

  std::int64_t units = 0;
  int digits = 0;         // significant digits in units, at most kMaxTypedDigits
  int decimals = 0;       // decimals in units
  int typedDecimals = 0;  // decimals as typed, trailing zeros included
  int pendingZeros = 0;   // zero decimals not yet in units: they may end the number
  int groupLength = 0;
  bool point = false, commas = false, anyDigit = false;
  auto push = [&](int d) {
    if ((digits > 0 || d != 0) && ++digits > kMaxTypedDigits) return false;
    units = units * 10 + d;
    return true;
  };
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (isDigit(c)) {
      anyDigit = true;
      ++groupLength;
      if (!point) {
        if (!push(c - '0')) return refuse(kTooLarge);
        continue;
      }
      if (++typedDecimals > maxDecimals) {
        if (maxDecimals == 0) return refuse(kWholeNumbers);
        return refuse("At most " + std::to_string(maxDecimals) + " decimals");
      }
      // Trailing zeros of the decimals change nothing, so they never make a value too large
      // that the field itself shows ("333.000000000" in a picture with nine decimals).
      if (c == '0') {
        ++pendingZeros;
        continue;
      }
      for (; pendingZeros > 0; --pendingZeros, ++decimals) {
        if (!push(0)) return refuse(kTooLarge);
      }
      if (!push(c - '0')) return refuse(kTooLarge);
      ++decimals;
    } else if (c == ',') {
      // The first group has one to three digits, each later one exactly three.
      if (point || groupLength == 0 || groupLength > 3 || (commas && groupLength != 3)) {
        return refuse(kComma);
      }
      commas = true;
      groupLength = 0;
    } else if (c == '.') {
      if (point) return refuse(kOnePoint);
      if (commas && groupLength != 3) return refuse(kComma);
      point = true;
      commas = false;
      groupLength = 1;  // digits after the point need no grouping
    } else {
      return refuse(kNotANumber);
    }
  }
  if (commas && groupLength != 3) return refuse(kComma);
  if (!anyDigit) return refuse(kNotANumber);
  return {true, Number::FromUnits(negative ? -units : units, decimals), {}};
}

}  // namespace

int PictureWidth(std::string_view picture) {
  const std::optional<Picture> p = parsePicture(picture);
  return p ? p->width : 0;
}

bool IsDatePicture(std::string_view picture) {
  const std::optional<Picture> p = parsePicture(picture);
  return p && (p->kind == Kind::ShortDate || p->kind == Kind::LongDate);
}

std::string FormatPicture(const Number& value, std::string_view picture) {
  const std::optional<Picture> p = parsePicture(picture);
  if (!p) return {};
  return format(value, *p);
}

std::string FormatLong(std::int32_t value, std::string_view picture) {
  return FormatPicture(Number(value), picture);
}

std::string FormatText(std::string_view text, std::string_view picture) {
  const int width = PictureWidth(picture);
  std::string out(text.substr(0, static_cast<std::size_t>(width)));
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

Deformatted DeformatNumber(std::string_view text, std::string_view picture,
                           std::int32_t nearDay) {
  const std::optional<Picture> p = parsePicture(picture);
  if (!p) return refuse("Unknown picture");
  if (p->kind == Kind::ShortDate || p->kind == Kind::LongDate) {
    const DateReading d = ReadDate(text, nearDay);
    if (!d.ok) return refuse(d.error);
    return {true, Number(d.day), {}};
  }

  text = trimmed(text);
  Deformatted r;
  if (p->kind == Kind::Pattern) {
    // The pattern's own characters may be typed or left out; only the digits count. A minus
    // before the first digit is a sign, unless the pattern itself has a hyphen there.
    const std::string_view lead = p->pattern.substr(0, p->pattern.find('#'));
    const std::string_view typedLead = text.substr(0, text.find_first_of("0123456789"));
    if (typedLead.find('-') != std::string_view::npos && lead.find('-') == std::string_view::npos) {
      return refuse(kNoNegative);
    }
    std::string digits;
    for (char c : text) {
      if (isDigit(c)) {
        digits += c;
      } else if (c == '#' || (c != ' ' && p->pattern.find(c) == std::string_view::npos)) {
        return refuse(c == '-' ? kNoNegative : kNotANumber);
      }
    }
    if (static_cast<int>(digits.size()) > p->patternDigits) return refuse(kTooLarge);
    r = digits.empty() ? Deformatted{true, Number(), {}} : readAmount(digits, 0);
  } else if (text.empty()) {
    r = {true, Number(), {}};
  } else {
    const int decimals =
        p->kind == Kind::Decimal ? p->decimals : (p->kind == Kind::Text ? Number::kMaxScale : 0);
    r = readAmount(text, decimals);
  }
  if (!r.ok) return r;
  if (p->kind == Kind::Decimal) r.value = r.value.Rounded(p->decimals);  // exact: fewer typed

  // What is accepted must show in the field as typed, not as a row of '#'.
  char shown[kMaxWidth];
  if (!formatInto(r.value, *p, shown)) {
    return refuse(r.value.IsNegative() && p->kind == Kind::Pattern ? kNoNegative : kTooLarge);
  }
  return r;
}

}  // namespace gw
