// The server station: reading a page ahead, positioning, holding and writing records.
#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

#include "platform/data/file_schema.h"
#include "platform/data/pg_schema.h"
#include "platform/data/pg_station_impl.h"

namespace gw::data {

namespace {

// A burst of reads served from one page lasts this long and no longer, as the SQLite files'
// read locks do.
constexpr auto kBurstLimit = std::chrono::milliseconds(20);
// The first page is about a list screen; the following ones grow for a long scan.
constexpr std::size_t kFirstPage = 32;
// Each further page is four times the last up to this cap: 32, 128, 512, then 1024 rows.
constexpr std::size_t kLargestPage = 1024;
// The pause between two tries for a held record; a wait of one second makes about a hundred tries
// at most.
constexpr auto kHoldPoll = std::chrono::milliseconds(10);

Status noRecord() {
  return {kErrNoRecord, {}};
}

// Keys are numbered from one in statement names, so "up" for key 0 becomes "up1". The SQL differs
// with the key, and so must the name.
std::string sqlKind(const char* kind, int key) {
  return Numbered(kind, static_cast<std::size_t>(key + 1));
}

}  // namespace

void PgStation::beginRead() {
  const auto now = Clock::now();
  if (burst_ && now - burstStart_ > kBurstLimit) endBurst();
  if (!burst_) {
    burst_ = true;
    burstStart_ = now;
  }
  // However the burst goes on, no page is served longer than a burst lasts.
  for (auto& f : files_) {
    if (f->pageLive && now - f->pageTime > kBurstLimit) f->pageLive = false;
  }
}

std::vector<PgStation*>& PgStation::registry() {
  static std::vector<PgStation*> stations;
  return stations;
}

void PgStation::endAllBursts() {
  for (PgStation* s : registry()) s->endBurst();
}

void PgStation::answered() {
  burstStart_ = Clock::now();
}

void PgStation::endBurst() {
  burst_ = false;
  for (auto& f : files_) f->pageLive = f->countLive = f->currentLive = false;
}

// Rows of ptr, data and (for a key) the key column, as PgRows with their full keys.
static void rowsOf(const PgFile& f, int key, const PGresult* r, std::vector<PgRow>& rows) {
  const int n = PQntuples(r);
  rows.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    PgRow& row = rows[static_cast<std::size_t>(i)];
    row.pointer = ResultInt32(r, i, 0);
    auto data = ResultBytes(r, i, 1);
    row.data.assign(data.begin(), data.end());
    // Without a key the pointer bytes are the full key, so places in pointer order are compared by
    // the same code as places in a key.
    if (key < 0) {
      row.key.resize(kPointerBytes);
      PutPointer(row.pointer, row.key.data());
      continue;
    }
    auto k = ResultBytes(r, i, 2);
    row.key.assign(k.begin(), k.end());
    // A unique key's column holds the value alone, while the others end in the pointer already.
    // Adding it here gives every full key one form: value bytes, then pointer.
    if (f.keys[static_cast<std::size_t>(key)].unique) {
      row.key.resize(k.size() + kPointerBytes);
      PutPointer(row.pointer, row.key.data() + k.size());
    }
  }
}

