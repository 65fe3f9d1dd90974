// A seam for failure tests. Linking this library puts a fault-injecting VFS under every
// station's file layer (registered as the process's default before main, so a station's VFS
// wraps it); once a fault is armed it makes a chosen write fail the way a failing disk would,
// so a test can check the error the driver reports and that every file is intact afterwards.
#pragma once

namespace gw {

enum class WriteFault {
  IoError,   // the nth write fails with an I/O error; later writes succeed
  DiskFull,  // the nth write and every later one find the disk full, until disarmed
};

// Counts writes from now (to data files, their journals and super-journals, in every station
// of the process).
void ArmWriteFault(int nthWrite, WriteFault kind);
void DisarmWriteFault();
// Writes seen since the last ArmWriteFault.
int WritesSinceArmed();

}  // namespace gw
