// Window and menu-bar layouts: constant data that describes one window (or the menu bar) and
// the elements in it. A procedure keeps its layout beside itself as a constexpr array of
// Element values; CreateScreen walks it.
//
// What stays true:
//   - Rows and columns inside a window count from 1 at its top left corner (the frame, if
//     any, is part of the window and lies on row 1, the last row, column 1 and the last
//     column).
//   - Fields are numbered from 1 in layout order: entry fields, buttons, check boxes, option
//     groups and list boxes. Texts, prompts, paints and attributes are not fields. A field
//     inside a repeat group gets one number per repetition, repetition by repetition.
//   - Menu entries are numbered -1, -2, ... over every title, item and separator, in layout
//     order, submenus included.
//   - A colour is either a PC attribute byte (0x00-0xFF: background high nibble, foreground
//     low nibble) or a style colour value (Styled(0x2C)) that the loaded style maps to an
//     attribute.
//   - Layouts are kept at namespace scope (or static): an OptionGroup refers to its Radio
//     array, a Screen to its Element array, without copying them.
//   - Texts are code page 437 bytes (write "\xB3" for the vertical line, not UTF-8). In
//     prompts, buttons, radio buttons, check boxes and menu entries '&' marks the next
//     character as the hot letter ("&&" is one '&'); a button text may end in '|', which closes
//     the label and is not shown.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "platform/screen/keys.h"
#include "platform/text/fields.h"