Status PgStation::fetchPage(PgFile& f, bool forward, const Bytes* bound, std::size_t limit,
                            bool around) {
  Params p;
  std::string name, sql;
  const char* dir = forward ? ">=" : "<=";
  const char* order = forward ? "" : " DESC";
  around = around && bound;
  // One side of the page: the column, compared with $1 by `op`, in `direction`.
  auto side = [&](const std::string& columns, const std::string& column, const char* op,
                  const char* direction, const char* type) {
    return "SELECT " + columns + " FROM " + f.table + " WHERE " + column + " " + op +
           " $1::" + type + " ORDER BY " + column + direction + " LIMIT $2::integer";
  };
  Bytes highest, sent, edge;  // edge: where what is read starts, in full keys
  if (f.order < 0) {
    p.number(bound ? GetPointer(bound->data())
                   : (forward ? 0 : std::numeric_limits<std::int32_t>::max()));
    if (bound) sent = edge = *bound;
    name = f.name + (around ? ":ptr_around" : forward ? ":ptr_up" : ":ptr_down");
    sql = around ? "(" + side("ptr, data", "ptr", ">=", "", "integer") + ") UNION ALL (" +
                       side("ptr, data", "ptr", "<", " DESC", "integer") + ")"
                 : side("ptr, data", "ptr", dir, order, "integer");
  } else {
    const KeyLayout& layout = f.keys[static_cast<std::size_t>(f.order)];
    if (bound) {
      sent.assign(bound->begin(),
                  bound->begin() + static_cast<std::ptrdiff_t>(layout.unique ? layout.valueBytes
                                                                             : bound->size()));
      p.bytes(sent);
      edge = sent;
      // Below a unique key's value come all its full keys, whatever their pointer.
      if (layout.unique && !forward) edge.resize(layout.valueBytes + kPointerBytes, 0xFF);
    } else if (forward) {
      p.bytes(nullptr, 0);  // below every key
    } else {
      highest.assign(layout.valueBytes + kPointerBytes, 0xFF);
      p.bytes(highest);
    }
    const std::string k = KeyColumn(static_cast<std::size_t>(f.order));
    const std::string columns = "ptr, data, " + k;
    name = f.name + ":" + sqlKind(around ? "around" : forward ? "up" : "down", f.order);
    sql = around ? "(" + side(columns, k, ">=", "", "bytea") + ") UNION ALL (" +
                       side(columns, k, "<", " DESC", "bytea") + ")"
                 : side(columns, k, dir, order, "bytea");
  }
  p.number(static_cast<std::int64_t>(limit));
  f.pageLive = false;
  Result r = run(name, sql, p);
  if (!Succeeded(r.get())) return failure(r.get(), kErrBadKeys);
  rowsOf(f, f.order, r.get(), f.page);
  f.pageForward = forward;
  f.pageLimit = limit;
  if (around) {
    // The records at and after the bound, ascending, then those before it, descending.
    const auto before = std::find_if(f.page.begin(), f.page.end(), [&](const PgRow& row) {
      return CompareKeys(row.key, sent) < 0;
    });
    const auto after = static_cast<std::size_t>(before - f.page.begin());
    const std::size_t under = f.page.size() - after;
    f.highOpen = after < limit;
    f.high = f.highOpen ? Bytes() : f.page[after - 1].key;
    std::reverse(before, f.page.end());
    std::rotate(f.page.begin(), before, f.page.end());
    f.lowOpen = under < limit;
    f.low = f.lowOpen ? Bytes() : f.page.front().key;
    f.pageLive = true;
    answered();
    f.pageTime = burstStart_;
    return Status::Ok();
  }
  const bool full = f.page.size() == limit;
  if (!forward) std::reverse(f.page.begin(), f.page.end());
  Bytes& near = forward ? f.low : f.high;
  Bytes& far = forward ? f.high : f.low;
  bool& nearOpen = forward ? f.lowOpen : f.highOpen;
  bool& farOpen = forward ? f.highOpen : f.lowOpen;
  nearOpen = bound == nullptr;
  near = std::move(edge);
  farOpen = !full;
  far = full ? (forward ? f.page.back().key : f.page.front().key) : Bytes();
  f.pageLive = true;
  answered();
  f.pageTime = burstStart_;
  return Status::Ok();
}

