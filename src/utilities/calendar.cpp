// Calendar: the month shown with its chosen day, the month before and the month after in the
// small grids, stepped by month and by year between 1801 and 2099, and a window naming the
// weekday and the long date of the chosen day.
//
// Keys (all end the event, so the procedure acts on LastKey):
//   PgUp / PgDn            previous / following month; at the year limits the month still
//                          wraps within the year (January 1801 back to December 1801)
//   Ctrl+PgUp, F7 / Ctrl+PgDn, F8   previous / following year, never past 1801 or 2099
//   Left, Right, Up, Down  the chosen day by a day or a week, only onto a day of the month
//   Home                   back to today
//   Enter                  the day window
//   F3, Esc, "E&xit Calendar"   leave
//
// The chosen day is always a day of the month shown: a move to a shorter month chooses its last
// day, so Enter never names a date of another month. It is shown in brackets in its cell.
#include "utilities/calendar.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/keys.h"
#include "platform/screen/screen.h"
#include "platform/text/date.h"
#include "platform/text/fields.h"
#include "platform/text/picture.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

namespace L = layout;

constexpr int kFirstYear = 1801;
constexpr int kLastYear = 2099;

constexpr std::string_view kWeekdayNames =
    "SUNDAY   MONDAY   TUESDAY  WEDNESDAYTHURSDAY FRIDAY   SATURDAY ";
constexpr std::string_view kMonthNames =
    "JANUARY  FEBRUARY MARCH    APRIL    MAY      JUNE     JULY     AUGUST   SEPTEMBER"
    "OCTOBER  NOVEMBER DECEMBER ";

std::string_view NameOf(std::string_view table, int index) {
  return table.substr(static_cast<std::size_t>(index) * 9, 9);
}

constexpr Colour kWindow = Styled(0x7F);
constexpr Colour kTitleBar = Styled(0x4F);
constexpr Colour kGrid = Styled(0x70);
constexpr Colour kGridHeading = Styled(0x74);
constexpr Colour kDayWindow = Styled(0x30);

constexpr std::uint8_t kH = 0xC4, kV = 0xB3;
constexpr std::uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9;
constexpr std::uint8_t kTeeDown = 0xC2, kTeeUp = 0xC1, kTeeRight = 0xC3, kTeeLeft = 0xB4;
constexpr std::uint8_t kCross = 0xC5;

// A display-only cell of a grid.
constexpr L::Element Cell(int row, int column, std::uint16_t width) {
  return L::Entry{row, column, L::BoundText(width), width == 2 ? "s2" : "s4", true, kGrid, kGrid,
                  kGrid};
}

// The big grid: 6 weeks two rows apart from row 8, cells six columns apart, lines between.
constexpr int kBigTop = 5, kBigLeft = 28, kBigRight = 70, kBigBottom = 19;

