// BuildKeys: a data file made again from its records.
//
// The records are read from the table alone (no index is trusted), written with freshly
// derived keys into a new database beside the file, and that database is renamed over the
// file. The exclusive registration in the lock file keeps every other station out meanwhile,
// and the rename is atomic. The old file is only read: a rebuild that fails or is cut short
// leaves it exactly as it was, so the program opens it afterwards as it did before (a file
// whose keys were damaged still reports 46, one whose keys were sound opens).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/data/file_schema.h"
#include "platform/data/sqlite_station.h"
#include "platform/data/sqlite_vfs.h"

namespace gw {

using namespace data;

Status SqliteStation::writeRebuilt(const FileDecl& decl, OpenedFile& f,
                                   const std::filesystem::path& temp) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(temp.c_str(), &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           StationVfsName());
  Connection out(raw);
  if (rc != SQLITE_OK) return FromSqlite(raw, rc);
  sqlite3_extended_result_codes(raw, 1);
  std::vector<std::string> sql = {"BEGIN"};
  for (auto& s : CreateFileSql("main", decl, f.keys, /*withIndexes=*/false)) {
    sql.push_back(std::move(s));
  }
  if ((rc = ExecuteAll(raw, sql)) != SQLITE_OK) return FromSqlite(raw, rc);

  std::string insert = "INSERT INTO records(ptr, data";
  std::string values = ") VALUES(?1, ?2";
  for (std::size_t i = 0; i < f.keys.size(); ++i) {
    insert += ", " + KeyColumn(i);
    values += Numbered(", ?", i + 3);
  }
  Statement from, to;
  if ((rc = Prepare(raw, insert + values + ")", to)) != SQLITE_OK) return FromSqlite(raw, rc);
  rc = Prepare(db_.get(), "SELECT ptr, data FROM " + f.alias + ".records NOT INDEXED ORDER BY ptr",
               from);
  if (rc != SQLITE_OK) return FromSqlite(db_.get(), rc);
  Bytes key;
  while ((rc = sqlite3_step(from.get())) == SQLITE_ROW) {
    const auto pointer = static_cast<std::int32_t>(sqlite3_column_int64(from.get(), 0));
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(from.get(), 1));
    const int bytes = sqlite3_column_bytes(from.get(), 1);
    if (bytes != f.recordLength) {
      return {kErrBadFile, "Invalid data file: record " + std::to_string(pointer) + " has " +
                               std::to_string(bytes) + " bytes"};
    }
    sqlite3_reset(to.get());
    sqlite3_bind_int64(to.get(), 1, pointer);
    sqlite3_bind_blob(to.get(), 2, data, bytes, SQLITE_TRANSIENT);
    for (std::size_t i = 0; i < f.keys.size(); ++i) {
      EncodeKeyColumn(f.keys, static_cast<int>(i), data, pointer, key);
      sqlite3_bind_blob(to.get(), static_cast<int>(i + 3), key.data(), static_cast<int>(key.size()),
                        SQLITE_TRANSIENT);
    }
    if (int irc = sqlite3_step(to.get()); irc != SQLITE_DONE) return FromSqlite(raw, irc);
  }
  if (rc != SQLITE_DONE) return FromSqlite(db_.get(), rc);
  from.reset();
  to.reset();

  // Pointers stay as they were, and so does the highest ever given.
  std::int64_t sequence = 0;
  {
    Statement s;
    if (Prepare(db_.get(), "SELECT seq FROM " + f.alias + ".sqlite_sequence WHERE name='records'",
                s) == SQLITE_OK &&
        sqlite3_step(s.get()) == SQLITE_ROW) {
      sequence = sqlite3_column_int64(s.get(), 0);
    }
  }
  sql = {"DELETE FROM sqlite_sequence WHERE name='records'",
         "INSERT INTO sqlite_sequence(name, seq) SELECT 'records', max(" +
             std::to_string(sequence) + ", coalesce(max(ptr), 0)) FROM records"};
  if ((rc = ExecuteAll(raw, sql)) != SQLITE_OK) return FromSqlite(raw, rc);
  for (std::size_t i = 0; i < f.keys.size(); ++i) {
    rc = Execute(raw, CreateIndexSql("main", i, f.keys[i]).c_str());
    if (rc == SQLITE_CONSTRAINT_UNIQUE) {
      return {kErrDuplicate, "Creates duplicate key: records share a value of " + f.keys[i].name};
    }
    if (rc != SQLITE_OK) return FromSqlite(raw, rc);
  }
  if ((rc = Execute(raw, "COMMIT")) != SQLITE_OK) return FromSqlite(raw, rc);
  return Status::Ok();
}

Status SqliteStation::buildKeys(const FileDecl& decl, OpenedFile& f) {
  if (txn_.active) return {kErrInTransaction, "Keys cannot be rebuilt inside a transaction"};
  const bool upgraded = !f.exclusive;
  if (upgraded) {
    switch (f.lock.Register(true)) {
      case LockResult::Taken:
        break;
      case LockResult::Conflict:
        return {kErrLocked, "The keys cannot be rebuilt while another station uses the file"};
      case LockResult::Failed:
        return {kErrFileSystem, "File system error: " + std::string(std::strerror(errno))};
    }
  }
  endBurst();
  dropStatements(f);
  f.current = 0;
  f.place = Place::Unpositioned;
  f.order = -1;

  static int serial = 0;
  const auto temp = directory_ / (f.name + ".gwd-rebuild-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(++serial));
  Status status = writeRebuilt(decl, f, temp);
  if (status.ok()) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temp.c_str(), 0666 & ~mask);
    // The old file is let go before the new one takes its name; no other station can open
    // either meanwhile, as this one holds the exclusive registration.
    Execute(db_.get(), ("DETACH DATABASE " + f.alias).c_str());
    if (std::rename(temp.c_str(), f.path.c_str()) != 0) {
      status = {kErrFileSystem, "File system error: " + std::string(std::strerror(errno))};
    }
    if (Status s = attachFile(f); !s.ok()) {
      // Not attached any more: nothing but CloseFile can be done with it.
      f.keysValid = false;
      if (upgraded) f.lock.Register(false);
      return s;
    }
  }
  ::unlink(temp.c_str());
  ::unlink((temp.string() + "-journal").c_str());
  Prepare(db_.get(), "SELECT 1 FROM " + f.alias + ".sqlite_master", f.anchor);
  if (status.ok()) status = checkKeys(f);
  f.keysValid = status.ok();
  if (upgraded) f.lock.Register(false);
  return status;
}

}  // namespace gw
