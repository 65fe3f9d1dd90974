// ncursesw back end. The screen model hands over whole canvases; this file keeps the last one
// shown and writes only rows' changed spans, then lets ncurses send the difference.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "platform/screen/terminal_backend.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/screen/terminal_signals.h"
#include "platform/stop.h"

namespace gw {

namespace {

using namespace terminal;

int extendedKey(const char* capabilityName) {
  const char* s = tigetstr(capabilityName);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return -1;
  int code = key_defined(s);
  return code > 0 ? code : -1;
}

// The locale the environment names for characters (LC_ALL, LC_CTYPE, LANG, the first set).
bool environmentAsksForUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string v(value);
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
  }
  return false;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct CellStyle {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  bool blank = false;
};

std::atomic<bool> gTerminalOpen{false};  // one terminal back end at a time

constexpr std::string_view kTooSmallStart = "Gearwick needs a terminal of at least ";

// Whether the current terminal's description can move the cursor to a row and column.
bool canPlaceCursor() {
  const char* move = tigetstr("cup");
  return move != nullptr && move != reinterpret_cast<const char*>(-1) && *move != '\0';
}

}  // namespace

struct TerminalBackend::State {
  FilePtr in;
  FilePtr out;
  SCREEN* screen = nullptr;
  ColourMode mode = ColourMode::Mono;
  bool unicode = false;
  bool mouse = false;
  ExtendedKeys extended;
  std::array<wchar_t, 256> glyphs{};
  std::array<CellStyle, 256> styles{};

  Canvas wanted{0, 0};
  Cursor wantedCursor;
  bool haveWanted = false;
  Canvas shown{0, 0};
  bool fullRepaint = true;
  bool showingMessage = false;
  int cursorShape = -1;
  std::vector<cchar_t> run;
  std::deque<InputEvent> pending;
};

