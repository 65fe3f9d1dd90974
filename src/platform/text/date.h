// Dates are 32-bit day numbers: consecutive integers, one per day, whose remainder by 7 is the
// weekday (0 Sunday ... 6 Saturday). Day 0 is Sunday, 28 December 1800 (Gregorian), so
// 1 January 1801 is day 4, a Thursday. Valid years are 1801 to 9999; 0 means no date.
#pragma once

#include <cstdint>

namespace gw {

std::int32_t Today();
int DayOfMonth(std::int32_t day);
int MonthOf(std::int32_t day);
int YearOf(std::int32_t day);
// Month 13 is January of the following year, month 0 December of the previous one;
// a day past the month's end runs on into the next month.
std::int32_t MakeDate(int month, int day, int year);
int Weekday(std::int32_t day);  // 0 Sunday
bool IsLeapYear(int year);
int DaysInMonth(int month, int year);

}  // namespace gw
