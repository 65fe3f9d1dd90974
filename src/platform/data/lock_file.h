// The small lock file beside each data file (NAME.gwl). It holds no data: stations lock byte
// ranges of it with Linux open-file-description locks, which belong to the station's own open
// of the file and end when it is closed or its process dies.
//
//   byte 0              open registration: read lock for a shared open, write lock for an
//                       exclusive one, so the two exclude each other across stations
//   byte 64 + pointer   the hold of that record: a write lock
//
// The data file itself is never opened here: closing a descriptor of a live SQLite database
// would drop SQLite's own locks on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace gw::data {

enum class LockResult { Taken, Conflict, Failed };

class LockFile {
 public:
  LockFile() = default;
  ~LockFile();
  LockFile(LockFile&& other) noexcept;
  LockFile& operator=(LockFile&& other) noexcept;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Opens (creating when missing) the lock file; errno tells why when it fails.
  bool Open(const std::filesystem::path& path);
  bool IsOpen() const { return fd_ >= 0; }

  // Never waits: another station's conflicting registration gives Conflict.
  LockResult Register(bool exclusive);

  // Holds a record, retrying until the deadline while another station holds it.
  LockResult Hold(std::int32_t pointer, std::chrono::steady_clock::time_point deadline);
  void Release(std::int32_t pointer);
  bool HeldElsewhere(std::int32_t pointer) const;

 private:
  int fd_ = -1;
};

}  // namespace gw::data
