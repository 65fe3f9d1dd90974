// Reading, positioning, holding and writing records.
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/data/file_schema.h"
#include "platform/data/sqlite_station.h"

namespace gw {

using namespace data;

namespace {

Status noRecord() {
  return {kErrNoRecord, {}};
}

}  // namespace

// Prepared once, at first use. A statement that cannot be made names a key column or index
// the file lacks.
Status SqliteStation::prepare(Statement& s, const std::string& sql) {
  if (s) return Status::Ok();
  if (Prepare(db_.get(), sql, s) == SQLITE_OK) return Status::Ok();
  return {kErrBadKeys, std::string("Invalid key file: ") + sqlite3_errmsg(db_.get())};
}

// Key -1 means record-pointer order, whose statements sit in the extra last entry of keyStatements
// and need no key column or index. The result comes back through status, which a caller passes in
// fresh: when the statements already exist it is not assigned, and the test before the end check
// reads it as it came. Use the returned statements only when status is ok.
KeyStatements& SqliteStation::statementsFor(OpenedFile& f, int key, Status& status) {
  const std::string table = f.alias + ".records";
  if (key < 0) {
    KeyStatements& ks = f.keyStatements.back();
    status =
        prepare(ks.ascending, "SELECT ptr, data FROM " + table + " WHERE ptr >= ?1 ORDER BY ptr");
    if (status.ok()) {
      status = prepare(ks.descending,
                       "SELECT ptr, data FROM " + table + " WHERE ptr <= ?1 ORDER BY ptr DESC");
    }
    return ks;
  }
  KeyStatements& ks = f.keyStatements[static_cast<std::size_t>(key)];
  // prepareKey makes ascending last, so finding it set proves the other three. After a failure
  // halfway it is still null, and the next call makes just the ones that are lacking.
  if (!ks.ascending) status = prepareKey(f, key, ks);  // all four are made together
  if (status.ok() && !ks.endsChecked) {
    status = checkKeyEnds(f, key);
    ks.endsChecked = status.code != kErrLocked;  // else the next read tries again
  }
  return ks;
}

// INDEXED BY makes SQLite refuse the statement when the index is missing, where it would otherwise
// scan the table, so a missing index shows here as a bad key file.
Status SqliteStation::prepareKey(OpenedFile& f, int key, KeyStatements& ks) {
  const std::string table = f.alias + ".records";
  Status status;
  const std::string k = KeyColumn(static_cast<std::size_t>(key));
  const std::string from =
      " FROM " + table + " INDEXED BY " + KeyIndex(static_cast<std::size_t>(key)) + " WHERE " + k;
  const std::string columns = "SELECT ptr, data, " + k;
  const bool unique = f.keys[static_cast<std::size_t>(key)].unique;
  // A unique key's column holds the value alone, so equality finds its row. Any other key's column
  // holds the value with the pointer appended, so the statement seeks the first entry at or above
  // the value with pointer 0. With the value under pointers 5 and 9 it gives 5. It may also land
  // on a higher value, which locateByKey must reject.
  status = prepare(ks.point, unique ? columns + from + " = ?1"
                                    : columns + from + " >= ?1 ORDER BY " + k + " LIMIT 1");
  if (status.ok()) {
    // The range form takes every entry of one value, whatever its pointer. ?3 is the record to
    // leave out, numbered alike in both forms so that duplicateKey binds it the same way.
    status = prepare(ks.duplicate, unique ? "SELECT ptr" + from + " = ?1 AND ptr <> ?3 LIMIT 1"
                                          : "SELECT ptr" + from + " >= ?1 AND " + k +
                                                " < ?2 AND ptr <> ?3 LIMIT 1");
  }
  if (status.ok())
    status = prepare(ks.descending, columns + from + " <= ?1 ORDER BY " + k + " DESC");
  if (status.ok()) status = prepare(ks.ascending, columns + from + " >= ?1 ORDER BY " + k);
  return status;
}

// The row's full key (value and pointer) in f.rowKey, from a statement whose columns are
// ptr, data and (for a key) the key column.
static void rowKeyOf(OpenedFile& f, int key, sqlite3_stmt* s, std::int32_t pointer) {
  if (key < 0) {
    // In record-pointer order the encoded pointer is the whole key.
    f.rowKey.resize(kPointerBytes);
    PutPointer(pointer, f.rowKey.data());
    return;
  }
  const auto* k = static_cast<const unsigned char*>(sqlite3_column_blob(s, 2));
  const auto n = static_cast<std::size_t>(sqlite3_column_bytes(s, 2));
  f.rowKey.assign(k, k + n);
  // A unique key's column lacks the pointer, so it is appended here. For both kinds of key rowKey
  // then has one shape, value and then pointer, which is what pos and EncodeFullKey hold and what
  // CompareKeys is given.
  if (f.keys[static_cast<std::size_t>(key)].unique) {
    f.rowKey.resize(n + kPointerBytes);
    PutPointer(pointer, f.rowKey.data() + n);
  }
}

// The data pointer aims into the row of s and dies when s is stepped, reset or finalized, which
// endBurst does to busy statements. A candidate must therefore be verified and accepted before any
// of these.
static void fillCandidate(Candidate& c, sqlite3_stmt* s, int key, bool keyIsOrder,
                          sqlite3_stmt* scan) {
  c.pointer = static_cast<std::int32_t>(sqlite3_column_int64(s, 0));
  c.data = static_cast<const unsigned char*>(sqlite3_column_blob(s, 1));
  c.dataBytes = sqlite3_column_bytes(s, 1);
  c.key = key;
  c.keyIsOrder = keyIsOrder;
  c.scan = scan;
}

sqlite3_stmt* SqliteStation::rowsAhead(OpenedFile& f, int key, bool forward) {
  if (!f.prefetch.IsOpen() || key < 0) return nullptr;
  KeyStatements& ks = f.keyStatements[static_cast<std::size_t>(key)];
  Statement& s = forward ? ks.ahead : ks.behind;
  const std::string k = KeyColumn(static_cast<std::size_t>(key));
  // The index alone answers: it holds the key and the pointer.
  const Status status =
      prepare(s, "SELECT ptr FROM " + f.alias + ".records INDEXED BY " +
                     KeyIndex(static_cast<std::size_t>(key)) + " WHERE " + k +
                     (forward ? " >= ?1 ORDER BY " + k : " <= ?1 ORDER BY " + k + " DESC") +
                     " LIMIT " + std::to_string(kRowsAhead));
  // Read-ahead only saves time, so a statement that cannot be made means going without it, not a
  // failed read.
  if (!status.ok()) return nullptr;
  Rewind(s.get());
  return s.get();
}

// Any result other than a row ends the collecting, an error included, and the pointers gathered so
// far are still asked for.
void SqliteStation::readAhead(OpenedFile& f, sqlite3_stmt* pointers) {
  std::vector<std::int64_t> rows;
  while (sqlite3_step(pointers) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(pointers, 0));
  Rewind(pointers);
  f.prefetch.Rows(std::move(rows));
}

void SqliteStation::bindScanStart(OpenedFile& f, sqlite3_stmt* s, bool forward) {
  const KeyLayout& layout = f.keys[static_cast<std::size_t>(f.order)];
  if (f.place == Place::Unpositioned && forward) {
    sqlite3_bind_zeroblob(s, 1, 0);  // an empty blob: below every key (a null would match none)
  } else if (f.place == Place::Unpositioned) {
    // One pointer's length more than a unique key's value, all 0xFF: SQLite sorts a longer blob
    // after its own prefix, so this stands above even a value made of 0xFF bytes.
    f.scratch.assign(layout.valueBytes + kPointerBytes, 0xFF);
    sqlite3_bind_blob(s, 1, f.scratch.data(), static_cast<int>(f.scratch.size()), SQLITE_TRANSIENT);
  } else {
    // For a unique key the pointer at the end of pos is left off, since the column has none. Bound
    // with it, the start would sort just above the row at pos, and an ascending scan from Before
    // would miss that row. Starting on the value itself may give the row at pos again, which
    // locateNext then drops.
    const std::size_t n = layout.unique ? layout.valueBytes : f.pos.size();
    sqlite3_bind_blob(s, 1, f.pos.data(), static_cast<int>(n), SQLITE_TRANSIENT);
  }
}

// Finds the neighbour of the file's place without moving pos: only accept does that. A live scan
// is simply stepped once more. Otherwise the scan restarts at pos, inclusive, and the loop passes
// over what the place says was already given.
Status SqliteStation::locateNext(OpenedFile& f, bool forward, Candidate& c) {
  if (f.place == Place::Nowhere) return noRecord();
  Status status;
  KeyStatements& ks = statementsFor(f, f.order, status);
  if (!status.ok()) return status;
  sqlite3_stmt* s = forward ? ks.ascending.get() : ks.descending.get();
  const bool continuing = f.live == s && f.place == Place::At;
  if (!continuing) {
    Rewind(s);
    if (f.order < 0) {
      // Pointers start at 1, so 0 lies below the first record, and the largest 64-bit integer
      // above the last.
      std::int64_t from = forward ? 0 : std::numeric_limits<std::int64_t>::max();
      if (f.place != Place::Unpositioned) from = GetPointer(f.pos.data());
      sqlite3_bind_int64(s, 1, from);
    } else {
      bindScanStart(f, s, forward);
    }
  }
  // A scan whose first record had to wait for the disk asks for the pages of the records after
  // it at once: a scan that starts is mostly a screenful.
  bool watched = !continuing && f.order >= 0 && f.prefetch.IsOpen();
  for (;;) {
    // The clock is read only for the first step of a new key scan, so a continuing scan does not
    // pay for it.
    const Clock::time_point started = watched ? Clock::now() : Clock::time_point{};
    const int rc = sqlite3_step(s);
    if (watched && (f.coldAtOpen || Clock::now() - started > kSlowRead)) {
      if (sqlite3_stmt* ahead = rowsAhead(f, f.order, forward)) {
        bindScanStart(f, ahead, forward);
        readAhead(f, ahead);
      }
    }
    // Both are cleared after the first step, so a row passed over below cannot set off a second
    // read-ahead.
    if (watched) f.coldAtOpen = false;
    watched = false;
    if (rc == SQLITE_DONE) {
      f.live = nullptr;
      // The place moves past pos, so turning round gives the last record again: at 5 in a file of
      // 3 and 5, next finds nothing and previous then gives 5. Another next searches again from
      // pos and finds a record added since. An Unpositioned file stays so.
      if (f.place == Place::At) f.place = forward ? Place::After : Place::Before;
      return noRecord();
    }
    if (rc != SQLITE_ROW) {
      f.live = nullptr;
      Status failure = noteFailure(rc, kErrBadKeys);
      // Extended result codes are on, and the primary code is the low byte: SQLITE_CORRUPT_INDEX
      // is 779, and 779 & 0xFF is 11, SQLITE_CORRUPT. noteFailure goes first because markDamaged
      // runs statements of its own on the connection, which replace its last error.
      if ((rc & 0xFF) == SQLITE_CORRUPT) markDamaged(f);
      return failure;
    }
    const auto pointer = static_cast<std::int32_t>(sqlite3_column_int64(s, 0));
    rowKeyOf(f, f.order, s, pointer);
    if (!continuing && f.place != Place::Unpositioned) {
      const int cmp = CompareKeys(f.rowKey, f.pos);
      // Before and After take an entry equal to pos, At does not. Going forward with pos at 40 and
      // entries 40 and 50, Before gives 40, while At passes over it and gives 50.
      const bool wanted = forward ? (f.place == Place::Before ? cmp >= 0 : cmp > 0)
                                  : (f.place == Place::After ? cmp <= 0 : cmp < 0);
      if (!wanted) continue;
    }
    fillCandidate(c, s, f.order, true, s);
    return Status::Ok();
  }
}

Status SqliteStation::locateByKey(OpenedFile& f, int key, const unsigned char* record,
                                  Candidate& c) {
  Status status;
  KeyStatements& ks = statementsFor(f, key, status);
  if (!status.ok()) return status;
  const KeyLayout& layout = f.keys[static_cast<std::size_t>(key)];
  sqlite3_stmt* s = ks.point.get();
  Rewind(s);
  f.scratch.resize(layout.valueBytes + kPointerBytes);
  EncodeKeyValue(layout, record, f.scratch.data());
  // Pointer 0 is lower than any given to a record, so the search starts at the value's first
  // entry.
  PutPointer(0, f.scratch.data() + layout.valueBytes);
  const std::size_t bound = layout.unique ? layout.valueBytes : f.scratch.size();
  sqlite3_bind_blob(s, 1, f.scratch.data(), static_cast<int>(bound), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) return noRecord();
  if (rc != SQLITE_ROW) {
    Status failure = noteFailure(rc, kErrBadKeys);
    if ((rc & 0xFF) == SQLITE_CORRUPT) markDamaged(f);
    return failure;
  }
  const auto pointer = static_cast<std::int32_t>(sqlite3_column_int64(s, 0));
  rowKeyOf(f, key, s, pointer);
  // The search is for "at or above", so without the value it finds the next one: asked for 40
  // among 30 and 50 it lands on 50, and this comparison turns that into no record.
  if (!layout.unique && (f.rowKey.size() < layout.valueBytes ||
                         std::memcmp(f.rowKey.data(), f.scratch.data(), layout.valueBytes) != 0)) {
    return noRecord();
  }
  // There is no scan to continue from, so the next NextRecord or PreviousRecord starts one at the
  // new position.
  fillCandidate(c, s, key, key == f.order, nullptr);
  return Status::Ok();
}

Status SqliteStation::locateByPointer(OpenedFile& f, std::int32_t pointer, Candidate& c) {
  Status status =
      prepare(f.byPointer, "SELECT ptr, data FROM " + f.alias + ".records WHERE ptr = ?1");
  if (!status.ok()) return status;
  sqlite3_stmt* s = f.byPointer.get();
  Rewind(s);
  sqlite3_bind_int64(s, 1, pointer);
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_DONE) return noRecord();
  if (rc != SQLITE_ROW) return noteFailure(rc, kErrBadFile);
  rowKeyOf(f, -1, s, pointer);
  // Key -1 tells verifyKey that no index entry was used, leaving only the record's length to
  // check. The pointer serves as the position only when the file is read in pointer order.
  fillCandidate(c, s, -1, f.order < 0, nullptr);
  return Status::Ok();
}