constexpr L::Element kCalendarElements[] = {
    L::Attribute{kTitleBar},
    L::Paint{1, 1, 1, 71},
    L::StaticText{1, 28, "Monthly Calandar"},

    // The month before: a box from row 2 to 11.
    L::Attribute{kGrid},
    L::Paint{2, 2, 1, 1, kTopLeft},
    L::Paint{2, 3, 1, 21, kH},
    L::Paint{2, 24, 1, 1, kTopRight},
    L::Paint{3, 2, 8, 1, kV},
    L::Paint{3, 24, 8, 1, kV},
    L::Paint{11, 2, 1, 1, kBottomLeft},
    L::Paint{11, 3, 1, 21, kH},
    L::Paint{11, 24, 1, 1, kBottomRight},
    L::Attribute{kGridHeading},
    L::StaticText{4, 3, "Su Mo Tu We Th Fr Sa"},
    L::Entry{3, 9, L::BoundText(9), "s9", true, kGridHeading, kGridHeading, kGridHeading},
    L::Repeat{6, 1},
    Cell(5, 3, 2), Cell(5, 6, 2), Cell(5, 9, 2), Cell(5, 12, 2), Cell(5, 15, 2), Cell(5, 18, 2),
    Cell(5, 21, 2),
    L::RepeatEnd{},

    // The month after: a box from row 12 to 21.
    L::Attribute{kGrid},
    L::Paint{12, 3, 1, 1, kTopLeft},
    L::Paint{12, 4, 1, 21, kH},
    L::Paint{12, 25, 1, 1, kTopRight},
    L::Paint{13, 3, 8, 1, kV},
    L::Paint{13, 25, 8, 1, kV},
    L::Paint{21, 3, 1, 1, kBottomLeft},
    L::Paint{21, 4, 1, 21, kH},
    L::Paint{21, 25, 1, 1, kBottomRight},
    L::Attribute{kGridHeading},
    L::StaticText{14, 4, "Su Mo Tu We Th Fr Sa"},
    L::Entry{13, 9, L::BoundText(9), "s9", true, kGridHeading, kGridHeading, kGridHeading},
    L::Repeat{6, 1},
    Cell(15, 4, 2), Cell(15, 7, 2), Cell(15, 10, 2), Cell(15, 13, 2), Cell(15, 16, 2),
    Cell(15, 19, 2), Cell(15, 22, 2),
    L::RepeatEnd{},

    // The month shown.
    L::Entry{4, 43, L::BoundText(14), "s14", true, kGridHeading, kGridHeading, kGridHeading},
    L::Attribute{kGrid},
    L::Paint{kBigTop, kBigLeft, 1, 1, kTopLeft},
    L::Paint{kBigTop, kBigLeft + 1, 1, kBigRight - kBigLeft - 1, kH},
    L::Paint{kBigTop, kBigRight, 1, 1, kTopRight},
    L::Paint{kBigTop + 1, kBigLeft, kBigBottom - kBigTop - 1, 1, kV},
    L::Paint{kBigTop + 1, kBigRight, kBigBottom - kBigTop - 1, 1, kV},
    L::Paint{kBigTop + 1, kBigLeft + 1, 1, kBigRight - kBigLeft - 1, ' '},
    L::Attribute{kGridHeading},
    L::StaticText{6, 30, "Sun   Mon   Tue   Wed   Thu   Fri   Sat"},
    L::Attribute{kGrid},
    // Row 7 starts the columns; rows 9 to 17 cross them; row 19 ends them.
    L::Paint{7, kBigLeft, 1, kBigRight - kBigLeft + 1, kH},
    L::Paint{7, 28, 1, 1, kTeeRight}, L::Paint{7, 70, 1, 1, kTeeLeft},
    L::Paint{7, 34, 1, 1, kTeeDown}, L::Paint{7, 40, 1, 1, kTeeDown},
    L::Paint{7, 46, 1, 1, kTeeDown}, L::Paint{7, 52, 1, 1, kTeeDown},
    L::Paint{7, 58, 1, 1, kTeeDown}, L::Paint{7, 64, 1, 1, kTeeDown},
    L::Repeat{6, 2},
    L::Paint{8, 34, 1, 1, kV}, L::Paint{8, 40, 1, 1, kV}, L::Paint{8, 46, 1, 1, kV},
    L::Paint{8, 52, 1, 1, kV}, L::Paint{8, 58, 1, 1, kV}, L::Paint{8, 64, 1, 1, kV},
    L::RepeatEnd{},
    L::Repeat{5, 2},
    L::Paint{9, kBigLeft + 1, 1, kBigRight - kBigLeft - 1, kH},
    L::Paint{9, 28, 1, 1, kTeeRight}, L::Paint{9, 70, 1, 1, kTeeLeft},
    L::Paint{9, 34, 1, 1, kCross}, L::Paint{9, 40, 1, 1, kCross}, L::Paint{9, 46, 1, 1, kCross},
    L::Paint{9, 52, 1, 1, kCross}, L::Paint{9, 58, 1, 1, kCross}, L::Paint{9, 64, 1, 1, kCross},
    L::RepeatEnd{},
    L::Paint{kBigBottom, kBigLeft + 1, 1, kBigRight - kBigLeft - 1, kH},
    L::Paint{kBigBottom, 28, 1, 1, kBottomLeft}, L::Paint{kBigBottom, 70, 1, 1, kBottomRight},
    L::Paint{kBigBottom, 34, 1, 1, kTeeUp}, L::Paint{kBigBottom, 40, 1, 1, kTeeUp},
    L::Paint{kBigBottom, 46, 1, 1, kTeeUp}, L::Paint{kBigBottom, 52, 1, 1, kTeeUp},
    L::Paint{kBigBottom, 58, 1, 1, kTeeUp}, L::Paint{kBigBottom, 64, 1, 1, kTeeUp},
    L::Repeat{6, 2},
    Cell(8, 29, 4), Cell(8, 35, 4), Cell(8, 41, 4), Cell(8, 47, 4), Cell(8, 53, 4),
    Cell(8, 59, 4), Cell(8, 65, 4),
    L::RepeatEnd{},

    L::Button{20, 42, "E&xit Calendar"},
};

