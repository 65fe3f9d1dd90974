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

#include "platform/stop.h"

namespace gw {

namespace {

using namespace terminal;

// What a signal handler needs to give the terminal back: plain bytes prepared while the
// terminal opened, written with write(2) and tcsetattr(3), both async-signal-safe, where
// endwin() is not (a crash inside ncurses or malloc would deadlock it).
constexpr int kEndingSignals[] = {SIGSEGV, SIGABRT, SIGBUS,  SIGFPE, SIGILL,
                                  SIGHUP,  SIGINT,  SIGTERM, SIGQUIT};
constexpr std::size_t kSignalCount = std::size(kEndingSignals);
constexpr std::size_t kFirstEndingSignal = 5;  // before it the crashes, from it the requests

struct EmergencyRestore {
  int fd = -1;
  termios shellModes{};
  char bytes[512]{};
  std::size_t length = 0;
  volatile std::sig_atomic_t armed = 0;
  struct sigaction previous[kSignalCount] {};
  bool installed[kSignalCount]{};
};
EmergencyRestore gRestore;  // used by the signal handlers and the exit hook only
std::atomic<bool> gTerminalOpen{false};

void restoreNow() {
  if (!gRestore.armed) return;
  gRestore.armed = 0;
  const char* p = gRestore.bytes;
  std::size_t left = gRestore.length;
  while (left > 0) {
    ssize_t n = ::write(gRestore.fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::tcsetattr(gRestore.fd, TCSADRAIN, &gRestore.shellModes);
}

extern "C" void onEndingSignal(int sig) {
  int saved = errno;
  restoreNow();
  // The signal goes on to what was there before (the default action, or a handler such as a
  // sanitizer's): delivered as soon as this returns, since it is blocked until then.
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (kEndingSignals[i] == sig) ::sigaction(sig, &gRestore.previous[i], nullptr);
  }
  errno = saved;
  std::raise(sig);
}

extern "C" void onExit() {
  restoreNow();
}

void installSignalHandlers() {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction old {};
    ::sigaction(kEndingSignals[i], nullptr, &old);
    const bool isDefault = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL;
    const bool isIgnored = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN;
    // An ignored signal (nohup) stays ignored, and one that the program handles itself (hangup,
    // interrupt, termination, quit) stays its own: it may go on running. A crash cannot, so a
    // crash goes through here to any earlier handler (a sanitizer's, say).
    if (isIgnored || (!isDefault && i >= kFirstEndingSignal)) continue;
    struct sigaction sa {};
    sa.sa_handler = onEndingSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(kEndingSignals[i], &sa, &gRestore.previous[i]);
    gRestore.installed[i] = true;
  }
}

void removeSignalHandlers() {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (!gRestore.installed[i]) continue;
    ::sigaction(kEndingSignals[i], &gRestore.previous[i], nullptr);
    gRestore.installed[i] = false;
  }
}

// A terminfo string without its padding ("$<5>"), which only tputs understands.
void appendCapability(std::string& out, const char* s) {
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
  for (const char* p = s; *p != '\0';) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end == nullptr) break;
      p = end + 1;
    } else {
      out += *p++;
    }
  }
}

const char* capability(const char* name) {
  return tigetstr(name);
}

// Prepares the bytes that undo what the terminal was told: colours, cursor, mouse reporting,
// keypad mode and the alternate screen, with the cursor on the last row.
void armRestore(int fd, bool mouse) {
  std::string bytes;
  appendCapability(bytes, capability("sgr0"));
  appendCapability(bytes, capability("cnorm"));
  if (mouse) bytes += "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
  appendCapability(bytes, capability("rmkx"));
  const char* cup = capability("cup");
  if (cup != nullptr && cup != reinterpret_cast<const char*>(-1)) {
    appendCapability(bytes, tiparm(cup, LINES > 0 ? LINES - 1 : 0, 0));
  }
  appendCapability(bytes, capability("rmcup"));
  bytes += "\r\n";
  gRestore.armed = 0;
  gRestore.fd = fd;
  gRestore.length = std::min(bytes.size(), sizeof gRestore.bytes);
  std::memcpy(gRestore.bytes, bytes.data(), gRestore.length);
  gRestore.armed = 1;
}

// Ctrl+Z and fg. The shell takes the terminal back while the program is stopped, so the
// stop handler gives it back as the exit path does, and the continue handler puts the
// program's modes, keypad and alternate screen back; the event loop then repaints the whole
// screen and turns mouse reporting on again (resumePending). Both handlers use only write(2),
// tcsetattr(3), sigaction(2), sigprocmask(2) and raise(3). Installed without SA_RESTART, so a
// read waiting for a key returns and the loop repaints before the next key.
struct JobControl {
  termios programModes{};
  char resumeBytes[128]{};
  std::size_t resumeLength = 0;
  volatile std::sig_atomic_t armed = 0;
  volatile std::sig_atomic_t resumePending = 0;
  struct sigaction previousStop {};
  struct sigaction previousContinue {};
  bool installed = false;
};
JobControl gJobControl;

