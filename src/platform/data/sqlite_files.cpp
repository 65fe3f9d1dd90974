// Opening, creating, closing and rebuilding data files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "platform/data/file_schema.h"
#include "platform/data/mount_locks.h"
#include "platform/data/sqlite_station.h"
#include "platform/data/sqlite_vfs.h"

namespace gw {

using namespace data;

namespace {

// Attaches data files to the station's one SQLite connection, each under its own alias, and
// creates new ones on disk. Opening runs from plain tests of name and path to a registration in
// the file's lock file, then ATTACH, then the checks of format, record length and keys; the file
// enters files_ last. A failure after ATTACH has to detach explicitly, while the registration ends
// with the OpenedFile. Damaged keys stop a shared opening but not an exclusive one. Creation works
// on a separate connection and gives the file its real name only when it is complete.
Status layoutsOf(const FileDecl& decl, std::vector<KeyLayout>& out) {
  std::string why;
  // A data file's name is also the name of its file in the folder.
  if (decl.name.find('/') != std::string_view::npos) {
    why = "the file has no usable name";
  } else if (KeyLayoutsOf(decl, out, why)) {
    return Status::Ok();
  }
  return {kErrBadDeclaration, "Invalid file declaration: " + why};
}

// The single text column of the first row, or empty.
std::string textOf(sqlite3_stmt* s, int column) {
  // The pointer belongs to the statement and goes stale at its next step, so the text is copied.
  // SQL NULL comes back as a null pointer and becomes an empty string.
  const auto* t = sqlite3_column_text(s, column);
  return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
}

}  // namespace

// On failure the file is already detached again when this returns, so openFile must detach only
// after it has succeeded. The read-ahead's root pages are optional: a failed query for them fails
// nothing.
Status SqliteStation::attachFile(OpenedFile& f) {
  Statement attach;
  int rc = Prepare(db_.get(), "ATTACH DATABASE ?1 AS " + f.alias, attach);
  if (rc == SQLITE_OK) {
    // mode=rw: a file that has gone since it was looked at is not made again, empty.
    const std::string uri = FileUri(f.path, "rw");
    sqlite3_bind_text(attach.get(), 1, uri.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(attach.get());
  }
  if (rc != SQLITE_DONE && rc != SQLITE_OK) return FromSqlite(db_.get(), rc);
  Status status = Status::Ok();
  const std::string schema = f.alias + ".";
  if (sqlite3_db_readonly(db_.get(), f.alias.c_str()) == 1) {
    status = {kErrAccessDenied, "Access denied: " + f.path.string() + " is read-only"};
  } else {
    Statement s;
    rc = Prepare(db_.get(), "PRAGMA " + schema + "journal_mode=DELETE", s);
    if (rc == SQLITE_OK) rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW) {
      status = FromSqlite(db_.get(), rc);
    } else if (textOf(s.get(), 0) != "delete") {
      status = {kErrBadFile, "Invalid data file: its journal mode cannot be set"};
    }
  }
  if (!status.ok()) {
    Execute(db_.get(), ("DETACH DATABASE " + f.alias).c_str());
    return status;
  }
  Execute(db_.get(), ("PRAGMA " + schema + "synchronous=FULL").c_str());
  // Where the records table and the keys' indexes start, for the read-ahead.
  std::map<std::string, std::uint32_t> roots;
  Statement s;
  if (Prepare(db_.get(),
              "SELECT name, rootpage FROM " + schema + "sqlite_master WHERE tbl_name='records'",
              s) == SQLITE_OK) {
    while (sqlite3_step(s.get()) == SQLITE_ROW)
      roots[textOf(s.get(), 0)] = static_cast<std::uint32_t>(sqlite3_column_int64(s.get(), 1));
  }
  f.keyRoots.clear();
  // An index that is missing gets root 0 instead of being skipped, so keyRoots stays in step with
  // f.keys and can be indexed by key number.
  for (std::size_t i = 0; i < f.keys.size(); ++i) f.keyRoots.push_back(roots[KeyIndex(i)]);
  f.prefetch.Open(f.path, roots["records"]);
  return status;
}

// Returns Ok, or an error with the file not open, with one exception: kErrBadKeys on an exclusive
// opening leaves the file open with keysValid false. The caller must therefore not take that code
// to mean that nothing was opened.
Status SqliteStation::openFile(const FileDecl& decl, std::uint8_t mode) {
  if (find(decl.name)) return {kErrAlreadyOpen, {}};
  if (txn_.active) {
    return {kErrInTransaction, "A file cannot be opened inside a transaction"};
  }
  auto f = std::make_unique<OpenedFile>();
  if (Status s = layoutsOf(decl, f->keys); !s.ok()) return s;
  if (Status s = ensureConnection(); !s.ok()) return s;
  f->name = std::string(decl.name);
  f->path = dataPath(decl.name);
  f->recordLength = decl.recordLength;
  // The high four bits hold the sharing mode, and 1 there means exclusive: 0x12 >> 4 is 1, while
  // 0x42 >> 4 is 4 and opens shared.
  f->exclusive = (mode >> 4) == 1;

  struct stat st {};
  if (::stat(f->path.c_str(), &st) != 0) return FromErrno(errno, f->path.string());
  if (!S_ISREG(st.st_mode)) return {kErrBadFile, "Invalid data file: not a file"};
  // Write access to the file is not enough: SQLite makes and deletes the rollback journal in the
  // same folder.
  if (::access(directory_.c_str(), W_OK) != 0) {
    return {kErrAccessDenied,
            "Access denied: the folder " + directory_.string() + " cannot be written"};
  }
  if (::access(f->path.c_str(), R_OK | W_OK) != 0) return FromErrno(errno, f->path.string());
  // A limit of -1 only asks for the current value and changes nothing.
  if (files_.size() + closing_.size() >=
      static_cast<std::size_t>(sqlite3_limit(db_.get(), SQLITE_LIMIT_ATTACHED, -1))) {
    return {kErrTooManyFiles, {}};
  }

  auto lockPath = directory_ / (f->name + ".gwl");
  if (!f->lock.Open(lockPath)) return FromErrno(errno, lockPath.string());
  // Registered before ATTACH, so a conflict is found before SQLite touches the file. The
  // registration belongs to f and ends on every early return below.
  switch (f->lock.Register(f->exclusive)) {
    case LockResult::Taken:
      break;
    case LockResult::Conflict:
      return {kErrLocked, f->exclusive ? "File is in use by another station"
                                       : "File is opened exclusively by another station"};
    case LockResult::Failed:
      return FromErrno(errno, lockPath.string());
  }

  f->alias = Numbered("f", static_cast<std::size_t>(nextAlias_++));
  if (Status s = attachFile(*f); !s.ok()) return s;
  // From here on a failure must detach again.
  Status status = Status::Ok();
  auto fail = [&](Status s) {
    status = std::move(s);
    Execute(db_.get(), ("DETACH DATABASE " + f->alias).c_str());
    return status;
  };
  const std::string schema = f->alias + ".";
  std::map<std::string, std::string> meta;
  {
    Statement s;
    int rc = Prepare(db_.get(), "SELECT name, value FROM " + schema + "meta", s);
    // Preparing fails this way when there is no meta table, as in an SQLite database made by
    // something else.
    if (rc == SQLITE_ERROR) {
      return fail({kErrBadFile, "Invalid data file: not a data file of this program"});
    }
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
      rc = sqlite3_step(s.get());
      if (rc == SQLITE_ROW) meta[textOf(s.get(), 0)] = textOf(s.get(), 1);
    }
    if (rc != SQLITE_DONE) return fail(FromSqlite(db_.get(), rc));
  }
  if (meta["format"] != kFormatVersion) {
    return fail({kErrBadFile, "Invalid data file: unknown format"});
  }
  // A missing entry reads as an empty string, which equals no number, so it is refused here as
  // well.
  if (meta["record_length"] != std::to_string(decl.recordLength)) {
    return fail({kErrBadFile, "Invalid data file: its records are " + meta["record_length"] +
                                  " bytes, the program's " + std::to_string(decl.recordLength)});
  }
  Status keys = checkKeys(*f);
  // Bad keys are carried on in `keys`, because whether they matter depends on the sharing mode,
  // tested further down. Other failures end the opening here.
  if (!keys.ok() && keys.code != kErrBadKeys) return fail(keys);
  if (keys.ok() && (meta["fields"] != FieldSignature(decl) || meta["view"] != kViewVersion)) {
    // Only the readable view follows the fields; bring it up to date when possible.
    std::vector<std::string> sql = ReadableViewSql(f->alias, decl);
    sql.insert(sql.begin(), "BEGIN");
    sql.push_back("COMMIT");
    if (ExecuteAll(db_.get(), sql) != SQLITE_OK) Execute(db_.get(), "ROLLBACK");
  }
  // Here, not only at a key's first read: a list that meets the bad entry's 46 takes it for
  // its end, so the record would be missing from the screen without a word. Another
  // station's commit leaves the check to the first read.
  bool endsChecked = false;
  for (int key = 0; keys.ok() && key < static_cast<int>(f->keys.size()); ++key) {
    // Only kErrBadKeys condemns the keys. Any other failure just ends the loop with endsChecked
    // false, which leaves the check to each key's first read.
    Status ends = checkKeyEnds(*f, key);
    endsChecked = ends.ok();
    if (ends.code == kErrBadKeys) keys = std::move(ends);
    if (!endsChecked) break;
  }
  if (!keys.ok() && !f->exclusive) return fail(keys);
  f->keysValid = keys.ok();
  if (keys.ok()) {
    preparePlaceholders(*f);
    sweepPlaceholders(*f);
  }
  Prepare(db_.get(), "SELECT 1 FROM " + schema + "sqlite_master", f->anchor);
  f->keyStatements.resize(f->keys.size() + 1);
  for (auto& ks : f->keyStatements) ks.endsChecked = endsChecked;
  files_.push_back(std::move(f));
  return keys;
}