constexpr L::Screen kCalendarScreen{
    L::Window{21, 71, 1, 5, L::Placement::Vertically, L::Frame::None, kWindow, 0xFFFF, {}, 0,
              /*shadow=*/true},
    kCalendarElements};

constexpr L::Element kDayElements[] = {
    L::Entry{2, 4, L::BoundText(9), "s9", true, kDayWindow, kDayWindow, kDayWindow},
    L::Entry{2, 16, L::BoundLong(), "D4", true, kDayWindow, kDayWindow, kDayWindow},
    L::Attribute{kDayWindow},
    L::StaticText{4, 7, "Press any key to continue"},
};

constexpr L::Screen kDayScreen{
    L::Window{5, 37, 1, 1, L::Placement::Centred, L::Frame::Single, kDayWindow, 0xFFFF, {}, 0,
              /*shadow=*/true},
    kDayElements};

bool IsEndKey(KeyCode k) {
  constexpr KeyCode kEndKeys[] = {key::Esc,      key::Enter,    key::PgUp, key::PgDn,
                                  key::CtrlPgUp, key::CtrlPgDn, key::Home, key::F3,
                                  key::Left,     key::Right,    key::Up,   key::Down};
  for (KeyCode e : kEndKeys)
    if (e == k) return true;
  return false;
}

constexpr int kExitField = 1 + 42 + 1 + 42 + 1 + 42 + 1;

// One month laid out in its 42 cells: cell k (from 0) holds day k + 1 - first weekday.
struct MonthGrid {
  int month = 1;
  int year = kFirstYear;
  int firstWeekday = 0;  // of the 1st, 0 Sunday
  int days = 31;

  MonthGrid(int m, int y)
      : month(m), year(y), firstWeekday(Weekday(MakeDate(m, 1, y))), days(DaysInMonth(m, y)) {}
  int DayInCell(int cell) const {
    int d = cell + 1 - firstWeekday;
    return d >= 1 && d <= days ? d : 0;
  }
};

class CalendarProcedure {
 public:
  explicit CalendarProcedure(TodaySource today) : today_(today) {}
  void Run();

 private:
  void GoToToday();
  void FillMonths();
  void FillSmall(Text<9>& name, std::array<Text<2>, 42>& cells, const MonthGrid& grid);
  void PreviousMonth();
  void NextMonth();
  void ChooseDay(int day);
  void ShowDayWindow();
  bool Act(KeyCode key);  // false: leave

  TodaySource today_;
  int month_ = 1;
  int year_ = kFirstYear;
  int day_ = 1;

  Text<9> previousName_{};
  std::array<Text<2>, 42> previousCells_{};
  Text<9> nextName_{};
  std::array<Text<2>, 42> nextCells_{};
  Text<14> heading_{};
  std::array<Text<4>, 42> cells_{};
};

void CalendarProcedure::GoToToday() {
  const std::int32_t today = today_();
  month_ = MonthOf(today);
  day_ = DayOfMonth(today);
  year_ = YearOf(today);
  if (year_ < kFirstYear || year_ > kLastYear) {
    year_ = year_ < kFirstYear ? kFirstYear : kLastYear;
    ChooseDay(day_);
  }
}

void CalendarProcedure::ChooseDay(int day) {
  const int days = DaysInMonth(month_, year_);
  day_ = day < 1 ? 1 : (day > days ? days : day);
}

void CalendarProcedure::FillSmall(Text<9>& name, std::array<Text<2>, 42>& cells,
                                  const MonthGrid& grid) {
  name = NameOf(kMonthNames, grid.month - 1);
  for (int k = 0; k < 42; ++k) {
    const int d = grid.DayInCell(k);
    cells[k] = d ? FormatLong(d, "N2") : std::string();
  }
}

