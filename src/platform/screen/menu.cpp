// The menu bar: its drawing on the bar row, the pull-down menus and submenus, and the modal
// loop that runs while the bar is open. Entry i of the layout is item -(i + 1).
//
// While the bar is open: Left/Right move between titles (or close a submenu), Up/Down move in
// the open menu, Right or Enter opens a submenu, Enter chooses, a letter chooses the item with
// that hot letter in the deepest open menu, Alt+letter moves to a title, Esc closes a submenu
// or leaves the bar, a click chooses what it lands on (a click elsewhere leaves the bar).
// The screen under the menus is kept whole and put back when the bar closes.
#include <algorithm>
#include <cctype>

#include "platform/screen/screen_system.h"

namespace gw {

namespace {

// One open menu on the screen. The children of `parent` fill the rows from top + 1 to top + height
// - 2 in order, so a row inside the frame gives the child's index directly.
struct Box {
  int parent = -1;  // entry whose menu this is
  int top = 0;      // screen position of the frame, from 0
  int left = 0;
  int width = 0;  // with the frame
  int height = 0;
};

int labelWidth(const MenuBarState::Entry& e) {
  return static_cast<int>(e.label.text.size());
}

// Places the titles on the bar for this screen width.
void placeTitles(MenuBarState& menu, int columns) {
  // Columns count from 0 here. A title takes its label plus a blank on each side, so labels of 4
  // and 6 characters start at columns 1 and 7.
  int column = 1;
  for (int t : menu.titles) {
    MenuBarState::Entry& e = menu.entries[static_cast<std::size_t>(t)];
    if (e.atRightEnd) continue;
    e.column = column;
    column += labelWidth(e) + 2;
  }
  // Going backwards puts the last title in layout order furthest right. On 80 columns a
  // 4-character label takes columns 73 to 78, leaving the last column free.
  int right = columns - 1;
  for (auto it = menu.titles.rbegin(); it != menu.titles.rend(); ++it) {
    MenuBarState::Entry& e = menu.entries[static_cast<std::size_t>(*it)];
    if (!e.atRightEnd) continue;
    right -= labelWidth(e) + 2;
    e.column = std::max(0, right);
  }
}

// Sizes and places the menu of `parent`. A title's menu has no parentBox and hangs from the
// title's column, so the titles must already be placed for this screen width.
Box boxFor(const MenuBarState& menu, int parent, const Box* parentBox, int columns, int rows) {
  const MenuBarState::Entry& p = menu.entries[static_cast<std::size_t>(parent)];
  Box box;
  box.parent = parent;
  int widest = 0;
  bool arrows = false;
  for (int c : p.children) {
    const auto& e = menu.entries[static_cast<std::size_t>(c)];
    widest = std::max(widest, labelWidth(e));
    arrows = arrows || !e.children.empty();
  }
  // Two columns of frame and a blank on each side of the label; the 2 more keep a submenu arrow
  // clear of the longest label. With a widest label of 8 and an arrow the box is 14 wide: the
  // label ends at left + 9 and the arrow stands at left + 11.
  box.width = widest + 4 + (arrows ? 2 : 0);
  box.height = static_cast<int>(p.children.size()) + 2;
  if (!parentBox) {
    box.top = menu.layout.row;  // the row below the bar
    box.left = p.column;
  } else {
    const auto& siblings = menu.entries[static_cast<std::size_t>(parentBox->parent)].children;
    const int index =
        static_cast<int>(std::find(siblings.begin(), siblings.end(), parent) - siblings.begin());
    // A submenu's top frame lies on the row of the entry that opens it, and its left side covers
    // the parent's right side.
    box.top = parentBox->top + 1 + index;
    box.left = parentBox->left + parentBox->width - 1;
  }
  // Moves a box that would cross the right or bottom edge back onto the screen. One larger than
  // the screen starts at 0, and put drops what sticks out.
  box.left = std::max(0, std::min(box.left, columns - box.width));
  box.top = std::max(0, std::min(box.top, rows - box.height));
  return box;
}

// Drops cells outside the canvas. The drawing code relies on this and does no bounds checks of its
// own, so narrow or low screens cut titles and menus instead of writing past the cells.
void put(Canvas& canvas, int row, int column, std::uint8_t ch, std::uint8_t attr) {
  if (row < 0 || column < 0 || row >= canvas.rows() || column >= canvas.columns()) return;
  canvas.at(row, column) = Cell{ch, attr};
}

void putLabel(Canvas& canvas, int row, int column, const Label& label, std::uint8_t attr,
              std::uint8_t hot) {
  for (std::size_t i = 0; i < label.text.size(); ++i)
    put(canvas, row, column + static_cast<int>(i), static_cast<std::uint8_t>(label.text[i]),
        static_cast<int>(i) == label.hot.position ? hot : attr);
}

// `highlighted` is an index into the menu's entries, not a row of the box.
void drawBox(Canvas& canvas, const Style& style, const MenuBarState& menu, const Box& box,
             int highlighted) {
  const layout::StateColours& c = menu.layout.menus;
  const std::uint8_t normal = style.resolve(c.normal);
  const std::uint8_t selected = style.resolve(c.selected);
  const std::uint8_t hot = style.resolve(c.hot);
  const std::uint8_t hotSelected = style.resolve(c.hotSelected);
  const int right = box.left + box.width - 1;
  const int bottom = box.top + box.height - 1;
  for (int j = box.left + 1; j < right; ++j) {
    put(canvas, box.top, j, 0xC4, normal);
    put(canvas, bottom, j, 0xC4, normal);
  }
  put(canvas, box.top, box.left, 0xDA, normal);
  put(canvas, box.top, right, 0xBF, normal);
  put(canvas, bottom, box.left, 0xC0, normal);
  put(canvas, bottom, right, 0xD9, normal);
  const auto& children = menu.entries[static_cast<std::size_t>(box.parent)].children;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const int row = box.top + 1 + static_cast<int>(i);
    const MenuBarState::Entry& e = menu.entries[static_cast<std::size_t>(children[i])];
    // A separator joins the frame on both sides and is finished before the highlight is looked at,
    // so it is drawn in the normal colour.
    if (e.separator) {
      put(canvas, row, box.left, 0xC3, normal);
      for (int j = box.left + 1; j < right; ++j) put(canvas, row, j, 0xC4, normal);
      put(canvas, row, right, 0xB4, normal);
      continue;
    }
    const bool on = children[i] == highlighted;
    const std::uint8_t attr = on ? selected : normal;
    put(canvas, row, box.left, 0xB3, normal);
    put(canvas, row, right, 0xB3, normal);
    // Blanking the row first makes the highlight span the whole inside of the box, not just the
    // label.
    for (int j = box.left + 1; j < right; ++j) put(canvas, row, j, ' ', attr);
    putLabel(canvas, row, box.left + 2, e.label, attr, on ? hotSelected : hot);
    if (!e.children.empty()) put(canvas, row, right - 2, 0x10, attr);
  }
}

bool selectableEntry(const MenuBarState::Entry& e) {
  return !e.separator;
}

// Gives -1 for an entry without children or with separators only; callers then open no menu.
int firstChild(const MenuBarState& menu, int parent) {
  for (int c : menu.entries[static_cast<std::size_t>(parent)].children)
    if (selectableEntry(menu.entries[static_cast<std::size_t>(c)])) return c;
  return -1;
}

// The sibling of `entry` `step` places on, skipping separators, wrapping.
int sibling(const MenuBarState& menu, int entry, int step) {
  const int parent = menu.entries[static_cast<std::size_t>(entry)].parent;
  const auto& list =
      parent < 0 ? menu.titles : menu.entries[static_cast<std::size_t>(parent)].children;
  const int n = static_cast<int>(list.size());
  int i = static_cast<int>(std::find(list.begin(), list.end(), entry) - list.begin());
  for (int k = 0; k < n; ++k) {
    // Adding n before the second remainder keeps the index from going negative: with n = 3, a step
    // of -1 from 0 gives -1, then 2. After n steps of 1 or -1 the search is back at `entry`, so a
    // lone choice returns itself.
    i = ((i + step) % n + n) % n;
    if (selectableEntry(menu.entries[static_cast<std::size_t>(list[static_cast<std::size_t>(i)])]))
      return list[static_cast<std::size_t>(i)];
  }
  return entry;
}

// One modal run of the menu bar. The constructor copies the canvas before anything of the menu is
// drawn; that copy is the ground for each redraw and is what the run puts back when it ends.
class MenuRun {
 public:
  MenuRun(ScreenSystem& sys, MenuBarState& menu) : sys_(sys), menu_(menu), saved_(sys.canvas) {}

