/*
 * A stop request is kept as one number that ordinary code polls, so the handler does nothing but
 * store it. The handler and RequestStop write the number, StopSignal and ThrowIfStopRequested read
 * it, and EndBySignal takes the handler away before raising.
 */
#include "platform/stop.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace gw {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void onStopSignal(int sig) {
  // The first signal wins: SIGTERM after SIGINT leaves SIGINT noted.
  if (gStopSignal == 0) gStopSignal = sig;
}

}  // namespace

void InstallStopSignals() {
  for (int sig : kStopSignals) {
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a wait for a key returns at once
    ::sigaction(sig, &sa, nullptr);
  }
}

int StopSignal() {
  return gStopSignal;
}

void RequestStop(int signal) {
  gStopSignal = signal;
}

void ThrowIfStopRequested() {
  // The number stays set, so later calls throw again until RequestStop(0).
  if (const int sig = gStopSignal; sig != 0) throw ProgramStop{sig};
}

void EndBySignal(int signal) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(signal, &sa, nullptr);
  // While blocked, the raised signal would only stay pending.
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal);
  std::_Exit(128 + signal);  // not reached: the default action of these signals ends the process
}

}  // namespace gw
