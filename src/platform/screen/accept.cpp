// AcceptEvent: the user works on the top window until a field is completed, a button is
// pressed, a list box completes, a menu item is chosen, or an ending key is pressed. The rules
// are summed up in screen.h; the order in which a key is looked at is:
//   1. Enter on a focused button; a button's own key code (anywhere in the window; but Esc
//      and the end keys in a check box or option group end the event on it);
//   2. Esc and the window's end keys;
//   3. the menu bar (F10, Alt+title letter, a click on the bar) when enabled;
//   4. Alt+hot letter of a field or prompt (and the bare letter when no entry field has the
//      focus), a pointer click on a field;
//   5. the focused field's own keys.
// Whatever would take the focus away from an entry field whose text the user changed first
// completes that field; the event is kept and handled at the next AcceptEvent.
#include <algorithm>
#include <cctype>
#include <limits>

#include "platform/screen/entry_edit.h"
#include "platform/screen/screen_system.h"
#include "platform/text/picture.h"

namespace gw {

namespace {

constexpr std::string_view kUnstorableHint = "That character cannot be stored: not taken";
// Said for each character past the end, so a long paste is never cut without a word.
constexpr std::string_view kFullHint = "The field is full: not taken";

bool isAltLetter(KeyCode k) {
  return k > key::AltBase && k < key::AltBase + 0x80 &&
         std::isalnum(static_cast<unsigned char>(k - key::AltBase));
}

char upper(KeyCode k) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(k & 0xFF)));
}

enum class Move : std::uint8_t { Stay, Forward, Back };

int passField(const WindowState& w, int from) {
  for (int n = std::max(from, 1); n <= static_cast<int>(w.fields.size()); ++n) {
    const Field& f = w.fields[static_cast<std::size_t>(n - 1)];
    if (f.enabled && f.kind != FieldKind::Button && f.kind != FieldKind::List) return n;
  }
  return 0;
}

// The next selectable field from `from` on (wrapping), `from` itself included when `inclusive`.
int seek(const WindowState& w, int from, Move move, bool inclusive) {
  const int count = static_cast<int>(w.fields.size());
  if (count == 0) return 0;
  const int step = move == Move::Back ? -1 : 1;
  int n = from < 1 || from > count ? (step > 0 ? 1 : count) : from;
  if (!inclusive || from < 1 || from > count) {
    if (from >= 1 && from <= count) n = n + step;
  } else if (w.fields[static_cast<std::size_t>(n - 1)].selectable()) {
    return n;
  } else {
    n += step;
  }
  for (int i = 0; i < count; ++i) {
    if (n > count) n = 1;
    if (n < 1) n = count;
    if (w.fields[static_cast<std::size_t>(n - 1)].selectable()) return n;
    n += step;
  }
  return 0;
}

class Acceptor {
 public:
  Acceptor(ScreenSystem& sys, WindowState& w) : sys_(sys), w_(w) {}

  void run();

 private:
  ScreenSystem& sys_;
  WindowState& w_;
  bool ended_ = false;
  KeyCode lastKey_ = 0;

  Field* focused() { return w_.field(w_.focus()); }
  void redraw(int number) {
    if (Field* f = w_.field(number); f && w_.open) w_.drawField(sys_.canvas, sys_.style, *f);
  }
  void end(int current, KeyCode key, bool changed, int next) {
    w_.current = current;
    w_.changed = changed;
    w_.next = next;
    sys_.pendingKey = key;
    ended_ = true;
  }
  void focusOn(int number) {
    if (number == w_.focus()) return;
    const int old = w_.focus();
    dropEdit();
    w_.setFocus(number);
    if (Field* f = focused()) {
      w_.focusValue = f->variable && !f->variable->queue() ? *f->variable->bytes() : 0;
      if (f->kind == FieldKind::List) w_.clampList(*f);
    }
    redraw(old);
    redraw(number);
  }
  void dropEdit() {
    const int was = w_.edit.field;
    w_.edit = EditState{};
    redraw(was);
  }
  bool editDirty() const { return w_.edit.field != 0 && w_.edit.dirty; }

