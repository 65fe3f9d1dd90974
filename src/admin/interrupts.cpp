/*
 * Replaces the handlers of three signals by one that only sets a flag for the command to poll, and
 * puts them back when the guard ends.
 */
#include "admin/interrupts.h"

#include <csignal>

namespace gw::admin {
namespace {

volatile std::sig_atomic_t interrupted = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// One set for the whole program, so guards must not overlap: a second would save onSignal as the
// previous handler.
struct sigaction previous[3];

void onSignal(int) {
  interrupted = 1;
}

}  // namespace

InterruptGuard::InterruptGuard() {
  interrupted = 0;
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &sa, &previous[i]);
}

InterruptGuard::~InterruptGuard() {
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous[i], nullptr);
}

bool InterruptGuard::Interrupted() {
  return interrupted != 0;
}

}  // namespace gw::admin
