// Windows built from layouts: the fields and fixed items, the binding checks, and drawing.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

#include "platform/screen/screen_system.h"
#include "platform/text/number.h"
#include "platform/text/picture.h"

namespace gw {

namespace {

// These names appear only in the messages of a failed bind, through describe.
const char* typeName(FieldType t) {
  switch (t) {
    case FieldType::Text:
      return "Text";
    case FieldType::Byte:
      return "Byte";
    case FieldType::Short:
      return "Short";
    case FieldType::Long:
      return "Long";
    case FieldType::Packed:
      return "Packed";
  }
  return "?";
}

// Gives the size only for Text and Packed, since the name fixes it for the integer types: a Packed
// of 5 bytes with 2 decimals reads "Packed<5,2>", a Long just "Long".
std::string describe(const layout::Bound& b) {
  std::string s = typeName(b.type);
  if (b.type != FieldType::Text && b.type != FieldType::Packed) return s;
  s.append("<").append(std::to_string(b.size));
  if (b.type == FieldType::Packed) s.append(",").append(std::to_string(b.decimals));
  return s.append(">");
}

std::string describe(const BoundVariable& v) {
  // The queue is asked for first, so a queue variable is never described by its type and size.
  if (v.queue()) return "MemoryQueue";
  return describe(layout::Bound{v.type(), static_cast<std::uint16_t>(v.size()),
                                static_cast<std::uint8_t>(v.decimals())});
}

// The size must be equal, not merely large enough: a Text of 30 bytes does not fit a field
// declared for 20. Decimals count only for Packed, as the other types have no use for them.
bool matches(const layout::Bound& b, const BoundVariable& v) {
  if (v.queue()) return false;
  if (v.type() != b.type || v.size() != b.size) return false;
  return b.type != FieldType::Packed || v.decimals() == b.decimals;
}

// Decides in store whether the typed characters are kept as they are or read as a number first. An
// empty picture is not a text picture.
bool isTextPicture(std::string_view picture) {
  return !picture.empty() && (picture[0] == 's' || picture[0] == 'S');
}

// Builds the value from single bytes, lowest first, so neither the machine's byte order nor the
// variable's alignment matters. A Byte is unsigned, Short and Long are signed: the bytes FE FF as
// a Short give -2. Text and Packed give 0.
std::int64_t readInteger(const BoundVariable& v) {
  const unsigned char* b = v.bytes();
  switch (v.type()) {
    case FieldType::Byte:
      return b[0];
    case FieldType::Short:
      return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | b[1] << 8));
    case FieldType::Long:
      // Each byte is widened to 32 unsigned bits before its shift; as a plain int, a top byte of
      // 0x80 or more would be shifted into the sign bit.
      return static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                       std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
    default:
      return 0;
  }
}

// The reverse of readInteger: the low v.size() bytes, lowest first, so -2 in a Short becomes FE
// FF. Higher bytes are dropped without notice, so store checks the range of the type before it
// calls this.
void writeInteger(const BoundVariable& v, std::int64_t value) {
  auto u = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < v.size(); ++i)
    v.bytes()[i] = static_cast<unsigned char>(u >> (8 * i));
}

// All drawing in this file ends here, and cells outside the canvas are skipped. A window larger
// than the screen or placed partly off it is therefore cut at the edge, and callers need no bounds
// checks of their own.
void put(Canvas& canvas, int row, int column, std::uint8_t ch, std::uint8_t attr) {
  if (row < 0 || column < 0 || row >= canvas.rows() || column >= canvas.columns()) return;
  canvas.at(row, column) = Cell{ch, attr};
}

// One byte is one cell: the text is in the code page, so its length is also its width on the
// screen.
void putText(Canvas& canvas, int row, int column, std::string_view text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i)
    put(canvas, row, column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), attr);
}

// Draws the whole label first and then the hot letter again in its own colour. The position counts
// in label.text, where MakeLabel has already taken out the '&' marks.
void putLabel(Canvas& canvas, int row, int column, const Label& label, std::uint8_t attr,
              std::uint8_t hotAttr) {
  putText(canvas, row, column, label.text, attr);
  if (label.hot.position >= 0)
    put(canvas, row, column + label.hot.position,
        static_cast<std::uint8_t>(label.text[label.hot.position]), hotAttr);
}

