// The screen, field and keyboard services: windows built from layouts (layout.h), bound to the
// program's variables, shown on a virtual text screen, and run under the keyboard and mouse by
// AcceptEvent; the menu bar; the pending key; direct drawing on the screen; style files.
//
// What stays true:
//   - All state lives in one ScreenSystem, installed for the run (or a test) by a
//     ScreenSession over a Backend. The free functions act on it; with none installed they do
//     nothing and answer 0 / empty.
//   - Windows open on a stack; closing one restores exactly the cells that lay under it. Only
//     the last opened screen takes part in AcceptEvent (with the menu bar when enabled), and
//     the functions without a handle (DisplayFields, SelectField, CurrentField, ...) act on it.
//   - The screen is presented to the back end once per turn of the event loop: when
//     AcceptEvent or ReadKey waits for input, and when KeyWaiting looks for it.
//   - A variable is written only through its field's picture: a value that cannot be read back
//     keeps the user in the field with a hint, never stores garbage. Binding checks every
//     variable's type and size against the layout and throws ScreenUsageError on a mismatch.
//   - LastKey is the pending key: AcceptEvent sets it to the key that ended the event,
//     SetPendingKey and ReadKey set it directly. A double-click (0xFA2) acts exactly as Enter,
//     but LastKey tells 0xFA2 when it completed a list box.
//
// AcceptEvent in short (details in accept.cpp):
//   - It returns when a field is completed (Enter, Tab, Shift-Tab, Up/Down in an entry field;
//     or leaving a changed entry field by a click or a button), a button is pressed (Enter or
//     space on it, Alt+hot letter, the bare hot letter when no entry field has the focus, its
//     key code anywhere but on another focused button, which Enter presses, a click), a list
//     box completes (Enter, Ins, Del, Esc, double-click),
//     a menu item is chosen (CurrentField negative), or Esc / an end key (SetEndKeys) is
//     pressed (CurrentField the focused field, a button too: the caller tells Esc from a
//     press by LastKey; an entry field's unfinished edit is dropped). A button whose own key
//     is Esc is pressed by it, except while a check box or option group has the focus.
//   - A button pressed while a changed entry field has the focus first completes the field
//     (CurrentField the entry field, LastKey the key or click); the press is kept and happens
//     at the next AcceptEvent. A cancelling button (layout::Button::cancels) drops the edit
//     instead and is pressed at once, whatever the field holds.
//   - After a completion the focus moves on (Tab/Enter/Down forward, Shift-Tab/Up back) unless
//     the program selects another field; NextField tells where.
//   - Called while keys are waiting in the keyboard queue (PressKey, or KeyWaiting having
//     taken one), it handles them and returns once the queue is empty even if nothing was
//     completed (CurrentField 0): loops that load data between keys rely on this.
//   - The completion pass: SelectField(1) then SelectField(0). Each following AcceptEvent
//     returns at once with the next field (every enabled field but buttons and list boxes,
//     from field 1), LastKey 0 and FieldChanged false, storing nothing; after the last one
//     NextField is 0. SelectField(n) during a pass ends it with the focus on n.
//   - SelectField of a negative number makes the next AcceptEvent open the menu bar on that
//     item.
//   - CurrentField, FieldChanged, NextField, the pass and the end keys belong to each window:
//     when a lookup window closes, they are the calling form's again.
//   - In an entry field the first typed character replaces the text shown (unless the cursor
//     was moved first); Ins toggles insert mode; a full field takes no more characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/backend.h"
#include "platform/screen/keys.h"
#include "platform/screen/layout.h"
#include "platform/screen/queue.h"
#include "platform/text/fields.h"

namespace gw {

// A programming error in the use of the screen services: a binding that does not match its
// layout, a second ScreenSession, a layout that cannot be built.
class ScreenUsageError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class ScreenSystem;
class WindowState;
class MenuBarState;

// Installs the platform's screen state over a back end for as long as it lives.
class ScreenSession {
 public:
  explicit ScreenSession(Backend& backend);
  ~ScreenSession();
  ScreenSession(const ScreenSession&) = delete;
  ScreenSession& operator=(const ScreenSession&) = delete;
  ScreenSystem& system() { return *system_; }

 private:
  std::unique_ptr<ScreenSystem> system_;
};

// One program variable as a field sees it. Built implicitly from the typed variables, so
// BindScreen(screen, CUS.NAME, CUS.ZIP, DisplayQueue) checks each against its field.
class BoundVariable {
 public:
  template <std::size_t N>
  BoundVariable(Text<N>& t)  // NOLINT: implicit by design
      : type_(FieldType::Text), bytes_(reinterpret_cast<unsigned char*>(t.bytes)), size_(N) {}
  BoundVariable(Byte& b) : type_(FieldType::Byte), bytes_(&b), size_(1) {}     // NOLINT
  BoundVariable(Short& s) : type_(FieldType::Short), bytes_(s.b), size_(2) {}  // NOLINT
  BoundVariable(Long& l) : type_(FieldType::Long), bytes_(l.b), size_(4) {}    // NOLINT
  template <std::size_t N, int D>
  BoundVariable(Packed<N, D>& p)  // NOLINT
      : type_(FieldType::Packed), bytes_(p.b), size_(N), decimals_(D) {}
  BoundVariable(MemoryQueue& q) : queue_(&q) {}  // NOLINT

  FieldType type() const { return type_; }
  unsigned char* bytes() const { return bytes_; }
  std::size_t size() const { return size_; }
  int decimals() const { return decimals_; }
  MemoryQueue* queue() const { return queue_; }