namespace {

bool keyBefore(const PgRow& row, const Bytes& key) {
  return CompareKeys(row.key, key) < 0;
}
bool keyAfter(const Bytes& key, const PgRow& row) {
  return CompareKeys(key, row.key) < 0;
}

enum class PageAnswer : std::uint8_t { Row, NoRecord, Unknown };

// Where the page puts the next record from the file's place in a direction: at `at`, none
// (the page reaches the file's end there), or outside what the page covers.
PageAnswer lookUp(const PgFile& f, bool forward, std::size_t& at) {
  if (!f.pageLive) return PageAnswer::Unknown;
  const std::vector<PgRow>& rows = f.page;
  if (f.place == PgPlace::Unpositioned) {
    if (!(forward ? f.lowOpen : f.highOpen)) return PageAnswer::Unknown;
    if (rows.empty()) return PageAnswer::NoRecord;
    at = forward ? 0 : rows.size() - 1;
    return PageAnswer::Row;
  }
  if (!f.lowOpen && CompareKeys(f.pos, f.low) < 0) return PageAnswer::Unknown;
  if (!f.highOpen && CompareKeys(f.pos, f.high) > 0) return PageAnswer::Unknown;
  // From a record's place reading moves past it; from a place before or after one it may
  // return the record there.
  const bool strict = forward ? f.place != PgPlace::Before : f.place != PgPlace::After;
  const auto firstAbove = std::upper_bound(rows.begin(), rows.end(), f.pos, keyAfter);
  const auto firstAtOrAbove = std::lower_bound(rows.begin(), rows.end(), f.pos, keyBefore);
  if (forward) {
    const auto it = strict ? firstAbove : firstAtOrAbove;
    if (it == rows.end()) return f.highOpen ? PageAnswer::NoRecord : PageAnswer::Unknown;
    at = static_cast<std::size_t>(it - rows.begin());
    return PageAnswer::Row;
  }
  const auto it = strict ? firstAtOrAbove : firstAbove;
  if (it == rows.begin()) return f.lowOpen ? PageAnswer::NoRecord : PageAnswer::Unknown;
  at = static_cast<std::size_t>(it - rows.begin()) - 1;
  return PageAnswer::Row;
}

// Whether the place lies in what the page covers.
bool covered(const PgFile& f) {
  return f.pageLive && f.place != PgPlace::Unpositioned &&
         (f.lowOpen || CompareKeys(f.pos, f.low) >= 0) &&
         (f.highOpen || CompareKeys(f.pos, f.high) <= 0);
}

// Pages of a scan never repeat more than their first row, so a read ends within as many
// fetches as the file has pages; this bounds a read that would not, should the server's
// order ever disagree with the keys' bytes.
constexpr int kMostFetches = 1 << 16;

}  // namespace

Status PgStation::locateNext(PgFile& f, bool forward, bool fresh, PgRow& out) {
  if (f.place == PgPlace::Nowhere) return noRecord();
  if (fresh) f.pageLive = false;
  for (int fetches = 0; fetches < kMostFetches; ++fetches) {
    std::size_t at = 0;
    switch (lookUp(f, forward, at)) {
      case PageAnswer::Row:
        out = f.page[at];
        return Status::Ok();
      case PageAnswer::NoRecord:
        if (f.place == PgPlace::At) f.place = forward ? PgPlace::After : PgPlace::Before;
        return noRecord();
      case PageAnswer::Unknown:
        break;
    }
    // A scan going on past the page reads on from its far end, in growing pages.
    // A read from a new place takes the records on both sides of it: a list builds its
    // screen around the place, and reads before it as well as after.
    Bytes from;
    std::size_t limit = kFirstPage;
    const bool continuing = covered(f) && f.pageForward == forward;
    if (continuing) {
      from = forward ? f.high : f.low;
      limit = std::min(f.pageLimit * 4, kLargestPage);
    } else if (f.place != PgPlace::Unpositioned) {
      from = f.pos;
    }
    const bool bounded = f.place != PgPlace::Unpositioned;
    if (Status s = fetchPage(f, forward, bounded ? &from : nullptr, limit, !continuing); !s.ok())
      return s;
  }
  f.pageLive = false;
  return {kErrBadKeys,
          "Invalid key file: the server's order of " + f.label + " disagrees with its keys"};
}

