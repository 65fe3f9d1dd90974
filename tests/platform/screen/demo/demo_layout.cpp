/*
 * Describes a sample order-entry window and its menu bar as constant tables, and fills the
 * variables that the window shows. The order of the element table sets the field numbers, which
 * the enum in the header repeats, and BindDemo passes the variables in that same order, so the
 * three have to change together. The constructor builds the list by setting one line buffer and
 * appending it to the queue again and again.
 */
#include "demo_layout.h"

#include <string>

#include "platform/text/date.h"
#include "platform/text/number.h"

namespace gw::demo {

namespace {

using namespace layout;

constexpr Radio kVia[] = {
    {.row = 10, .column = 9, .text = "&Mail", .value = 'M'},
    {.row = 10, .column = 19, .text = "&UPS", .value = 'U'},
    {.row = 10, .column = 28, .text = "Pic&kup", .value = 'P'},
};

constexpr Colour kEntryNormal = 0x30, kEntrySelected = 0x1F, kEntryDimmed = 0x78;

// Sizes here must agree with the members of DemoVars: BoundPacked(5, 2) with Packed<5, 2>,
// BoundText(20) with Text<20>. The list shows 30 of 40 bytes, so it can scroll 10 columns
// sideways.
constexpr Element kElements[] = {
    Attribute{0x70},
    StaticText{.row = 2, .column = 3, .text = "Order entry demo"},
    Paint{.row = 3, .column = 2, .height = 1, .width = 62, .fill = 0xC4},
    Prompt{.row = 5, .column = 3, .text = "&Name:", .hot = 0x74},
    Entry{.row = 5,
          .column = 12,
          .bound = BoundText(20),
          .picture = "s20",
          .normal = kEntryNormal,
          .selected = kEntrySelected,
          .dimmed = kEntryDimmed},
    Prompt{.row = 6, .column = 3, .text = "&Amount:", .hot = 0x74},
    Entry{.row = 6,
          .column = 12,
          .bound = BoundPacked(5, 2),
          .picture = "n$10.2",
          .normal = kEntryNormal,
          .selected = kEntrySelected,
          .dimmed = kEntryDimmed},
    Prompt{.row = 7, .column = 3, .text = "&Date:", .hot = 0x74},
    Entry{.row = 7,
          .column = 12,
          .bound = BoundLong(),
          .picture = "d1",
          .normal = kEntryNormal,
          .selected = kEntrySelected,
          .dimmed = kEntryDimmed},
    Entry{.row = 7,
          .column = 30,
          .bound = BoundText(10),
          .picture = "s10",
          .displayOnly = true,
          .normal = 0x71},
    CheckBox{.row = 9, .column = 3, .text = "&Paid"},
    OptionGroup{.row = 10, .column = 3, .text = "Via:", .radios = kVia, .bound = BoundText(1)},
    ListBox{.row = 12,
            .column = 3,
            .rows = 5,
            .width = 30,
            .offset = 0,
            .length = 40,
            .headingRows = 1,
            .sideways = true},
    Repeat{.count = 3},
    StaticText{.row = 13, .column = 35, .text = "\x10"},
    RepeatEnd{},
    Attribute{0x1F},
    Paint{.row = 12, .column = 38, .height = 3, .width = 24},
    StaticText{.row = 13, .column = 40, .text = "Painted area"},
    Button{.row = 18, .column = 5, .text = "  &Ok  |"},
    Button{.row = 18, .column = 20, .text = "  &Cancel  |", .key = key::Esc},
    Button{.row = 18, .column = 38, .text = "  &Delete  |"},
};

// The number is the depth, so Daily and Weekly at 2 hang under Reports at 1, and true puts a title
// at the right end.
constexpr MenuEntry kMenuEntries[] = {
    {0, "&File"},   {1, "&New"},  {1, "-"},           {1, "&Reports"}, {2, "&Daily"},
    {2, "&Weekly"}, {0, "&Help"}, {0, "E&xit", true}, {1, "&Sure?"},
};

}  // namespace

const layout::Screen kDemoScreen{{.rows = 20,
                                  .columns = 64,
                                  .placement = Placement::Centred,
                                  .frame = Frame::Double,
                                  .background = 0x70,
                                  .frameColour = 0x71,
                                  .title = " DEMO ",
                                  .shadow = true},
                                 kElements};

const layout::MenuBar kDemoMenu{
    .row = 1,
    .bar = {Styled(0x2C), Styled(0x2D), Styled(0x31), Styled(0x2E), Styled(0x34)},
    .menus = {Styled(0x2F), Styled(0x30), Styled(0x31), Styled(0x32), Styled(0x33)},
    .entries = kMenuEntries};

DemoVars::DemoVars() {
  name = "Gears & Sons";
  // 123450 units at two decimals make 1234.50.
  StoreDecimal(amount, Number::FromUnits(123450, 2));
  date = MakeDate(3, 14, 2026);
  note = "read only";
  via = "U";
  // The literals are split after \xB3 because a hex escape takes in the hex digits that follow it,
  // such as the C of CITY.
  line =
      " NAME           \xB3"
      "CITY         \xB3"
      "PHONE    \xB3";
  lines.QueueAppend();
  const char* names[] = {"Alder",  "Birch", "Cedar",    "Dogwood", "Elm",   "Fir",
                         "Ginkgo", "Hazel", "Ironwood", "Juniper", "Kapok", "Larch"};
  int i = 0;
  for (const char* n : names) {
    ++i;
    std::string l = std::string(" ") + n;
    l.resize(16, ' ');
    // 16 + 1 + 13 + 1 + 8 + 1 bytes fill the 40 of line exactly; 10 + i runs from 11 to 22, so the
    // number keeps two digits.
    l += "\xB3"
         "Springfield  \xB3"
         "555-01" +
         std::to_string(10 + i) + "\xB3";
    line = l;
    lines.QueueAppend();
  }
}

// Buttons take no variable, and line is reached through lines. The variables are read again at
// later redraws, so v must outlive the screen's use of them.
void BindDemo(ScreenHandle& screen, DemoVars& v) {
  BindScreen(screen, v.name, v.amount, v.date, v.note, v.paid, v.via, v.lines);
}

}  // namespace gw::demo
