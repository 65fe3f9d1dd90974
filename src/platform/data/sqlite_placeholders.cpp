// Placeholders that outlive their station: the records a form added to reserve a number and
// held while the user typed, left behind when the station was killed or lost its power.
//
// Each file keeps placeholders(ptr), the records noted by MarkPlaceholder. Triggers on the
// records table end a note in the very statement that changes or deletes its record, so a
// record written once is never taken for a placeholder. A station notes a record only while
// it holds it and ends the note (by that write or delete) before it lets the hold go, so a
// note whose record nobody holds belongs to a station that is gone: the next station to open
// the file takes the hold itself and deletes the record, in one statement that looks at the
// note again. A station alone in the folder needs no holds: every note is a dead station's,
// and it deletes them in every data file at its start, whichever files it goes on to open.
#include <sqlite3.h>

#include "platform/data/file_schema.h"
#include "platform/data/sqlite_station.h"

namespace gw {

using namespace data;

namespace {

bool hasPlaceholderTable(sqlite3* db, const std::string& alias) {
  Statement s;
  if (Prepare(
          db,
          "SELECT 1 FROM " + alias + ".sqlite_master WHERE type='table' AND name='placeholders'",
          s) != SQLITE_OK)
    return false;
  return sqlite3_step(s.get()) == SQLITE_ROW;
}

}  // namespace

// A file made before placeholders were noted gets the table and its triggers; should that
// fail (another station writing), the next open tries again and nothing is noted meanwhile.
void SqliteStation::preparePlaceholders(OpenedFile& f) {
  if (hasPlaceholderTable(db_.get(), f.alias)) return;
  std::vector<std::string> sql = PlaceholderTableSql(f.alias);
  sql.insert(sql.begin(), "BEGIN");
  sql.push_back("COMMIT");
  if (ExecuteAll(db_.get(), sql) != SQLITE_OK) Execute(db_.get(), "ROLLBACK");
}

void SqliteStation::sweepPlaceholders(OpenedFile& f) {
  std::vector<std::int32_t> noted;
  {
    Statement s;
    if (Prepare(db_.get(), "SELECT ptr FROM " + f.alias + ".placeholders", s) != SQLITE_OK) return;
    while (sqlite3_step(s.get()) == SQLITE_ROW)
      noted.push_back(static_cast<std::int32_t>(sqlite3_column_int64(s.get(), 0)));
  }
  if (noted.empty()) return;
  Statement remove;
  if (Prepare(db_.get(),
              "DELETE FROM " + f.alias + ".records WHERE ptr=?1 AND ptr IN (SELECT ptr FROM " +
                  f.alias + ".placeholders)",
              remove) != SQLITE_OK)
    return;
  for (std::int32_t pointer : noted) {
    // Held: its station is alive and still entering the record.
    if (f.lock.Hold(pointer, Clock::now()) != LockResult::Taken) continue;
    sqlite3_bind_int64(remove.get(), 1, pointer);
    sqlite3_step(remove.get());  // busy or failing: the next open tries again
    sqlite3_reset(remove.get());
    f.lock.Release(pointer);
  }
}

// Runs while this station holds the folder's registration alone. A file that is busy (a
// backup reading it), damaged or older than the notes keeps its records for its next open.
void SqliteStation::removeLeftPlaceholders() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(directory_, ec)) {
    if (entry.path().extension() != ".gwd" || !entry.is_regular_file(ec)) continue;
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(entry.path().c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        vfs_.name()) == SQLITE_OK) {
      sqlite3_exec(raw, "DELETE FROM records WHERE ptr IN (SELECT ptr FROM placeholders)", nullptr,
                   nullptr, nullptr);
    }
    sqlite3_close(raw);
  }
}

Status SqliteStation::markPlaceholder(OpenedFile& f) {
  if (f.current == 0 || f.held != f.current) return {kErrNoCurrent, {}};
  if (Status s = writeAllowed(); !s.ok()) return s;
  WriteGate gate(*this);
  if (!gate.status.ok()) return gate.status;
  endBurst();
  Statement s;
  const int rc =
      Prepare(db_.get(), "INSERT OR IGNORE INTO " + f.alias + ".placeholders(ptr) VALUES(?1)", s);
  if (rc != SQLITE_OK) {
    // A file whose table could not be made yet: nothing noted, nothing lost.
    return hasPlaceholderTable(db_.get(), f.alias) ? noteFailure(rc, kErrBadKeys) : Status::Ok();
  }
  sqlite3_bind_int64(s.get(), 1, f.current);
  const int step = sqlite3_step(s.get());
  return step == SQLITE_DONE ? Status::Ok() : noteFailure(step, kErrBadKeys);
}

}  // namespace gw
