// The terminal back end: shows the screen model's canvas on the user's terminal through
// ncursesw and turns the terminal's input into the platform's key codes (keys.h).
//
// What stays true while a TerminalBackend is open:
//   - It talks to /dev/tty, never to stdout or stdin, so redirected output cannot reach the
//     screen and the program's own output cannot corrupt it.
//   - Only one is open per process (the terminal and its signal handlers are per process).
//   - The terminal is restored on every way out: Shutdown, the destructor, exit(), the crash
//     signals SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL, and the ending signals SIGHUP,
//     SIGINT, SIGTERM and SIGQUIT. A handler restores the terminal and passes the signal on to
//     what was there before, so the process still dies of it. An ending signal that was
//     ignored, or that the program handles itself, when the terminal opened is left as it was.
//   - Ctrl+Z gives the terminal back to the shell as the exit path does; fg puts the
//     program's terminal modes, keypad mode and mouse reporting back and repaints the screen.
//   - An escape sequence is read whole: what the terminal description lists through ncurses,
//     the common forms of the cursor, editing and function keys whatever it says, and any
//     other sequence dropped whole, never taken as Esc followed by typed text.
//   - Code page 437 is converted only here: glyphs out as Unicode (ASCII look-alikes when the
//     locale is not UTF-8), typed UTF-8 in as code-page bytes; a character with no code-page
//     form (or a byte the locale gives no meaning) arrives as key::Unstorable, never as a
//     wrong byte.
//   - A terminal smaller than the canvas (at least 80x25) shows a message instead of a cut
//     screen, swallows keys, and repaints the canvas by itself once it is large enough.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/screen/backend.h"
#include "platform/screen/terminal_mapping.h"

namespace gw {

class TerminalBackend final : public Backend {
 public:
  // Opens the terminal (sets the locale from the environment first). On failure returns
  // nullptr and says why in whyNot: no terminal, unknown TERM, or one already open.
  static std::unique_ptr<TerminalBackend> Open(std::string& whyNot);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  int Rows() const override;
  int Columns() const override;
  void Present(const Canvas& canvas, const Cursor& cursor) override;
  std::optional<InputEvent> NextEvent(int timeoutMs) override;
  void Shutdown() override;

  terminal::ColourMode colourMode() const;
  bool unicodeGlyphs() const;
  bool tooSmall() const;  // the size message is shown instead of the canvas

 private:
  struct State;
  explicit TerminalBackend(std::unique_ptr<State> state);
  void repaint();
  void showSizeMessage();
  struct RawInput;
  RawInput readRaw(int timeoutMs);
  bool readOne(int timeoutMs);
  void readSequence(char first);
  void take(const RawInput& input);
  void queue(KeyCode code, int row = -1, int column = -1);
  void handleResize();
  void resume();  // after Ctrl+Z and fg

  std::unique_ptr<State> s_;
};

}  // namespace gw
