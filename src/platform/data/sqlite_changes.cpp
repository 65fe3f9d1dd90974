// The SQLite files' record of changes (datafile.h, CHANGES) and reads of many key values.
//
// changes(ptr, seq) beside records holds, for each record written since the table was made,
// the sequence number of its last write: triggers on records give each insert, update and
// delete the next number, in the writing statement itself. SQLite lets one writer at a time
// commit a file, so the numbers a reader sees are always every number up to the highest; a
// point is "generation:number", the generation (meta 'changes') telling this file from one
// made again in its place, whose numbers start over.
#include <charconv>
#include <cstring>

#include "platform/data/sqlite_station.h"

namespace gw {

using namespace data;

namespace {

constexpr std::string_view kChangesMeta = "changes";

std::vector<std::string> changesSql(const std::string& alias) {
  const std::string note =
      " BEGIN INSERT INTO changes VALUES(%.ptr, (SELECT ifnull(max(seq), 0) + 1 FROM changes)) ON "
      "CONFLICT(ptr) DO UPDATE SET seq = excluded.seq; END";
  auto trigger = [&](const char* name, const char* event, const char* row) {
    std::string body = note;
    body.replace(body.find('%'), 1, row);
    return "CREATE TRIGGER IF NOT EXISTS " + alias + "." + name + " AFTER " + event +
           " ON records" + body;
  };
  return {
      "BEGIN",
      "CREATE TABLE IF NOT EXISTS " + alias +
          ".changes(ptr INTEGER PRIMARY KEY, seq INTEGER NOT NULL)",
      "CREATE UNIQUE INDEX IF NOT EXISTS " + alias + ".changes_seq ON changes(seq)",
      trigger("change_added", "INSERT", "NEW"),
      trigger("change_written", "UPDATE", "NEW"),
      trigger("change_deleted", "DELETE", "OLD"),
      "INSERT OR IGNORE INTO " + alias + ".meta VALUES('changes', lower(hex(randomblob(8))))",
      "COMMIT",
  };
}

// The file's generation, or empty when it keeps no record of changes yet.
std::string generationOf(sqlite3* db, const std::string& alias, int& rc) {
  Statement s;
  rc = Prepare(db, "SELECT value FROM " + alias + ".meta WHERE name='changes'", s);
  if (rc != SQLITE_OK) return {};
  rc = sqlite3_step(s.get());
  if (rc != SQLITE_ROW) {
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    return {};
  }
  rc = SQLITE_OK;
  const auto* t = sqlite3_column_text(s.get(), 0);
  return t ? reinterpret_cast<const char*>(t) : std::string();
}

}  // namespace

std::string SqliteStation::ChangePoint(const FileDecl& file) {
  std::string point;
  onFile(file, false, [&](OpenedFile& f) { return changePoint(f, point); });
  return point;
}

void SqliteStation::ChangesSince(const FileDecl& file, std::string_view point, std::size_t limit,
                                 FileChanges& changes) {
  onFile(file, false, [&](OpenedFile& f) { return changesSince(f, point, limit, changes); });
}

void SqliteStation::GetEachByKey(const FileDecl& file, const KeyDesc& key,
                                 std::span<const std::string> values,
                                 std::vector<std::string>& records) {
  onKey(file, key, [&](OpenedFile& f, int k) { return getEachByKey(f, k, values, records); });
}

Status SqliteStation::prepareChanges(OpenedFile& f) {
  if (txn_.active) {
    return {kErrInTransaction, "A file's record of changes cannot be made inside a transaction"};
  }
  endBurst();
  const int rc = ExecuteAll(db_.get(), changesSql(f.alias));
  if (rc == SQLITE_OK) return Status::Ok();
  Status s = noteFailure(rc, kErrBadFile);
  Execute(db_.get(), "ROLLBACK");
  return s;
}

Status SqliteStation::changePoint(OpenedFile& f, std::string& point) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    beginRead(f);
    int rc = SQLITE_OK;
    const std::string generation = generationOf(db_.get(), f.alias, rc);
    if (rc != SQLITE_OK) return noteFailure(rc, kErrBadFile);
    if (generation.empty()) {
      if (attempt > 0) break;
      if (Status s = prepareChanges(f); !s.ok()) return s;
      continue;
    }
    Statement s;
    rc = Prepare(db_.get(), "SELECT ifnull(max(seq), 0) FROM " + f.alias + ".changes", s);
    if (rc == SQLITE_OK) rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW) return noteFailure(rc, kErrBadFile);
    point = generation + ":" + std::to_string(sqlite3_column_int64(s.get(), 0));
    return Status::Ok();
  }
  return {kErrBadFile, "Invalid data file: its record of changes cannot be made"};
}