void CalendarProcedure::FillMonths() {
  const MonthGrid shown(month_, year_);
  heading_ = Center(Clip(NameOf(kMonthNames, month_ - 1)) + " " + std::to_string(year_), 14);
  for (int k = 0; k < 42; ++k) {
    const int d = shown.DayInCell(k);
    const std::string n = d ? FormatLong(d, "N2") : "  ";
    cells_[k] = d == day_ ? "[" + n + "]" : " " + n + " ";
  }
  // The small grids follow the same wrapping rule as the month keys.
  int m = month_, y = year_;
  if (--m < 1) m = 12, y = y > kFirstYear ? y - 1 : y;
  FillSmall(previousName_, previousCells_, MonthGrid(m, y));
  m = month_, y = year_;
  if (++m > 12) m = 1, y = y < kLastYear ? y + 1 : y;
  FillSmall(nextName_, nextCells_, MonthGrid(m, y));
}

void CalendarProcedure::PreviousMonth() {
  if (--month_ < 1) {
    month_ = 12;
    if (year_ > kFirstYear) --year_;
  }
  ChooseDay(day_);
}

void CalendarProcedure::NextMonth() {
  if (++month_ > 12) {
    month_ = 1;
    if (year_ < kLastYear) ++year_;
  }
  ChooseDay(day_);
}

void CalendarProcedure::ShowDayWindow() {
  Text<9> weekday{};
  Long date{};
  const std::int32_t chosen = MakeDate(month_, day_, year_);
  weekday = NameOf(kWeekdayNames, Weekday(chosen));
  date = chosen;
  ScreenHandle window = CreateScreen(kDayScreen);
  BindScreen(window, weekday, date);
  OpenScreen(window);
  DisplayFields();
  ReadKey();
}

bool CalendarProcedure::Act(KeyCode key) {
  const int days = DaysInMonth(month_, year_);
  switch (key) {
    case key::Enter:
      ShowDayWindow();
      break;
    case key::F3:
    case key::Esc:
      return false;
    case key::PgUp:
      PreviousMonth();
      break;
    case key::PgDn:
      NextMonth();
      break;
    case key::CtrlPgUp:
      if (year_ > kFirstYear) --year_;
      ChooseDay(day_);
      break;
    case key::CtrlPgDn:
      if (year_ < kLastYear) ++year_;
      ChooseDay(day_);
      break;
    case key::Home:
      GoToToday();
      break;
    case key::Left:
      if (day_ > 1) --day_;
      break;
    case key::Right:
      if (day_ < days) ++day_;
      break;
    case key::Up:
      if (day_ > 7) day_ -= 7;
      break;
    case key::Down:
      if (day_ + 7 <= days) day_ += 7;
      break;
    default:
      break;
  }
  return true;
}

void CalendarProcedure::Run() {
  GoToToday();
  ScreenHandle window = CreateScreen(kCalendarScreen);
  std::vector<BoundVariable> bound;
  bound.reserve(kExitField - 1);
  bound.emplace_back(previousName_);
  for (auto& c : previousCells_) bound.emplace_back(c);
  bound.emplace_back(nextName_);
  for (auto& c : nextCells_) bound.emplace_back(c);
  bound.emplace_back(heading_);
  for (auto& c : cells_) bound.emplace_back(c);
  BindVariables(window, bound);
  OpenScreen(window);
  SetEndKeys({key::Enter, key::PgUp, key::PgDn, key::CtrlPgUp, key::CtrlPgDn, key::Home, key::F3,
              key::Left, key::Right, key::Up, key::Down});
  for (;;) {
    FillMonths();
    DisplayFields();
    AcceptEvent();
    // A press of the button (Alt+X, a click) ends the event with the key that pressed it; Esc
    // and the end keys end it on the focused button too, and are acted on.
    if (CurrentField() == kExitField && !IsEndKey(LastKey())) return;
    if (CurrentField() < 0) continue;
    if (!Act(LastKey())) return;
  }
}

}  // namespace

void CalendarWith(TodaySource today) {
  CalendarProcedure(today).Run();
}

void Calendar() {
  CalendarWith(Today);
}

}  // namespace gw