Status SqliteStation::verifyKey(OpenedFile& f, const Candidate& c) {
  // The length comes first: the key encoding below and the copies in accept take the record to be
  // recordLength bytes long.
  if (c.dataBytes != f.recordLength) {
    return {kErrBadFile, "Invalid data file: record " + std::to_string(c.pointer) + " has " +
                             std::to_string(c.dataBytes) + " bytes"};
  }
  if (c.key < 0) return Status::Ok();
  // The key is made anew from the record's bytes and must match the entry that led here, byte for
  // byte. This overwrites scratch. After markDamaged the candidate's data may be gone, so the
  // message uses only its key number.
  EncodeFullKey(f.keys, c.key, c.data, c.pointer, f.scratch);
  if (f.scratch != f.rowKey) {
    markDamaged(f);
    return {kErrBadKeys, "Invalid key file: a key entry of " +
                             f.keys[static_cast<std::size_t>(c.key)].name +
                             " disagrees with its record"};
  }
  return Status::Ok();
}

// Every read checks the key entries it meets against their records, but an entry that sorts
// before or after every real value is met by no read that starts at a value, as a list does:
// the customer behind it would be missing without a word. So OpenFile checks each key's first
// and last entry, and the first read through a key does when another station's commit kept
// OpenFile from it.
Status SqliteStation::checkKeyEnds(OpenedFile& f, int key) {
  const std::string k = KeyColumn(static_cast<std::size_t>(key));
  for (const char* order : {" ASC", " DESC"}) {
    Statement s;
    int rc =
        Prepare(db_.get(),
                "SELECT ptr, data, " + k + " FROM " + f.alias + ".records INDEXED BY " +
                    KeyIndex(static_cast<std::size_t>(key)) + " ORDER BY " + k + order + " LIMIT 1",
                s);
    const Clock::time_point started = Clock::now();
    if (rc == SQLITE_OK) rc = sqlite3_step(s.get());
    // Noted for the first key scan, which reads ahead on this flag even when its own first step is
    // quick.
    if (Clock::now() - started > kSlowRead) f.coldAtOpen = true;
    if (rc == SQLITE_DONE) return Status::Ok();  // no records
    if (rc != SQLITE_ROW) {
      Status failure = noteFailure(rc, kErrBadKeys);
      s.reset();
      if ((rc & 0xFF) == SQLITE_CORRUPT) markDamaged(f);
      return failure;
    }
    Candidate c;
    c.pointer = static_cast<std::int32_t>(sqlite3_column_int64(s.get(), 0));
    c.data = static_cast<const unsigned char*>(sqlite3_column_blob(s.get(), 1));
    c.dataBytes = sqlite3_column_bytes(s.get(), 1);
    c.key = key;
    if (c.dataBytes != f.recordLength) continue;  // reading that record tells
    rowKeyOf(f, key, s.get(), c.pointer);
    Status verified = verifyKey(f, c);
    s.reset();
    if (!verified.ok()) return verified;
  }
  return Status::Ok();
}