// Turns the layout's elements, in order, into w.fields and w.statics. Layout positions count from
// 1, the stored ones from 0 within the window; each add checks its element while the position
// still counts from 1, so messages name the position given in the layout plus any repeat offset.
struct Builder {
  WindowState& w;
  // The current colour: an Attribute element sets it, and the texts, painted areas and prompts
  // after it take it. It is not reset at the borders of a repeat group, so a colour set inside one
  // lasts beyond it.
  Colour colour = 0x07;

  // Never returns. The add methods rely on this and go on after a check as if it had passed.
  void fail(const std::string& why) { throw ScreenUsageError("layout: " + why); }
  // Checks one row of an item. The last column may be the window's last: in an 80-column window an
  // item 10 wide fits at column 71 but not at 72. Items of several rows call this for their first
  // and last row.
  void checkInside(int row, int column, int width, const char* what) {
    if (row < 1 || column < 1 || row > w.layout.rows || column + width - 1 > w.layout.columns)
      fail(std::string(what) + " at " + std::to_string(row) + "," + std::to_string(column) +
           " lies outside the " + std::to_string(w.layout.rows) + "x" +
           std::to_string(w.layout.columns) + " window");
  }
  // Numbers fields from 1 in layout order, so field n is w.fields[n - 1] and 0 can mean no field.
  // The reference returned holds only until the next field is added, as push_back may move the
  // vector's contents.
  Field& addField(FieldKind kind, int row, int column, int width) {
    Field f;
    f.kind = kind;
    f.number = static_cast<int>(w.fields.size()) + 1;
    f.row = row - 1;
    f.column = column - 1;
    f.width = width;
    w.fields.push_back(std::move(f));
    return w.fields.back();
  }

