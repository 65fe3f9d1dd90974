/*
 * Drives the full-screen calendar through scripted keys on a headless screen and reads the result
 * back from fixed cell positions. A test chooses the day taken as today, then builds a script of
 * keys and checkpoints that must end by leaving the calendar. Checkpoints look at the screen while
 * the calendar is still open, and many store what they saw in locals compared after the run.
 * Expected grids come from std::chrono, so the calendar's date arithmetic is checked against an
 * independent source.
 */
#include "utilities/calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/golden.h"
#include "platform/screen/keys.h"
#include "platform/text/date.h"
#include "support/headless_fixture.h"

namespace gw {
namespace {

// The day the calendar takes as today.
std::int32_t gToday = 0;
// Handed to the calendar as a plain function, so the day has to travel through gToday, which must
// be set before the calendar opens.
std::int32_t FixedToday() {
  return gToday;
}

// Where the calendar window lies on a 25 by 80 screen: rows 3 to 23, columns 5 to 75.
constexpr int kTop = 2;
constexpr int kLeft = 4;

const char* const kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                               "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

class CalendarTest : public testing::HeadlessTest {
 protected:
  // Characters of the window at its own row and column (from 1).
  std::string At(int row, int column, int width) {
    std::string s;
    // Window positions count from 1 and the two offsets are the cells before them, so row 1,
    // column 1 reads screen row 3, column 5.
    for (int i = 0; i < width; ++i)
      s += static_cast<char>(screen().CharAt(kTop + row, kLeft + column + i));
    return s;
  }
  // Window row 4, columns 43 to 56: 14 columns, exactly what the longest heading, such as
  // SEPTEMBER 1801, fills.
  std::string Heading() { return At(4, 43, 14); }
  // Cell k (from 0) of the month shown, the month before and the month after.
  std::string Shown(int k) { return At(8 + 2 * (k / 7), 29 + 6 * (k % 7), 4); }
  // The small grids have no blank rows between weeks and three columns a day: cell 9 is row 5 + 1,
  // column 3 + 6.
  std::string Before(int k) { return At(5 + k / 7, 3 + 3 * (k % 7), 2); }
  std::string After(int k) { return At(15 + k / 7, 4 + 3 * (k % 7), 2); }
  // Finds the chosen day by its opening bracket and reads the two characters after it; stoi skips
  // the blank before a single digit. The result is 0 when no cell is marked, which no expected day
  // equals.
  int ChosenDay() {
    for (int k = 0; k < 42; ++k)
      if (Shown(k)[0] == '[') return std::stoi(Shown(k).substr(1, 2));
    return 0;
  }