Status PgStation::locateByKey(PgFile& f, int key, const unsigned char* record, PgRow& out) {
  const KeyLayout& layout = f.keys[static_cast<std::size_t>(key)];
  const std::string k = KeyColumn(static_cast<std::size_t>(key));
  Bytes value(layout.valueBytes + kPointerBytes);
  EncodeKeyValue(layout, record, value.data());
  PutPointer(0, value.data() + layout.valueBytes);
  Params p;
  p.bytes(value.data(), layout.unique ? layout.valueBytes : value.size());
  Result r = run(f.name + ":" + sqlKind("get", key),
                 "SELECT ptr, data, " + k + " FROM " + f.table + " WHERE " + k +
                     (layout.unique ? " = $1::bytea" : " >= $1::bytea ORDER BY " + k + " LIMIT 1"),
                 p);
  if (!Succeeded(r.get())) return failure(r.get(), kErrBadKeys);
  answered();
  std::vector<PgRow> rows;
  rowsOf(f, key, r.get(), rows);
  if (rows.empty()) return noRecord();
  if (!layout.unique && (rows[0].key.size() < layout.valueBytes ||
                         std::memcmp(rows[0].key.data(), value.data(), layout.valueBytes) != 0)) {
    return noRecord();
  }
  out = std::move(rows[0]);
  return Status::Ok();
}

Status PgStation::locateByPointer(PgFile& f, std::int32_t pointer, PgRow& out) {
  Params p;
  p.number(pointer);
  Result r =
      run(f.name + ":get_ptr", "SELECT ptr, data FROM " + f.table + " WHERE ptr = $1::integer", p);
  if (!Succeeded(r.get())) return failure(r.get());
  answered();
  std::vector<PgRow> rows;
  rowsOf(f, -1, r.get(), rows);
  if (rows.empty()) return noRecord();
  out = std::move(rows[0]);
  return Status::Ok();
}

// Must pass before accept, which copies recordLength bytes out of the row whatever its size. With
// a key it also encodes the full key again from the record and compares it with the stored one.
Status PgStation::verify(PgFile& f, const PgRow& row, int key) {
  if (row.data.size() != f.recordLength) {
    return {kErrBadFile, "Invalid data file: record " + std::to_string(row.pointer) + " has " +
                             std::to_string(row.data.size()) + " bytes"};
  }
  if (key < 0) return Status::Ok();
  Bytes expected;
  EncodeFullKey(f.keys, key, row.data.data(), row.pointer, expected);
  if (expected != row.key) {
    // One disagreeing entry puts the key in doubt, so the file is marked on the server as well as
    // this read being refused.
    markDamaged(f);
    return {kErrBadKeys, "Invalid key file: a key entry of " +
                             f.keys[static_cast<std::size_t>(key)].name +
                             " disagrees with its record"};
  }
  return Status::Ok();
}

void PgStation::accept(PgFile& f, const FileDecl& decl, PgRow& row, int key) {
  std::memcpy(decl.buffer.data(), row.data.data(), f.recordLength);
  f.current = row.pointer;
  if (key == f.order) {
    f.pos.swap(row.key);
  } else {
    EncodeFullKey(f.keys, f.order, row.data.data(), row.pointer, f.pos);
  }
  f.currentData.swap(row.data);
  f.place = PgPlace::At;
  f.currentLive = burst_;
}