  // Expands repeat groups by calling itself on the elements between a Repeat and its end, once per
  // count, with the rows moved down by step each time: count 3 and step 2 add 0, 2 and 4 rows.
  // Offsets of nested groups add up.
  void build(std::span<const layout::Element> elements, int rowOffset) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const layout::Element& e = elements[i];
      if (const auto* r = std::get_if<layout::Repeat>(&e)) {
        // Find the matching end, counting nested groups.
        std::size_t depth = 1, j = i + 1;
        // For Repeat, Repeat, End, End the depth goes 1, 2, 1, 0, so the outer group stops at the
        // second End and the inner one is left to the recursive call.
        for (; j < elements.size(); ++j) {
          if (std::holds_alternative<layout::Repeat>(elements[j])) ++depth;
          if (std::holds_alternative<layout::RepeatEnd>(elements[j]) && --depth == 0) break;
        }
        if (j == elements.size()) fail("a repeat group has no end");
        for (int k = 0; k < r->count; ++k)
          build(elements.subspan(i + 1, j - i - 1), rowOffset + k * r->step);
        // Continues from the group's end, which the loop's own ++i then steps over. The RepeatEnd
        // overload of add is therefore reached only by an end without a beginning.
        i = j;
        continue;
      }
      std::visit([&](const auto& el) { add(el, rowOffset); }, e);
    }
  }

  // build handles a Repeat itself; this overload exists because std::visit needs one for each kind
  // of element.
  void add(const layout::Repeat&, int) {}
  void add(const layout::RepeatEnd&, int) { fail("a repeat group ends that was not begun"); }
  void add(const layout::Attribute& a, int) { colour = a.colour; }
  void add(const layout::StaticText& t, int off) {
    checkInside(t.row + off, t.column, static_cast<int>(t.text.size()), "a text");
    StaticItem s;
    s.kind = StaticItem::Kind::Text;
    s.row = t.row + off - 1;
    s.column = t.column - 1;
    s.colour = colour;
    s.label.text = std::string(t.text);
    w.statics.push_back(std::move(s));
  }
  void add(const layout::Paint& p, int off) {
    checkInside(p.row + off, p.column, p.width, "a painted area");
    // The width is the same on each row, so once the first and last rows fit, those between do
    // too.
    checkInside(p.row + off + p.height - 1, p.column, p.width, "a painted area");
    StaticItem s;
    s.kind = StaticItem::Kind::Paint;
    s.row = p.row + off - 1;
    s.column = p.column - 1;
    s.height = p.height;
    s.width = p.width;
    s.fill = p.fill;
    s.colour = colour;
    w.statics.push_back(std::move(s));
  }
  void add(const layout::Prompt& p, int off) {
    StaticItem s;
    s.kind = StaticItem::Kind::Prompt;
    // The label is made before the check because its marks take no room on the screen: "&Name"
    // needs four columns, not five.
    s.label = MakeLabel(p.text, false);
    checkInside(p.row + off, p.column, static_cast<int>(s.label.text.size()), "a prompt");
    s.row = p.row + off - 1;
    s.column = p.column - 1;
    s.colour = colour;
    s.hotColour = p.hot;
    // addField will give this same number to the next field, so the prompt must be handled before
    // that field is added.
    s.target = static_cast<int>(w.fields.size()) + 1;  // the field that follows
    w.statics.push_back(std::move(s));
  }
  void add(const layout::Entry& e, int off) {
    // The picture alone sets the width of the field; a width of 0 means that the picture was not
    // understood.
    const int width = PictureWidth(e.picture);
    if (width == 0) fail("unknown picture \"" + std::string(e.picture) + "\"");
    checkInside(e.row + off, e.column, width, "an entry field");
    Field& f = addField(FieldKind::Entry, e.row + off, e.column, width);
    f.entry = e;
    // Blanks until bind calls refresh, which puts the variable's formatted value here.
    f.shown.assign(static_cast<std::size_t>(width), ' ');
  }
  void add(const layout::Button& b, int off) {
    Label label = MakeLabel(b.text, true);
    checkInside(b.row + off, b.column, static_cast<int>(label.text.size()), "a button");
    Field& f =
        addField(FieldKind::Button, b.row + off, b.column, static_cast<int>(label.text.size()));
    f.button = b;
    f.label = std::move(label);
  }
  void add(const layout::CheckBox& c, int off) {
    Label label = MakeLabel(c.text, false);
    // The box "[X]" and the blank between it and the text take four columns: the text "Save" makes
    // a field 8 wide.
    const int width = static_cast<int>(label.text.size()) + 4;
    checkInside(c.row + off, c.column, width, "a check box");
    Field& f = addField(FieldKind::Check, c.row + off, c.column, width);
    f.check = c;
    f.label = std::move(label);
  }
  void add(const layout::OptionGroup& g, int off) {
    Label title = MakeLabel(g.text, false);
    if (!title.text.empty())
      checkInside(g.row + off, g.column, static_cast<int>(title.text.size()), "a group label");
    // Drawing compares one byte with each radio's value and storeChoice writes one byte, so the
    // variable must be exactly one byte long.
    if (g.bound.type != FieldType::Byte && !(g.bound.type == FieldType::Text && g.bound.size == 1))
      fail("an option group binds a Byte or a Text<1>");
    Field& f =
        addField(FieldKind::Options, g.row + off, g.column, static_cast<int>(title.text.size()));
    f.options = g;
    // The radios are kept as RadioState entries in the field itself, with labels made and rows
    // already moved by the offset; the layout's own list is not needed after that.
    f.options.radios = {};
    f.label = std::move(title);
    for (const layout::Radio& r : g.radios) {
      RadioState rs;
      rs.label = MakeLabel(r.text, false);
      checkInside(r.row + off, r.column, static_cast<int>(rs.label.text.size()) + 4, "a radio");
      rs.row = r.row + off - 1;
      rs.column = r.column - 1;
      rs.value = r.value;
      // No field is added during this loop, so the last field is still the group itself.
      w.fields.back().radios.push_back(std::move(rs));
    }
    if (w.fields.back().radios.empty()) fail("an option group has no radio buttons");
  }
  void add(const layout::ListBox& l, int off) {
    // With fewer headings than rows, listScrollRows is at least 1, which clampList needs to keep
    // the choice in view.
    if (l.rows < 1 || l.width < 1 || l.headingRows < 0 || l.headingRows >= l.rows)
      fail("a list box needs rows and width, and a scrolling row below its headings");
    checkInside(l.row + off, l.column, l.width, "a list box");
    checkInside(l.row + off + l.rows - 1, l.column, l.width, "a list box");
    Field& f = addField(FieldKind::List, l.row + off, l.column, l.width);
    f.list = l;
    // Both are entry numbers in the queue, not rows on the screen. The first entries are the
    // headings, so with two heading rows scrolling and choosing begin at entry 2.
    f.listState.top = l.headingRows;
    f.listState.choice = l.headingRows;
  }
};

}  // namespace