  // Completes the focused entry field if the user changed it, before `event` takes the focus
  // elsewhere. True when the field was completed (the event is then kept for later) or could
  // not be (a hint is showing): either way the event is not to be handled now.
  bool completeBefore(const InputEvent& event, int nextFocus) {
    if (!editDirty()) return false;
    Field* f = w_.field(w_.edit.field);
    bool changed = false;
    const std::string hint = w_.store(*f, w_.edit.text, changed);
    if (!hint.empty()) {
      sys_.showHint(hint);
      return true;
    }
    const int number = f->number;
    dropEdit();
    w_.deferred = event;
    end(number, event.key, changed, nextFocus ? nextFocus : number);
    return true;
  }

  // Completion of the focused field by a key; entry fields store their text first.
  void complete(Field& f, KeyCode key, Move move) {
    bool changed = false;
    if (f.kind == FieldKind::Entry && w_.edit.field == f.number && w_.edit.dirty) {
      const std::string hint = w_.store(f, w_.edit.text, changed);
      if (!hint.empty()) {
        sys_.showHint(hint);
        return;
      }
    }
    if (f.kind == FieldKind::Check || f.kind == FieldKind::Options)
      changed = f.variable && *f.variable->bytes() != w_.focusValue;
    if (w_.edit.field == f.number) dropEdit();
    const int next = move == Move::Stay ? f.number : seek(w_, f.number, move, false);
    end(f.number, key, changed, next ? next : f.number);
    redraw(f.number);
  }

  void press(Field& button, KeyCode key) {
    InputEvent again{key};
    if (button.button.cancels) {
      dropEdit();
    } else if (completeBefore(again, button.number)) {
      return;
    }
    focusOn(button.number);
    end(button.number, key, false, button.number);
  }

  void toggle(Field& f) {
    if (!f.variable) return;
    *f.variable->bytes() = *f.variable->bytes() ? 0 : 1;
    redraw(f.number);
  }
  void choose(Field& f, int radio) {
    w_.storeChoice(f, radio);
    redraw(f.number);
  }
  int chosenRadio(const Field& f) const {
    if (!f.variable) return -1;
    for (std::size_t i = 0; i < f.radios.size(); ++i)
      if (f.radios[i].value == *f.variable->bytes()) return static_cast<int>(i);
    return -1;
  }

  bool handleButtonKeys(const InputEvent& ev);
  bool handleHotLetter(KeyCode k, const InputEvent& ev);
  bool handleMenu(const InputEvent& ev);
  void handlePointer(const InputEvent& ev);
  void handleEntry(Field& f, KeyCode k);
  void handleList(Field& f, const InputEvent& ev, KeyCode k);
  void moveList(Field& f, int target, int overrun);
  void startEdit(Field& f);
  void updateCursor();
  void handle(const InputEvent& ev);
};

void Acceptor::startEdit(Field& f) {
  if (w_.edit.field != f.number) w_.edit = BeginEdit(f);
}

// The cursor stands where the focus is: in an entry field at the edit position, on the mark of
// a check box or of the chosen radio button (the first when none is chosen). On buttons and
// list boxes it is hidden but still placed there, for terminals that cannot hide it.
void Acceptor::updateCursor() {
  Field* f = focused();
  if (!f || !w_.open) {
    sys_.cursor.visible = false;
    return;
  }
  int row = w_.top + f->row;
  int column = w_.left + f->column;
  bool visible = true;
  switch (f->kind) {
    case FieldKind::Entry:
      if (w_.edit.field == f->number)
        column += std::min(w_.edit.cursor - w_.edit.scroll, f->width - 1);
      break;
    case FieldKind::Check:
      column += f->check.boxAfter ? static_cast<int>(f->label.text.size()) + 2 : 1;
      break;
    case FieldKind::Options:
      if (!f->radios.empty()) {
        const RadioState& rs = f->radios[static_cast<std::size_t>(std::max(chosenRadio(*f), 0))];
        row = w_.top + rs.row;
        column = w_.left + rs.column + 1;
      }
      break;
    case FieldKind::List:
      row += f->list.headingRows + f->listState.choice - f->listState.top;
      visible = false;
      break;
    case FieldKind::Button:
      visible = false;
      break;
  }
  sys_.cursor = Cursor{row, column, visible, f->kind == FieldKind::Entry && sys_.insertMode};
}