// Makes the candidate the current record: its bytes go to the program's buffer and to currentData,
// its key to pos. The caller must have run verifyKey, and no statement may have been reset in
// between.
void SqliteStation::accept(OpenedFile& f, const FileDecl& decl, const Candidate& c) {
  std::memcpy(decl.buffer.data(), c.data, f.recordLength);
  f.currentData.assign(c.data, c.data + f.recordLength);
  f.current = c.pointer;
  if (c.keyIsOrder) {
    // rowKey is already the position in reading order, so swapping saves encoding it again. Found
    // through another key, the record has its position worked out from its bytes instead.
    f.pos.swap(f.rowKey);
  } else {
    EncodeFullKey(f.keys, f.order, c.data, c.pointer, f.pos);
  }
  f.place = Place::At;
  f.live = c.scan;
}

void SqliteStation::positionAt(OpenedFile& f, const unsigned char* record, std::int32_t pointer) {
  EncodeFullKey(f.keys, f.order, record, pointer, f.pos);
  f.place = Place::At;
  // No scan stands at this position, so the next read must start one from pos.
  f.live = nullptr;
}

// The frame of every single-record read: find, verify, hold if asked, accept. locate may run
// several times, so it must give its answer from the file's place and the program's buffer,
// neither of which changes before accept.
template <class Locate>
Status SqliteStation::read(OpenedFile& f, const FileDecl& decl, Locate locate) {
  // beginRead stands first so that it runs inside a transaction too.
  bool continued = beginRead(f) && !txn_.active;
  const bool hold = f.holdNext;
  // A hold request counts for one read, even one that fails.
  f.holdNext = false;
  // One deadline covers all rounds of the loop, so meeting several held records does not lengthen
  // the wait. A negative wait counts as 0.
  const auto deadline = Clock::now() + std::chrono::seconds(std::max(0, f.holdWait));
  for (;;) {
    Candidate c;
    yieldOnBusy_ = continued;
    Status status = locate(c);
    yieldOnBusy_ = false;
    if (continued && status.code == kErrLocked) {
      // Let go of the burst's read locks, which the other station's commit may be waiting
      // for, then wait for that commit as usual.
      endBurst();
      beginRead(f);
      status = locate(c);
    }
    continued = false;
    if (status.ok()) status = verifyKey(f, c);
    if (!status.ok()) {
      f.live = nullptr;
      return status;
    }
    if (!hold || c.pointer == f.held) {
      accept(f, decl, c);
      return Status::Ok();
    }
    // A single try, without waiting, as the read lock is still kept. The earlier hold is let go
    // only once the new one is taken, so a failure here leaves it in place.
    LockResult r = f.lock.Hold(c.pointer, Clock::now());
    if (r == LockResult::Taken) {
      // The read lock was kept from the read to the hold, so no commit came between.
      if (f.held) f.lock.Release(f.held);
      f.held = c.pointer;
      accept(f, decl, c);
      return Status::Ok();
    }
    if (r == LockResult::Failed) return {kErrFileSystem, "File system error: cannot lock a record"};
    // Another station holds it. Wait without the read lock (its commit needs our readers
    // gone), then look again: it may have changed or deleted the record meanwhile.
    const std::int32_t wanted = c.pointer;
    // This resets the statement c points into, so from here on only the copied pointer may be
    // used.
    endBurst();
    r = f.lock.Hold(wanted, deadline);
    if (r == LockResult::Conflict) return heldElsewhere(f, wanted);
    if (r == LockResult::Failed) return {kErrFileSystem, "File system error: cannot lock a record"};
    beginRead(f);
    Candidate again;
    status = locate(again);
    if (status.ok()) status = verifyKey(f, again);
    // The hold is good only if the search still ends at the same record. If 12 was deleted during
    // the wait and the search now gives 15, the hold on 12 is released and the loop starts over
    // for 15.
    if (status.ok() && again.pointer == wanted) {
      if (f.held) f.lock.Release(f.held);
      f.held = wanted;
      accept(f, decl, again);
      return Status::Ok();
    }
    f.lock.Release(wanted);
    f.live = nullptr;
    if (!status.ok()) return status;
    // Another record is at the place now; try for that one.
  }
}