// Takes the marks out of a label: "Save && E&xit" becomes "Save & Exit" with hot letter X at
// position 8. Without a mark the hot position stays negative, which putLabel tests. A button also
// loses one '|' at its end.
Label MakeLabel(std::string_view raw, bool button) {
  if (button && !raw.empty() && raw.back() == '|') raw.remove_suffix(1);
  Label label;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Only the first single '&' marks a hot letter; a later one, or one at the very end, stays in
    // the text as it is.
    if (raw[i] == '&' && i + 1 < raw.size() && label.hot.position < 0 && raw[i + 1] != '&') {
      label.hot.position = static_cast<int>(label.text.size());
      // The cast matters for code-page letters above 127: std::toupper is undefined for a negative
      // char.
      label.hot.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(raw[i + 1])));
      // The letter itself is added on the next pass, and so lands at the position just noted.
      continue;
    }
    if (raw[i] == '&' && i + 1 < raw.size() && raw[i + 1] == '&') ++i;  // "&&": one '&'
    label.text += raw[i];
  }
  return label;
}

WindowState::WindowState(ScreenSystem* sys, const layout::Screen& screen)
    : system(sys), layout(screen.window) {
  if (layout.rows < 1 || layout.columns < 1) throw ScreenUsageError("layout: an empty window");
  Builder builder{*this};
  // If the layout is wrong this throws out of the constructor, so the destructor does not run and
  // forget is not called.
  builder.build(screen.elements, 0);
  // A window without fields that take a variable counts as bound from the start and needs no call
  // of bind.
  bound = std::none_of(fields.begin(), fields.end(), [](const Field& f) { return f.bindable(); });
}

WindowState::~WindowState() {
  if (system) system->forget(*this);
}

// Pairs variables with fields by position alone, in layout order and skipping fields that take
// none. A repeat group is already expanded: entries A and B repeated twice expect variables for A,
// B, A, B.
void WindowState::bind(std::span<const BoundVariable> variables) {
  std::vector<Field*> wanted;
  for (Field& f : fields)
    if (f.bindable()) wanted.push_back(&f);
  if (variables.size() != wanted.size())
    throw ScreenUsageError("BindScreen: the screen has " + std::to_string(wanted.size()) +
                           " fields with variables, " + std::to_string(variables.size()) +
                           " variables were given");
  // Every pair is checked before any is stored, so a wrong variable throws with the earlier
  // bindings untouched.
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    Field& f = *wanted[i];
    const BoundVariable& v = variables[i];
    std::string expected;
    bool ok = false;
    switch (f.kind) {
      case FieldKind::Entry:
        ok = matches(f.entry.bound, v);
        expected = describe(f.entry.bound);
        break;
      case FieldKind::Check:
        ok = !v.queue() && v.type() == FieldType::Byte;
        expected = "Byte";
        break;
      case FieldKind::Options:
        ok = matches(f.options.bound, v);
        expected = describe(f.options.bound);
        break;
      case FieldKind::List:
        ok = v.queue() != nullptr;
        expected = "MemoryQueue";
        break;
      case FieldKind::Button:
        break;
    }
    if (!ok)
      throw ScreenUsageError("BindScreen: field " + std::to_string(f.number) + " takes " +
                             expected + ", the variable given is " + describe(v));
  }
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    wanted[i]->variable = variables[i];
    // Needed after the variable is set: it fills the shown text of an entry and brings a list's
    // position within its queue.
    refresh(*wanted[i]);
  }
  bound = true;
}

// Sets the window's corner, counted from 0. Centring halves the spare room, rounding down: 10 rows
// on a 25-row screen start at row 7. A window too large for the screen starts at 0. A direction
// that is not centred takes the layout's position, which counts from 1.
void WindowState::place(int screenRows, int screenColumns) {
  using layout::Placement;
  const bool across =
      layout.placement == Placement::Horizontally || layout.placement == Placement::Centred;
  const bool down =
      layout.placement == Placement::Vertically || layout.placement == Placement::Centred;
  top = down ? std::max(0, (screenRows - layout.rows) / 2) : layout.row - 1;
  left = across ? std::max(0, (screenColumns - layout.columns) / 2) : layout.column - 1;
}