bool Acceptor::handleButtonKeys(const InputEvent& ev) {
  if (ev.key == 0) return false;
  // Enter on a focused button is that button's, even where another button's key is Enter (a
  // dialog's Ok): the user who moved to Cancel and pressed Enter means Cancel.
  if (Field* f = focused();
      f && f->kind == FieldKind::Button && f->enabled && ev.key == key::Enter) {
    press(*f, ev.key);
    return true;
  }
  for (Field& f : w_.fields) {
    if (f.kind == FieldKind::Button && f.enabled && f.button.key == ev.key) {
      press(f, ev.key);
      return true;
    }
  }
  return false;
}

bool Acceptor::handleHotLetter(KeyCode k, const InputEvent& ev) {
  const char letter = upper(isAltLetter(k) ? static_cast<KeyCode>(k - key::AltBase) : k);
  if (!std::isalnum(static_cast<unsigned char>(letter))) return false;
  for (Field& f : w_.fields) {
    if (!f.enabled) continue;
    if ((f.kind == FieldKind::Button || f.kind == FieldKind::Check) &&
        f.label.hot.letter == letter) {
      if (f.kind == FieldKind::Button) {
        press(f, k);
      } else {
        if (completeBefore(ev, f.number)) return true;
        focusOn(f.number);
        toggle(f);
      }
      return true;
    }
    if (f.kind == FieldKind::Options) {
      for (std::size_t i = 0; i < f.radios.size(); ++i) {
        if (f.radios[i].label.hot.letter != letter) continue;
        if (completeBefore(ev, f.number)) return true;
        focusOn(f.number);
        choose(f, static_cast<int>(i));
        return true;
      }
    }
  }
  for (const StaticItem& s : w_.statics) {
    if (s.kind != StaticItem::Kind::Prompt || s.label.hot.letter != letter) continue;
    const Field* target = w_.field(s.target);
    if (!target || !target->selectable()) continue;
    if (w_.edit.field == s.target) return true;
    if (completeBefore(ev, s.target)) return true;
    focusOn(s.target);
    return true;
  }
  return false;
}

bool Acceptor::handleMenu(const InputEvent& ev) {
  MenuBarState* menu = sys_.activeMenu;
  if (!menu || !menu->enabled) return false;
  int item = 0;
  if (ev.key == key::F10) {
    item = -(menu->titles.empty() ? 0 : menu->titles.front() + 1);
  } else if (isAltLetter(ev.key)) {
    item = MenuTitleForLetter(*menu, upper(static_cast<KeyCode>(ev.key - key::AltBase)));
  } else if (ev.key == key::MouseLeft || ev.key == key::DoubleClick) {
    item = MenuTitleAt(*menu, ev.row, ev.column);
  }
  if (item == 0) return false;
  KeyCode chosenBy = 0;
  const int chosen = RunMenu(sys_, *menu, item, chosenBy, ev.key == key::F10 ? KeyCode{0} : ev.key);
  if (chosen != 0) end(chosen, chosenBy, false, w_.focus());
  return true;
}

