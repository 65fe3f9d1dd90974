// A station joining the shared folder, and what killed stations left.
//
// THE PATH. Stations may reach the folder by different paths (two machines mounting the
// share at different places, a bind mount): the journals and super-journals of a commit over
// several files name each other by the committing station's path, and the station's VFS
// (FolderVfs) finds them by file name in its own folder, so any station recovers an
// interrupted commit the same way.
//
// LEFT-OVERS. GEARWICK.gwl byte 0 registers every station of the folder (a read lock, for the
// connection's life). A station that can lock it alone, briefly, is the only one: then a
// journal left by a killed one is recovered (SQLite rolls it back, or finds its commit done),
// and copies and journals of a BuildKeys that was cut short are deleted. Every station, alone
// or not, removes the super-journals (GEARWICK.gwc-mj...) killed commits left behind (see
// removeStaleSuperJournals for which are left behind). A station alone also removes the blank
// records of adds killed stations were entering, in every data file (sqlite_placeholders.cpp).
#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

#include "platform/data/sqlite_station.h"

namespace gw {

using namespace data;

namespace {

bool endsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::uint32_t bigEndian(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The super-journal a rollback journal names at its end (after its last page: the name, its
// length, a checksum and the journal magic); empty when it names none, nullopt when the end
// is not a journal's.
std::optional<std::string> superJournalOf(const std::filesystem::path& journal) {
  static constexpr unsigned char kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
  std::ifstream in(journal, std::ios::binary);
  in.seekg(0, std::ios::end);
  const auto size = static_cast<long long>(in.tellg());
  if (size < 16) return std::string();
  unsigned char tail[16];
  in.seekg(size - 16);
  if (!in.read(reinterpret_cast<char*>(tail), 16)) return std::nullopt;
  if (std::memcmp(tail + 8, kMagic, 8) != 0) return std::string();  // names no super-journal
  const std::uint32_t length = bigEndian(tail);
  if (length == 0 || length > 4096 || static_cast<long long>(length) + 16 > size)
    return std::nullopt;
  std::string name(length, '\0');
  in.seekg(size - 16 - length);
  if (!in.read(name.data(), length)) return std::nullopt;
  return name;
}

struct FolderFiles {
  std::vector<std::filesystem::path> dataFiles;      // NAME.gwd
  std::vector<std::filesystem::path> dataJournals;   // NAME.gwd-journal
  std::vector<std::filesystem::path> rebuilds;       // NAME.gwd-rebuild-..., with journals
  std::vector<std::filesystem::path> superJournals;  // GEARWICK.gwc-mj...
};

FolderFiles listFolder(const std::filesystem::path& dir) {
  FolderFiles out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".gwd-rebuild-") != std::string::npos)
      out.rebuilds.push_back(entry.path());
    else if (endsWith(name, ".gwd-journal"))
      out.dataJournals.push_back(entry.path());
    else if (endsWith(name, ".gwd"))
      out.dataFiles.push_back(entry.path());
    else if (name.rfind("GEARWICK.gwc-mj", 0) == 0)
      out.superJournals.push_back(entry.path());
  }
  return out;
}

// The data files a super-journal lists (its journals' names, each ended by a NUL), by name in
// `dir`; nullopt when it cannot be read.
std::optional<std::vector<std::filesystem::path>> listedFiles(const std::filesystem::path& super,
                                                              const std::filesystem::path& dir) {
  std::ifstream in(super, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) return std::nullopt;
  std::vector<std::filesystem::path> files;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    std::string journal =
        std::filesystem::path(text.substr(start, end - start)).filename().string();
    if (endsWith(journal, "-journal")) {
      journal.resize(journal.size() - std::strlen("-journal"));
      files.push_back(dir / journal);
    }
    start = end + 1;
  }
  return files;
}

// Whether some station is writing `file`: holds SQLite's RESERVED lock on it, or more. Asked
// through a connection of SQLite's own, as no descriptor of the driver's may close under
// SQLite's locks. A file that is not there is written by nobody; one that cannot be asked
// counts as written.
bool beingWritten(const std::filesystem::path& file, const char* vfs) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return errno != ENOENT;
  sqlite3* raw = nullptr;
  bool written = true;
  if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, vfs) ==
      SQLITE_OK) {
    sqlite3_file* f = nullptr;
    int reserved = 1;
    if (sqlite3_file_control(raw, "main", SQLITE_FCNTL_FILE_POINTER, &f) == SQLITE_OK && f &&
        f->pMethods && f->pMethods->xCheckReservedLock(f, &reserved) == SQLITE_OK)
      written = reserved != 0;
  }
  sqlite3_close(raw);
  return written;
}