Status PgStation::read(PgFile& f, const FileDecl& decl, int key, const Locate& locate) {
  beginRead();
  const bool hold = f.holdNext;
  f.holdNext = false;
  if (!hold) {
    PgRow row;
    Status s = locate(false, row);
    if (s.ok()) s = verify(f, row, key);
    if (!s.ok()) {
      if (s.code != kErrNoRecord) f.pageLive = false;  // an end found is no fault of the page
      return s;
    }
    accept(f, decl, row, key);
    return Status::Ok();
  }
  const auto deadline = Clock::now() + std::chrono::seconds(std::max(0, f.holdWait));
  for (;;) {
    PgRow row;
    Status s = locate(true, row);
    if (s.ok()) s = verify(f, row, key);
    if (!s.ok()) {
      f.pageLive = false;
      return s;
    }
    if (row.pointer != f.held) {
      Status why;
      const LockResult r = holdLock(f, row.pointer, why);
      if (r == LockResult::Failed) return why;
      if (r == LockResult::Conflict) {
        if (Clock::now() >= deadline) return heldElsewhere(f, row.pointer);
        endBurst();
        std::this_thread::sleep_for(kHoldPoll);
        beginRead();
        continue;
      }
      if (f.inTransaction) {
        // The transaction keeps every other writer out of the file: the record cannot have
        // changed between the look and the lock.
        if (f.held) unlock(f.lockKey(f.held));
        f.held = row.pointer;
        accept(f, decl, row, key);
        f.pageLive = false;
        return Status::Ok();
      }
      // Held now, so nobody writes it; read it again, as it may have changed or moved
      // between the look and the lock.
      PgRow again;
      s = locate(true, again);
      if (s.ok()) s = verify(f, again, key);
      if (!s.ok() || again.pointer != row.pointer) {
        unlock(f.lockKey(row.pointer));
        f.pageLive = false;
        if (!s.ok()) return s;
        continue;  // another record is at the place now; try for that one
      }
      if (f.held) unlock(f.lockKey(f.held));
      f.held = row.pointer;
      row = std::move(again);
    }
    accept(f, decl, row, key);
    f.pageLive = false;  // the rest of the page was read before the hold
    return Status::Ok();
  }
}

Status PgStation::readHeldInTransaction(PgFile& f, const FileDecl& decl, bool forward) {
  f.holdNext = false;
  beginRead();
  const bool strict = f.place != PgPlace::Unpositioned &&
                      (forward ? f.place != PgPlace::Before : f.place != PgPlace::After);
  const char* op = forward ? (strict ? ">" : ">=") : (strict ? "<" : "<=");
  Params p;
  std::string column, type, columns;
  Bytes edge;
  if (f.order < 0) {
    column = "ptr";
    type = "integer";
    columns = "ptr, data";
    p.number(f.place == PgPlace::Unpositioned
                 ? (forward ? 0 : std::numeric_limits<std::int32_t>::max())
                 : GetPointer(f.pos.data()));
  } else {
    const KeyLayout& layout = f.keys[static_cast<std::size_t>(f.order)];
    column = KeyColumn(static_cast<std::size_t>(f.order));
    type = "bytea";
    columns = "ptr, data, " + column;
    if (f.place != PgPlace::Unpositioned) {
      edge.assign(f.pos.begin(),
                  f.pos.begin() + static_cast<std::ptrdiff_t>(layout.unique ? layout.valueBytes
                                                                            : f.pos.size()));
    } else if (!forward) {
      edge.assign(layout.valueBytes + kPointerBytes, 0xFF);
    }
    p.bytes(edge);
  }
  p.number(f.held);
  p.number(f.lockKey(0));
  const std::string sql =
      "SELECT s.*, CASE WHEN s.ptr = $2::integer THEN true WHEN pg_try_advisory_lock($3::bigint "
      "+ s.ptr) THEN " +
      holdNameSql("$3::bigint + s.ptr", "$4::text") + " ELSE false END FROM (SELECT " + columns +
      " FROM " + f.table + " WHERE " + column + " " + op + " $1::" + type + " ORDER BY " + column +
      (forward ? "" : " DESC") + " LIMIT 1) s";
  const std::string name =
      f.name + ":held_" + sqlKind(forward ? "up" : "down", f.order) + (strict ? "_past" : "_from");
  const int lockColumn = f.order < 0 ? 2 : 3;
  const auto deadline = Clock::now() + std::chrono::seconds(std::max(0, f.holdWait));
  for (;;) {
    Params again = p;
    again.text(holdNameTail());
    Result r = run(name, sql, again);
    if (!Succeeded(r.get())) return failure(r.get(), kErrBadKeys);
    if (PQntuples(r.get()) == 0) {
      if (f.place == PgPlace::At) f.place = forward ? PgPlace::After : PgPlace::Before;
      return noRecord();
    }
    std::vector<PgRow> rows;
    rowsOf(f, f.order, r.get(), rows);
    PgRow& row = rows[0];
    const bool taken = PQgetvalue(r.get(), 0, lockColumn)[0] != 0;
    if (!taken) {
      if (Clock::now() >= deadline) return heldElsewhere(f, row.pointer);
      endBurst();
      std::this_thread::sleep_for(kHoldPoll);
      beginRead();
      continue;
    }
    if (row.pointer != f.held) {
      if (f.held) unlock(f.lockKey(f.held));
      f.held = row.pointer;
    }
    if (Status s = verify(f, row, f.order); !s.ok()) return s;
    accept(f, decl, row, f.order);
    f.pageLive = false;
    return Status::Ok();
  }
}