Status SqliteStation::next(OpenedFile& f, const FileDecl& decl, bool forward) {
  return read(f, decl, [&](Candidate& c) { return locateNext(f, forward, c); });
}

Status SqliteStation::getByKey(OpenedFile& f, const FileDecl& decl, int key) {
  // The buffer supplies the key value and later receives the record. It is overwritten only in
  // accept, so a repeated search still sees the value asked for.
  return read(f, decl, [&](Candidate& c) { return locateByKey(f, key, decl.buffer.data(), c); });
}

Status SqliteStation::getByPointer(OpenedFile& f, const FileDecl& decl, std::int32_t pointer) {
  // Pointer 0 succeeds without reading and leaves no current record; a negative one does the same
  // but reports no record. The buffer and the reading place stay as they were.
  if (pointer <= 0) {
    f.current = 0;
    return pointer == 0 ? Status::Ok() : noRecord();
  }
  return read(f, decl, [&](Candidate& c) { return locateByPointer(f, pointer, c); });
}

void SqliteStation::markDamaged(OpenedFile& f) {
  if (txn_.active) return;  // a rollback would undo the mark; the next read finds it again
  // Resets every busy statement, so a candidate's data must not be used after markDamaged. The
  // update's result is not looked at, as callers return the damage they found in any case.
  endBurst();
  Execute(db_.get(),
          ("UPDATE " + f.alias + ".meta SET value='damaged' WHERE name='state'").c_str());
}

