/*
 * Lets processes that share a folder keep out of each other's way with one-byte advisory locks on
 * a common lock file, and tells who holds a record. Open comes first: it takes a free slot byte
 * and writes this process's entry for that slot. Hold then locks the record's own byte and notes
 * record and time in the entry, which HolderOf in another process matches against the slots still
 * locked. Writers and a backup meet at two further bytes: EnterGate shares one that CloseGate
 * wants alone. Closing the descriptor drops whatever locks are left.
 */
#include "platform/data/lock_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

namespace gw::data {
namespace {

constexpr off_t kRegistrationByte = 0;
// Slot s locks byte 1 + s, so the 63 slots fill bytes 1 to 63, right up to kHoldBase.
constexpr off_t kSlotBase = 1;
constexpr int kSlots = 63;
// Record 5 locks byte 69. Hold bytes may coincide with the entries' bytes (record 4032 locks byte
// 4096): the locks are advisory and do not hinder reading or writing there.
constexpr off_t kHoldBase = 64;
// The backup gate, past every hold byte (64 + a 31-bit pointer).
constexpr off_t kGateClosedByte = off_t{1} << 40;
// Shared by writers at work, taken exclusively by a backup once they are done.
constexpr off_t kGateWritingByte = kGateClosedByte + 1;
constexpr auto kGatePause = std::chrono::milliseconds(2);

// An entry: "GWH1", the record held last, the time it was taken (ns since 1970), the process,
// the user and the machine, each text NUL-padded.
constexpr off_t kEntryBase = 4096;
constexpr std::size_t kEntryBytes = 128;
constexpr std::size_t kPointerAt = 4, kSinceAt = 8, kPidAt = 16, kUserAt = 20, kHostAt = 52;
constexpr std::size_t kUserBytes = 32, kHostBytes = kEntryBytes - kHostAt;

// 63 * 128 = 8064 bytes, so the entries end at offset 12160.
constexpr std::size_t kEntriesBytes = kSlots * kEntryBytes;

off_t entryOffset(int slot) {
  return kEntryBase + static_cast<off_t>(slot) * static_cast<off_t>(kEntryBytes);
}

// Lowest byte first whatever the machine's own order: 0x0102 in four bytes is 02 01 00 00.
void putLittle(std::string& entry, std::size_t at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) entry[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint64_t getLittle(const unsigned char* entry, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | entry[at + static_cast<std::size_t>(i)];
  return v;
}

// Printable ASCII only: what another station wrote is shown on screens.
std::string printable(const char* text, std::size_t most) {
  std::string out;
  // The bound matters as much as the NUL: a field filled to its last byte has no terminator.
  for (std::size_t i = 0; i < most && text[i] != 0; ++i) {
    const char c = text[i];
    out += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return out;
}

std::string userName() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return pw->pw_name;
  if (const char* user = std::getenv("USER")) return user;
  return "uid " + std::to_string(::geteuid());
}

std::string hostName() {
  // The last byte is kept out of gethostname's reach, so a name cut short still ends in NUL.
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return "?";
  return host;
}

// Record and time stay zero until the first note; Describe leaves out a zero time.
std::string makeEntry() {
  std::string entry(kEntryBytes, '\0');
  std::memcpy(entry.data(), "GWH1", 4);
  const Holder me = ThisStation();
  putLittle(entry, kPidAt, static_cast<std::uint32_t>(me.pid), 4);
  // One byte less than the field, so at least one NUL of the padding remains: 31 characters of
  // user, 75 of host.
  const std::string user = me.user.substr(0, kUserBytes - 1);
  const std::string host = me.host.substr(0, kHostBytes - 1);
  std::memcpy(entry.data() + kUserAt, user.data(), user.size());
  std::memcpy(entry.data() + kHostAt, host.data(), host.size());
  return entry;
}

struct flock range(short type, off_t start) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = 1;
  fl.l_pid = 0;  // required for open-file-description locks
  return fl;
}

// One try, without waiting. The lock belongs to the open file description, so a second LockFile in
// the same process conflicts like another station, while a byte this one already holds is simply
// taken again.
LockResult trySet(int fd, short type, off_t start) {
  struct flock fl = range(type, start);
  while (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EACCES ? LockResult::Conflict : LockResult::Failed;
  }
  return LockResult::Taken;
}

// Asks whether an exclusive lock would meet another's lock, so shared locks count too. This
// descriptor's own locks do not.
bool lockedElsewhere(int fd, off_t byte) {
  struct flock fl = range(F_WRLCK, byte);
  while (fcntl(fd, F_OFD_GETLK, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return fl.l_type != F_UNLCK;
}

// Unlocking a byte that is not held does nothing, which OpenGate relies on when CloseGate gives up
// half-way.
void unlock(int fd, off_t byte) {
  struct flock fl = range(F_UNLCK, byte);
  while (fcntl(fd, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
  }
}

}  // namespace

Holder ThisStation() {
  Holder me;
  const std::string user = userName(), host = hostName();
  me.user = printable(user.c_str(), user.size());
  me.host = printable(host.c_str(), host.size());
  me.pid = static_cast<std::int32_t>(::getpid());
  return me;
}

std::string Describe(const Holder& holder) {
  if (holder.since == 0) return holder.user + " on " + holder.host;
  const std::time_t since = static_cast<std::time_t>(holder.since);
  const std::time_t now = std::time(nullptr);
  std::tm then{}, today{};
  ::localtime_r(&since, &then);
  ::localtime_r(&now, &today);
  char when[32];
  // The day of the year alone would take the same day of another year for today.
  const bool sameDay = then.tm_year == today.tm_year && then.tm_yday == today.tm_yday;
  std::strftime(when, sizeof when, sameDay ? "%H:%M" : "%Y-%m-%d %H:%M", &then);
  return holder.user + " on " + holder.host + " since " + when;
}

LockFile::~LockFile() {
  close();
}

// Leaves the object as if never opened, so Open can use it again and a second close does nothing.
void LockFile::close() {
  if (entries_) ::munmap(entries_, kEntriesBytes);
  entries_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  slot_ = -1;
}

LockFile::LockFile(LockFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      slot_(std::exchange(other.slot_, -1)),
      entries_(std::exchange(other.entries_, nullptr)),
      entry_(std::move(other.entry_)) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  // Closing first in a self-move would drop the very locks to be kept.
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    slot_ = std::exchange(other.slot_, -1);
    entries_ = std::exchange(other.entries_, nullptr);
    entry_ = std::move(other.entry_);
  }
  return *this;
}

bool LockFile::Open(const std::filesystem::path& path, bool create) {
  close();
  // Exclusive locks need a descriptor open for writing. O_CLOEXEC keeps a program started from
  // here from inheriting the descriptor, and with it the locks, past this object's close.
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
  if (fd_ < 0) return false;
  // Without a free slot the station works all the same; it is only never named.
  for (int s = 0; s < kSlots; ++s) {
    // The slot's lock is kept until close; it is what marks the entry as belonging to a live
    // process.
    if (trySet(fd_, F_WRLCK, kSlotBase + s) == LockResult::Taken) {
      slot_ = s;
      entry_ = makeEntry();
      break;
    }
  }
  if (slot_ < 0) return true;
  // The entries are shared memory where the file system allows, so that a hold costs no
  // system call; the file only ever grows to hold them, never shrinks.
  struct stat st {};
  const off_t end = kEntryBase + static_cast<off_t>(kEntriesBytes);
  // The file must reach the end of the entries before they are mapped: touching a mapped page past
  // the end of the file raises SIGBUS.
  if (::fstat(fd_, &st) == 0 && (st.st_size >= end || ::ftruncate(fd_, end) == 0)) {
    void* map = ::mmap(nullptr, kEntriesBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, kEntryBase);
    if (map != MAP_FAILED) entries_ = static_cast<unsigned char*>(map);
  }
  if (entries_) {
    std::memcpy(entries_ + static_cast<std::size_t>(slot_) * kEntryBytes, entry_.data(),
                kEntryBytes);
  } else {
    (void)!::pwrite(fd_, entry_.data(), kEntryBytes, entryOffset(slot_));
  }
  return true;
}

// One store a hold, and none at its release: an entry left naming a record let go since is
// told from the entry of the station that took the record next by its later time.
void LockFile::note(std::int32_t pointer) {
  if (slot_ < 0) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Nanoseconds: a record let go and taken again within a millisecond still orders its two
  // entries.
  const auto ns = static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
                  static_cast<std::uint64_t>(now.tv_nsec);
  putLittle(entry_, kPointerAt, static_cast<std::uint32_t>(pointer), 4);
  putLittle(entry_, kSinceAt, ns, 8);
  if (entries_) {
    // Only bytes 4 to 15, record and time, change; Open wrote the rest.
    std::memcpy(entries_ + static_cast<std::size_t>(slot_) * kEntryBytes + kPointerAt,
                entry_.data() + kPointerAt, kPidAt - kPointerAt);
  } else {
    (void)!::pwrite(fd_, entry_.data(), kEntryBytes, entryOffset(slot_));
  }
}

// Shared registrations stand side by side; an exclusive one succeeds only when no other descriptor
// is registered.
LockResult LockFile::Register(bool exclusive) {
  return trySet(fd_, exclusive ? F_WRLCK : F_RDLCK, kRegistrationByte);
}

// Tries at least once, even with the deadline past. The pause doubles from 1 ms while below 20, so
// it settles at 32. Holds are not counted: one Release ends a hold taken twice.
LockResult LockFile::Hold(std::int32_t pointer, std::chrono::steady_clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    LockResult r = trySet(fd_, F_WRLCK, kHoldBase + pointer);
    if (r == LockResult::Taken) note(pointer);
    if (r != LockResult::Conflict || std::chrono::steady_clock::now() >= deadline) return r;
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
}

void LockFile::Release(std::int32_t pointer) {
  unlock(fd_, kHoldBase + pointer);
}

bool LockFile::HeldElsewhere(std::int32_t pointer) const {
  return lockedElsewhere(fd_, kHoldBase + pointer);
}

// Looks at the closed byte before and after taking the writing byte. A backup may close the gate
// between the two steps; with the second look, either the writer sees it and steps back, or the
// backup finds the writing byte taken and waits. Each Taken needs a LeaveGate.
LockResult LockFile::EnterGate(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (!lockedElsewhere(fd_, kGateClosedByte)) {
      const LockResult r = trySet(fd_, F_RDLCK, kGateWritingByte);
      if (r == LockResult::Failed) return r;
      if (r == LockResult::Taken) {
        // A backup that closed the gate meanwhile goes first.
        if (!lockedElsewhere(fd_, kGateClosedByte)) return r;
        // Kept, this lock would make the backup wait for a writer that is itself waiting.
        unlock(fd_, kGateWritingByte);
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return LockResult::Conflict;
    std::this_thread::sleep_for(kGatePause);
  }
}

void LockFile::LeaveGate() {
  unlock(fd_, kGateWritingByte);
}

// Taken means both bytes are held, until OpenGate or close.
LockResult LockFile::CloseGate(std::chrono::steady_clock::time_point deadline) {
  // First the sign that a backup waits, which lets no new write in; then the writes under way
  // are waited for. Another backup's closed gate is waited for in the same way.
  for (off_t byte : {kGateClosedByte, kGateWritingByte}) {
    for (;;) {
      const LockResult r = trySet(fd_, F_WRLCK, byte);
      if (r == LockResult::Taken) break;
      if (r == LockResult::Failed || std::chrono::steady_clock::now() >= deadline) {
        // Gives back the closed byte if it was already taken; otherwise writers would stay shut
        // out after a failed attempt.
        OpenGate();
        return r;
      }
      std::this_thread::sleep_for(kGatePause);
    }
  }
  return LockResult::Taken;
}

void LockFile::OpenGate() {
  // The closed byte goes last, so writers and the next backup find the writing byte already free.
  unlock(fd_, kGateWritingByte);
  unlock(fd_, kGateClosedByte);
}

// Nullopt also when the record is held but no live entry names it, as when its holder found no
// free slot.
std::optional<Holder> LockFile::HolderOf(std::int32_t pointer) const {
  if (!HeldElsewhere(pointer)) return std::nullopt;
  unsigned char entry[kEntryBytes];
  std::optional<Holder> latest;
  std::uint64_t latestNs = 0;
  for (int s = 0; s < kSlots; ++s) {
    // This station's own entry may still name the record from an earlier hold.
    if (s == slot_) continue;
    if (entries_) {
      std::memcpy(entry, entries_ + static_cast<std::size_t>(s) * kEntryBytes, kEntryBytes);
    } else if (::pread(fd_, entry, kEntryBytes, entryOffset(s)) !=
               static_cast<ssize_t>(kEntryBytes)) {
      continue;
    }
    if (std::memcmp(entry, "GWH1", 4) != 0) continue;
    if (static_cast<std::int32_t>(getLittle(entry, kPointerAt, 4)) != pointer) continue;
    struct flock fl = range(F_WRLCK, kSlotBase + s);
    // The system drops a slot's lock with its process, so an unlocked slot's entry is a leftover.
    if (fcntl(fd_, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) continue;  // died
    const std::uint64_t ns = getLittle(entry, kSinceAt, 8);
    // If one station held record 7 at 10:00 and let it go, and another took it at 10:05, both
    // entries name 7; the later time wins, whatever the slot order.
    if (latest && ns < latestNs) continue;
    latestNs = ns;
    Holder h;
    h.since = static_cast<std::int64_t>(ns / 1000000000u);
    h.pid = static_cast<std::int32_t>(getLittle(entry, kPidAt, 4));
    h.user = printable(reinterpret_cast<const char*>(entry + kUserAt), kUserBytes);
    h.host = printable(reinterpret_cast<const char*>(entry + kHostAt), kHostBytes);
    latest = std::move(h);
  }
  return latest;
}

}  // namespace gw::data