// Changes the file's state on the server only; f.keysValid is not touched here. The outcome is
// ignored, so the caller still reports the key error it found.
void PgStation::markDamaged(PgFile& f) {
  if (txn_.active) return;  // a rollback would undo the mark; the next read finds it again
  exec("UPDATE " + schemaSql_ + ".gearwick_files SET state = " + QuoteLiteral(kStateDamaged) +
       " WHERE file = " + QuoteLiteral(f.name));
}

LockResult PgStation::lockRecord(PgFile& f, std::int32_t pointer, Status& why) {
  return holdLock(f, pointer, why);
}

void PgStation::unlockRecord(PgFile& f, std::int32_t pointer) {
  unlock(f.lockKey(pointer));
}

// Called only after the statement that ended the note has succeeded.
void PgStation::endMark(PgFile& f, std::int32_t pointer) {
  f.marked.erase(pointer);
  // A rollback brings the note back, so the mark must come back with it.
  if (txn_.active) txn_.unmarked.emplace_back(&f, pointer);
}

Result PgStation::write(const std::string& name, const std::string& sql, const Params& params,
                        bool canConflict) {
  endAllBursts();
  if (!txn_.active || !canConflict) return run(name, sql, params);
  // A refused write must not take the whole transaction with it.
  Result mark = exec("SAVEPOINT gearwick_write");
  if (!Succeeded(mark.get())) return mark;
  Result r = run(name, sql, params);
  exec(Succeeded(r.get()) ? "RELEASE SAVEPOINT gearwick_write"
                          : "ROLLBACK TO SAVEPOINT gearwick_write");
  return r;
}

Status PgStation::writeOutcome(const PGresult* r) {
  if (!Succeeded(r)) return failure(r, kErrBadKeys);
  if (PQntuples(r) == 0) return {kErrNoRecord, "Record not available: another station deleted it"};
  return Status::Ok();
}

Status PgStation::add(PgFile& f, const FileDecl& decl) {
  if (txn_.lost) return {kErrTransactionLost, {}};
  std::string columns, values;
  for (std::size_t i = 0; i < f.keys.size(); ++i) {
    columns += ", " + KeyColumn(i);
    values += Numbered(", $", i + 2) + "::bytea" + (f.keys[i].unique ? "" : " || int4send(p)");
  }
  const std::string sequence = schemaSql_ + "." + QuoteIdentifier(ServerTableName(f.name) + "_ptr");
  const std::string sql = "INSERT INTO " + f.table + "(ptr, data" + columns +
                          ") SELECT p, $1::bytea" + values + " FROM (SELECT nextval(" +
                          QuoteLiteral(sequence) +
                          ")::integer AS p) AS n ON CONFLICT DO NOTHING RETURNING ptr";
  const std::string counted =
      "WITH added AS (" + sql + "), counted AS (UPDATE " + schemaSql_ +
      ".gearwick_files SET records = records + 1 WHERE file = " + QuoteLiteral(f.name) +
      " AND EXISTS (SELECT 1 FROM added)) SELECT ptr FROM added";
  const unsigned char* record = decl.buffer.data();
  Params p;
  p.bytes(record, f.recordLength);
  std::vector<Bytes> keys(f.keys.size());
  for (std::size_t i = 0; i < f.keys.size(); ++i) {
    keys[i].resize(f.keys[i].valueBytes);
    EncodeKeyValue(f.keys[i], record, keys[i].data());
    p.bytes(keys[i]);
  }
  // A repeated unique value inserts nothing (and names no row): no savepoint is needed for it.
  endAllBursts();
  Result r =
      txn_.active ? run(f.name + ":add_in_transaction", sql, p) : run(f.name + ":add", counted, p);
  if (!Succeeded(r.get())) return failure(r.get(), kErrBadKeys);
  if (PQntuples(r.get()) != 1) return {kErrDuplicate, {}};
  if (txn_.active) ++f.pendingCount;
  const std::int32_t pointer = ResultInt32(r.get(), 0, 0);
  releaseHold(f, true);
  f.current = pointer;
  f.currentData.assign(record, record + f.recordLength);
  EncodeFullKey(f.keys, f.order, record, pointer, f.pos);
  f.place = PgPlace::At;
  return Status::Ok();
}