  int run(int item, KeyCode& chosenBy, KeyCode openedBy);

 private:
  ScreenSystem& sys_;
  MenuBarState& menu_;
  Canvas saved_;
  // Holds at least the title while the loop runs. A path of n entries has n - 1 boxes: box b lists
  // the children of path_[b] with path_[b + 1] highlighted. A path of one is a title with no menu
  // open.
  std::vector<int> path_;  // title, then the highlighted entry of each open menu
  std::vector<Box> boxes_;

  const MenuBarState::Entry& entry(int i) const {
    return menu_.entries[static_cast<std::size_t>(i)];
  }
  // Replaces the whole path, so menus open under another title close with it.
  void openTitle(int title) {
    path_ = {title};
    if (int c = firstChild(menu_, title); c >= 0) path_.push_back(c);
  }
  void render();
  // Choosing an entry: opens its menu, or ends the run with its number.
  bool take(int e, KeyCode key, KeyCode& chosenBy, int& result);
};

void MenuRun::render() {
  // Starting from the saved canvas each time makes closed menus vanish without any erasing.
  sys_.canvas = saved_;
  menu_.draw(sys_.canvas, sys_.style, path_.empty() ? -1 : path_.front());
  boxes_.clear();
  for (std::size_t i = 0; i + 1 < path_.size(); ++i) {
    // The pointer goes into boxes_ itself. It is used only inside boxFor, which has finished
    // before push_back can move the elements.
    const Box* parent = boxes_.empty() ? nullptr : &boxes_.back();
    boxes_.push_back(boxFor(menu_, path_[i], parent, sys_.canvas.columns(), sys_.canvas.rows()));
    drawBox(sys_.canvas, sys_.style, menu_, boxes_.back(), path_[i + 1]);
  }
}

// Gives true only for an entry that ends the run: one without children, numbered -(e + 1), so
// index 4 gives -5. An entry with children opens its menu and gives false, as does a separator, so
// the loop goes on.
bool MenuRun::take(int e, KeyCode key, KeyCode& chosenBy, int& result) {
  const MenuBarState::Entry& en = entry(e);
  if (en.separator) return false;
  if (!en.children.empty()) {
    if (en.level == 0) {
      openTitle(e);
    } else {
      // Only the last step of the path is replaced, so below the titles `e` must belong to the
      // deepest menu in path_. Callers shorten the path first where needed.
      if (path_.back() != e) path_.back() = e;
      if (int c = firstChild(menu_, e); c >= 0) path_.push_back(c);
    }
    return false;
  }
  chosenBy = key;
  result = -(e + 1);
  return true;
}

int MenuRun::run(int item, KeyCode& chosenBy, KeyCode openedBy) {
  // Must come first: drawing, box positions and click tests all read the columns it sets.
  placeTitles(menu_, sys_.canvas.columns());
  if (menu_.titles.empty()) return 0;
  // Turns an item number into an index: -3 gives 2. An item of 0 gives -1 and, like a number past
  // the last entry, falls back to the first title.
  int start = -item - 1;
  if (start < 0 || start >= static_cast<int>(menu_.entries.size())) start = menu_.titles.front();
  // The path from the title down to the item asked for.
  std::vector<int> chain;
  // Parents are put in front as the walk goes up, so the chain reads from the title down.
  for (int e = start; e >= 0; e = entry(e).parent) chain.insert(chain.begin(), e);
  openTitle(chain.front());
  // openTitle highlights the first choice of the title's menu; a deeper item needs its own chain
  // instead. The item is highlighted, but a submenu it holds is not opened.
  if (chain.size() > 1) {
    path_ = chain;
    if (entry(path_.back()).separator) path_.back() = sibling(menu_, path_.back(), 1);
  }
  int result = 0;
  // A title without a menu, reached by a key or click, is chosen at once with nothing drawn, so
  // there is no canvas to restore. With openedBy 0 the bar opens on it and waits.
  if (openedBy != 0 && path_.size() == 1 && entry(path_.front()).children.empty()) {
    chosenBy = openedBy;
    return -(path_.front() + 1);
  }
  for (;;) {
    render();
    sys_.cursor.visible = false;
    const InputEvent ev = sys_.nextInput();
    const KeyCode k = ev.key;
    const int here = path_.back();
    const bool inMenu = path_.size() >= 2;
    bool done = false;
    if (k == key::Esc || k == key::F10) {
      // More than two entries mean a submenu is open, and only that closes. Otherwise the run ends
      // with result 0, nothing chosen.
      if (path_.size() > 2) {
        path_.pop_back();
        continue;
      }
      break;
    }
    if (k == key::Left || k == key::Right) {
      if (k == key::Left && path_.size() > 2) {
        path_.pop_back();
      } else if (k == key::Right && inMenu && !entry(here).children.empty()) {
        done = take(here, k, chosenBy, result);
      } else {
        // Reached from any depth when Right finds no submenu to open, and by Left in a title's own
        // menu.
        openTitle(sibling(menu_, path_.front(), k == key::Left ? -1 : 1));
      }
    } else if (k == key::Up || k == key::Down) {
      if (inMenu) path_.back() = sibling(menu_, here, k == key::Up ? -1 : 1);
    } else if (k == key::Enter || k == key::DoubleClick) {
      // A double-click is reported as Enter, so the caller need not tell them apart.
      done = take(here, key::Enter, chosenBy, result);
    } else if (k > key::AltBase && k < key::AltBase + 0x80) {
      // The lookup gives -(t + 1), or 0 for no match. Negating and taking 1 off turns -3 into
      // index 2 and 0 into -1.
      const int title =
          -MenuTitleForLetter(menu_, static_cast<char>(std::toupper(k - key::AltBase))) - 1;
      if (title >= 0) {
        openTitle(title);
        if (entry(title).children.empty()) done = take(title, k, chosenBy, result);
      }
    } else if (k < 0x100 && std::isalnum(k)) {
      const char letter = static_cast<char>(std::toupper(k));
      const int parent = inMenu ? path_[path_.size() - 2] : -1;
      // With no menu open a plain letter does nothing; titles answer to Alt with the letter.
      if (parent >= 0) {
        for (int c : entry(parent).children)
          if (entry(c).label.hot.letter == letter && !entry(c).separator) {
            // The highlight has to move before take, which adds a submenu's first choice behind
            // the last entry of the path.
            path_.back() = c;
            done = take(c, k, chosenBy, result);
            break;
          }
      }
    } else if (k == key::MouseLeft) {
      bool hit = false;
      // Event rows count from 0 and the layout's from 1.
      if (ev.row == menu_.layout.row - 1) {
        const int title = -MenuTitleAt(menu_, ev.row, ev.column) - 1;
        if (title >= 0) {
          hit = true;
          if (title == path_.front() && !entry(title).children.empty()) {
            // a second click on the open title leaves it open
          } else {
            openTitle(title);
            if (entry(title).children.empty()) done = take(title, k, chosenBy, result);
          }
        }
      }
      // Deepest box first, since later boxes are drawn over earlier ones where they overlap.
      for (std::size_t b = boxes_.size(); !hit && b-- > 0;) {
        const Box& box = boxes_[b];
        // The side frames count as part of their row, but the top and bottom frames do not: a
        // click there goes on to the box beneath or, if none takes it, leaves the bar.
        if (ev.row <= box.top || ev.row >= box.top + box.height - 1 || ev.column < box.left ||
            ev.column >= box.left + box.width)
          continue;
        hit = true;
        const int c = entry(box.parent).children[static_cast<std::size_t>(ev.row - box.top - 1)];
        // hit is already set, so a click on a separator keeps the menu open and chooses nothing.
        if (entry(c).separator) break;
        // Closes the menus deeper than the clicked one: for b = 0 only the title stays, and the
        // clicked entry follows it.
        path_.resize(b + 1);
        path_.push_back(c);
        done = take(c, k, chosenBy, result);
      }
      if (!hit) break;
    }
    if (done) break;
  }
  sys_.canvas = saved_;
  return result;
}

}  // namespace