void Acceptor::moveList(Field& f, int target, int overrun) {
  ListState& s = f.listState;
  if (overrun != 0 && ((overrun < 0 && s.watch.moreAbove) || (overrun > 0 && s.watch.moreBelow))) {
    s.overrun = overrun;
    end(f.number, key::ListEdge, false, f.number);
    return;
  }
  const int before = s.choice;
  s.choice = target;
  w_.clampList(f);
  redraw(f.number);
  if (s.choice != before && s.watch.moves) end(f.number, key::ListMoved, false, f.number);
}

void Acceptor::handleList(Field& f, const InputEvent& ev, KeyCode k) {
  ListState& s = f.listState;
  const int first = f.list.headingRows;
  const int last = w_.listCount(f) - 1;
  const int page = w_.listScrollRows(f);
  s.overrun = 0;
  const bool empty = last < first;
  auto go = [&](int target) {
    if (empty) {
      moveList(f, first, target < first ? -1 : 1);
      return;
    }
    int overrun = 0;
    if (target < first) overrun = target - first;
    if (target > last) overrun = target - last;
    moveList(f, std::clamp(target, first, last), overrun);
  };
  switch (k) {
    case key::Up:
    case key::WheelUp:
      go(s.choice - 1);
      return;
    case key::Down:
    case key::WheelDown:
      go(s.choice + 1);
      return;
    case key::PgUp:
      go(s.choice - page);
      return;
    case key::PgDn:
      go(s.choice + page);
      return;
    case key::Home:
    case key::CtrlHome:
      if (s.watch.moreAbove) return moveList(f, s.choice, std::numeric_limits<int>::min());
      go(first);
      return;
    case key::End:
    case key::CtrlEnd:
      if (s.watch.moreBelow) return moveList(f, s.choice, std::numeric_limits<int>::max());
      go(std::max(first, last));
      return;
    case key::Left:
      if (f.list.sideways && s.sideways > 0) --s.sideways, redraw(f.number);
      return;
    case key::Right:
      if (f.list.sideways) {
        int longest = f.list.length;
        if (longest <= 0 && f.variable && f.variable->queue())
          longest = static_cast<int>(f.variable->queue()->LongestEntry()) - f.list.offset;
        if (s.sideways + f.width < longest) ++s.sideways, redraw(f.number);
      }
      return;
    case key::Enter:
    case key::Ins:
    case key::Del:
    case key::DoubleClick:
      end(f.number, k, false, f.number);
      return;
    case key::Tab:
      focusOn(seek(w_, f.number, Move::Forward, false));
      return;
    case key::ShiftTab:
      focusOn(seek(w_, f.number, Move::Back, false));
      return;
    default:
      break;
  }
  if (k < 0x100) handleHotLetter(k, ev);
}

void Acceptor::handleEntry(Field& f, KeyCode k) {
  startEdit(f);
  switch (k) {
    case key::Enter:
    case key::Tab:
    case key::Down:
      complete(f, k, Move::Forward);
      return;
    case key::ShiftTab:
    case key::Up:
      complete(f, k, Move::Back);
      return;
    default:
      break;
  }
  if (!EditKey(w_.edit, k, sys_.insertMode)) return;
  redraw(f.number);
  if (w_.edit.full) sys_.showHint(std::string(kFullHint));
}