// The text of an entry field as its picture shows it, or blanks across the width while no variable
// is bound.
std::string WindowState::format(const Field& f) const {
  if (!f.variable) return std::string(static_cast<std::size_t>(f.width), ' ');
  const BoundVariable& v = *f.variable;
  const std::string_view picture = f.entry.picture;
  switch (v.type()) {
    case FieldType::Text:
      return FormatText(std::string_view(reinterpret_cast<const char*>(v.bytes()), v.size()),
                        picture);
    case FieldType::Packed: {
      auto n = LoadDecimal(std::span<const unsigned char>(v.bytes(), v.size()), v.decimals());
      // When the bytes give no decimal value, a default Number is shown in its place.
      return FormatPicture(n.value_or(Number()), picture);
    }
    default:
      return FormatLong(static_cast<std::int32_t>(readInteger(v)), picture);
  }
}

// Takes over the variable's present value after the program may have changed it. Check boxes and
// option groups need nothing here, since drawField reads their variables each time; a list is
// adjusted because its queue may have shrunk.
void WindowState::refresh(Field& f) {
  if (f.kind == FieldKind::Entry) {
    f.shown = format(f);
    if (edit.field == f.number) edit.field = 0;  // the program's value wins over an edit
  }
  if (f.kind == FieldKind::List) clampList(f);
}

// Puts typed text into the field's variable. An empty result means success, otherwise it is the
// message for the user. Text and integers are checked completely before their first byte is
// written. changedBytes becomes true only if the bytes differ afterwards, so typing the same value
// again is no change.
std::string WindowState::store(Field& f, std::string_view text, bool& changedBytes) {
  changedBytes = false;
  if (!f.variable) return {};
  const BoundVariable& v = *f.variable;
  std::vector<unsigned char> before(v.bytes(), v.bytes() + v.size());
  const std::string_view picture = f.entry.picture;
  if (v.type() == FieldType::Text) {
    if (isTextPicture(picture)) {
      // The field shows the first `width` bytes. What the user typed is the whole value: the
      // rest of a longer variable is blanked, or bytes nobody can see or erase would stay.
      const std::size_t n =
          f.entry.scrolls ? v.size()
                          : std::min<std::size_t>(static_cast<std::size_t>(f.width), v.size());
      // Blanks beyond the limit do no harm and are accepted; any other character there is refused,
      // not cut off. With a limit of 10, twelve characters pass if the last two are blanks.
      if (text.size() > n && text.find_first_not_of(' ', n) != std::string_view::npos)
        return "Too long for the field";
      for (std::size_t i = 0; i < v.size(); ++i)
        v.bytes()[i] = static_cast<unsigned char>(i < n && i < text.size() ? text[i] : ' ');
    } else {
      // A number kept as text: stored as the picture shows it, without leading blanks.
      Deformatted d = DeformatNumber(text, picture);
      if (!d.ok) return d.error;
      std::string shown = FormatPicture(d.value, picture);
      // "   42" is stored as "42" and blanks. If the picture shows only blanks, nothing is left
      // and the whole variable is blanked.
      const std::size_t lead = shown.find_first_not_of(' ');
      shown.erase(0, lead == std::string::npos ? shown.size() : lead);
      if (shown.size() > v.size()) return "Too long for the field";
      for (std::size_t i = 0; i < v.size(); ++i)
        v.bytes()[i] = static_cast<unsigned char>(i < shown.size() ? shown[i] : ' ');
    }
  } else {
    // A two-digit year is read near the date the field holds, so its century stays.
    const std::int32_t held =
        IsDatePicture(picture) ? static_cast<std::int32_t>(readInteger(v)) : 0;
    Deformatted d = DeformatNumber(text, picture, held);
    if (!d.ok) return d.error.empty() ? "Not a valid number" : d.error;
    const Number value = d.value;
    if (v.type() == FieldType::Packed) {
      // Extra decimals are refused, not rounded away: with two decimals, 1.234 rounds to 1.23,
      // which differs from what was typed.
      if (value.Rounded(v.decimals()) != value) return "Too many decimals";
      if (!StoreDecimal(std::span<unsigned char>(v.bytes(), v.size()), v.decimals(), value))
        return "Too large for the field";
    } else {
      if (value.Rounded(0) != value) return "Whole numbers only";
      auto whole = value.ToLong();
      if (!whole) return "Too large for the field";
      std::int64_t lo = std::numeric_limits<std::int32_t>::min();
      std::int64_t hi = std::numeric_limits<std::int32_t>::max();
      // The limits follow the variable's type, so that writeInteger cannot drop bits: 300 in a
      // Byte would otherwise be stored as 44.
      if (v.type() == FieldType::Byte) lo = 0, hi = 255;
      if (v.type() == FieldType::Short) lo = -32768, hi = 32767;
      if (*whole < lo || *whole > hi) return "Too large for the field";
      writeInteger(v, *whole);
    }
  }
  changedBytes = !std::equal(before.begin(), before.end(), v.bytes());
  // Shows the stored value in the picture's own form, which may differ from what was typed.
  f.shown = format(f);
  return {};
}

