// Dates are 32-bit day numbers: consecutive integers, one per day, whose remainder by 7 is the
// weekday (0 Sunday ... 6 Saturday). Day 0 is Sunday, 28 December 1800 (Gregorian), so
// 1 January 1801 is day 4, a Thursday. Valid years are 1801 to 9999; 0 means no date.
// The calendar is the Gregorian one throughout (1900 is not a leap year, 2000 is).
#pragma once

#include <cstdint>

namespace gw {

// Last day number of the valid range: 31 December 9999.
inline constexpr std::int32_t kLastDay = 2994626;

std::int32_t Today();
int DayOfMonth(std::int32_t day);
int MonthOf(std::int32_t day);
int YearOf(std::int32_t day);
// Month 13 is January of the following year, month 0 December of the previous one (and so on
// for any month); a day past the month's end runs on into the next month, day 0 is the last
// day of the previous month. A result outside days 1 to kLastDay gives 0, no date.
std::int32_t MakeDate(int month, int day, int year);
int Weekday(std::int32_t day);  // 0 Sunday
bool IsLeapYear(int year);
int DaysInMonth(int month, int year);  // 0 for a month outside 1 to 12

// The three parts at once, for formatting. Day numbers outside the valid range give the
// proleptic Gregorian date all the same; callers that show dates check the range.
struct CivilDate {
  int year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};
CivilDate DateParts(std::int32_t day);

}  // namespace gw