LockResult SqliteStation::lockRecord(OpenedFile& f, std::int32_t pointer, Status& why) {
  // The deadline is now, so this tries once. On a conflict why is left alone, and the caller has
  // to go by the result.
  const LockResult r = f.lock.Hold(pointer, Clock::now());
  if (r == LockResult::Failed) why = {kErrFileSystem, "File system error: cannot lock a record"};
  return r;
}

void SqliteStation::unlockRecord(OpenedFile& f, std::int32_t pointer) {
  f.lock.Release(pointer);
}

// 43, with the station that holds the record when its entry in the lock file names it.
Status SqliteStation::heldElsewhere(OpenedFile& f, std::int32_t pointer) {
  Status s{kErrHeld};
  if (auto holder = f.lock.HolderOf(pointer)) s.holder = Describe(*holder);
  return s;
}

Status SqliteStation::add(OpenedFile& f, const FileDecl& decl) {
  if (Status s = writeAllowed(); !s.ok()) return s;
  std::string columns, values;
  for (std::size_t i = 0; i < f.keys.size(); ++i) {
    // ?1 is the record, so key 0 is ?2, key 1 is ?3 and so on; the binding loop below uses the
    // same i + 2.
    const std::string param = Numbered("?", i + 2);
    columns += ", " + KeyColumn(i);
    values += ", " + (f.keys[i].unique ? param : "gw_keyptr(" + param + ", p)");
  }
  const std::string schema = f.alias + ".";
  // The pointer is chosen inside the statement, under its write lock: one past the highest
  // ever given (AUTOINCREMENT's sequence), within the 32 bits of a record pointer.
  Status status = prepare(
      f.insert, "INSERT INTO " + schema + "records(ptr, data" + columns + ") SELECT p, ?1" +
                    values + " FROM (SELECT max(coalesce((SELECT seq FROM " + schema +
                    "sqlite_sequence WHERE name='records'), 0), coalesce((SELECT max(ptr) FROM " +
                    schema + "records), 0)) + 1 AS p) WHERE p <= 2147483647");
  if (!status.ok()) return status;
  // Lives to the end of the method, so the backup gate stays entered until the write is finished.
  WriteGate gate(*this);
  if (!gate.status.ok()) return gate.status;
  endBurst();
  sqlite3_stmt* s = f.insert.get();
  const unsigned char* record = decl.buffer.data();
  // Not copied: the buffer stays unchanged until the step is over, and each add binds it anew. The
  // keys below are copied because they all pass through the same scratch.
  sqlite3_bind_blob(s, 1, record, f.recordLength, SQLITE_STATIC);
  for (std::size_t i = 0; i < f.keys.size(); ++i) {
    f.scratch.resize(f.keys[i].valueBytes);
    EncodeKeyValue(f.keys[i], record, f.scratch.data());
    sqlite3_bind_blob(s, static_cast<int>(i + 2), f.scratch.data(),
                      static_cast<int>(f.scratch.size()), SQLITE_TRANSIENT);
  }
  const int rc = sqlite3_step(s);
  // Reset before the result is looked at, so the statement is not left busy on any path.
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) return noteFailure(rc, kErrBadKeys);
  // With 2147483647 as the highest pointer given, p would be 2147483648, the WHERE drops the only
  // row, and the insert succeeds without adding one.
  if (sqlite3_changes(db_.get()) == 0) {
    return {kErrFileSystem, "File system error: the file has used every record pointer"};
  }
  const auto pointer = static_cast<std::int32_t>(sqlite3_last_insert_rowid(db_.get()));
  releaseHold(f, true);
  f.current = pointer;
  f.currentData.assign(record, record + f.recordLength);
  // Reading goes on from the new record's key, wherever the file stood before.
  positionAt(f, record, pointer);
  return Status::Ok();
}