// radio is an index into the group's radios, counted from 0; one outside the range, or a group
// without a variable, changes nothing. What is stored is the radio's value, not its index.
void WindowState::storeChoice(Field& f, int radio) {
  if (!f.variable || radio < 0 || radio >= static_cast<int>(f.radios.size())) return;
  *f.variable->bytes() = f.radios[static_cast<std::size_t>(radio)].value;
}

// Counts every entry in the queue, the headings among them, so the last entry is always count - 1.
int WindowState::listCount(const Field& f) const {
  if (!f.variable || !f.variable->queue()) return 0;
  return static_cast<int>(f.variable->queue()->QueueCount());
}

int WindowState::listScrollRows(const Field& f) const {
  return f.list.rows - f.list.headingRows;
}

// Restores the list's rules after the queue or the choice has changed: the choice lies on an entry
// below the headings, and top is such that the choice is in view. With 1 heading, 5 rows and 10
// entries, choice runs from 1 to 9 and top from 1 to 6.
void WindowState::clampList(Field& f) const {
  ListState& s = f.listState;
  const int count = listCount(f);
  const int first = f.list.headingRows;
  const int rows = listScrollRows(f);
  // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
  // not allow. With no entry below the headings the choice rests on first, where there is no
  // entry; drawField checks for that.
  s.choice = std::clamp(s.choice, first, std::max(first, count - 1));
  // Keep the list full when entries were removed below it.
  s.top = std::clamp(s.top, first, std::max(first, count - rows));
  // Moves top only as far as needed. With 4 scrolling rows, top 3 and choice 9, top becomes 6 and
  // the choice is on the last row.
  if (s.choice < s.top) s.top = s.choice;
  if (s.choice >= s.top + rows) s.top = s.choice - rows + 1;
}

// Gives exactly the field's width in characters, so drawing a row also clears what it showed
// before. A number outside the queue gives a blank line.
std::string WindowState::listLine(const Field& f, int entry) const {
  std::string line;
  if (entry >= 0 && entry < listCount(f)) {
    std::string_view e = f.variable->queue()->Entry(static_cast<std::size_t>(entry));
    // Limited to the entry's size because substr throws when it starts beyond the end; a short
    // entry then gives an empty part. A length of 0 takes everything after the offset.
    const std::size_t offset =
        std::min<std::size_t>(static_cast<std::size_t>(f.list.offset), e.size());
    std::size_t length =
        f.list.length > 0 ? static_cast<std::size_t>(f.list.length) : e.size() - offset;
    e = e.substr(offset, length);
    const std::size_t from = f.list.sideways ? static_cast<std::size_t>(f.listState.sideways) : 0;
    if (from < e.size()) line = std::string(e.substr(from, static_cast<std::size_t>(f.width)));
    if (f.list.pageRules && e.find('\f') != std::string_view::npos) {
      std::string text;
      for (char ch : e)
        if (ch != '\f') text += ch;
      // The form feeds are removed before the sideways position is applied, so they do not shift
      // the text.
      line = from < text.size() ? text.substr(from, static_cast<std::size_t>(f.width)) : "";
      line.resize(static_cast<std::size_t>(f.width), ' ');
      // The rule fills the blanks after the text; a page's first row is usually blank.
      std::size_t end = line.find_last_not_of(' ');
      // Leaves one blank between text and rule: "AB" in a width of 6 has its last letter at 1, so
      // the rule starts at 3. On a line without text it starts at 0.
      end = end == std::string::npos ? 0 : end + 2;
      for (std::size_t i = end; i < line.size(); ++i) line[i] = '\xC4';
      return line;
    }
    if (f.list.cutMarks && f.width > 1) {
      const std::size_t used = e.find_last_not_of(' ') + 1;  // 0 for a blank line
      line.resize(static_cast<std::size_t>(f.width), ' ');
      // The marks replace the outermost characters when text is hidden on that side. At width 10,
      // moved 5 to the right, an entry with 25 used characters has text beyond 15 and gets both
      // marks.
      if (used > from + line.size()) line.back() = static_cast<char>(layout::kCutMark);
      if (from > 0 && used > 0) line.front() = static_cast<char>(layout::kCutMarkLeft);
    }
  }
  line.resize(static_cast<std::size_t>(f.width), ' ');
  return line;
}