MenuBarState::MenuBarState(ScreenSystem* sys, const layout::MenuBar& l) : system(sys), layout(l) {
  // The span refers to the caller's array. Its entries are turned into Entry values below, so the
  // stored layout keeps no reference to that array.
  layout.entries = {};
  std::vector<int> open;  // the entry holding the menu at each level
  for (const layout::MenuEntry& m : l.entries) {
    Entry e;
    e.level = m.level;
    e.separator = m.text == "-";
    e.label = MakeLabel(m.text, false);
    e.atRightEnd = m.atRightEnd && m.level == 0;
    // An entry may go at most one level below the one before it. After a title open holds one
    // index, so level 1 is accepted and level 2 throws; the first entry must be a title.
    if (m.level < 0 || m.level > static_cast<int>(open.size()))
      throw ScreenUsageError("menu bar: entry \"" + std::string(m.text) +
                             "\" is deeper than the entry before it can hold");
    // Cutting the list to the entry's level leaves its parent last. With levels 0, 1, 2, 1 the
    // final entry cuts it back to the title.
    open.resize(static_cast<std::size_t>(m.level));
    const int index = static_cast<int>(entries.size());
    if (m.level == 0) {
      titles.push_back(index);
    } else {
      // Parents and children are linked by index, as pointers would break when entries grows.
      e.parent = open.back();
      entries[static_cast<std::size_t>(e.parent)].children.push_back(index);
    }
    entries.push_back(std::move(e));
    open.push_back(index);
  }
  // A first placing for 80 columns; each run places the titles again for the real width.
  place(80);
}