Status SqliteStation::put(OpenedFile& f, const FileDecl& decl) {
  if (Status s = writeAllowed(); !s.ok()) return s;
  if (!f.current) return {kErrNoCurrent, {}};
  std::string sets;
  for (std::size_t i = 0; i < f.keys.size(); ++i) {
    // With two keys the record is ?1, the keys ?2 and ?3, and the pointer in the WHERE ?4.
    sets += ", " + KeyColumn(i) + Numbered(" = ?", i + 2);
  }
  Status status = prepare(f.update, "UPDATE " + f.alias + ".records SET data = ?1" + sets +
                                        Numbered(" WHERE ptr = ?", f.keys.size() + 2));
  if (!status.ok()) return status;
  const std::int32_t pointer = f.current;
  bool temporary = false;
  // Once this succeeds each way out has to pass through afterWrite, with temporary as set here and
  // whether the write succeeded.
  if (status = holdForWrite(f, pointer, temporary); !status.ok()) return status;
  WriteGate gate(*this);
  if (!gate.status.ok()) {
    afterWrite(f, pointer, temporary, false);
    return gate.status;
  }
  endBurst();
  sqlite3_stmt* s = f.update.get();
  const unsigned char* record = decl.buffer.data();
  sqlite3_bind_blob(s, 1, record, f.recordLength, SQLITE_STATIC);
  for (std::size_t i = 0; i < f.keys.size(); ++i) {
    // The pointer is known here, so the whole column is encoded directly, without the gw_keyptr
    // that add needs.
    EncodeKeyColumn(f.keys, static_cast<int>(i), record, pointer, f.scratch);
    sqlite3_bind_blob(s, static_cast<int>(i + 2), f.scratch.data(),
                      static_cast<int>(f.scratch.size()), SQLITE_TRANSIENT);
  }
  sqlite3_bind_int64(s, static_cast<int>(f.keys.size() + 2), pointer);
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) {
    status = noteFailure(rc, kErrBadKeys);
  } else if (sqlite3_changes(db_.get()) == 0) {
    status = {kErrNoRecord, "Record not available: another station deleted it"};
  }
  afterWrite(f, pointer, temporary, status.ok());
  if (!status.ok()) return status;
  f.currentData.assign(record, record + f.recordLength);
  // The change may have moved the record in key order, and reading continues from its new key.
  positionAt(f, record, pointer);
  return Status::Ok();
}

