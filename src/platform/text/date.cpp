/*
 * Converts between day numbers and calendar dates with integer arithmetic alone. Both directions
 * go through a count of days from 1970 and a year that starts in March, which puts the leap day
 * last; kEpoch links that count to day numbers. MakeDate checks its result and gives 0 outside the
 * range, while DateParts, and the getters built on it, convert whatever number they get.
 */
#include "platform/text/date.h"

#include <ctime>

namespace gw {

namespace {

// Days from 1 January 1970 to a Gregorian date; the proleptic calendar in 400-year eras.
constexpr std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // January and February become months 10 and 11 of the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // The fraction gives the days before each month: March 0, April 31, May 61.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr std::int64_t kEpoch = daysFromCivil(1800, 12, 28);
static_assert(daysFromCivil(9999, 12, 31) - kEpoch == kLastDay);
static_assert((daysFromCivil(1801, 1, 1) - kEpoch) % 7 == 4);  // a Thursday

constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

CivilDate DateParts(std::int32_t day) {
  const std::int64_t z = std::int64_t{day} + kEpoch + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing: day 1460, the first 29 February, gives 1459 / 365 =
  // 3, where a plain division would give 4.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t y = yoe + era * 400 + (m <= 2);
  return {static_cast<int>(y), m, d};
}

std::int32_t Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return 0;
  return MakeDate(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
}

int DayOfMonth(std::int32_t day) {
  return DateParts(day).day;
}
int MonthOf(std::int32_t day) {
  return DateParts(day).month;
}
int YearOf(std::int32_t day) {
  return DateParts(day).year;
}

std::int32_t MakeDate(int month, int day, int year) {
  // 64-bit throughout, so any int arguments stay exact until the range check.
  const std::int64_t m0 = std::int64_t{month} - 1;
  const std::int64_t y = std::int64_t{year} + floorDiv(m0, 12);
  const int m = static_cast<int>(m0 - floorDiv(m0, 12) * 12) + 1;
  // Year 10000 passes because day 0 of its January is 31 December 9999; the check on n decides.
  if (y < 1 || y > 10000) return 0;
  const std::int64_t n = daysFromCivil(y, m, 1) + day - 1 - kEpoch;
  if (n < 1 || n > kLastDay) return 0;
  return static_cast<std::int32_t>(n);
}

int Weekday(std::int32_t day) {
  // The remainder of a negative day is negative or zero, so 7 is added: -1 gives 6.
  return static_cast<int>(((day % 7) + 7) % 7);
}

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace gw