void WindowState::drawField(Canvas& canvas, const Style& style, const Field& f) const {
  const int r = top + f.row;
  const int c = left + f.column;
  // Only the topmost window shows a focus; a window beneath keeps its focus number but draws the
  // field as unfocused.
  const bool focused = focus_ == f.number && system && system->topWindow() == this;
  switch (f.kind) {
    case FieldKind::Entry: {
      // Disabled comes before focus, and a field for display only keeps its normal colour even
      // with the focus.
      const Colour colour = !f.enabled                        ? f.entry.dimmed
                            : focused && !f.entry.displayOnly ? f.entry.selected
                                                              : f.entry.normal;
      std::string text = f.shown;
      // During an edit the typed text is shown from its scroll position on, not the variable's
      // value, which stays as it was until store. Cutting or padding it to the width keeps it
      // inside the field.
      if (edit.field == f.number) {
        text = edit.text.substr(
            std::min<std::size_t>(static_cast<std::size_t>(edit.scroll), edit.text.size()));
        text.resize(static_cast<std::size_t>(f.width), ' ');
      }
      putText(canvas, r, c, text, style.resolve(colour));
      break;
    }
    case FieldKind::Button: {
      const layout::Button& b = f.button;
      // A disabled button is drawn in one colour, without its hot letter.
      if (!f.enabled) {
        putText(canvas, r, c, f.label.text, style.resolve(b.dimmed));
      } else {
        putLabel(canvas, r, c, f.label, style.resolve(focused ? b.selected : b.normal),
                 style.resolve(focused ? b.hotSelected : b.hot));
      }
      break;
    }
    case FieldKind::Check: {
      const layout::CheckBox& cb = f.check;
      const std::uint8_t attr = style.resolve(!f.enabled ? cb.dimmed
                                              : focused  ? cb.selected
                                                         : cb.normal);
      const bool on = f.variable && *f.variable->bytes() != 0;
      const std::string box = on ? "[X]" : "[ ]";
      // Either order takes the label's length plus 4 columns, the width measured when the field
      // was added.
      if (cb.boxAfter) {
        putText(canvas, r, c, f.label.text + " " + box, attr);
      } else {
        putText(canvas, r, c, box + " " + f.label.text, attr);
      }
      break;
    }
    case FieldKind::Options: {
      const layout::OptionGroup& g = f.options;
      if (!f.enabled && g.hiddenWhenDisabled) break;
      const std::uint8_t normal = style.resolve(f.enabled ? g.normal : g.dimmed);
      if (!f.label.text.empty()) putText(canvas, r, c, f.label.text, normal);
      const std::uint8_t value = f.variable ? *f.variable->bytes() : 0;
      for (const RadioState& rs : f.radios) {
        // The variable is tested as well, since value is 0 without one and a radio with the value
        // 0 would look chosen.
        const bool chosen = f.variable && value == rs.value;
        // Only the chosen radio shows the focus, so a focused group whose value matches no radio
        // looks the same as an unfocused one.
        const std::uint8_t attr =
            focused && chosen && f.enabled ? style.resolve(g.selected) : normal;
        putText(canvas, top + rs.row, left + rs.column,
                std::string(chosen ? "(\x07) " : "( ) ") + rs.label.text, attr);
      }
      break;
    }
    case FieldKind::List: {
      const layout::ListBox& l = f.list;
      const ListState& s = f.listState;
      const int count = listCount(f);
      for (int i = 0; i < l.rows; ++i) {
        const bool heading = i < l.headingRows;
        // Heading rows always show the first entries, the rest follow top: with 2 headings and top
        // 5, the rows show entries 0, 1, 5, 6 and so on.
        const int entry = heading ? i : s.top + (i - l.headingRows);
        Colour colour = heading ? l.heading : l.normal;
        if (!f.enabled)
          colour = l.dimmed;
        else if (!heading && entry == s.choice && entry < count)
          colour = focused ? l.selected : l.unfocused;
        putText(canvas, r + i, c, listLine(f, entry), style.resolve(colour));
      }
      break;
    }
  }
}