Status PgStation::put(PgFile& f, const FileDecl& decl) {
  if (txn_.lost) return {kErrTransactionLost, {}};
  if (!f.current) return {kErrNoCurrent, {}};
  std::string sets;
  for (std::size_t i = 0; i < f.keys.size(); ++i) {
    sets += ", " + KeyColumn(i) + Numbered(" = $", i + 2) + "::bytea";
  }
  const std::int32_t pointer = f.current;
  const std::string update = "UPDATE " + f.table + " SET data = $1::bytea" + sets +
                             Numbered(" WHERE ptr = $", f.keys.size() + 2) +
                             "::integer RETURNING ptr";
  const bool noted = f.marked.count(pointer) > 0;
  const std::string sql = noted ? "WITH written AS (" + update + ")" + endingNote(f, "written") +
                                      " SELECT ptr FROM written"
                                : update;
  bool temporary = false;
  if (Status s = holdForWrite(f, pointer, temporary); !s.ok()) return s;
  const unsigned char* record = decl.buffer.data();
  Params p;
  p.bytes(record, f.recordLength);
  std::vector<Bytes> keys(f.keys.size());
  // Inside a transaction that keeps other writers out, only a new value of a unique key can
  // refuse the change of a record read under this station's hold; without one it needs no
  // savepoint.
  bool canConflict =
      !f.inTransaction || f.held != pointer || f.currentData.size() != f.recordLength;
  Bytes stored;
  for (std::size_t i = 0; i < f.keys.size(); ++i) {
    EncodeKeyColumn(f.keys, static_cast<int>(i), record, pointer, keys[i]);
    p.bytes(keys[i]);
    if (f.keys[i].unique && !canConflict) {
      EncodeKeyColumn(f.keys, static_cast<int>(i), f.currentData.data(), pointer, stored);
      canConflict = stored != keys[i];
    }
  }
  p.number(pointer);
  Status status;
  if (!canConflict && !noted) {
    // Nothing can refuse it, so it travels with the transaction's next statement (usually
    // its COMMIT). The record cannot go while the file is locked; should it have gone all the
    // same, the division fails and the transaction with it.
    std::string sets = "data = " + HexBytes(record, f.recordLength);
    for (std::size_t i = 0; i < f.keys.size(); ++i) {
      sets += ", " + KeyColumn(i) + " = " + HexBytes(keys[i].data(), keys[i].size());
    }
    endAllBursts();
    deferWrite("WITH written AS (UPDATE " + f.table + " SET " + sets + " WHERE ptr = " +
               std::to_string(pointer) + " RETURNING ptr) SELECT 1 / count(*) FROM written");
  } else {
    Result r = write(f.name + (noted ? ":put_noted" : ":put"), sql, p, canConflict);
    status = writeOutcome(r.get());
  }
  afterWrite(f, pointer, temporary, status.ok());
  if (!status.ok()) return status;
  if (noted) endMark(f, pointer);
  f.currentData.assign(record, record + f.recordLength);
  EncodeFullKey(f.keys, f.order, record, pointer, f.pos);
  f.place = PgPlace::At;
  return Status::Ok();
}

