// A seam for failure tests. Every station's SQLite connection runs over the "gearwick" VFS,
// which passes each call to the system's own VFS; once a fault is armed it makes a chosen
// write fail the way a failing disk would, so a test can check the error the driver reports
// and that every file is intact afterwards. Unarmed, it costs one indirect call per I/O.
#pragma once

namespace gw {

enum class WriteFault {
  IoError,   // the nth write fails with an I/O error; later writes succeed
  DiskFull,  // the nth write and every later one find the disk full, until disarmed
};

// Counts writes from now (to data files, their journals and the connection's super-journals,
// in every station of the process).
void ArmWriteFault(int nthWrite, WriteFault kind);
void DisarmWriteFault();
// Writes seen since the last ArmWriteFault.
int WritesSinceArmed();

namespace data {
// The VFS name for sqlite3_open_v2, registered on first use.
const char* StationVfsName();
// The errno of the last failed write, truncate or sync through the VFS (0 if none since the
// last call), taken at the moment of failure: SQLite's own record of errno may be overwritten
// by the clean-up that follows.
int TakeFailedIoErrno();
}  // namespace data

}  // namespace gw