// Paints from back to front, each step over the one before: background, frame, title, fixed items,
// fields. The background fills every cell of the window, so nothing beneath shows through.
void WindowState::draw(Canvas& canvas, const Style& style) const {
  const std::uint8_t bg = style.resolve(layout.background);
  for (int i = 0; i < layout.rows; ++i)
    for (int j = 0; j < layout.columns; ++j) put(canvas, top + i, left + j, ' ', bg);
  // 0xFFFF stands for no colour of its own: the frame then takes the background's colour, and a
  // prompt's hot letter that of its text.
  const std::uint8_t fa = layout.frameColour == 0xFFFF ? bg : style.resolve(layout.frameColour);
  const int rows = layout.rows, cols = layout.columns;
  // The bottom edge has a character of its own because the Blocks frame uses a different one
  // there. The edges leave out the corners, which are put last.
  auto frame = [&](std::uint8_t tl, std::uint8_t h, std::uint8_t tr, std::uint8_t v,
                   std::uint8_t bl, std::uint8_t bh, std::uint8_t br) {
    for (int j = 1; j < cols - 1; ++j) {
      put(canvas, top, left + j, h, fa);
      put(canvas, top + rows - 1, left + j, bh, fa);
    }
    for (int i = 1; i < rows - 1; ++i) {
      put(canvas, top + i, left, v, fa);
      put(canvas, top + i, left + cols - 1, v, fa);
    }
    put(canvas, top, left, tl, fa);
    put(canvas, top, left + cols - 1, tr, fa);
    put(canvas, top + rows - 1, left, bl, fa);
    put(canvas, top + rows - 1, left + cols - 1, br, fa);
  };
  switch (layout.frame) {
    case layout::Frame::None:
      break;
    case layout::Frame::Single:
      frame(0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xC4, 0xD9);
      break;
    case layout::Frame::Double:
      frame(0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xCD, 0xBC);
      break;
    case layout::Frame::Blocks:
      frame(0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDC, 0xDB);
      break;
  }
  if (!layout.title.empty()) {
    // A title column above 0 counts from 1; otherwise the title is centred: 10 characters in 40
    // columns start at offset 15. It overwrites part of the frame's top row, in the background's
    // colour.
    const int tc = layout.titleColumn > 0
                       ? layout.titleColumn - 1
                       : std::max(0, (cols - static_cast<int>(layout.title.size())) / 2);
    putText(canvas, top, left + tc, layout.title, bg);
  }
  for (const StaticItem& s : statics) {
    const std::uint8_t attr = style.resolve(s.colour);
    switch (s.kind) {
      case StaticItem::Kind::Text:
        putText(canvas, top + s.row, left + s.column, s.label.text, attr);
        break;
      case StaticItem::Kind::Paint:
        for (int i = 0; i < s.height; ++i)
          for (int j = 0; j < s.width; ++j)
            put(canvas, top + s.row + i, left + s.column + j, s.fill, attr);
        break;
      case StaticItem::Kind::Prompt:
        putLabel(canvas, top + s.row, left + s.column, s.label, attr,
                 s.hotColour == 0xFFFF ? attr : style.resolve(s.hotColour));
        break;
    }
  }
  // Fields come last, so they stay visible where a painted area or text lies under them.
  for (const Field& f : fields) drawField(canvas, style, f);
}

}  // namespace gw
