/*
 * Turns day numbers into short and long text and reads typed dates back. ReadDate trims the text,
 * walks it once with a Scanner in either the month-name or the all-digit form, and hands the raw
 * numbers to checked, which settles the century and then tests the ranges. A failure at any step
 * comes back as a DateReading with a hint, not as an exception.
 */
#include "platform/text/date_text.h"

#include "platform/text/date.h"

namespace gw {

namespace {

constexpr std::string_view kMonthNames[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};

constexpr int kFirstWindowYear = 1950;  // two-digit years read as 1950 to 2049

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  // Some non-blank exists here, so the second search cannot fail. The result is a view into the
  // caller's text.
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A small cursor over the typed text.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}
  bool done() const { return i_ >= s_.size(); }
  // The '\0' at the end is no digit, letter or blank, so the reading loops stop there without a
  // bounds test of their own.
  char peek() const { return done() ? '\0' : s_[i_]; }
  bool take(char c) {
    // A mismatch moves nothing, so a caller can ignore the result for an optional character.
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  void skipBlanks() {
    while (take(' ')) {
    }
  }
  // Up to maxDigits digits; the count read goes to `count` (0 when there is no digit).
  int number(int maxDigits, int& count) {
    int v = 0;
    count = 0;
    // Digits past the limit stay unread, for the caller's next step to accept or refuse.
    while (count < maxDigits && isDigit(peek())) {
      v = v * 10 + (s_[i_++] - '0');
      ++count;
    }
    return v;
  }
  std::string_view word() {
    const std::size_t from = i_;
    while (isLetter(peek())) ++i_;
    return s_.substr(from, i_ - from);
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

// Accepts any beginning of a month name from three letters up, in either case: "sept" gives 9,
// "Sepx" gives 0.
int monthFromName(std::string_view w) {
  if (w.size() < 3) return 0;
  for (int m = 0; m < 12; ++m) {
    std::string_view name = kMonthNames[m];
    if (w.size() > name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < w.size() && same; ++i) same = lower(w[i]) == lower(name[i]);
    if (same) return m + 1;  // three letters already tell every month apart
  }
  return 0;
}

DateReading fail(std::string_view hint) {
  return {false, 0, hint};
}

bool inWindow(int year) {
  return year >= kFirstWindowYear && year < kFirstWindowYear + 100;
}

// The year ending in yy nearest the year held (a tie goes to the one in the window), among
// the years a date may be typed in.
int nearestYear(int yy, int held) {
  int best = 0;
  for (int century = kFirstTypedYear / 100; century <= kLastTypedYear / 100; ++century) {
    const int year = century * 100 + yy;
    if (year < kFirstTypedYear || year > kLastTypedYear) continue;
    const int distance = year > held ? year - held : held - year;
    const int bestDistance = best > held ? best - held : held - best;
    // The first candidate is taken whatever its distance, as best is still 0. With 2024 held, 75
    // gives 1975 (49 years away) over 2075 (51), if both may be typed. With 1950 held, 00 is a tie
    // between 1900 and 2000, and the window picks 2000.
    if (best == 0 || distance < bestDistance || (distance == bestDistance && inWindow(year)))
      best = year;
  }
  return best;
}

DateReading checked(int month, int day, int year, int yearDigits, std::int32_t near) {
  // The year is settled before the day is tested, because the length of February depends on it.
  // The digit count matters, not the value: 0024 is the year 24, not a short form.
  if (yearDigits == 2) {
    if (near > 0 && near <= kLastDay) {
      year = nearestYear(year, YearOf(near));
    } else {
      // With no usable date held, 50 stays 1950 and 49 becomes 2049.
      year += 1900;
      if (year < kFirstWindowYear) year += 100;
    }
  } else if (yearDigits != 4) {
    return fail(kDateShapeHint);
  }
  if (year < kFirstTypedYear || year > kLastTypedYear) return fail(kDateRangeHint);
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(month, year)) {
    return fail(kBadDateHint);
  }
  return {true, MakeDate(month, day, year), {}};
}

}  // namespace

// Writes exactly eight characters and no terminating zero, so out needs room for eight. The day is
// not checked: 0 comes out as 12/28/00.
void WriteShortDate(std::int32_t day, char* out) {
  const CivilDate d = DateParts(day);
  const int yy = d.year % 100;
  out[0] = static_cast<char>('0' + d.month / 10);
  out[1] = static_cast<char>('0' + d.month % 10);
  out[2] = '/';
  out[3] = static_cast<char>('0' + d.day / 10);
  out[4] = static_cast<char>('0' + d.day % 10);
  out[5] = '/';
  out[6] = static_cast<char>('0' + yy / 10);
  out[7] = static_cast<char>('0' + yy % 10);
}

std::string LongDateText(std::int32_t day) {
  const CivilDate d = DateParts(day);
  std::string out(kMonthNames[d.month - 1]);
  out += ' ';
  out += std::to_string(d.day);
  out += ", ";
  out += std::to_string(d.year);
  return out;
}

DateReading ReadDate(std::string_view text, std::int32_t near) {
  text = trimmed(text);
  // Blank input is a successful reading of day 0, no date, so success alone does not mean a date
  // was typed.
  if (text.empty()) return {true, 0, {}};
  Scanner in(text);
  int month = 0, day = 0, year = 0;
  int count = 0, yearDigits = 0;

  if (isLetter(in.peek())) {
    month = monthFromName(in.word());
    if (month == 0) return fail(kDateShapeHint);
    // The full stop and the comma are optional: "Mar. 5, 2024" and "mar 5 2024" read the same.
    in.take('.');
    in.skipBlanks();
    day = in.number(2, count);
    if (count == 0) return fail(kDateShapeHint);
    in.take(',');
    in.skipBlanks();
    year = in.number(5, yearDigits);
  } else {
    month = in.number(2, count);
    if (count == 0) return fail(kDateShapeHint);
    const char sep = in.peek();
    if (sep != '/' && sep != '-' && sep != '.') return fail(kDateShapeHint);
    in.take(sep);
    day = in.number(2, count);
    // The second separator must match the first, so 3/5-24 is refused.
    if (count == 0 || !in.take(sep)) return fail(kDateShapeHint);
    year = in.number(5, yearDigits);
  }
  // Anything left over, such as a sixth year digit or a trailing word, refuses the whole text.
  if (!in.done()) return fail(kDateShapeHint);
  return checked(month, day, year, yearDigits, near);
}

}  // namespace gw