Status SqliteStation::changesSince(OpenedFile& f, std::string_view point, std::size_t limit,
                                   FileChanges& changes) {
  changes = FileChanges{};
  const auto colon = point.rfind(':');
  std::int64_t since = 0;
  const char* end = point.data() + point.size();
  if (colon == std::string_view::npos ||
      std::from_chars(point.data() + colon + 1, end, since).ptr != end || since < 0) {
    return {kErrBadDeclaration, "Invalid change point: not a point of this file"};
  }
  beginRead(f);
  int rc = SQLITE_OK;
  const std::string generation = generationOf(db_.get(), f.alias, rc);
  if (rc != SQLITE_OK) return noteFailure(rc, kErrBadFile);
  // Another file in its place: what changed since the point is not known.
  if (generation != point.substr(0, colon)) return Status::Ok();
  Statement s;
  rc = Prepare(db_.get(),
               "SELECT c.ptr, r.data, c.seq FROM " + f.alias + ".changes c LEFT JOIN " + f.alias +
                   ".records r ON r.ptr = c.ptr WHERE c.seq > ?1 ORDER BY c.seq LIMIT ?2",
               s);
  if (rc != SQLITE_OK) return noteFailure(rc, kErrBadFile);
  sqlite3_bind_int64(s.get(), 1, since);
  sqlite3_bind_int64(s.get(), 2, static_cast<std::int64_t>(limit) + 1);
  std::int64_t last = since;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    if (changes.records.size() == limit) {
      changes.records.clear();
      return Status::Ok();
    }
    RecordChange& c = changes.records.emplace_back();
    c.pointer = static_cast<std::int32_t>(sqlite3_column_int64(s.get(), 0));
    if (const void* data = sqlite3_column_blob(s.get(), 1)) {
      c.data.assign(static_cast<const char*>(data),
                    static_cast<std::size_t>(sqlite3_column_bytes(s.get(), 1)));
      if (c.data.size() != f.recordLength) {
        return {kErrBadFile, "Invalid data file: record " + std::to_string(c.pointer) + " has " +
                                 std::to_string(c.data.size()) + " bytes"};
      }
    }
    last = sqlite3_column_int64(s.get(), 2);
  }
  if (rc != SQLITE_DONE) return noteFailure(rc, kErrBadFile);
  changes.point = generation + ":" + std::to_string(last);
  changes.complete = true;
  return Status::Ok();
}

// The index finds the records' pointers without their pages, which are then asked for at
// once: the records of many customers lie each on a page of its own.
void SqliteStation::readAheadByKey(OpenedFile& f, int key, std::span<const std::string> values) {
  if (values.empty() || static_cast<std::size_t>(key) >= f.keyRoots.size()) return;
  sqlite3_stmt* s = rowsAhead(f, key, true);
  if (!s) return;
  const KeyLayout& layout = f.keys[static_cast<std::size_t>(key)];
  std::vector<std::string> bounds;
  for (const std::string& value : values) {
    std::string& bound = bounds.emplace_back(layout.valueBytes + kPointerBytes, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(bound.data());
    EncodeKeyValue(layout, reinterpret_cast<const unsigned char*>(value.data()), bytes);
    PutPointer(0, bytes + layout.valueBytes);
    if (layout.unique) bound.resize(layout.valueBytes);
  }
  // The index's pages first, so the lookups below find them; then the records'.
  f.prefetch.Keys(f.keyRoots[static_cast<std::size_t>(key)], bounds);
  std::vector<std::int64_t> rows;
  for (const std::string& bound : bounds) {
    sqlite3_bind_blob(s, 1, bound.data(), static_cast<int>(bound.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(s, 0));
    Rewind(s);
  }
  f.prefetch.Rows(std::move(rows));
}

Status SqliteStation::getEachByKey(OpenedFile& f, int key, std::span<const std::string> values,
                                   std::vector<std::string>& records) {
  records.assign(values.size(), std::string());
  for (const std::string& value : values) {
    if (value.size() < f.recordLength) {
      return {kErrBadDeclaration, "Invalid key values: a value is shorter than the record"};
    }
  }
  beginRead(f);
  for (std::size_t i = 0; i < values.size(); ++i) {
    Candidate c;
    const Clock::time_point started = Clock::now();
    Status s = locateByKey(f, key, reinterpret_cast<const unsigned char*>(values[i].data()), c);
    // The first that had to wait for the disk asks for the pages of the rest at once.
    if (i == 0 && (f.coldAtOpen || Clock::now() - started > kSlowRead)) {
      f.coldAtOpen = false;
      readAheadByKey(f, key, values.subspan(1));
    }
    if (s.code == kErrNoRecord) continue;
    if (s.ok()) s = verifyKey(f, c);
    if (!s.ok()) return s;
    records[i].assign(reinterpret_cast<const char*>(c.data), static_cast<std::size_t>(c.dataBytes));
  }
  return Status::Ok();
}

}  // namespace gw
