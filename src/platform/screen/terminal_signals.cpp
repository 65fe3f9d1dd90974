#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "platform/screen/terminal_signals.h"

#include <curses.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace gw::terminal_signals {

namespace {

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

}  // namespace

bool SaveShellModes(int fd) {
  return ::tcgetattr(fd, &gRestore.shellModes) == 0;
}

void InstallSignalHandlers() {
  static const bool exitHookInstalled = std::atexit(onExit) == 0;
  (void)exitHookInstalled;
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

void RemoveSignalHandlers() {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (!gRestore.installed[i]) continue;
    ::sigaction(kEndingSignals[i], &gRestore.previous[i], nullptr);
    gRestore.installed[i] = false;
  }
}

// Prepares the bytes that undo what the terminal was told: colours, cursor, mouse reporting,
// keypad mode and the alternate screen, with the cursor on the last row.
void ArmRestore(int fd, bool mouse) {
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

void DisarmRestore() {
  gRestore.armed = 0;
}

// Before newterm, so that ncurses leaves Ctrl+Z to these handlers. A stop signal that is
// ignored (no job control) stays ignored; a handler of the program's own stays its own.
void InstallJobControl() {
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
void ArmJobControl(int fd) {
  std::string bytes;
  appendCapability(bytes, capability("smcup"));
  appendCapability(bytes, capability("smkx"));
  gJobControl.armed = 0;
  ::tcgetattr(fd, &gJobControl.programModes);
  gJobControl.resumeLength = std::min(bytes.size(), sizeof gJobControl.resumeBytes);
  std::memcpy(gJobControl.resumeBytes, bytes.data(), gJobControl.resumeLength);
  gJobControl.armed = 1;
}

void RemoveJobControl() {
  gJobControl.armed = 0;
  if (!gJobControl.installed) return;
  ::sigaction(SIGTSTP, &gJobControl.previousStop, nullptr);
  ::sigaction(SIGCONT, &gJobControl.previousContinue, nullptr);
  gJobControl.installed = false;
}

bool ResumePending() {
  return gJobControl.resumePending != 0;
}

void TakeResume() {
  gJobControl.resumePending = 0;
}

}  // namespace gw::terminal_signals
