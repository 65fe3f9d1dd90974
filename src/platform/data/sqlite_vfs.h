// The file layer under every station's SQLite connection: a VFS that passes each call to the
// process's default VFS, finds a commit's super-journal within the station's own folder (see
// FolderVfs), and keeps the errno of a failed write for the error the driver reports.
#pragma once

#include <filesystem>

namespace gw {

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