// Compares what the file says about its keys with the declaration, without reading any index
// entries: the state, the key signature, then the text of each index. Mismatches give kErrBadKeys;
// a failure of SQLite keeps its own code, which openFile treats as fatal.
Status SqliteStation::checkKeys(OpenedFile& f) {
  const std::string schema = f.alias + ".";
  std::map<std::string, std::string> meta;
  Statement s;
  int rc = Prepare(db_.get(), "SELECT name, value FROM " + schema + "meta", s);
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) meta[textOf(s.get(), 0)] = textOf(s.get(), 1);
  }
  if (rc != SQLITE_DONE) return FromSqlite(db_.get(), rc);
  if (meta["state"] != kStateReady) {
    return {kErrBadKeys, "Invalid key file: " + (meta["state"] == kStateRebuilding
                                                     ? std::string("a rebuild was interrupted")
                                                     : std::string("the keys are damaged"))};
  }
  if (meta["keys"] != KeySignature(f.keys)) {
    return {kErrBadKeys, "Invalid key file: the keys were built for another declaration"};
  }
  std::map<std::string, std::string> indexes;
  rc = Prepare(db_.get(),
               "SELECT name, sql FROM " + schema +
                   "sqlite_master WHERE type='index' AND tbl_name='records' AND sql IS NOT NULL",
               s);
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) indexes[textOf(s.get(), 0)] = textOf(s.get(), 1);
  }
  if (rc != SQLITE_DONE) return FromSqlite(db_.get(), rc);
  for (std::size_t i = 0; i < f.keys.size(); ++i) {
    auto it = indexes.find(KeyIndex(i));
    // sqlite_master keeps the text an index was made with, so an index of the right name but with
    // other columns or order is caught too.
    if (it == indexes.end() || it->second != IndexSql(i, f.keys[i])) {
      return {kErrBadKeys,
              "Invalid key file: the index of " + f.keys[i].name + " is missing or wrong"};
    }
  }
  return Status::Ok();
}

