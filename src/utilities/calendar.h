// Calendar: a month as a grid of weeks with the month before and after beside it, from the
// main menu. It reads and writes no data file.
#pragma once

#include <cstdint>

namespace gw {

// Where the calendar takes today's day number from (Today, or a fixed day in tests).
using TodaySource = std::int32_t (*)();

void Calendar();
void CalendarWith(TodaySource today);

}  // namespace gw