// The super-journals each journal still there refers to, by file name; nullopt when the end
// of one cannot be read (it might refer to any).
std::optional<std::set<std::string>> referredSuperJournals(const std::filesystem::path& dir) {
  std::error_code ec;
  std::set<std::string> referred;
  for (const auto& journal : listFolder(dir).dataJournals) {
    if (std::filesystem::file_size(journal, ec) == 0 || ec) continue;
    const auto name = superJournalOf(journal);
    if (!name) return std::nullopt;
    if (!name->empty()) referred.insert(std::filesystem::path(*name).filename().string());
  }
  return referred;
}

}  // namespace

Status SqliteStation::joinFolder() {
  const auto lockPath = directory_ / "GEARWICK.gwl";
  if (!folderLock_.Open(lockPath)) return FromErrno(errno, lockPath.string());
  if (folderLock_.Register(true) == LockResult::Taken) removeLeftovers();
  removeStaleSuperJournals();
  // Registered for the connection's life; another station's start-up holds the registration
  // alone only for a moment.
  const auto deadline = Clock::now() + std::max(lockWait_, std::chrono::milliseconds(3000));
  LockResult shared = folderLock_.Register(false);
  while (shared == LockResult::Conflict && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    shared = folderLock_.Register(false);
  }
  if (shared == LockResult::Taken) return Status::Ok();
  Status status = shared == LockResult::Conflict
                      ? Status{kErrLocked, "The data folder is being opened by another station"}
                      : FromErrno(errno, lockPath.string());
  folderLock_ = LockFile();
  return status;
}

void SqliteStation::removeLeftovers() {
  std::error_code ec;
  FolderFiles found = listFolder(directory_);
  // A rebuild's copy is never the file: the rename that would have made it one did not happen.
  for (const auto& copy : found.rebuilds) std::filesystem::remove(copy, ec);
  // Every journal a killed station left: SQLite rolls it back on the first read, or deletes it
  // when its commit was finished. One it finds not hot (killed before its header was written)
  // stays until the file's next write, and names no super-journal.
  for (const auto& journal : found.dataJournals) {
    std::string dataFile = journal.string();
    dataFile.resize(dataFile.size() - std::strlen("-journal"));
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(dataFile.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        vfs_.name()) == SQLITE_OK) {
      sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    sqlite3_close(raw);
  }
  removeLeftPlaceholders();
}

// SQLite commits a transaction over several files in this order:
//   1. every file is in a write transaction, its RESERVED lock taken, its journal holding the
//      pages' old contents;
//   2. the super-journal is made, the names of the journals written into it, and synced;
//   3. each journal gets the super-journal's name at its end and is synced, then each file is
//      written and synced;
//   4. the super-journal is deleted: the commit point;
//   5. the journals are deleted and the locks let go.
// A commit killed in 3 leaves journals naming the super-journal: it must stay, as its being
// there is what tells the next station to roll them back (SQLite deletes it then). Killed in
// 2, or a commit failed before any journal was named, leaves one no journal names and nobody
// will delete. But a live commit's super-journal is named by no journal either, between 2 and
// 3; all that time, though, its station holds RESERVED on every file the super-journal lists.
// So a super-journal is left behind when one of its files is written by nobody (none when it
// lists no file yet) and, looked at after that, no journal names it: once its station is
// gone, no journal can come to name it.
void SqliteStation::removeStaleSuperJournals() {
  FolderFiles found = listFolder(directory_);
  std::vector<std::filesystem::path> ended;
  for (const auto& super : found.superJournals) {
    const auto files = listedFiles(super, directory_);
    if (!files) continue;
    const auto& asked = files->empty() ? found.dataFiles : *files;
    const auto idle = [&](const auto& file) { return !beingWritten(file, vfs_.name()); };
    if (files->empty() ? std::all_of(asked.begin(), asked.end(), idle)
                       : std::any_of(asked.begin(), asked.end(), idle))
      ended.push_back(super);
  }
  if (ended.empty()) return;
  const auto referred = referredSuperJournals(directory_);
  if (!referred) return;
  std::error_code ec;
  for (const auto& super : ended) {
    if (!referred->count(super.filename().string())) std::filesystem::remove(super, ec);
  }
}

}  // namespace gw