  // Runs the calendar from `today` on the keys, which must leave it.
  void Run(std::int32_t today, const KeyScript& keys) {
    // Today must be in place and the keys queued before the call, which returns only once the
    // calendar is left. The final check catches a calendar that closed early with part of the
    // script unread.
    gToday = today;
    Feed(keys);
    CalendarWith(FixedToday);
    EXPECT_TRUE(screen().ScriptDone());
  }
};

std::string Pad(std::string s, std::size_t width) {
  // Fills with blanks on the right, but also cuts a string longer than the width.
  s.resize(width, ' ');
  return s;
}

// Centred in the heading's 14 columns, an odd blank going to the right.
std::string Centred(const std::string& s, std::size_t width) {
  // JULY 2026 has 9 characters, so 5 / 2 = 2 blanks go before it and 3 after. The string must not
  // be longer than the width, or the unsigned subtraction wraps.
  return Pad(std::string((width - s.size()) / 2, ' ') + s, width);
}

// Day 0 stands for a cell outside the month and gives two blanks, the same form Expected uses.
std::string Cell2(int day) {
  if (day == 0) return "  ";
  return std::string(day < 10 ? " " : "").append(std::to_string(day));
}

// The 42 cells of a month by the standard library's calendar.
std::array<int, 42> Expected(int month, int year) {
  using namespace std::chrono;
  // The parameters hide the chrono types of the same names, hence the full qualification here and
  // below.
  const year_month_day first{std::chrono::year{year} / std::chrono::month{unsigned(month)} / 1};
  const int weekday = static_cast<int>(std::chrono::weekday{sys_days{first}}.c_encoding());
  const int days = static_cast<int>(unsigned(
      year_month_day_last{std::chrono::year{year} / std::chrono::month{unsigned(month)} / last}
          .day()));
  std::array<int, 42> cells{};
  for (int k = 0; k < 42; ++k) {
    // Weeks start on Sunday, encoded as 0. February 1996 starts on a Thursday (4), so cell 4 gives
    // day 1 and cell 32 gives day 29; values outside the month become 0.
    const int d = k + 1 - weekday;
    cells[k] = d >= 1 && d <= days ? d : 0;
  }
  return cells;
}

TEST_F(CalendarTest, EveryMonthFrom1801To2099MatchesTheStandardCalendar) {
  KeyScript keys;
  for (int year = 1801; year <= 2099; ++year) {
    for (int month = 1; month <= 12; ++month) {
      // Month and year are captured by value because the checkpoint runs inside Run, after both
      // loops have ended. A failed ASSERT leaves only this lambda, so later months are still
      // checked.
      keys += Checkpoint([this, month, year](HeadlessBackend&) {
        std::string heading = std::string(kMonths[month - 1]) + " " + std::to_string(year);
        ASSERT_EQ(Heading(), Centred(heading, 14)) << heading;
        const auto shown = Expected(month, year);
        // The small grids wrap within the year at the limits, as the month keys do.
        const int pm = month == 1 ? 12 : month - 1;
        // January 1801 therefore expects December 1801 before it, and December 2099 expects
        // January 2099 after it.
        const int py = month == 1 && year > 1801 ? year - 1 : year;
        const int nm = month == 12 ? 1 : month + 1;
        const int ny = month == 12 && year < 2099 ? year + 1 : year;
        const auto before = Expected(pm, py), after = Expected(nm, ny);
        for (int k = 0; k < 42; ++k) {
          // Only the two middle characters are compared, since the chosen day carries a bracket on
          // either side.
          ASSERT_EQ(Shown(k).substr(1, 2), Cell2(shown[k])) << heading << " cell " << k;
          ASSERT_EQ(Before(k), Cell2(before[k])) << heading << " before, cell " << k;
          ASSERT_EQ(After(k), Cell2(after[k])) << heading << " after, cell " << k;
        }
        ASSERT_EQ(At(3, 9, 9), Pad(kMonths[pm - 1], 9));
        ASSERT_EQ(At(13, 9, 9), Pad(kMonths[nm - 1], 9));
      });
      keys += key::PgDn;
    }
  }
  // The last PgDn, from December 2099, wraps to January 2099 before Esc leaves.
  Run(MakeDate(1, 1, 1801), keys + key::Esc);
}

TEST_F(CalendarTest, LeapFebruariesAndSixWeekMonths) {
  struct Case {
    int month, year;
    int lastCell;  // cell (from 0) of the month's last day
  };
  // The last cell is the first day's weekday plus the days less one: 4 + 29 - 1 = 32 for February
  // 1996.
  const Case cases[] = {
      {2, 1996, 32},  // 29 days from a Thursday
      {2, 1900, 31},  // 28 days: 1900 is no leap year
      {5, 1993, 36},  // from a Saturday with 31 days: all six weeks
  };
  for (const auto& c : cases) {
    Run(MakeDate(c.month, 1, c.year), Checkpoint([this, c](HeadlessBackend&) {
          const int days = DaysInMonth(c.month, c.year);
          EXPECT_EQ(Shown(c.lastCell).substr(1, 2), Cell2(days)) << c.month << "/" << c.year;
          // All four characters must be blank, so neither a day number nor a bracket may follow
          // the last day.
          EXPECT_EQ(Shown(c.lastCell + 1), "    ") << c.month << "/" << c.year;
        }) + key::Esc);
  }
}

TEST_F(CalendarTest, YearsStayWithin1801And2099ByEveryKey) {
  struct Case {
    int month, year;
    KeyScript keys;
    const char* heading;
    const char* before;
    const char* after;
  };
  // Month keys wrap inside the limiting year, while year keys stop there: from June 1802 the first
  // CtrlPgUp reaches 1801 and the next two change nothing.
  const Case cases[] = {
      {1, 1801, key::PgUp, "DECEMBER 1801", "NOVEMBER", "JANUARY"},
      {1, 1801, key::CtrlPgUp, "JANUARY 1801", "DECEMBER", "FEBRUARY"},
      {6, 1802, KeyScript(key::CtrlPgUp) + key::CtrlPgUp + key::CtrlPgUp, "JUNE 1801", "MAY",
       "JULY"},
      {12, 2099, key::PgDn, "JANUARY 2099", "DECEMBER", "FEBRUARY"},
      {12, 2099, key::CtrlPgDn, "DECEMBER 2099", "NOVEMBER", "JANUARY"},
      {3, 2098, KeyScript(key::CtrlPgDn) + key::CtrlPgDn, "MARCH 2099", "FEBRUARY", "APRIL"},
      {2, 1801, KeyScript(key::PgUp) + key::PgUp, "DECEMBER 1801", "NOVEMBER", "JANUARY"},
  };
  for (const auto& c : cases) {
    // Day 10 exists in each month, so shortening the chosen day plays no part here.
    Run(MakeDate(c.month, 10, c.year), c.keys + Checkpoint([this, &c](HeadlessBackend&) {
                                         EXPECT_EQ(Heading(), Centred(c.heading, 14));
                                         EXPECT_EQ(At(3, 9, 9), Pad(c.before, 9));
                                         EXPECT_EQ(At(13, 9, 9), Pad(c.after, 9));
                                       }) +
                                           key::Esc);
  }
}

TEST_F(CalendarTest, TheChosenDayStaysADayOfTheMonthShown) {
  struct Case {
    std::int32_t today;
    KeyScript keys;
    int chosen;
  };
  // Moves that would leave the month are ignored, not carried over: from February 27, 1996 three
  // Rights give 28, 29 and 29. From the 12th, Up, Down, Down goes 5, 12, 19.
  const Case cases[] = {
      {MakeDate(1, 31, 1996), key::PgDn, 29},                          // to a shorter month
      {MakeDate(1, 31, 1995), key::PgDn, 28},
      {MakeDate(2, 29, 1996), key::CtrlPgDn, 28},                      // to a common year
      {MakeDate(3, 31, 1996), KeyScript(key::PgDn) + key::PgUp, 30},  // kept once shortened
      {MakeDate(2, 27, 1996), KeyScript(key::Right) + key::Right + key::Right, 29},
      {MakeDate(2, 2, 1996), KeyScript(key::Left) + key::Left + key::Left, 1},
      {MakeDate(2, 25, 1996), key::Down, 25},  // no day a week later
      {MakeDate(2, 5, 1996), key::Up, 5},
      {MakeDate(2, 12, 1996), KeyScript(key::Up) + key::Down + key::Down, 19},
  };
  for (const auto& c : cases) {
    int shown = 0;
    Run(c.today, c.keys + Checkpoint([&](HeadlessBackend&) { shown = ChosenDay(); }) + key::Esc);
    EXPECT_EQ(shown, c.chosen);
  }
}

TEST_F(CalendarTest, EnterNamesTheWeekdayAndTheLongDateOfTheChosenDay) {
  // Day window: 5 by 37, centred: its row 2 is screen row 12, from column 22.
  std::string weekday, date, prompt;
  // PgDn first shortens January 31 to February 29, so the day window must name the shortened date.
  // The x only closes that window; the calendar itself still needs Esc.
  Run(MakeDate(1, 31, 1996),
      KeyScript(key::PgDn) + key::Enter + Checkpoint([&](HeadlessBackend& b) {
        for (int i = 0; i < 9; ++i) weekday += static_cast<char>(b.CharAt(12, 25 + i));
        for (int i = 0; i < 21; ++i) date += static_cast<char>(b.CharAt(12, 37 + i));
        for (int i = 0; i < 25; ++i) prompt += static_cast<char>(b.CharAt(14, 28 + i));
      }) + Keys("x") +
          Checkpoint([&](HeadlessBackend& b) { EXPECT_EQ(b.Find("Press any key"), std::nullopt); }) +
          key::Esc);
  EXPECT_EQ(weekday, "THURSDAY ");
  EXPECT_EQ(date, Pad("February 29, 1996", 21));
  EXPECT_EQ(prompt, "Press any key to continue");
}

TEST_F(CalendarTest, HomeAndEveryOpeningStartOnToday) {
  const std::int32_t today = MakeDate(7, 4, 2026);
  int chosen = 0;
  std::string heading;
  auto look = [&](HeadlessBackend&) {
    chosen = ChosenDay();
    heading = Heading();
  };
  // The keys after the checkpoint leave the calendar on another month and day, so the second run
  // shows that nothing is carried over between openings.
  Run(today, KeyScript(key::PgDn) + key::CtrlPgUp + key::Right + key::Home + Checkpoint(look) +
                 key::PgDn + key::PgDn + key::Left + key::Esc);
  EXPECT_EQ(heading, Centred("JULY 2026", 14));
  EXPECT_EQ(chosen, 4);
  // Cleared so that the first run's value cannot satisfy the second check.
  chosen = 0;
  Run(today, Checkpoint(look) + key::Esc);
  EXPECT_EQ(heading, Centred("JULY 2026", 14));
  EXPECT_EQ(chosen, 4);
}

TEST_F(CalendarTest, LeavesByF3EscAndTheButtonButNotByEnter) {
  // Each of these must end the calendar alone, with no Esc behind it. The click lands on window
  // row 20, column 44.
  const KeyScript leaving[] = {key::Esc, key::F3, key::Alt('x'), Click(kTop + 20, kLeft + 44)};
  for (const auto& keys : leaving) Run(MakeDate(5, 5, 2005), keys);
  // Enter on the focused button shows the day; only then does Esc leave.
  bool dayShown = false;
  // The blank closes the day window, and Esc then leaves the calendar.
  Run(MakeDate(5, 5, 2005), KeyScript(key::Enter) + Checkpoint([&](HeadlessBackend& b) {
                              dayShown = b.Find("May 5, 2005").has_value();
                            }) + Keys(" ") + key::Esc);
  EXPECT_TRUE(dayShown);
}

TEST_F(CalendarTest, GoldenScreens) {
  struct Case {
    std::int32_t today;
    const char* golden;
  };
  const Case cases[] = {
      {MakeDate(3, 14, 1996), "calendar_march_1996.txt"},
      {MakeDate(5, 31, 1993), "calendar_may_1993_six_weeks.txt"},
  };
  for (const auto& c : cases) {
    // Starts non-empty, so a checkpoint that never ran fails the test instead of passing as an
    // equal screen.
    std::string diff = "not shown";
    Run(c.today, Checkpoint([&](HeadlessBackend& b) {
          diff = testing::CompareGolden(b.Shown(), std::string(GOLDEN_DIR "/") + c.golden);
        }) + key::Esc);
    EXPECT_EQ(diff, "");
  }
}

}  // namespace
}  // namespace gw
