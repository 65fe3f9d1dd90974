/*
 * Checks the conversion between calendar dates and day numbers, in which 28 December 1800 is day 0
 * and Sundays are multiples of seven. Known dates pin the numbering down, and a walk over about
 * three centuries then shows that it has no gaps or repeats and agrees with the C library on
 * weekdays. The remaining tests cover month and day values that run past their limits, dates out
 * of range, negative day numbers and the current date.
 */
#include "platform/text/date.h"

#include <gtest/gtest.h>

#include <ctime>

namespace gw {
namespace {

// One date with its day number and its weekday, where 0 is Sunday.
struct DateCase {
  int year, month, day;
  std::int32_t number;  // counted independently of the code under test
  int weekday;
};

// Weekdays and leap-year boundaries across the calendar's range.
const DateCase kDates[] = {
    {1800, 12, 28, 0, 0},     {1800, 12, 29, 1, 1},      {1801, 1, 1, 4, 4},
    {1801, 1, 4, 7, 0},       {1900, 2, 28, 36221, 3},   {1900, 3, 1, 36222, 4},
    {2000, 2, 28, 72745, 1},  {2000, 2, 29, 72746, 2},   {2000, 3, 1, 72747, 3},
    {2026, 12, 22, 82539, 2}, {2099, 12, 31, 109211, 4}, {9999, 12, 31, kLastDay, 5},
};

TEST(Date, TableOfKnownDays) {
  for (const DateCase& c : kDates) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(MakeDate(c.month, c.day, c.year), c.number);  // day 0 is "no date" as well
    EXPECT_EQ(YearOf(c.number), c.year);
    EXPECT_EQ(MonthOf(c.number), c.month);
    EXPECT_EQ(DayOfMonth(c.number), c.day);
    EXPECT_EQ(Weekday(c.number), c.weekday);
  }
}

TEST(Date, EveryDayRoundTripsAndSundaysAreMultiplesOfSeven) {
  // 1801 to 2099 day by day: the parts rebuild the number, and consecutive days follow.
  int prevDay = 31, prevMonth = 12, prevYear = 1800;
  // Day 4 is 1 January 1801, so the starting values above stand for the day before it.
  for (std::int32_t n = 4; n <= 109211; ++n) {
    CivilDate d = DateParts(n);
    ASSERT_EQ(MakeDate(d.month, d.day, d.year), n);
    const bool nextInMonth = d.day == prevDay + 1 && d.month == prevMonth && d.year == prevYear;
    // A month may begin only after the last day of the previous one, and January only after
    // December of the year before.
    const bool newMonth = d.day == 1 && prevDay == DaysInMonth(prevMonth, prevYear) &&
                          (d.month == prevMonth + 1 || (d.month == 1 && d.year == prevYear + 1));
    ASSERT_TRUE(nextInMonth || newMonth) << n;
    prevDay = d.day, prevMonth = d.month, prevYear = d.year;
    // timegm reads the fields as UTC, so the machine's time zone cannot shift the date, and it
    // fills in tm_wday. At noon the result is never the second before 1970, whose value is also
    // -1, so -1 here can only mean failure.
    if (n % 7 == 0) {
      std::tm t{};
      t.tm_year = d.year - 1900, t.tm_mon = d.month - 1, t.tm_mday = d.day, t.tm_hour = 12;
      ASSERT_NE(timegm(&t), -1);
      ASSERT_EQ(t.tm_wday, 0) << d.year << "-" << d.month << "-" << d.day;
    }
  }
}

TEST(Date, LeapYears) {
  struct Case {
    int year;
    bool leap;
  };
  const Case cases[] = {{1801, false}, {1804, true},  {1900, false}, {1996, true},
                        {2000, true},  {2023, false}, {2024, true},  {2100, false}};
  // 1900 and 2100 are divisible by 100 but not by 400, so they are common years; 2000 is a leap
  // year.
  for (const Case& c : cases) {
    EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
    EXPECT_EQ(DaysInMonth(2, c.year), c.leap ? 29 : 28) << c.year;
  }
  EXPECT_EQ(DaysInMonth(4, 2026), 30);
  EXPECT_EQ(DaysInMonth(0, 2026), 0);
  EXPECT_EQ(DaysInMonth(13, 2026), 0);
}

TEST(MakeDate, MonthsAndDaysRunOn) {
  // The calendar finds the last day of December as the day before the 1st of month 13.
  EXPECT_EQ(MakeDate(13, 1, 2026), MakeDate(1, 1, 2027));
  EXPECT_EQ(MakeDate(13, 1, 2026) - 1, MakeDate(12, 31, 2026));
  // Month 0 is December of the year before, and -11 is twelve months before January.
  EXPECT_EQ(MakeDate(0, 15, 2026), MakeDate(12, 15, 2025));
  EXPECT_EQ(MakeDate(-11, 1, 2026), MakeDate(1, 1, 2025));
  EXPECT_EQ(MakeDate(25, 1, 2026), MakeDate(1, 1, 2028));
  // February 2026 has 28 days, so its day 30 is 2 March; day 0 of a month is the last day of the
  // one before.
  EXPECT_EQ(MakeDate(2, 30, 2026), MakeDate(3, 2, 2026));
  EXPECT_EQ(MakeDate(3, 0, 2000), MakeDate(2, 29, 2000));
}

TEST(MakeDate, OutsideTheRangeIsNoDate) {
  EXPECT_EQ(MakeDate(12, 28, 1800), 0);
  EXPECT_EQ(MakeDate(1, 1, 10000), 0);
  EXPECT_EQ(MakeDate(1, 1, -2147483647 - 1), 0);
  // Extreme arguments must not overflow on the way to the answer. The smallest int is written as
  // -2147483647 - 1 because 2147483648 does not fit in an int.
  EXPECT_EQ(MakeDate(2147483647, 2147483647, 2147483647), 0);
  EXPECT_EQ(MakeDate(-2147483647 - 1, 1, 2026), 0);
}

TEST(Weekday, NegativeDayNumbersStayInRange) {
  // The % operator alone would give -1 here, since its result takes the sign of the dividend; the
  // weekday has to be 6, Saturday.
  EXPECT_EQ(Weekday(-1), 6);
  EXPECT_EQ(Weekday(-7), 0);
  EXPECT_EQ(Weekday(-2147483647 - 1), 5);  // -2^31 = -306783379*7 + 5
}

TEST(Today, IsTheLocalDate) {
  const std::int32_t today = Today();
  // Read after Today(), so if midnight falls in between, the clock is one day ahead and today + 1
  // is the match.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Around midnight the clock may have moved on between the two readings.
  const int day = DayOfMonth(today);
  EXPECT_TRUE(day == local.tm_mday || DayOfMonth(today + 1) == local.tm_mday);
  EXPECT_GE(YearOf(today), 2024);
}

}  // namespace
}  // namespace gw