Status SqliteStation::createFile(const FileDecl& decl) {
  std::vector<KeyLayout> keys;
  if (Status s = layoutsOf(decl, keys); !s.ok()) return s;
  const auto path = dataPath(decl.name);
  struct stat st {};
  if (::stat(directory_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return {kErrPathNotFound, "Path not found: " + directory_.string()};
  }
  if (std::string why = LocklessFolder(directory_); !why.empty()) return {kErrAccessDenied, why};
  // This only spares the work of building; the rename below is what settles a race between two
  // stations creating the same name.
  if (::stat(path.c_str(), &st) == 0) return {kErrFileExists, {}};
  if (::access(directory_.c_str(), W_OK) != 0) {
    return {kErrAccessDenied,
            "Access denied: the folder " + directory_.string() + " cannot be written"};
  }
  // A journal left by an earlier file of this name would be played into the new one.
  const auto journal = path.string() + "-journal";
  if (::stat(journal.c_str(), &st) == 0) {
    // The new name no longer ends in -journal, so neither SQLite nor the folder's clean-up takes
    // it for a live journal.
    const auto aside = journal + ".orphan-" + std::to_string(std::time(nullptr));
    if (std::rename(journal.c_str(), aside.c_str()) != 0) return FromErrno(errno, journal);
  }

  // Built under a name of its own and then moved into place, so no station ever opens a
  // half-made file.
  static int serial = 0;
  // Process 4242 making its second file, ORDERS, builds it as ORDERS.gwd-new-4242-2.
  const auto temp = directory_ / (std::string(decl.name) + ".gwd-new-" +
                                  std::to_string(::getpid()) + "-" + std::to_string(++serial));
  auto discard = [&] {
    ::unlink(temp.c_str());
    ::unlink((temp.string() + "-journal").c_str());
  };
  {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(temp.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             StationVfsName());
    Connection c(raw);
    if (rc == SQLITE_OK) {
      sqlite3_extended_result_codes(raw, 1);
      std::vector<std::string> sql = {"BEGIN"};
      for (auto& s : CreateFileSql("main", decl, keys)) sql.push_back(std::move(s));
      sql.push_back("COMMIT");
      rc = ExecuteAll(raw, sql);
    }
    if (rc != SQLITE_OK) {
      // The error text lives in the connection, so it is read before the reset closes it, and the
      // files are deleted only after the close.
      Status s = FromSqlite(raw, rc);
      c.reset();
      discard();
      return s;
    }
  }
  // The mask can be read only by setting it, hence the second call. The file then gets the rights
  // the user's mask allows: 002 gives 0664, 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(temp.c_str(), 0666 & ~mask);
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    const int e = errno;
    if (e == EEXIST) {
      discard();
      return {kErrFileExists, {}};
    }
    // File systems without no-replace renames: a hard link refuses an existing name too.
    if (::link(temp.c_str(), path.c_str()) != 0) {
      // Saved before discard, whose unlinks may overwrite errno.
      const int le = errno;
      discard();
      return le == EEXIST ? Status{kErrFileExists, {}} : FromErrno(le, path.string());
    }
    // After the link the file has two names; removing the temporary one leaves the data under its
    // real name.
    discard();
  }
  return Status::Ok();
}

// Assigning a fresh KeyStatements also clears endsChecked, so a key's ends count as unchecked
// afterwards.
void SqliteStation::dropStatements(OpenedFile& f) {
  for (auto& ks : f.keyStatements) ks = KeyStatements{};
  f.byPointer.reset();
  f.insert.reset();
  f.update.reset();
  f.remove.reset();
  f.count.reset();
  f.firstWrite.reset();
  f.anchor.reset();
  f.anchorActive = false;
  f.live = nullptr;
}

// Its owner then destroys it: closing the lock file ends its registration and holds.
void SqliteStation::detach(OpenedFile& f) {
  // The statements go first: SQLite refuses to detach a database that a running statement is still
  // reading.
  dropStatements(f);
  Execute(db_.get(), ("DETACH DATABASE " + f.alias).c_str());
}

}  // namespace gw