std::unique_ptr<TerminalBackend> TerminalBackend::Open(std::string& whyNot) {
  if (gTerminalOpen.exchange(true)) {
    whyNot = "The terminal is already open";
    return nullptr;
  }
  auto fail = [&](std::string why) {
    whyNot = std::move(why);
    gTerminalOpen = false;
    return nullptr;
  };
  std::setlocale(LC_ALL, "");
  // Only the character set matters here; numbers keep printing with a point.
  std::setlocale(LC_NUMERIC, "C");
  bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  // A UTF-8 locale asked for but not installed (common on small systems) would otherwise
  // leave the C locale: ASCII glyphs and no typed accents.
  if (!utf8 && environmentAsksForUtf8() && std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
    utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  }
  auto s = std::make_unique<State>();

  s->in.reset(std::fopen("/dev/tty", "re"));
  s->out.reset(std::fopen("/dev/tty", "we"));
  if (!s->in || !s->out) {
    return fail(std::string("Cannot open the terminal /dev/tty: ") + std::strerror(errno));
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0')
    return fail("TERM is not set: the terminal type is unknown");
  const int fd = fileno(s->out.get());
  if (!terminal_signals::SaveShellModes(fd)) {
    return fail(std::string("Cannot read the terminal's settings: ") + std::strerror(errno));
  }
  // Before newterm, so that ncurses leaves SIGINT and SIGTERM to these handlers too.
  terminal_signals::InstallSignalHandlers();
  terminal_signals::InstallJobControl();

  s->screen = newterm(nullptr, s->out.get(), s->in.get());
  // A terminal that cannot place the cursor (TERM=dumb) would only scroll garbage: it is
  // refused as one ncurses does not know is.
  if (s->screen != nullptr && !canPlaceCursor()) {
    endwin();
    delscreen(s->screen);
    s->screen = nullptr;
  }
  if (s->screen == nullptr) {
    terminal_signals::RemoveSignalHandlers();
    terminal_signals::RemoveJobControl();
    return fail(std::string("Unknown terminal type \"") + term + "\"");
  }
  set_term(s->screen);
  cbreak();
  noecho();
  nonl();  // Enter arrives as '\r'
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  leaveok(stdscr, FALSE);
  // Ctrl+S, Ctrl+Q and Ctrl+V are keys of the program, not flow control or quoting.
  termios modes{};
  if (::tcgetattr(fd, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    modes.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
    ::tcsetattr(fd, TCSANOW, &modes);
    def_prog_mode();
  }
  // ncurses waits a full second after Esc for the rest of a key sequence by default.
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(25);

  const char* noColour = std::getenv("NO_COLOR");
  const bool noColourRequested = noColour != nullptr && *noColour != '\0';
  if (!noColourRequested && has_colors()) {
    start_color();
    s->mode = ChooseColourMode(COLORS, COLOR_PAIRS, false);
  }
  for (short p = 1; p < PairsUsed(s->mode); ++p) {
    PairColours c = ColoursOfPair(p, s->mode);
    init_pair(p, c.foreground, c.background);
  }
  const bool blinkBrightens = std::strncmp(term, "linux", 5) == 0;
  for (int a = 0; a < 256; ++a) {
    CellLook look = LookOf(static_cast<std::uint8_t>(a), s->mode, blinkBrightens);
    CellStyle& st = s->styles[static_cast<std::size_t>(a)];
    st.pair = look.pair;
    st.blank = look.blank;
    st.attrs = ((look.flags & kBold) ? A_BOLD : 0) | ((look.flags & kBlink) ? A_BLINK : 0) |
               ((look.flags & kReverse) ? A_REVERSE : 0) |
               ((look.flags & kUnderline) ? A_UNDERLINE : 0) | ((look.flags & kDim) ? A_DIM : 0);
  }
  s->unicode = utf8;
  for (int c = 0; c < 256; ++c) {
    s->glyphs[static_cast<std::size_t>(c)] =
        static_cast<wchar_t>(GlyphOf(static_cast<unsigned char>(c), utf8));
  }

  const mmask_t wanted = BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON3_CLICKED |
                         BUTTON4_PRESSED | BUTTON5_PRESSED;
  s->mouse = mousemask(wanted, nullptr) != 0;
  s->extended = ExtendedKeys{extendedKey("kLFT5"), extendedKey("kRIT5"), extendedKey("kUP5"),
                             extendedKey("kDN5"),  extendedKey("kPRV5"), extendedKey("kNXT5"),
                             extendedKey("kHOM5"), extendedKey("kEND5")};
  curs_set(0);
  s->cursorShape = 0;
  terminal_signals::ArmRestore(fd, s->mouse);
  terminal_signals::ArmJobControl(fd);
  return std::unique_ptr<TerminalBackend>(new TerminalBackend(std::move(s)));
}

TerminalBackend::TerminalBackend(std::unique_ptr<State> state) : s_(std::move(state)) {}

TerminalBackend::~TerminalBackend() {
  Shutdown();
}

void TerminalBackend::Shutdown() {
  if (!s_ || s_->screen == nullptr) return;
  terminal_signals::RemoveJobControl();
  terminal_signals::DisarmRestore();
  set_term(s_->screen);
  if (s_->mouse) mousemask(0, nullptr);
  curs_set(1);
  endwin();
  delscreen(s_->screen);
  s_->screen = nullptr;
  s_->in.reset();
  s_->out.reset();
  terminal_signals::RemoveSignalHandlers();
  gTerminalOpen = false;
}

int TerminalBackend::Rows() const {
  return s_->screen ? LINES : 0;
}
int TerminalBackend::Columns() const {
  return s_->screen ? COLS : 0;
}
ColourMode TerminalBackend::colourMode() const {
  return s_->mode;
}
bool TerminalBackend::unicodeGlyphs() const {
  return s_->unicode;
}

bool TerminalBackend::tooSmall() const {
  const int rows = std::max(25, s_->haveWanted ? s_->wanted.rows() : 25);
  const int columns = std::max(80, s_->haveWanted ? s_->wanted.columns() : 80);
  return LINES < rows || COLS < columns;
}

void TerminalBackend::Present(const Canvas& canvas, const Cursor& cursor) {
  if (s_->screen == nullptr) return;
  s_->wanted = canvas;
  s_->wantedCursor = cursor;
  s_->haveWanted = true;
  repaint();
}

void TerminalBackend::repaint() {
  State& s = *s_;
  if (!s.haveWanted) return;
  if (tooSmall()) {
    showSizeMessage();
    return;
  }
  const Canvas& c = s.wanted;
  const bool full = s.fullRepaint || s.showingMessage || s.shown.rows() != c.rows() ||
                    s.shown.columns() != c.columns();
  if (full) {
    // Whatever lies outside the canvas on a larger terminal is grey on black.
    const CellStyle& plain = s.styles[0x07];
    cchar_t blank;
    const wchar_t space[2] = {L' ', L'\0'};
    setcchar(&blank, space, plain.attrs, plain.pair, nullptr);
    wbkgrndset(stdscr, &blank);
    werase(stdscr);
  }
  s.run.resize(static_cast<std::size_t>(c.columns()));
  for (int row = 0; row < c.rows(); ++row) {
    int first = 0;
    int last = c.columns() - 1;
    if (!full) {
      while (first <= last && c.at(row, first) == s.shown.at(row, first)) ++first;
      while (last >= first && c.at(row, last) == s.shown.at(row, last)) --last;
      if (first > last) continue;
    }
    for (int col = first; col <= last; ++col) {
      const Cell cell = c.at(row, col);
      const CellStyle& st = s.styles[cell.attr];
      const wchar_t glyph[2] = {st.blank ? L' ' : s.glyphs[cell.ch], L'\0'};
      setcchar(&s.run[static_cast<std::size_t>(col - first)], glyph, st.attrs, st.pair, nullptr);
    }
    // Writes without moving the cursor, so the bottom-right cell is no special case.
    mvadd_wchnstr(row, first, s.run.data(), last - first + 1);
  }
  s.shown = c;
  s.fullRepaint = false;
  s.showingMessage = false;

  const Cursor& cur = s.wantedCursor;
  int shape = 0;
  // A hidden cursor is still put where the focus is: a terminal that cannot hide it shows it
  // there, not after the last cell written.
  if (cur.row >= 0 && cur.row < c.rows() && cur.column >= 0 && cur.column < c.columns()) {
    if (cur.visible) shape = cur.insert ? 2 : 1;
    move(cur.row, cur.column);
  }
  if (shape != s.cursorShape) {
    // Terminals without a distinct insert cursor get the ordinary one.
    if (curs_set(shape) == ERR && shape == 2) curs_set(1);
    s.cursorShape = shape;
  }
  refresh();
}

void TerminalBackend::showSizeMessage() {
  State& s = *s_;
  const int rows = std::max(25, s.haveWanted ? s.wanted.rows() : 25);
  const int columns = std::max(80, s.haveWanted ? s.wanted.columns() : 80);
  const std::string text = std::string(kTooSmallStart) + std::to_string(columns) + " columns and " +
                           std::to_string(rows) + " rows. This one has " + std::to_string(COLS) +
                           " columns and " + std::to_string(LINES) +
                           " rows: please make it larger.";
  // Word-wrapped to the terminal's width, centred.
  std::vector<std::string> lines;
  const std::size_t width = static_cast<std::size_t>(std::max(COLS, 1));
  std::string line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    while (word.size() > width) {
      if (!line.empty()) lines.push_back(std::move(line)), line.clear();
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);

  wbkgdset(stdscr, ' ');
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
  werase(stdscr);
  const int top = std::max(0, (LINES - static_cast<int>(lines.size())) / 2);
  for (std::size_t i = 0; i < lines.size() && top + static_cast<int>(i) < LINES; ++i) {
    const int left = std::max(0, (COLS - static_cast<int>(lines[i].size())) / 2);
    mvaddnstr(top + static_cast<int>(i), left, lines[i].c_str(), COLS - left);
  }
  if (s.cursorShape != 0) {
    curs_set(0);
    s.cursorShape = 0;
  }
  refresh();
  s.showingMessage = true;
  s.fullRepaint = true;
}

void TerminalBackend::handleResize() {
  s_->fullRepaint = true;
  if (s_->haveWanted) {
    repaint();
  } else if (tooSmall()) {
    showSizeMessage();
  }
  terminal_signals::ArmRestore(fileno(s_->out.get()), s_->mouse);
}

// Back from Ctrl+Z and fg: the terminal shows the shell's screen and knows nothing of the
// program's mouse reporting or cursor.
void TerminalBackend::resume() {
  terminal_signals::TakeResume();
  State& s = *s_;
  if (s.mouse) {
    mmask_t wanted = 0;
    mousemask(0, &wanted);
    mousemask(wanted, nullptr);
  }
  curs_set(1);
  s.cursorShape = -1;
  clearok(curscr, TRUE);
  handleResize();
}

struct TerminalBackend::RawInput {
  enum class Kind { None, Dropped, Character, FunctionKey } kind = Kind::None;
  std::uint32_t value = 0;
};

// One input from the terminal. Under UTF-8 ncurses decodes the characters. Under any other
// locale it is read byte by byte (wget_wch would wait for the rest of a character that never
// comes), and a byte above ASCII counts only when the locale's character set gives it a meaning.
TerminalBackend::RawInput TerminalBackend::readRaw(int timeoutMs) {
  using Kind = RawInput::Kind;
  wtimeout(stdscr, timeoutMs);
  if (s_->unicode) {
    wint_t ch = 0;
    const int rc = wget_wch(stdscr, &ch);
    if (rc == ERR) return {};
    return {rc == KEY_CODE_YES ? Kind::FunctionKey : Kind::Character, ch};
  }
  const int ch = wgetch(stdscr);
  if (ch == ERR) return {};
  if (ch >= KEY_MIN) return {Kind::FunctionKey, static_cast<std::uint32_t>(ch)};
  if (ch < 0x80) return {Kind::Character, static_cast<std::uint32_t>(ch)};
  const wint_t wc = btowc(ch);
  if (wc == WEOF) return {Kind::Dropped, 0};
  return {Kind::Character, wc};
}

// Reads one input from the terminal and queues the events it makes. False on time-out.
bool TerminalBackend::readOne(int timeoutMs) {
  RawInput in = readRaw(timeoutMs);
  if (in.kind == RawInput::Kind::None) return false;
  if (in.kind == RawInput::Kind::Character && in.value == 27) {
    // Alt+key arrives as Esc and the key together; ncurses has already waited ESCDELAY.
    RawInput next = readRaw(0);
    if (next.kind == RawInput::Kind::Character && (next.value == '[' || next.value == 'O')) {
      readSequence(static_cast<char>(next.value));
      return true;
    }
    if (next.kind == RawInput::Kind::Character) {
      if (auto alt = AltKeyOf(next.value)) {
        queue(*alt);
        return true;
      }
    }
    queue(key::Esc);
    take(next);
    return true;
  }
  take(in);
  return true;
}

// A sequence the terminal description did not list, read whole: a known form gives its key,
// anything else is dropped, never taken as Esc and typed text. Its bytes come together, so
// each waits only a moment; a lone "ESC O" is Alt+O.
void TerminalBackend::readSequence(char first) {
  constexpr int kNextByteMs = 30;
  std::string sequence(1, first);
  while (!SequenceComplete(sequence)) {
    const RawInput more = readRaw(kNextByteMs);
    const bool mouseByte = sequence.size() >= 2 && sequence.compare(0, 2, "[M") == 0;
    if (more.kind != RawInput::Kind::Character || (more.value >= 0x80 && !mouseByte) ||
        sequence.size() >= kLongestSequence) {
      if (sequence == "O" && more.kind == RawInput::Kind::None) queue(key::Alt('O'));
      take(more);  // a key that broke the sequence off is still the user's
      return;
    }
    sequence += static_cast<char>(more.value & 0x7F);
  }
  if (auto code = KeyOfSequence(sequence)) queue(*code);
}

void TerminalBackend::queue(KeyCode code, int row, int column) {
  // While the size message shows, keys would act on a screen nobody sees.
  if (code != key::Resize && s_->showingMessage) return;
  s_->pending.push_back(InputEvent{code, row, column});
}

void TerminalBackend::take(const RawInput& in) {
  std::optional<KeyCode> code;
  switch (in.kind) {
    case RawInput::Kind::None:
      return;
    case RawInput::Kind::Dropped:
      // A byte the locale gives no meaning: typed, but nothing the program can store.
      queue(key::Unstorable);
      return;
    case RawInput::Kind::Character:
      code = KeyOfCharacter(in.value);
      break;
    case RawInput::Kind::FunctionKey:
      if (in.value == KEY_MOUSE) {
        MEVENT m{};
        if (getmouse(&m) == OK) {
          if (auto mouse = KeyOfMouse(m.bstate)) queue(*mouse, m.y, m.x);
        }
        return;
      }
      if (in.value == KEY_RESIZE) {
        handleResize();
        queue(key::Resize);
        return;
      }
      code = KeyOfFunctionKey(static_cast<int>(in.value), s_->extended);
      break;
  }
  if (code) queue(*code);
}

std::optional<InputEvent> TerminalBackend::NextEvent(int timeoutMs) {
  if (s_->screen == nullptr) return std::nullopt;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  while (s_->pending.empty()) {
    if (terminal_signals::ResumePending()) resume();
    int wait = -1;
    if (timeoutMs >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    // A dropped key or an interrupted read goes on waiting for the rest of the time, unless
    // the interruption asked the program to end.
    if (!readOne(wait) && (StopSignal() != 0 || (timeoutMs >= 0 && Clock::now() >= deadline)))
      return std::nullopt;
  }
  InputEvent e = s_->pending.front();
  s_->pending.pop_front();
  return e;
}

}  // namespace gw
