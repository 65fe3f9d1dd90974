// Ctrl+C, a closed terminal or a kill while a command writes: the command notices at its next
// step, removes what it half made and stops, instead of dying with it on the disk.
#pragma once

namespace gw::admin {

class InterruptGuard {
 public:
  InterruptGuard();  // catches SIGINT, SIGTERM and SIGHUP for as long as it lives
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  static bool Interrupted();
};

}  // namespace gw::admin
