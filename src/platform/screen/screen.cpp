// The installed screen system, the window stack, and the free functions of screen.h.
#include "platform/screen/screen.h"

#include <algorithm>

#include "platform/screen/screen_system.h"
#include "platform/stop.h"
#include "platform/text/strings.h"

namespace gw {

namespace {

// Null when no session is installed. ScreenSession sets and clears it, and the free functions
// below test it, directly or through top(), before they touch the canvas, the window stack or the
// keyboard queue. Without a session they do nothing or return 0, blank or empty.
ScreenSystem* gInstalled = nullptr;

WindowState* top() {
  return gInstalled ? gInstalled->topWindow() : nullptr;
}

Field* topField(int number) {
  WindowState* w = top();
  return w ? w->field(number) : nullptr;
}

// Returns null for a number that names no field and for a field of another kind, so the list
// functions need only one test. A non-null result also proves that top() is not null.
Field* topList(int number) {
  Field* f = topField(number);
  return f && f->kind == FieldKind::List ? f : nullptr;
}

// Draws into the canvas only; the back end gets it at the next present(). A window that is not
// open is skipped because its cells are not on the canvas.
void redraw(WindowState& w, Field& f) {
  if (w.open && w.system) w.drawField(w.system->canvas, w.system->style, f);
}

// Field range as the program gives it: 0, 0 all; last 0 only first; clamped to the screen.
std::pair<int, int> range(const WindowState& w, int first, int last) {
  const int count = static_cast<int>(w.fields.size());
  if (first == 0 && last == 0) return {1, count};
  if (last == 0) last = first;
  // With 6 fields, (5, 2) becomes 2 to 5, and (9, 0) becomes 9 to 6, an empty range that the
  // callers' loops skip. Numbers that survive the clamp exist, so callers dereference field(n)
  // unchecked.
  if (first > last) std::swap(first, last);
  return {std::max(first, 1), std::min(last, count)};
}

}  // namespace

ScreenSystem* Installed() {
  return gInstalled;
}

// --- ScreenSystem ----------------------------------------------------------------------------

ScreenSystem::ScreenSystem(Backend& b) : backend(b) {}

// The handles own the windows and menus and may outlive the system, so their back pointers are
// cleared here. OpenScreen, CloseScreen and the menu functions then do nothing for them.
ScreenSystem::~ScreenSystem() {
  for (WindowState* w : windows) w->system = nullptr, w->open = false;
  for (MenuBarState* m : menus) m->system = nullptr;
}

void ScreenSystem::openWindow(WindowState& w) {
  if (w.open) return;
  w.place(canvas.rows(), canvas.columns());
  const bool shadow = w.layout.shadow && style.shadows;
  // The saved area includes the shadow, one row below and two columns to the right, cut at the
  // canvas edge. A 10-row window with a shadow whose top is 20 on a 25-row canvas saves min(11, 5)
  // = 5 rows.
  w.savedRows = std::max(0, std::min(w.layout.rows + (shadow ? 1 : 0), canvas.rows() - w.top));
  w.savedColumns =
      std::max(0, std::min(w.layout.columns + (shadow ? 2 : 0), canvas.columns() - w.left));
  // The cells must be copied before the shadow and the window are drawn, since closeWindow puts
  // back exactly these. They are stored row by row, savedColumns to a row.
  w.under.clear();
  for (int i = 0; i < w.savedRows; ++i)
    for (int j = 0; j < w.savedColumns; ++j) w.under.push_back(canvas.at(w.top + i, w.left + j));
  w.open = true;
  stack.push_back(&w);
  if (shadow) {
    // Only the attribute changes, so the text under the shadow stays readable. Starting at row 1
    // and column 2 shifts the shadow down and right, and the test leaves out cells the window
    // itself covers.
    for (int i = 1; i < w.savedRows; ++i)
      for (int j = 2; j < w.savedColumns; ++j)
        if (i >= w.layout.rows || j >= w.layout.columns)
          canvas.at(w.top + i, w.left + j).attr = 0x08;
  }
  w.draw(canvas, style);
}

void ScreenSystem::closeWindow(WindowState& w) {
  if (!w.open) return;
  auto restore = [this](WindowState& x) {
    // k advances even for cells that are skipped, to stay in step with the saved rows. The bounds
    // test is needed because SetScreenSize may have shrunk the canvas since the window opened.
    std::size_t k = 0;
    for (int i = 0; i < x.savedRows; ++i)
      for (int j = 0; j < x.savedColumns; ++j, ++k)
        if (x.top + i < canvas.rows() && x.left + j < canvas.columns())
          canvas.at(x.top + i, x.left + j) = x.under[k];
    x.open = false;
  };
  // Windows above it come off first and go back on afterwards, so each one's saved cells
  // stay exactly what lay under it.
  std::vector<WindowState*> above;
  // Top to bottom is the only order that works: each restore brings back what the window below had
  // drawn. With A, B and C open, closing A restores C, B, then A.
  while (!stack.empty() && stack.back() != &w) {
    above.push_back(stack.back());
    restore(*stack.back());
    stack.pop_back();
  }
  if (!stack.empty()) {
    restore(w);
    stack.pop_back();
  }
  w.deferred.reset();
  // Reversed, so the lowest window reopens first and the old stacking order returns. openWindow
  // saves the cells under each one afresh, now without the closed window in them.
  for (auto it = above.rbegin(); it != above.rend(); ++it) openWindow(**it);
  cursor.visible = false;
}

// Must run before w is destroyed. Closing takes it off the stack and the erase takes it out of
// windows; a pointer left in either would be followed later, by the destructor among others.
void ScreenSystem::forget(WindowState& w) {
  closeWindow(w);
  windows.erase(std::remove(windows.begin(), windows.end(), &w), windows.end());
}

void ScreenSystem::forget(MenuBarState& m) {
  if (activeMenu == &m) activeMenu = nullptr;
  menus.erase(std::remove(menus.begin(), menus.end(), &m), menus.end());
}

// Writes a cell beneath the windows. If windows cover it, the lowest one's saved copy is changed
// instead of the canvas, so the cell appears once that window closes and the windows stay intact.
void ScreenSystem::drawBase(int row, int column, Cell cell) {
  if (row < 0 || column < 0 || row >= canvas.rows() || column >= canvas.columns()) return;
  // The stack runs from bottom to top, so the first hit is the lowest window. Those above saved
  // that window's cells, not the base, and must not be changed.
  for (WindowState* w : stack) {
    const int i = row - w->top, j = column - w->left;
    if (i >= 0 && j >= 0 && i < w->savedRows && j < w->savedColumns) {
      // With savedColumns 42, the cell 2 rows down and 5 columns in is at 2 * 42 + 5 = 89,
      // matching the order in which openWindow filled the vector.
      w->under[static_cast<std::size_t>(i * w->savedColumns + j)] = cell;
      return;
    }
  }
  canvas.at(row, column) = cell;
}

void ScreenSystem::drawMenuBar(const MenuBarState& menu) {
  const int row = menu.layout.row - 1;
  if (row < 0 || row >= canvas.rows()) return;
  // The menu draws on a scratch canvas first, because drawing straight to the real one would
  // overwrite open windows. Its row is then passed cell by cell through drawBase.
  Canvas scratch(canvas.rows(), canvas.columns());
  menu.draw(scratch, style, -1);
  for (int j = 0; j < canvas.columns(); ++j) drawBase(row, j, scratch.at(row, j));
}

void ScreenSystem::present() {
  backend.Present(canvas, cursor);
}

// Takes queued keys first, which is how PressKey and an event found by pollInput reach the reader.
// An exception from the stop check leaves the queue as it was.
InputEvent ScreenSystem::nextInput() {
  for (;;) {
    ThrowIfStopRequested();  // a signal asked the program to end: unwind as by Cancel
    if (!keyboard.empty()) {
      InputEvent ev = keyboard.front();
      keyboard.pop_front();
      return ev;
    }
    present();
    // Runs after present(), so anything the hook draws is shown at the next present. No event, a
    // resize or key 0 goes round again, which presents the canvas and calls the hook once more.
    if (idleHook) idleHook();
    std::optional<InputEvent> ev = backend.NextEvent(-1);
    if (ev && ev->key != key::Resize && ev->key != 0) return *ev;
  }
}

// An event found here is put in the keyboard queue, not lost, so the next nextInput returns it.
// Resizes and key 0 are dropped on the way, so they do not count as a waiting key.
bool ScreenSystem::pollInput() {
  ThrowIfStopRequested();
  if (!keyboard.empty()) return true;
  present();
  for (;;) {
    std::optional<InputEvent> ev = backend.NextEvent(0);
    if (!ev) return false;
    if (ev->key == key::Resize || ev->key == 0) continue;
    keyboard.push_back(*ev);
    return true;
  }
}

void ScreenSystem::showHint(const std::string& text) {
  // An earlier hint must go first, or its cells would be saved as the row's real contents and come
  // back when this one is cleared.
  clearHint();
  const int row = canvas.rows() - 1;
  std::vector<Cell> under(canvas.cells().begin() + row * canvas.columns(), canvas.cells().end());
  hintUnder_ = std::move(under);
  const std::string shown = " " + text + " ";
  const int width = std::min(static_cast<int>(shown.size()), canvas.columns());
  // Centres the hint: 18 characters of text plus two blanks make 20, which on 80 columns start at
  // offset 30. Longer text is cut at the canvas width.
  const int left = (canvas.columns() - width) / 2;
  for (int j = 0; j < width; ++j)
    canvas.at(row, left + j) = Cell{static_cast<std::uint8_t>(shown[j]), 0x4F};
}

void ScreenSystem::clearHint() {
  if (!hintUnder_) return;
  const int row = canvas.rows() - 1;
  // Bounded by the saved length as well as the canvas width, since the width may have changed
  // while the hint was up.
  for (int j = 0; j < canvas.columns() && j < static_cast<int>(hintUnder_->size()); ++j)
    canvas.at(row, j) = (*hintUnder_)[static_cast<std::size_t>(j)];
  hintUnder_.reset();
}

// --- Session and handles ---------------------------------------------------------------------

ScreenSession::ScreenSession(Backend& backend) {
  // Checked before anything is built, so a second session throws and leaves the first one
  // installed.
  if (gInstalled) throw ScreenUsageError("a screen session is already installed");
  system_ = std::make_unique<ScreenSystem>(backend);
  gInstalled = system_.get();
}

ScreenSession::~ScreenSession() {
  // Cleared in the destructor body, before system_ is destroyed as a member, so the free functions
  // cannot reach a system that is being torn down.
  if (gInstalled == system_.get()) gInstalled = nullptr;
}

ScreenHandle::ScreenHandle() = default;
ScreenHandle::ScreenHandle(std::unique_ptr<WindowState> window) : window_(std::move(window)) {}
ScreenHandle::ScreenHandle(ScreenHandle&&) noexcept = default;
ScreenHandle& ScreenHandle::operator=(ScreenHandle&&) noexcept = default;
ScreenHandle::~ScreenHandle() = default;
void ScreenHandle::reset() {
  window_.reset();
}

MenuHandle::MenuHandle() = default;
MenuHandle::MenuHandle(std::unique_ptr<MenuBarState> menu) : menu_(std::move(menu)) {}
MenuHandle::MenuHandle(MenuHandle&&) noexcept = default;
MenuHandle& MenuHandle::operator=(MenuHandle&&) noexcept = default;
MenuHandle::~MenuHandle() = default;

// --- Screens ---------------------------------------------------------------------------------

ScreenHandle CreateScreen(const layout::Screen& layout) {
  // The handle owns the window and the system only lists its address. Moving the handle leaves the
  // WindowState where it is, so that address stays good.
  auto w = std::make_unique<WindowState>(gInstalled, layout);
  if (gInstalled) gInstalled->windows.push_back(w.get());
  return ScreenHandle(std::move(w));
}

void BindVariables(ScreenHandle& screen, std::span<const BoundVariable> variables) {
  if (WindowState* w = screen.window()) {
    w->bind(variables);
    if (w->open) w->draw(w->system->canvas, w->system->style);
  }
}

void OpenScreen(ScreenHandle& screen) {
  WindowState* w = screen.window();
  if (!w || !w->system) return;
  // Comes after the test for a system, so without one even an unbound screen returns quietly
  // instead of throwing.
  if (!w->bound) throw ScreenUsageError("OpenScreen: the screen's fields are not bound yet");
  w->system->openWindow(*w);
}

void CloseScreen(ScreenHandle& screen) {
  if (WindowState* w = screen.window(); w && w->system) w->system->closeWindow(*w);
}

void FreeScreen(ScreenHandle& screen) {
  screen.reset();
}

void DisplayFields(int first, int last) {
  WindowState* w = top();
  if (!w) return;
  auto [a, b] = range(*w, first, last);
  for (int n = a; n <= b; ++n) {
    Field& f = *w->field(n);
    // Refreshed before it is redrawn, so the drawing shows the refreshed state.
    w->refresh(f);
    redraw(*w, f);
  }
}

namespace {
void setEnabled(int first, int last, bool enabled) {
  WindowState* w = top();
  if (!w) return;
  auto [a, b] = range(*w, first, last);
  for (int n = a; n <= b; ++n) {
    Field& f = *w->field(n);
    f.enabled = enabled;
    // Disabling the field being edited drops the edit, and with it the text typed so far. This
    // comes before the redraw so the field is no longer drawn as being edited.
    if (!enabled && w->edit.field == n) w->edit = EditState{};
    redraw(*w, f);
  }
}
}  // namespace

void EnableFields(int first, int last) {
  setEnabled(first, last, true);
}
void DisableFields(int first, int last) {
  setEnabled(first, last, false);
}

// A negative number is kept as a menu request and leaves the field selection alone. Zero starts a
// pass over the fields, and a positive number ends any pass and asks for that field.
void SelectField(int field) {
  WindowState* w = top();
  if (!w) return;
  if (field < 0) {
    w->menuRequest = field;
    return;
  }
  if (field == 0) {
    w->passActive = true;
    // The pass starts at the field already asked for, or at 1 when there is none.
    w->passNext = std::max(w->next, 1);
    return;
  }
  w->passActive = false;
  w->next = field;
  if (w->edit.field != 0 && w->edit.field != field) {
    const int was = w->edit.field;
    // Moving to another field abandons the edit in the old one without storing its text. The
    // number is kept in `was` because the reset clears it and the old field still has to be
    // redrawn.
    w->edit = EditState{};
    if (Field* f = w->field(was)) redraw(*w, *f);
  }
}

int LastField() {
  WindowState* w = top();
  return w ? static_cast<int>(w->fields.size()) : 0;
}

int NextField() {
  WindowState* w = top();
  if (!w) return 0;
  if (w->passActive) {
    // A pass goes forward only and does not wrap; 0 means that no enabled field other than buttons
    // and lists is left.
    for (int n = std::max(w->passNext, 1); n <= static_cast<int>(w->fields.size()); ++n) {
      const Field& f = *w->field(n);
      if (f.enabled && f.kind != FieldKind::Button && f.kind != FieldKind::List) return n;
    }
    return 0;
  }
  if (w->next == 0) return 0;
  const int count = static_cast<int>(w->fields.size());
  for (int i = 0; i < count; ++i) {
    // Starts at the requested field and wraps once round: with next 3 and 5 fields it tries 3, 4,
    // 5, 1, 2. The -1 and +1 convert between numbers from 1 and the remainder from 0.
    const int n = (w->next - 1 + i) % count + 1;
    if (w->field(n)->selectable()) return n;
  }
  // With nothing selectable, or no fields at all, the requested number is returned as it stands.
  return w->next;
}

void AcceptEvent() {
  if (!gInstalled) return;
  RunAccept(*gInstalled, gInstalled->topWindow());
}

int CurrentField() {
  if (!gInstalled) return 0;
  WindowState* w = top();
  return w ? w->current : gInstalled->bareCurrent;
}

bool FieldChanged() {
  WindowState* w = top();
  return w && w->changed;
}

void SetEndKeys(std::initializer_list<KeyCode> keys) {
  if (WindowState* w = top()) w->endKeys.assign(keys.begin(), keys.end());
}

// --- Keys ------------------------------------------------------------------------------------

KeyCode LastKey() {
  return gInstalled ? gInstalled->pendingKey : 0;
}
// Changes only what LastKey returns. PressKey is the one that queues a key for reading.
void SetPendingKey(KeyCode key) {
  if (gInstalled) gInstalled->pendingKey = key;
}
void PressKey(KeyCode key) {
  if (gInstalled) gInstalled->keyboard.push_back(InputEvent{key});
}
bool KeyWaiting() {
  return gInstalled && gInstalled->pollInput();
}

KeyCode ReadKey() {
  if (!gInstalled) return 0;
  gInstalled->cursor.visible = false;
  InputEvent ev = gInstalled->nextInput();
  // A double click is reported as Enter, here and through LastKey, so callers need no separate
  // case for it.
  const KeyCode k = ev.key == key::DoubleClick ? key::Enter : ev.key;
  gInstalled->pendingKey = k;
  return k;
}

void SetIdleHook(std::function<void()> hook) {
  if (gInstalled) gInstalled->idleHook = std::move(hook);
}

// --- Field contents --------------------------------------------------------------------------

std::string FieldContents(int field) {
  WindowState* w = top();
  Field* f = topField(field);
  if (!f) return {};
  switch (f->kind) {
    case FieldKind::Entry: {
      // While the field is being edited its current text is returned, not yet stored, padded or
      // cut to the field width.
      if (w->edit.field == field) {
        std::string text = w->edit.text;
        text.resize(static_cast<std::size_t>(f->width), ' ');
        return text;
      }
      return f->shown;
    }
    case FieldKind::Button:
      return f->label.text;
    case FieldKind::Check:
      return f->variable && *f->variable->bytes() ? "1" : "0";
    case FieldKind::Options:
      return f->variable ? std::string(1, static_cast<char>(*f->variable->bytes())) : "";
    case FieldKind::List:
      return w->listLine(*f, f->listState.choice);
  }
  return {};
}

bool ChangeFieldValue(int field, std::string_view text) {
  WindowState* w = top();
  Field* f = topField(field);
  if (!f || f->kind != FieldKind::Entry) return false;
  // An edit under way in this field is dropped first, so its text does not hide the new value when
  // the field is redrawn.
  if (w->edit.field == field) w->edit = EditState{};
  bool changed = false;
  // store returns an empty string on success. The changed flag is local, so FieldChanged does not
  // report a change made by the program here.
  const bool ok = w->store(*f, text, changed).empty();
  redraw(*w, *f);
  return ok;
}

// --- List boxes ------------------------------------------------------------------------------

int ListChoice(int field) {
  Field* f = topList(field);
  if (!f) return 0;
  top()->clampList(*f);
  // Heading rows count as entries: with one heading, the first real entry is number 2. A list
  // holding nothing beyond its headings gives 0.
  return top()->listCount(*f) > f->list.headingRows ? f->listState.choice + 1 : 0;
}

int ListBoxRows(int field) {
  Field* f = topList(field);
  return f ? f->list.rows : 0;
}

void SetListChoice(int field, int entry) {
  if (Field* f = topList(field)) {
    f->listState.choice = entry - 1;
    top()->clampList(*f);
    redraw(*top(), *f);
  }
}

int ListTop(int field) {
  Field* f = topList(field);
  return f ? f->listState.top + 1 : 0;
}

void SetListTop(int field, int entry) {
  if (Field* f = topList(field)) {
    ListState& s = f->listState;
    const int rows = top()->listScrollRows(*f);
    // The top cannot move into the headings: with 2 heading rows, entry 1 gives max(0, 2) = 2,
    // counted from 0.
    s.top = std::max(entry - 1, f->list.headingRows);
    // The choice is pulled into the visible rows: with top 10 and 5 rows, a choice of 3 becomes 10
    // and one of 20 becomes 14. clampList then applies the list's own limits.
    s.choice = std::clamp(s.choice, s.top, s.top + rows - 1);
    top()->clampList(*f);
    redraw(*top(), *f);
  }
}

void WatchListBox(int field, ListWatch watch) {
  if (Field* f = topList(field)) f->listState.watch = watch;
}

int ListOverrun(int field) {
  Field* f = topList(field);
  return f ? f->listState.overrun : 0;
}

// --- Screen and drawing ----------------------------------------------------------------------

int ScreenRows() {
  return gInstalled ? gInstalled->canvas.rows() : 0;
}
int ScreenColumns() {
  return gInstalled ? gInstalled->canvas.columns() : 0;
}

void SetScreenSize(int rows, int columns) {
  if (!gInstalled || rows < 1 || columns < 1) return;
  Canvas& c = gInstalled->canvas;
  // Copies the part common to both sizes, anchored at the top left. The copy is complete before
  // the old canvas is replaced.
  Canvas resized(rows, columns);
  for (int i = 0; i < std::min(rows, c.rows()); ++i)
    for (int j = 0; j < std::min(columns, c.columns()); ++j) resized.at(i, j) = c.at(i, j);
  c = std::move(resized);
}

char DisplayCapability(int what) {
  if (!gInstalled || what != 1) return ' ';
  // Asks the back end, not the canvas, because SetScreenSize changes only the canvas.
  return gInstalled->backend.Rows() >= 50 ? 'Z' : ' ';
}

void SetTextAttribute(std::uint16_t attribute) {
  if (!gInstalled) return;
  // 0xFFFF selects the style's default and lies outside the one-byte range of real attributes.
  // Other values keep their low byte, so 0x171F gives 0x1F.
  gInstalled->textAttribute = attribute == 0xFFFF ? gInstalled->style.defaultText
                                                  : static_cast<std::uint8_t>(attribute & 0xFF);
}

// Row and column count from 1. The text goes straight onto the canvas, over any open window, and
// closing that window restores the cells it saved there.
void ShowText(int row, int column, std::string_view text) {
  if (!gInstalled) return;
  Canvas& c = gInstalled->canvas;
  if (row < 1 || row > c.rows()) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int col = column - 1 + static_cast<int>(i);
    // Characters left of the screen are skipped one at a time, so "ab" at column 0 shows only "b",
    // in the first column.
    if (col < 0) continue;
    if (col >= c.columns()) break;
    c.at(row - 1, col) = Cell{static_cast<std::uint8_t>(text[i]), gInstalled->textAttribute};
  }
}