 private:
  FieldType type_ = FieldType::Text;
  unsigned char* bytes_ = nullptr;
  std::size_t size_ = 0;
  int decimals_ = 0;
  MemoryQueue* queue_ = nullptr;
};

// A window built from a layout. Closes and frees itself when it goes out of scope, so every
// way out of a procedure releases it.
class ScreenHandle {
 public:
  ScreenHandle();
  explicit ScreenHandle(std::unique_ptr<WindowState> window);
  ScreenHandle(ScreenHandle&&) noexcept;
  ScreenHandle& operator=(ScreenHandle&&) noexcept;
  ~ScreenHandle();
  explicit operator bool() const { return window_ != nullptr; }
  WindowState* window() const { return window_.get(); }
  void reset();  // closes and frees the window now

 private:
  std::unique_ptr<WindowState> window_;
};

class MenuHandle {
 public:
  MenuHandle();
  explicit MenuHandle(std::unique_ptr<MenuBarState> menu);
  MenuHandle(MenuHandle&&) noexcept;
  MenuHandle& operator=(MenuHandle&&) noexcept;
  ~MenuHandle();
  explicit operator bool() const { return menu_ != nullptr; }
  MenuBarState* menu() const { return menu_.get(); }

 private:
  std::unique_ptr<MenuBarState> menu_;
};

// --- Screens ---------------------------------------------------------------------------------

// Builds the screen, not yet shown. Throws ScreenUsageError for a layout that cannot be built
// (an unmatched repeat group, a field outside its window).
ScreenHandle CreateScreen(const layout::Screen& layout);

// The variables of the fields that show one, in field order (buttons have none).
void BindVariables(ScreenHandle& screen, std::span<const BoundVariable> variables);
template <class... V>
void BindScreen(ScreenHandle& screen, V&... variables) {
  const std::array<BoundVariable, sizeof...(V)> list{BoundVariable(variables)...};
  BindVariables(screen, list);
}

void OpenScreen(ScreenHandle& screen);
void CloseScreen(ScreenHandle& screen);
void FreeScreen(ScreenHandle& screen);  // closes it first if still open

void DisplayFields(int first = 0, int last = 0);  // 0, 0: all
void EnableFields(int first, int last = 0);       // last 0: only first
void DisableFields(int first, int last = 0);
void SelectField(int field);
int LastField();
int NextField();
void AcceptEvent();
int CurrentField();
bool FieldChanged();

// Keys that end AcceptEvent on the top screen as Esc does (the calendar's 0x11B, 0x117).
void SetEndKeys(std::initializer_list<KeyCode> keys);

// --- Keys ------------------------------------------------------------------------------------

KeyCode LastKey();
void SetPendingKey(KeyCode key);
void PressKey(KeyCode key);  // into the keyboard queue, as if typed
bool KeyWaiting();
KeyCode ReadKey();  // waits for a key if none is waiting; LastKey then returns it

// Called each time AcceptEvent or ReadKey is about to wait for the user (the program ends the
// data layer's read bursts there). Empty: none.
void SetIdleHook(std::function<void()> hook);

// --- Field contents --------------------------------------------------------------------------

std::string FieldContents(int field);  // the code page 437 text now shown
// Reads text into a field's variable through its picture and shows it; false (and nothing
// stored) when the text cannot be read.
bool ChangeFieldValue(int field, std::string_view text);

// --- List boxes ------------------------------------------------------------------------------

int ListChoice(int field);  // highlighted queue entry from 1; 0 when the list is empty
int ListBoxRows(int field);
void SetListChoice(int field, int entry);
int ListTop(int field);  // queue entry shown on the first scrolling row
void SetListTop(int field, int entry);

// For the list engine, which loads only a window of records into the queue. A watched list box
// ends AcceptEvent with CurrentField = the list box and LastKey key::ListMoved after each move
// of the highlight, and with key::ListEdge when the user asks to go beyond the first (when
// moreAbove) or last (when moreBelow) loaded line; the highlight then stays where it was, and
// ListOverrun tells how many lines beyond (negative: above).
struct ListWatch {
  bool moves = false;
  bool moreAbove = false;
  bool moreBelow = false;
};
void WatchListBox(int field, ListWatch watch);
int ListOverrun(int field);

// --- Screen and drawing ----------------------------------------------------------------------

int ScreenRows();
int ScreenColumns();
void SetScreenSize(int rows, int columns);
// With argument 1: 'Z' when the display can show 50 rows, ' ' otherwise.
char DisplayCapability(int what = 1);

void SetTextAttribute(std::uint16_t attribute);  // 0xFFFF: back to the default
// Writes code page 437 text at a screen row and column (from 1), cut at the right edge.
void ShowText(int row, int column, std::string_view text);
// Blanks rows x columns from (row, column); BlankArea(0, 0, 0, 0): the whole screen.
void BlankArea(int row, int column, int rows, int columns);

// Style files map the layouts' style colour values to attributes and set the default text
// attribute; the format is described in style.h. A missing or unreadable file keeps the
// built-in style; LoadStyle("") loads the built-in style.
void LoadStyle(std::string_view fileName);
std::string StyleName();                   // the style file in force; empty for the built-in style
void RestoreStyle(std::string_view name);  // as LoadStyle, with a name kept by StyleName

// --- Menu bar --------------------------------------------------------------------------------

MenuHandle CreateMenu(const layout::MenuBar& layout);
void EnableMenu(MenuHandle& menu);
void DisableMenu(MenuHandle& menu);

// --- For tests and back ends -----------------------------------------------------------------

const Canvas& ScreenCanvas();  // what the next presentation will show
void PresentScreen();

}  // namespace gw
