// The small lock file beside each data file (NAME.gwl). It holds no data: stations lock byte
// ranges of it with Linux open-file-description locks, which belong to the station's own open
// of the file and end when it is closed or its process dies.
//
//   byte 0              open registration: read lock for a shared open, write lock for an
//                       exclusive one, so the two exclude each other across stations
//   bytes 1 to 63       holder slots: each open takes the first free one with a write lock
//   byte 64 + pointer   the hold of that record: a write lock
//
// The only data in the file is one 128-byte entry per holder slot, from byte 4096: who took
// the slot (user, machine, process) and the record it held last with the time it took it, so
// that a station refused a record can say who holds it. The entries are mapped shared, so a
// hold costs one store into memory; the entry is written once the hold is taken and left as
// it is at the release. So of the live entries that name a record the latest is its holder's,
// and an entry whose slot is not locked (its station died) is never believed.
//
// The folder's own lock file (GEARWICK.gwl), which holds no records, also carries the backup
// gate on two bytes far past any hold: a backup closes it to have a moment in which no
// station writes, and keeps it closed while it copies; each station's write or transaction
// passes it, holding the second byte with a read lock while it runs.
//
// The data file itself is never opened here: closing a descriptor of a live SQLite database
// would drop SQLite's own locks on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace gw::data {

enum class LockResult { Taken, Conflict, Failed };

// Who holds a record, as its station wrote it down.
struct Holder {
  std::string user;
  std::string host;
  std::int64_t since = 0;  // seconds since 1970
  std::int32_t pid = 0;
};

// "anna on bench-2 since 14:05", the day put before the time when it is not today; without
// the time when it is not known (0).
std::string Describe(const Holder& holder);

// This station as a holder: its user, machine and process, shown as printable ASCII.
Holder ThisStation();

class LockFile {
 public:
  LockFile() = default;
  ~LockFile();
  LockFile(LockFile&& other) noexcept;  // NOLINT: moves every member
  LockFile& operator=(LockFile&& other) noexcept;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Opens (creating when missing, unless not to) the lock file; errno tells why when it fails.
  bool Open(const std::filesystem::path& path, bool create = true);
  bool IsOpen() const { return fd_ >= 0; }

  // Never waits: another station's conflicting registration gives Conflict.
  LockResult Register(bool exclusive);

  // Holds a record, retrying until the deadline while another station holds it.
  LockResult Hold(std::int32_t pointer, std::chrono::steady_clock::time_point deadline);
  void Release(std::int32_t pointer);
  bool HeldElsewhere(std::int32_t pointer) const;

  // The live station whose entry names the record; nullopt when none does (it died, took no
  // slot, or is between taking the hold and writing it down).
  std::optional<Holder> HolderOf(std::int32_t pointer) const;

  // The backup gate. A station's write waits while a backup has the gate closed, then holds
  // its byte until LeaveGate; Conflict when the deadline passed first.
  LockResult EnterGate(std::chrono::steady_clock::time_point deadline);
  void LeaveGate();
  // A backup's side: no write starts from here on, and those under way are waited for (until
  // the deadline: Conflict, and the gate is open again).
  LockResult CloseGate(std::chrono::steady_clock::time_point deadline);
  void OpenGate();

 private:
  void note(std::int32_t pointer);
  void close();

  int fd_ = -1;
  int slot_ = -1;                     // this open's holder slot, or -1 when all were taken
  unsigned char* entries_ = nullptr;  // every slot's entry, mapped, or null (pread and pwrite)
  std::string entry_;  // this station's entry, its record and time filled in at each hold
};

}  // namespace gw::data