void BlankArea(int row, int column, int rows, int columns) {
  if (!gInstalled) return;
  Canvas& c = gInstalled->canvas;
  // Four zeros mean the whole canvas. Otherwise the end is exclusive: row 3 with 2 rows blanks
  // rows 3 and 4, and parts outside the canvas are left out.
  if (row == 0 && column == 0 && rows == 0 && columns == 0) {
    row = column = 1;
    rows = c.rows();
    columns = c.columns();
  }
  for (int i = std::max(row, 1); i < row + rows && i <= c.rows(); ++i)
    for (int j = std::max(column, 1); j < column + columns && j <= c.columns(); ++j)
      c.at(i - 1, j - 1) = Cell{' ', gInstalled->textAttribute};
}

void LoadStyle(std::string_view fileName) {
  if (!gInstalled) return;
  // Must be read before the style is replaced. A text attribute equal to the old default follows
  // the new style, while one the program chose is kept.
  const bool wasDefault = gInstalled->textAttribute == gInstalled->style.defaultText;
  std::optional<Style> loaded;
  if (!fileName.empty()) loaded = ReadStyleFile(std::string(fileName));
  // An empty name, or a file that gives no style, falls back to the built-in one. Nothing is
  // redrawn here; the new style shows as things are next drawn.
  gInstalled->style = loaded ? std::move(*loaded) : BuiltInStyle();
  if (wasDefault) gInstalled->textAttribute = gInstalled->style.defaultText;
}