void writeAll(int fd, const char* p, std::size_t left) {
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

extern "C" void onContinue(int) {
  if (!gJobControl.armed) return;
  const int saved = errno;
  ::tcsetattr(gRestore.fd, TCSADRAIN, &gJobControl.programModes);
  writeAll(gRestore.fd, gJobControl.resumeBytes, gJobControl.resumeLength);
  gJobControl.resumePending = 1;
  errno = saved;
}

extern "C" void onStop(int sig) {
  const int saved = errno;
  if (gJobControl.armed) {
    writeAll(gRestore.fd, gRestore.bytes, gRestore.length);
    ::tcsetattr(gRestore.fd, TCSADRAIN, &gRestore.shellModes);
  }
  // Stop for real; SIGCONT (and onContinue) comes before the raise returns.
  struct sigaction ours {};
  ::sigaction(sig, nullptr, &ours);
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(sig, &stop, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(sig);
  ::sigaction(sig, &ours, nullptr);
  errno = saved;
}

// Before newterm, so that ncurses leaves Ctrl+Z to these handlers. A stop signal that is
// ignored (no job control) stays ignored; a handler of the program's own stays its own.
void installJobControl() {
  struct sigaction old {};
  ::sigaction(SIGTSTP, nullptr, &old);
  if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = onStop;
  ::sigaction(SIGTSTP, &sa, &gJobControl.previousStop);
  sa.sa_handler = onContinue;
  ::sigaction(SIGCONT, &sa, &gJobControl.previousContinue);
  gJobControl.installed = true;
}

// Once the terminal is set up: the program's own modes and the bytes that bring them back.
void armJobControl(int fd) {
  std::string bytes;
  appendCapability(bytes, capability("smcup"));
  appendCapability(bytes, capability("smkx"));
  gJobControl.armed = 0;
  ::tcgetattr(fd, &gJobControl.programModes);
  gJobControl.resumeLength = std::min(bytes.size(), sizeof gJobControl.resumeBytes);
  std::memcpy(gJobControl.resumeBytes, bytes.data(), gJobControl.resumeLength);
  gJobControl.armed = 1;
}

void removeJobControl() {
  gJobControl.armed = 0;
  if (!gJobControl.installed) return;
  ::sigaction(SIGTSTP, &gJobControl.previousStop, nullptr);
  ::sigaction(SIGCONT, &gJobControl.previousContinue, nullptr);
  gJobControl.installed = false;
}

int extendedKey(const char* capabilityName) {
  const char* s = capability(capabilityName);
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

constexpr std::string_view kTooSmallStart = "Gearwick needs a terminal of at least ";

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
  if (::tcgetattr(fd, &gRestore.shellModes) != 0) {
    return fail(std::string("Cannot read the terminal's settings: ") + std::strerror(errno));
  }
  // Before newterm, so that ncurses leaves SIGINT and SIGTERM to these handlers too.
  installSignalHandlers();
  installJobControl();
  static const bool exitHookInstalled = std::atexit(onExit) == 0;
  (void)exitHookInstalled;

  s->screen = newterm(nullptr, s->out.get(), s->in.get());
  if (s->screen == nullptr) {
    removeSignalHandlers();
    removeJobControl();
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
  armRestore(fd, s->mouse);
  armJobControl(fd);
  return std::unique_ptr<TerminalBackend>(new TerminalBackend(std::move(s)));
}

TerminalBackend::TerminalBackend(std::unique_ptr<State> state) : s_(std::move(state)) {}

TerminalBackend::~TerminalBackend() {
  Shutdown();
}

void TerminalBackend::Shutdown() {
  if (!s_ || s_->screen == nullptr) return;
  removeJobControl();
  gRestore.armed = 0;
  set_term(s_->screen);
  if (s_->mouse) mousemask(0, nullptr);
  curs_set(1);
  endwin();
  delscreen(s_->screen);
  s_->screen = nullptr;
  s_->in.reset();
  s_->out.reset();
  removeSignalHandlers();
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
  armRestore(fileno(s_->out.get()), s_->mouse);
}

// Back from Ctrl+Z and fg: the terminal shows the shell's screen and knows nothing of the
// program's mouse reporting or cursor.
void TerminalBackend::resume() {
  gJobControl.resumePending = 0;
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
    if (gJobControl.resumePending) resume();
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