namespace gw {

// A PC attribute (0x00-0xFF) or a style colour value (0x100 + value).
using Colour = std::uint16_t;
constexpr Colour Styled(std::uint8_t value) {
  return static_cast<Colour>(0x100 | value);
}
constexpr bool IsStyled(Colour c) {
  return (c & 0x100) != 0;
}

namespace layout {

enum class Placement : std::uint8_t {
  Absolute,      // row and column give the top left corner on the screen
  Horizontally,  // centred across, row given
  Vertically,    // centred down, column given
  Centred,       // centred both ways
};

enum class Frame : std::uint8_t {
  None,
  Single,  // single-line box characters
  Double,  // double-line box characters
  Blocks,  // full blocks on top and the sides, lower half blocks along the bottom
};

struct Window {
  int rows = 25;
  int columns = 80;
  int row = 1;  // screen position (from 1), where Placement does not centre
  int column = 1;
  Placement placement = Placement::Absolute;
  Frame frame = Frame::None;
  Colour background = 0x07;     // the whole window is blanked in it first
  Colour frameColour = 0xFFFF;  // 0xFFFF: the background colour
  std::string_view title = {};  // on the top row
  int titleColumn = 0;          // 0: centred
  bool shadow = false;          // a dark shadow right and below
};

// The colour of the elements that follow (texts, paints, prompts, check boxes, group labels).
struct Attribute {
  Colour colour = 0x07;
};

struct StaticText {
  int row = 1;
  int column = 1;
  std::string_view text = {};
};

// A rectangle filled with `fill` (blanks unless stated) in the current colour.
struct Paint {
  int row = 1;
  int column = 1;
  int height = 1;
  int width = 1;
  std::uint8_t fill = ' ';
};

// The elements up to the matching RepeatEnd are laid out `count` times, one row lower each
// time (or `step` rows).
struct Repeat {
  int count = 1;
  int step = 1;
};
struct RepeatEnd {};

// What a field's variable is: its storage type and byte size (and decimals for packed). A
// Long shown with a date picture holds a day number.
struct Bound {
  FieldType type = FieldType::Text;
  std::uint16_t size = 1;
  std::uint8_t decimals = 0;
};
constexpr Bound BoundText(std::uint16_t n) {
  return {FieldType::Text, n, 0};
}
constexpr Bound BoundByte() {
  return {FieldType::Byte, 1, 0};
}
constexpr Bound BoundShort() {
  return {FieldType::Short, 2, 0};
}
constexpr Bound BoundLong() {
  return {FieldType::Long, 4, 0};
}
constexpr Bound BoundPacked(std::uint16_t bytes, std::uint8_t decimals) {
  return {FieldType::Packed, bytes, decimals};
}

struct Entry {
  int row = 1;
  int column = 1;
  Bound bound = {};
  std::string_view picture = {};  // its width is the field's width on the screen
  bool displayOnly = false;       // shown, never edited or focused
  Colour normal = 0x70;
  Colour selected = 0x1F;
  Colour dimmed = 0x78;
  // A text field narrower than its variable takes the whole variable, its edit scrolling
  // within the width (a file name of 64 characters in 32 columns).
  bool scrolls = false;
};

// Shown in the current colour (hot letter in `hot`); its hot letter moves the focus to the
// field that follows it in the layout.
struct Prompt {
  int row = 1;
  int column = 1;
  std::string_view text = {};
  Colour hot = 0xFFFF;  // 0xFFFF: the current colour
};

struct Button {
  int row = 1;
  int column = 1;
  std::string_view text = {};
  KeyCode key = 0;  // presses the button from anywhere in the window; 0: none
  Colour normal = 0x70;
  Colour selected = 0x1F;
  Colour dimmed = 0x78;
  Colour hot = 0x74;
  Colour hotSelected = 0x1E;
  // A cancelling button drops an unfinished edit instead of completing the field first, so
  // it works even while the field holds a value it cannot take.
  bool cancels = false;
};

// Binds a Byte: 1 checked, 0 clear. Drawn "[X] text" (or "text [X]" with boxAfter).
struct CheckBox {
  int row = 1;
  int column = 1;
  std::string_view text = {};
  bool boxAfter = false;
  Colour normal = 0x70;
  Colour selected = 0x1F;
  Colour dimmed = 0x78;
};

struct Radio {
  int row = 1;
  int column = 1;
  std::string_view text = {};
  std::uint8_t value = 0;  // the byte stored (a character for a Text<1> variable)
};

// Binds a Text<1> or a Byte; the variable holds the value of the chosen radio button (none is
// marked when it holds no button's value). Drawn "(*) text" per radio button.
struct OptionGroup {
  int row = 1;  // the label's position
  int column = 1;
  std::string_view text = {};  // label, may be empty
  std::span<const Radio> radios = {};
  Bound bound = BoundText(1);
  Colour normal = 0x70;
  Colour selected = 0x1F;
  Colour dimmed = 0x78;
  // Not drawn while disabled, for a group that shares its row with another field shown in
  // its place (the viewer's "Print to:" and its status line).
  bool hiddenWhenDisabled = false;
};

// Shows a MemoryQueue, one entry per row: `length` bytes from `offset` of each entry (0: the
// whole entry from offset), the first `headingRows` entries fixed at the top.
struct ListBox {
  int row = 1;
  int column = 1;
  int rows = 1;
  int width = 1;
  int offset = 0;
  int length = 0;
  int headingRows = 0;
  bool sideways = false;  // Left/Right scroll a line longer than the width
  // A form feed (as a report ends its pages) is shown as a rule across the row's blanks, not as
  // its glyph.
  bool pageRules = false;
  Colour normal = 0x70;
  Colour selected = 0x1F;   // the highlighted row while the list box has the focus
  Colour unfocused = 0x7F;  // the highlighted row otherwise
  Colour dimmed = 0x78;
  Colour heading = 0x71;
  // A line cut by the right edge shows kCutMark in its last column, and one scrolled past its
  // start kCutMark's mirror in its first, so a cut name is never taken for the whole.
  bool cutMarks = false;
};
inline constexpr std::uint8_t kCutMark = 0xAF;      // >> in code page 437
inline constexpr std::uint8_t kCutMarkLeft = 0xAE;  // <<

using Element = std::variant<Attribute, StaticText, Paint, Repeat, RepeatEnd, Entry, Prompt, Button,
                             CheckBox, OptionGroup, ListBox>;

struct Screen {
  Window window = {};
  std::span<const Element> elements = {};
};

// The menu bar. Entries in layout order with their depth: level 0 a title on the bar, level 1
// an item of the title's pull-down, level 2 an item of the submenu held by the level-1 item
// before it, and so on. A title (or item) followed by deeper entries holds a menu; one
// without is chosen directly. "-" is a separator.
struct MenuEntry {
  int level = 0;
  std::string_view text = {};
  bool atRightEnd = false;  // titles only: placed at the right end of the bar
};

// normal, selected, dimmed, hot letter, hot letter when selected
struct StateColours {
  Colour normal = 0x70;
  Colour selected = 0x07;
  Colour dimmed = 0x78;
  Colour hot = 0x74;
  Colour hotSelected = 0x0C;
};

struct MenuBar {
  int row = 1;  // screen row of the bar
  StateColours bar = {};
  StateColours menus = {};
  std::span<const MenuEntry> entries = {};
};

}  // namespace layout
}  // namespace gw
