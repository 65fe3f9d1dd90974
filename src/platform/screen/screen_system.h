// Inside the screen services: the state of one installed screen system, of each window built
// from a layout, of each field, and of the menu bar. Only the screen services' own sources
// include this header.
//
// What stays true:
//   - A field's `shown` text is what the screen shows for it; it changes only by
//     DisplayFields (from the variable), by a completed or changed value, and by editing.
//   - An open window keeps the cells that lay under it (with its shadow) in `under`; the
//     base layer under a cell is in the lowest open window covering it, or on the canvas.
//   - Window positions are on the screen from 0; layout positions (from 1) are converted once
//     when the window is built.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen/backend.h"
#include "platform/screen/layout.h"
#include "platform/screen/screen.h"
#include "platform/screen/style.h"

namespace gw {

enum class FieldKind : std::uint8_t { Entry, Button, Check, Options, List };

struct HotLetter {
  char letter = 0;    // upper case; 0: none
  int position = -1;  // index in the shown label
};

// A label with its '&' taken out (and a button's closing '|').
struct Label {
  std::string text;
  HotLetter hot;
};
Label MakeLabel(std::string_view raw, bool button);

struct RadioState {
  int row = 0;  // inside the window, from 0
  int column = 0;
  Label label;
  std::uint8_t value = 0;
};

struct ListState {
  int top = 0;       // entry on the first scrolling row (from 0, counting headings)
  int choice = 0;    // highlighted entry (from 0)
  int sideways = 0;  // first column of the line shown
  ListWatch watch;
  int overrun = 0;
};

struct Field {
  FieldKind kind = FieldKind::Entry;
  int number = 0;
  int row = 0;  // inside the window, from 0
  int column = 0;
  int width = 0;  // columns on the screen (list boxes: their width; rows in listRows)
  bool enabled = true;
  std::string shown;

  layout::Entry entry;
  layout::Button button;
  layout::CheckBox check;
  layout::OptionGroup options;
  layout::ListBox list;
  Label label;  // buttons and check boxes; option groups: their title
  std::vector<RadioState> radios;
  ListState listState;

  std::optional<BoundVariable> variable;

  bool selectable() const { return enabled && !(kind == FieldKind::Entry && entry.displayOnly); }
  bool bindable() const { return kind != FieldKind::Button; }
};

// Texts, paints and prompts, resolved from the layout once.
struct StaticItem {
  enum class Kind : std::uint8_t { Text, Paint, Prompt } kind = Kind::Text;
  int row = 0;
  int column = 0;
  int height = 1;
  int width = 1;
  std::uint8_t fill = ' ';
  Colour colour = 0x07;
  Colour hotColour = 0xFFFF;
  Label label;     // text, or the prompt's label
  int target = 0;  // prompts: the field their hot letter moves to (0: none)
};

class ScreenSystem;

// The text being edited in the focused entry field.
struct EditState {
  int field = 0;  // 0: no edit in progress
  std::string text;
  int cursor = 0;
  int scroll = 0;
  bool fresh = true;   // the first typed character replaces the whole text
  bool dirty = false;  // the user changed the text
  bool full = false;   // the last key typed a character the full field did not take
  int limit = 0;       // most characters the field takes
  int width = 0;       // columns shown; scroll keeps the cursor among them
};

class WindowState {
 public:
  WindowState(ScreenSystem* system, const layout::Screen& layout);
  ~WindowState();
  WindowState(const WindowState&) = delete;
  WindowState& operator=(const WindowState&) = delete;

  ScreenSystem* system = nullptr;
  layout::Window layout;
  std::vector<StaticItem> statics;
  std::vector<Field> fields;  // fields[i].number == i + 1
  bool bound = false;

  bool open = false;
  int top = 0;  // screen position of the top left corner, from 0
  int left = 0;
  int savedRows = 0;  // the rectangle kept in `under` (window and shadow, cut to the screen)
  int savedColumns = 0;
  std::vector<Cell> under;

  // Accepting.
  int next = 1;  // NextField as selected; resolved when AcceptEvent starts
  int current = 0;
  bool changed = false;
  bool passActive = false;
  int passNext = 0;     // field the pass takes next
  int menuRequest = 0;  // negative: open the menu bar on this item at the next AcceptEvent
  std::vector<KeyCode> endKeys;
  EditState edit;
  // An event that left a changed entry field: the field was completed first, the event
  // itself is handled at the next AcceptEvent.
  std::optional<InputEvent> deferred;
  std::uint8_t focusValue = 0;  // check box or option group byte when it took the focus