MenuBarState::~MenuBarState() {
  if (system) system->forget(*this);
}

// Draws the bar at the columns last placed. A highlightedTitle of -1 matches no title, and a
// disabled bar shows its hot letters in the same dimmed colour as the rest.
void MenuBarState::draw(Canvas& canvas, const Style& style, int highlightedTitle) const {
  const int row = layout.row - 1;
  if (row < 0 || row >= canvas.rows()) return;
  const layout::StateColours& c = layout.bar;
  const std::uint8_t normal = style.resolve(enabled ? c.normal : c.dimmed);
  for (int j = 0; j < canvas.columns(); ++j) put(canvas, row, j, ' ', normal);
  for (int t : titles) {
    const Entry& e = entries[static_cast<std::size_t>(t)];
    const bool on = t == highlightedTitle;
    const std::uint8_t attr = on ? style.resolve(c.selected) : normal;
    const std::uint8_t hot = !enabled ? normal : style.resolve(on ? c.hotSelected : c.hot);
    put(canvas, row, e.column, ' ', attr);
    putLabel(canvas, row, e.column + 1, e.label, attr, hot);
    put(canvas, row, e.column + 1 + labelWidth(e), ' ', attr);
  }
}

void MenuBarState::place(int columns) {
  placeTitles(*this, columns);
}

// Returns the negative number of the chosen entry, or 0 when the bar was left without a choice, in
// which case `key` keeps its old value.
int RunMenu(ScreenSystem& system, MenuBarState& menu, int item, KeyCode& key, KeyCode openedBy) {
  return MenuRun(system, menu).run(item, key, openedBy);
}

// The letter is compared as it stands, so run passes it in upper case. The first title with that
// letter wins, and 0 can mean none because entry numbers start at -1.
int MenuTitleForLetter(const MenuBarState& menu, char letter) {
  for (int t : menu.titles)
    if (menu.entries[static_cast<std::size_t>(t)].label.hot.letter == letter) return -(t + 1);
  return 0;
}

int MenuTitleAt(const MenuBarState& menu, int row, int column) {
  if (row != menu.layout.row - 1) return 0;
  for (int t : menu.titles) {
    const auto& e = menu.entries[static_cast<std::size_t>(t)];
    // The range takes in the blank on each side of the label, the same cells that draw highlights.
    if (column >= e.column && column < e.column + labelWidth(e) + 2) return -(t + 1);
  }
  return 0;
}

}  // namespace gw