Status PgStation::remove(PgFile& f) {
  if (txn_.lost) return {kErrTransactionLost, {}};
  if (!f.current) return {kErrNoCurrent, {}};
  const std::int32_t pointer = f.current;
  bool temporary = false;
  if (Status s = holdForWrite(f, pointer, temporary); !s.ok()) return s;
  Params p;
  p.number(pointer);
  const std::string del = "DELETE FROM " + f.table + " WHERE ptr = $1::integer RETURNING ptr";
  const bool noted = f.marked.count(pointer) > 0;
  const std::string note = noted ? endingNote(f, "gone") : std::string();
  const std::string count =
      txn_.active
          ? std::string()
          : ", counted AS (UPDATE " + schemaSql_ +
                ".gearwick_files SET records = records - 1 WHERE file = " + QuoteLiteral(f.name) +
                " AND EXISTS (SELECT 1 FROM gone))";
  Result r = write(
      f.name + ":delete" + (txn_.active ? "_in_transaction" : "") + (noted ? "_noted" : ""),
      "WITH gone AS (" + del + ")" + count + note + " SELECT ptr FROM gone", p, !f.inTransaction);
  const Status status = writeOutcome(r.get());
  afterWrite(f, pointer, temporary, status.ok());
  if (!status.ok()) return status;
  if (txn_.active) --f.pendingCount;
  if (noted) endMark(f, pointer);
  // The place stays where the record was, so reading on continues after it.
  f.current = 0;
  return Status::Ok();
}

// Tells whether a record other than the current one has the value in the caller's buffer. On a
// failed query found stays false and the status tells why.
Status PgStation::duplicateKey(PgFile& f, int key, const FileDecl& decl, bool& found) {
  found = false;
  endBurst();
  const KeyLayout& layout = f.keys[static_cast<std::size_t>(key)];
  const std::string k = KeyColumn(static_cast<std::size_t>(key));
  Bytes low(layout.valueBytes + kPointerBytes);
  EncodeKeyValue(layout, decl.buffer.data(), low.data());
  PutPointer(0, low.data() + layout.valueBytes);
  Bytes high = low;
  // For a key that is not unique, the range runs from the value with pointer 0 to the value with
  // pointer bytes all 0xFF, which takes in every record of that value and none of another.
  std::fill(high.begin() + static_cast<std::ptrdiff_t>(layout.valueBytes), high.end(), 0xFF);
  Params p;
  // Keeps a record being edited from counting as its own duplicate. Without a current record this
  // is 0, which stands for no record and so excludes none.
  p.number(f.current);
  std::string where;
  if (layout.unique) {
    p.bytes(low.data(), layout.valueBytes);
    where = k + " = $2::bytea";
  } else {
    p.bytes(low);
    p.bytes(high);
    where = k + " >= $2::bytea AND " + k + " <= $3::bytea";
  }
  Result r =
      run(f.name + ":" + sqlKind("dup", key),
          "SELECT 1 FROM " + f.table + " WHERE " + where + " AND ptr <> $1::integer LIMIT 1", p);
  if (!Succeeded(r.get())) return failure(r.get(), kErrBadKeys);
  found = PQntuples(r.get()) > 0;
  return Status::Ok();
}

Status PgStation::recordCount(PgFile& f, std::int32_t& count) {
  count = 0;
  beginRead();
  if (f.countLive) {  // read with the open, in this burst
    count = static_cast<std::int32_t>(f.countRead + f.pendingCount);
    return Status::Ok();
  }
  // Kept beside the file by every add and delete: counting a million rows would cost a list
  // screen tens of milliseconds.
  Result r = run(
      f.name + ":count",
      "SELECT records FROM " + schemaSql_ + ".gearwick_files WHERE file = " + QuoteLiteral(f.name),
      Params{});
  if (!Succeeded(r.get())) return failure(r.get());
  if (PQntuples(r.get()) != 1 || PQgetisnull(r.get(), 0, 0)) {
    return {kErrBadFile, "Invalid data file: its record count is missing on the server"};
  }
  count = static_cast<std::int32_t>(ResultInt64(r.get(), 0, 0) + f.pendingCount);
  f.countRead = ResultInt64(r.get(), 0, 0);
  f.countLive = burst_;
  return Status::Ok();
}

}  // namespace gw::data