void Acceptor::handlePointer(const InputEvent& ev) {
  const int r = ev.row - w_.top;
  const int c = ev.column - w_.left;
  for (Field& f : w_.fields) {
    if (!f.selectable()) continue;
    int hitRadio = -1;
    bool hit = false;
    int listRow = -1;
    if (f.kind == FieldKind::Options) {
      for (std::size_t i = 0; i < f.radios.size(); ++i) {
        const RadioState& rs = f.radios[i];
        if (r == rs.row && c >= rs.column &&
            c < rs.column + 4 + static_cast<int>(rs.label.text.size()))
          hitRadio = static_cast<int>(i);
      }
      hit = hitRadio >= 0;
    } else if (f.kind == FieldKind::List) {
      hit = r >= f.row && r < f.row + f.list.rows && c >= f.column && c < f.column + f.width;
      listRow = r - f.row;
    } else {
      hit = r == f.row && c >= f.column && c < f.column + f.width;
    }
    if (!hit) continue;
    const bool cancelling = f.kind == FieldKind::Button && f.button.cancels;
    if (cancelling) {
      dropEdit();
    } else if (w_.edit.field != f.number && completeBefore(ev, f.number)) {
      return;
    }
    focusOn(f.number);
    switch (f.kind) {
      case FieldKind::Button:
        end(f.number, ev.key == key::DoubleClick ? key::Enter : ev.key, false, f.number);
        return;
      case FieldKind::Check:
        toggle(f);
        return;
      case FieldKind::Options:
        choose(f, hitRadio);
        return;
      case FieldKind::Entry:
        startEdit(f);
        w_.edit.cursor =
            std::clamp(c - f.column + w_.edit.scroll, 0, static_cast<int>(w_.edit.text.size()));
        w_.edit.fresh = false;
        if (ev.key == key::DoubleClick) complete(f, key::Enter, Move::Forward);
        return;
      case FieldKind::List: {
        if (listRow >= f.list.headingRows) {
          const int entry = f.listState.top + listRow - f.list.headingRows;
          if (entry < w_.listCount(f)) {
            if (ev.key == key::DoubleClick) {
              // The completion itself carries the new highlight: a watched list box's move
              // event would end the event first and lose the double-click.
              f.listState.choice = entry;
              w_.clampList(f);
              redraw(f.number);
              end(f.number, key::DoubleClick, false, f.number);
            } else {
              moveList(f, entry, 0);
            }
          }
        }
        return;
      }
    }
  }
}

void Acceptor::handle(const InputEvent& ev) {
  KeyCode k = ev.key;
  if (k == key::Unstorable) {
    sys_.showHint(std::string(kUnstorableHint));
    return;
  }
  lastKey_ = k;
  const bool ending =
      k == key::Esc || std::find(w_.endKeys.begin(), w_.endKeys.end(), k) != w_.endKeys.end();
  // A choice being made (check box, option group) takes Esc itself, so the program can back
  // out of it; elsewhere a button whose key it is comes first.
  const Field* chooser = focused();
  const bool choosing =
      chooser && (chooser->kind == FieldKind::Check || chooser->kind == FieldKind::Options);
  if (!(ending && choosing) && handleButtonKeys(ev)) return;
  if (ending) {
    dropEdit();
    end(w_.focus(), k, false, w_.focus());
    return;
  }
  if (handleMenu(ev)) return;
  if (k == key::MouseLeft || k == key::DoubleClick) {
    if (ev.row >= 0) {
      handlePointer(ev);
      if (ended_ || k == key::MouseLeft) return;
      if (Field* f = focused(); f && f->kind == FieldKind::List) return;
    }
    k = key::Enter;  // a double-click away from a list box is Enter
  }
  if (k == key::MouseRight) return;
  Field* f = focused();
  const bool inEntry = f && f->kind == FieldKind::Entry;
  if (isAltLetter(k) || (!inEntry && k < 0x100 && k != ' ')) {
    if (handleHotLetter(k, ev)) return;
  }
  if (!f) return;
  switch (f->kind) {
    case FieldKind::Entry:
      handleEntry(*f, k);
      return;
    case FieldKind::List:
      handleList(*f, ev, k);
      return;
    case FieldKind::Button:
      if (k == key::Enter || k == ' ') return press(*f, k);
      if (k == key::Tab || k == key::Right || k == key::Down)
        return focusOn(seek(w_, f->number, Move::Forward, false));
      if (k == key::ShiftTab || k == key::Left || k == key::Up)
        return focusOn(seek(w_, f->number, Move::Back, false));
      return;
    case FieldKind::Check:
      if (k == ' ') return toggle(*f);
      if (k == key::Enter || k == key::Tab || k == key::Down) return complete(*f, k, Move::Forward);
      if (k == key::ShiftTab || k == key::Up) return complete(*f, k, Move::Back);
      return;
    case FieldKind::Options: {
      const int n = static_cast<int>(f->radios.size());
      const int at = chosenRadio(*f);
      if (k == key::Up || k == key::Left) return choose(*f, at < 0 ? 0 : std::max(0, at - 1));
      if (k == key::Down || k == key::Right)
        return choose(*f, at < 0 ? 0 : std::min(n - 1, at + 1));
      if (k == ' ' && at < 0) return choose(*f, 0);
      if (k == key::Enter || k == key::Tab) return complete(*f, k, Move::Forward);
      if (k == key::ShiftTab) return complete(*f, k, Move::Back);
      return;
    }
  }
}

