// A station joining the shared folder: the folder's one path, and what killed stations left.
//
// THE PATH. A journal names its commit's super-journal by full path, and the super-journal
// names the journals, so a station that reaches the folder by another path (a second mount
// point of the share, a bind mount) would take another station's interrupted commit for a
// finished one. GEARWICK.gwc keeps folder(path), the folder's path as the stations see it
// (symbolic links resolved, as SQLite resolves them). A station that reaches the same folder
// by another path is refused while another station uses the folder, or while a journal of an
// interrupted write is there; otherwise (the folder moved, or the mount point changed with
// every station gone) its own path is recorded.
//
// LEFT-OVERS. GEARWICK.gwl byte 0 registers every station of the folder (a read lock, for the
// connection's life). A station that can lock it alone, briefly, is the only one: then a
// journal left by a killed one is recovered (SQLite rolls it back, or finds its commit done),
// copies and journals of a BuildKeys that was cut short are deleted, and so is every
// super-journal (GEARWICK.gwc-mj...) that no remaining journal refers to; so are the blank
// records of adds they were entering, in every data file (station_placeholders.cpp).
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "platform/data/fault_vfs.h"
#include "platform/data/station_impl.h"

namespace gw {

using namespace data;

namespace {

bool endsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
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
    else if (name.rfind("GEARWICK.gwc-mj", 0) == 0)
      out.superJournals.push_back(entry.path());
  }
  return out;
}

bool hotJournalsIn(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& journal : listFolder(dir).dataJournals)
    if (std::filesystem::file_size(journal, ec) > 0 && !ec) return true;
  return false;
}

}  // namespace

Status Station::Impl::joinFolder() {
  const auto lockPath = directory / "GEARWICK.gwl";
  if (!folderLock.Open(lockPath)) return FromErrno(errno, lockPath.string());
  const bool alone = folderLock.Register(true) == LockResult::Taken;
  Status status = checkFolderPath(alone);
  if (status.ok() && alone) removeLeftovers();
  // Registered for the connection's life; another station's start-up holds the registration
  // alone only for a moment.
  const auto deadline = Clock::now() + std::max(lockWait, std::chrono::milliseconds(3000));
  LockResult shared = folderLock.Register(false);
  while (shared == LockResult::Conflict && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    shared = folderLock.Register(false);
  }
  if (status.ok() && shared != LockResult::Taken) {
    status = shared == LockResult::Conflict
                 ? Status{kErrLocked, "The data folder is being opened by another station"}
                 : FromErrno(errno, lockPath.string());
  }
  if (!status.ok()) folderLock = LockFile();
  return status;
}

Status Station::Impl::checkFolderPath(bool alone) {
  std::error_code ec;
  const std::string own =
      std::filesystem::weakly_canonical(std::filesystem::absolute(directory), ec)
          .lexically_normal()
          .string();
  if (ec) return FromErrno(ec.value(), directory.string());
  sqlite3* c = db.get();
  {
    Statement s;
    if (Prepare(c, "SELECT 1 FROM main.sqlite_master WHERE name='folder'", s) != SQLITE_OK)
      return FromSqlite(c, sqlite3_errcode(c));
    if (sqlite3_step(s.get()) != SQLITE_ROW &&
        Execute(c, "CREATE TABLE IF NOT EXISTS main.folder(path TEXT NOT NULL)") != SQLITE_OK)
      return FromSqlite(c, sqlite3_errcode(c));
  }
  std::optional<std::string> recorded;
  {
    Statement s;
    if (Prepare(c, "SELECT path FROM main.folder LIMIT 1", s) != SQLITE_OK)
      return FromSqlite(c, sqlite3_errcode(c));
    if (sqlite3_step(s.get()) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
      recorded = text ? text : "";
    }
  }
  if (recorded == own) return Status::Ok();
  if (recorded && sameFile(*recorded, own) && (!alone || hotJournalsIn(directory))) {
    // Short, paths first: the error report has room for about two lines of it.
    return {kErrAccessDenied, "The folder is in use as " + *recorded + "; here it is " + own +
                                  ". Use one path on every station"};
  }
  // First use, a folder moved, or a new path with no station and no interrupted write left.
  Statement s;
  if (Prepare(c, recorded ? "UPDATE main.folder SET path=?1" : "INSERT INTO main.folder VALUES(?1)",
              s) != SQLITE_OK)
    return FromSqlite(c, sqlite3_errcode(c));
  sqlite3_bind_text(s.get(), 1, own.c_str(), -1, SQLITE_TRANSIENT);
  const int rc = sqlite3_step(s.get());
  // Another station starting at the same moment may hold the write: what it records is the
  // same path, or it is refused itself.
  if (rc != SQLITE_DONE && (rc & 0xFF) != SQLITE_BUSY) return FromSqlite(c, rc);
  return Status::Ok();
}

void Station::Impl::removeLeftovers() {
  std::error_code ec;
  FolderFiles found = listFolder(directory);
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
                        StationVfsName()) == SQLITE_OK) {
      sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    sqlite3_close(raw);
  }
  // The super-journals the journals still there refer to are kept; a journal whose end cannot
  // be read keeps them all.
  std::set<std::string> referred;
  for (const auto& journal : listFolder(directory).dataJournals) {
    if (std::filesystem::file_size(journal, ec) == 0 || ec) continue;
    const auto name = superJournalOf(journal);
    if (!name) return;
    if (!name->empty()) referred.insert(std::filesystem::path(*name).filename().string());
  }
  for (const auto& super : found.superJournals) {
    if (!referred.count(super.filename().string())) std::filesystem::remove(super, ec);
  }
  removeLeftPlaceholders();
}

}  // namespace gw