  Field* field(int number) {
    return number >= 1 && number <= static_cast<int>(fields.size()) ? &fields[number - 1] : nullptr;
  }
  int focus() const { return focus_; }
  void setFocus(int number) { focus_ = number; }

  void bind(std::span<const BoundVariable> variables);
  void place(int screenRows, int screenColumns);
  void draw(Canvas& canvas, const Style& style) const;
  void drawField(Canvas& canvas, const Style& style, const Field& f) const;
  void refresh(Field& f);  // shown text from the variable
  std::string format(const Field& f) const;
  // Stores text into an entry field's variable; an empty result means stored, otherwise the
  // hint why it could not be. `changedBytes` tells whether the variable changed.
  std::string store(Field& f, std::string_view text, bool& changedBytes);
  void storeChoice(Field& f, int radio);  // option groups

  int listCount(const Field& f) const;
  int listRows(const Field& f) const { return f.list.rows; }
  int listScrollRows(const Field& f) const;
  void clampList(Field& f) const;
  std::string listLine(const Field& f, int entry) const;

 private:
  int focus_ = 0;
};

class MenuBarState {
 public:
  MenuBarState(ScreenSystem* system, const layout::MenuBar& layout);
  ~MenuBarState();

  struct Entry {
    int level = 0;
    Label label;
    bool separator = false;
    bool atRightEnd = false;
    int parent = -1;  // index of the entry whose menu holds this one
    std::vector<int> children;
    int column = 0;  // titles: screen column on the bar, from 0
  };

  ScreenSystem* system = nullptr;
  layout::MenuBar layout;
  std::vector<Entry> entries;
  std::vector<int> titles;
  bool enabled = false;

  void place(int columns);  // puts the titles on the bar for this screen width
  void draw(Canvas& canvas, const Style& style, int highlightedTitle) const;
};

class ScreenSystem {
 public:
  explicit ScreenSystem(Backend& backend);
  ~ScreenSystem();

  Backend& backend;
  Canvas canvas{25, 80};
  Style style = BuiltInStyle();
  std::uint8_t textAttribute = 0x07;
  std::vector<WindowState*> stack;    // open windows, the last on top
  std::vector<WindowState*> windows;  // every window built and not yet freed
  std::vector<MenuBarState*> menus;
  MenuBarState* activeMenu = nullptr;  // enabled menu bar
  KeyCode pendingKey = 0;
  int bareCurrent = 0;  // CurrentField while no window is open (the menu bar alone)
  std::deque<InputEvent> keyboard;
  std::function<void()> idleHook;
  Cursor cursor;
  bool insertMode = false;

  WindowState* topWindow() const { return stack.empty() ? nullptr : stack.back(); }

  void openWindow(WindowState& w);
  void closeWindow(WindowState& w);
  void forget(WindowState& w);  // the window is being destroyed
  void forget(MenuBarState& m);

  // Writes a cell of the base layer: under every open window.
  void drawBase(int row, int column, Cell cell);
  void drawMenuBar(const MenuBarState& menu);

  void present();
  // The next input: the keyboard queue first, else waits for the back end.
  InputEvent nextInput();
  // Looks at the back end without waiting; a found event joins the keyboard queue.
  bool pollInput();

  // The hint row: a short message on the last screen row until the next key.
  void showHint(const std::string& text);
  void clearHint();

 private:
  std::optional<std::vector<Cell>> hintUnder_;
};

// The installed system, or nullptr. The only global of the screen services: the free
// functions of screen.h act on it.
ScreenSystem* Installed();

// Accepting (accept.cpp) and the menu bar (menu.cpp).
void RunAccept(ScreenSystem& system, WindowState* window);
// Runs the menu bar from an item (or from the first title when item is 0). Returns the chosen
// item's negative number, or 0 when the user left the bar; `key` is the key that chose.
// With `openedBy` not 0 (an Alt+letter or a click on a title), a title without items is
// chosen at once by that key.
int RunMenu(ScreenSystem& system, MenuBarState& menu, int item, KeyCode& key, KeyCode openedBy = 0);
// The menu title whose hot letter is this (Alt+letter), as its item number; 0: none.
int MenuTitleForLetter(const MenuBarState& menu, char letter);
// The menu title at a screen position on the bar, as its item number; 0: none.
int MenuTitleAt(const MenuBarState& menu, int row, int column);

}  // namespace gw