void Acceptor::run() {
  w_.current = 0;
  w_.changed = false;

  if (w_.passActive) {
    const int n = passField(w_, w_.passNext);
    sys_.pendingKey = 0;
    w_.current = n;
    const int after = n ? passField(w_, n + 1) : 0;
    if (after == 0) {
      w_.passActive = false;
      w_.next = 0;
    } else {
      w_.passNext = after;
    }
    return;
  }

  const int start =
      w_.next > 0 ? seek(w_, w_.next, Move::Forward, true) : seek(w_, 0, Move::Forward, true);
  focusOn(start);

  if (w_.menuRequest < 0) {
    const int item = w_.menuRequest;
    w_.menuRequest = 0;
    if (sys_.activeMenu && sys_.activeMenu->enabled) {
      KeyCode chosenBy = 0;
      const int chosen = RunMenu(sys_, *sys_.activeMenu, item, chosenBy);
      if (chosen != 0) {
        end(chosen, chosenBy, false, w_.focus());
        return;
      }
    }
  }

  if (w_.deferred) {
    const InputEvent ev = *w_.deferred;
    w_.deferred.reset();
    handle(ev);
    if (ended_) return;
  }

  const bool typeAhead = !sys_.keyboard.empty();
  for (;;) {
    if (typeAhead && sys_.keyboard.empty()) {
      w_.next = w_.focus();
      sys_.pendingKey = lastKey_;
      return;
    }
    updateCursor();
    const InputEvent ev = sys_.nextInput();
    sys_.clearHint();
    handle(ev);
    if (ended_) {
      sys_.cursor.visible = false;
      if (Field* f = focused()) redraw(f->number);
      return;
    }
  }
}

// No window open: only the menu bar can end the event.
void runBare(ScreenSystem& sys) {
  sys.bareCurrent = 0;
  MenuBarState* menu = sys.activeMenu;
  if (!menu || !menu->enabled) return;
  for (;;) {
    sys.cursor.visible = false;
    const InputEvent ev = sys.nextInput();
    if (ev.key == key::Esc) {
      sys.pendingKey = ev.key;
      return;
    }
    int item = 0;
    if (ev.key == key::F10) item = menu->titles.empty() ? 0 : -(menu->titles.front() + 1);
    if (isAltLetter(ev.key))
      item = MenuTitleForLetter(*menu, upper(static_cast<KeyCode>(ev.key - key::AltBase)));
    if (ev.key == key::MouseLeft) item = MenuTitleAt(*menu, ev.row, ev.column);
    if (item == 0) continue;
    KeyCode chosenBy = 0;
    const KeyCode openedBy = ev.key == key::F10 ? KeyCode{0} : ev.key;
    if (const int chosen = RunMenu(sys, *menu, item, chosenBy, openedBy); chosen != 0) {
      sys.bareCurrent = chosen;
      sys.pendingKey = chosenBy;
      return;
    }
  }
}

}  // namespace

void RunAccept(ScreenSystem& system, WindowState* window) {
  if (!window) {
    runBare(system);
    return;
  }
  Acceptor(system, *window).run();
}

}  // namespace gw
