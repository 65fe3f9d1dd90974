// A seam for failure tests. Every station's SQLite connection runs over the "gearwick" VFS,
// which passes each call to the system's own VFS; once a fault is armed it makes a chosen
// write fail the way a failing disk would, so a test can check the error the driver reports
// and that every file is intact afterwards. Unarmed, it costs one indirect call per I/O.
#pragma once

#include <filesystem>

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
// The VFS name for sqlite3_open_v2, registered on first use: files outside a station's folder.
const char* StationVfsName();

// The VFS of a station's connection to one folder. A journal names its commit's super-journal
// by full path, and the super-journal lists the journals by full path, as the committing
// station reached the folder; a station on another mount point of the same share would find
// neither there and take an interrupted commit for a finished one. A super-journal is always
// in the folder beside the files it ties together, so this VFS finds a super-journal, and a
// journal a super-journal lists, by file name in its own folder, whatever directory is
// written inside: an interrupted commit is rolled back or kept the same from any path.
// Registered while a FolderVfs of the folder lives; no connection may outlive it.
struct FolderEntry;
class FolderVfs {
 public:
  FolderVfs() = default;
  explicit FolderVfs(const std::filesystem::path& folder);
  ~FolderVfs();
  FolderVfs(FolderVfs&& other) noexcept;
  FolderVfs& operator=(FolderVfs&& other) noexcept;
  FolderVfs(const FolderVfs&) = delete;
  FolderVfs& operator=(const FolderVfs&) = delete;

  const char* name() const;  // for sqlite3_open_v2

 private:
  FolderEntry* entry_ = nullptr;
};
// The errno of the last failed write, truncate or sync through the VFS (0 if none since the
// last call), taken at the moment of failure: SQLite's own record of errno may be overwritten
// by the clean-up that follows.
int TakeFailedIoErrno();
}  // namespace data

}  // namespace gw