std::string StyleName() {
  return gInstalled ? gInstalled->style.fileName : std::string();
}

void RestoreStyle(std::string_view name) {
  LoadStyle(Clip(name));
}

// --- Menu bar --------------------------------------------------------------------------------

MenuHandle CreateMenu(const layout::MenuBar& layout) {
  auto m = std::make_unique<MenuBarState>(gInstalled, layout);
  if (gInstalled) gInstalled->menus.push_back(m.get());
  return MenuHandle(std::move(m));
}

void EnableMenu(MenuHandle& menu) {
  MenuBarState* m = menu.menu();
  if (!m || !m->system) return;
  m->enabled = true;
  // One menu is active at a time, so this replaces the previous one. The menu is placed for the
  // current canvas width before it is drawn.
  m->system->activeMenu = m;
  m->place(m->system->canvas.columns());
  m->system->drawMenuBar(*m);
}

void DisableMenu(MenuHandle& menu) {
  MenuBarState* m = menu.menu();
  if (!m || !m->system) return;
  m->enabled = false;
  // Tested first, so disabling a menu that is not the active one leaves the active one in place.
  if (m->system->activeMenu == m) m->system->activeMenu = nullptr;
  m->system->drawMenuBar(*m);
}

// --- For tests and back ends -----------------------------------------------------------------

const Canvas& ScreenCanvas() {
  // Static, so the returned reference stays valid when no session is installed.
  static const Canvas none;
  return gInstalled ? gInstalled->canvas : none;
}

void PresentScreen() {
  if (gInstalled) gInstalled->present();
}

}  // namespace gw