Status SqliteStation::remove(OpenedFile& f) {
  if (Status s = writeAllowed(); !s.ok()) return s;
  if (!f.current) return {kErrNoCurrent, {}};
  Status status = prepare(f.remove, "DELETE FROM " + f.alias + ".records WHERE ptr = ?1");
  if (!status.ok()) return status;
  const std::int32_t pointer = f.current;
  bool temporary = false;
  if (status = holdForWrite(f, pointer, temporary); !status.ok()) return status;
  WriteGate gate(*this);
  if (!gate.status.ok()) {
    afterWrite(f, pointer, temporary, false);
    return gate.status;
  }
  endBurst();
  sqlite3_stmt* s = f.remove.get();
  sqlite3_bind_int64(s, 1, pointer);
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) {
    status = noteFailure(rc, kErrBadKeys);
  } else if (sqlite3_changes(db_.get()) == 0) {
    status = {kErrNoRecord, "Record not available: another station deleted it"};
  }
  afterWrite(f, pointer, temporary, status.ok());
  if (!status.ok()) return status;
  // The place stays where the record was, so reading on continues after it.
  f.current = 0;
  // The next read starts a new scan at pos, and with the place still At it takes only entries
  // beyond the deleted key.
  f.live = nullptr;
  return Status::Ok();
}

