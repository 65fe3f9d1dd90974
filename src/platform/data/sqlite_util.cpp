/*
 * Runs and prepares SQL, builds the URI a file is opened by, and turns failures into a Status.
 * Failed system calls and SQLite results share one errno table, but an SQLite result consults it
 * only for open and I/O failures. For I/O failures the errno comes first from a per-thread slot
 * filled by the VFS layer, so translate a result on the thread that got it, before the connection
 * is used again.
 */
#include "platform/data/sqlite_util.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/data/datafile.h"
#include "platform/data/sqlite_vfs.h"

namespace gw::data {
namespace {

int fromErrno(int e, int fallback) {
  switch (e) {
    case ENOENT:
      return kErrNotFound;
    case ENOTDIR:
      return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kErrAccessDenied;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrDiskFull;
    case ENOMEM:
      return kErrMemory;
    default:
      return fallback;
  }
}

}  // namespace

int Prepare(sqlite3* db, std::string_view sql, Statement& out) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &s, nullptr);
  // Done on failure too: SQLite then leaves `s` null, so `out` drops any earlier statement and
  // ends up empty.
  out.reset(s);
  return rc;
}

int Execute(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

int ExecuteAll(sqlite3* db, const std::vector<std::string>& sql) {
  for (const std::string& s : sql) {
    if (int rc = Execute(db, s.c_str()); rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

Status FromErrno(int e, const std::string& path) {
  // The fallback doubles as a marker for an errno the table does not list; only then is the
  // system's own text added.
  const int code = fromErrno(e, kErrFileSystem);
  if (code == kErrAccessDenied) return {code, "Access denied: " + path};
  if (code == kErrFileSystem) return {code, "File system error: " + std::string(std::strerror(e))};
  return {code};
}

std::string FileUri(const std::filesystem::path& path, std::string_view mode) {
  std::string uri = "file:";
  // Unsigned, so bytes above 127 are valid for isalnum and print as two hex digits: "a b?" becomes
  // "a%20b%3F".
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      uri += hex;
    }
  }
  return uri.append("?mode=").append(mode);
}

Status FromSqlite(sqlite3* db, int rc, int corruptCode) {
  if ((rc & 0xFF) != SQLITE_IOERR) TakeFailedIoErrno();  // a stale one would mislead later
  const int sysErrno = db ? sqlite3_system_errno(db) : 0;
  const std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  // The low byte is the primary code: SQLITE_IOERR_WRITE is 778, and 778 & 0xFF is 10,
  // SQLITE_IOERR. Comparisons with the whole `rc` need extended codes.
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return Status::Ok();
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return {kErrLocked, {}};
    case SQLITE_CONSTRAINT:
      if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) {
        return {kErrDuplicate, {}};
      }
      return {kErrBadFile, "Invalid data file: a record does not fit the file (" + detail + ")"};
    case SQLITE_NOTADB:
      return {kErrBadFile, "Invalid data file: not a database"};
    case SQLITE_CORRUPT:
      return {corruptCode, corruptCode == kErrBadKeys ? "Invalid key file: the file is damaged"
                                                      : "Invalid data file: the file is damaged"};
    case SQLITE_FULL:
      return {kErrDiskFull, {}};
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return {kErrAccessDenied, {}};
    case SQLITE_NOMEM:
      return {kErrMemory, {}};
    case SQLITE_CANTOPEN:
      return {fromErrno(sysErrno, kErrAccessDenied), {}};
    case SQLITE_IOERR: {
      if (rc == SQLITE_IOERR_NOMEM) return {kErrMemory, {}};
      int fallback = kErrFileSystem;
      if (rc == SQLITE_IOERR_READ || rc == SQLITE_IOERR_SHORT_READ) fallback = kErrRead;
      if (rc == SQLITE_IOERR_WRITE || rc == SQLITE_IOERR_FSYNC || rc == SQLITE_IOERR_TRUNCATE ||
          rc == SQLITE_IOERR_DIR_FSYNC || rc == SQLITE_IOERR_DELETE) {
        fallback = kErrWrite;
      }
      // Noted for failed writes, truncates and syncs; other failures fall back to the connection's
      // errno. A write with ENOSPC thus gives kErrDiskFull, not kErrWrite.
      int why = TakeFailedIoErrno();
      if (why == 0) why = sysErrno;
      const int code = why ? fromErrno(why, fallback) : fallback;
      // ENOENT during I/O would read as a missing data file, so the read, write or general code is
      // kept.
      return {code == kErrNotFound ? fallback : code, {}};
    }
    default:
      return {kErrFileSystem, "File system error: " + detail};
  }
}

}  // namespace gw::data