Status SqliteStation::duplicateKey(OpenedFile& f, int key, const FileDecl& decl, bool& found) {
  found = false;
  Status status;
  KeyStatements& ks = statementsFor(f, key, status);
  if (!status.ok()) return status;
  endBurst();  // rare: no burst's read locks should stand in a commit's way while it waits
  beginRead(f);
  const KeyLayout& layout = f.keys[static_cast<std::size_t>(key)];
  sqlite3_stmt* s = ks.duplicate.get();
  Rewind(s);
  f.scratch.resize(layout.valueBytes + kPointerBytes);
  EncodeKeyValue(layout, decl.buffer.data(), f.scratch.data());
  if (layout.unique) {
    sqlite3_bind_blob(s, 1, f.scratch.data(), static_cast<int>(layout.valueBytes),
                      SQLITE_TRANSIENT);
  } else {
    // The two bounds enclose every entry of the value: from the value with pointer 0 up to, but
    // not including, the value followed by 0xFF bytes. For 40 this takes in 40 with any pointer
    // and leaves out 41.
    PutPointer(0, f.scratch.data() + layout.valueBytes);
    sqlite3_bind_blob(s, 1, f.scratch.data(), static_cast<int>(f.scratch.size()), SQLITE_TRANSIENT);
    std::fill(f.scratch.begin() + static_cast<std::ptrdiff_t>(layout.valueBytes), f.scratch.end(),
              0xFF);
    sqlite3_bind_blob(s, 2, f.scratch.data(), static_cast<int>(f.scratch.size()), SQLITE_TRANSIENT);
  }
  // The current record is no duplicate of itself, so a changed record can be checked before it is
  // written. With no current record this is 0, which no record has, and nothing is left out.
  sqlite3_bind_int64(s, 3, f.current);
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    found = true;
    return Status::Ok();
  }
  return rc == SQLITE_DONE ? Status::Ok() : noteFailure(rc, kErrBadKeys);
}

Status SqliteStation::recordCount(OpenedFile& f, std::int32_t& count) {
  // A failed count leaves 0 here, so the status is what tells it from an empty file.
  count = 0;
  Status status = prepare(f.count, "SELECT count(*) FROM " + f.alias + ".records");
  if (!status.ok()) return status;
  endBurst();  // rare: no burst's read locks should stand in a commit's way while it waits
  beginRead(f);
  sqlite3_stmt* s = f.count.get();
  Rewind(s);
  const int rc = sqlite3_step(s);
  if (rc != SQLITE_ROW) return noteFailure(rc, kErrBadFile);
  count = static_cast<std::int32_t>(sqlite3_column_int64(s, 0));
  return Status::Ok();
}

}  // namespace gw
