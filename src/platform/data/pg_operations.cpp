// The server station's operations, after the checks StationBase gives them.
#include "platform/data/pg_station_impl.h"

namespace gw::data {

// Each operation runs its work as a Status, and finish receives that Status with the file's label
// where one file is concerned. Work on an open file passes through onFile, or onKey when a key is
// named, which hand the lambda the PgFile that keeps order, place, current record and page between
// calls. Reads supply only a way to locate a row; read checks it, takes any requested hold and
// copies it to the buffer. Set an order or position before NextRecord or PreviousRecord, and have
// a current record before PutRecord or DeleteRecord.
void PgStation::OpenFile(const FileDecl& file, std::uint8_t mode) {
  finish(openFile(file, mode), labelOf(file.name));
}

void PgStation::CreateFile(const FileDecl& file) {
  finish(createFile(file), labelOf(file.name));
}

void PgStation::CloseFile(const FileDecl& file) {
  PgFile* f = find(file.name);
  if (!f) {
    finish({kErrNotOpen}, labelOf(file.name));
    return;
  }
  finish(closeFile(*f), labelOf(file.name));
}

void PgStation::BuildKeys(const FileDecl& file) {
  onFile(file, false, [&](PgFile& f) { return buildKeys(f); });
}

// A refused duplicate returns before the hold, current record or place is changed.
void PgStation::AddRecord(const FileDecl& file) {
  onFile(file, true, [&](PgFile& f) { return add(f, file); });
}

// Success moves the place to the record's new key: change 10 to 50 in the current order and
// NextRecord goes on after 50.
void PgStation::PutRecord(const FileDecl& file) {
  onFile(file, true, [&](PgFile& f) { return put(f, file); });
}

void PgStation::DeleteRecord(const FileDecl& file) {
  onFile(file, true, [&](PgFile& f) { return remove(f); });
}

void PgStation::GetByKey(const FileDecl& file, const KeyDesc& key) {
  onKey(file, key, [&](PgFile& f, int k) {
    return read(f, file, k, [&](bool fresh, PgRow& row) {
      // The record this station holds is as it last read or wrote it: no other station can
      // change or delete it. Asked for again by its unique key, it needs no statement.
      if (!fresh && f.held != 0 && f.current == f.held &&
          f.keys[static_cast<std::size_t>(k)].unique && f.currentData.size() == f.recordLength) {
        Bytes asked, held;
        // Both keys carry the same pointer, so only their values can differ.
        EncodeFullKey(f.keys, k, file.buffer.data(), f.held, asked);
        EncodeFullKey(f.keys, k, f.currentData.data(), f.held, held);
        if (asked == held) {
          row.pointer = f.held;
          row.data = f.currentData;
          // This must be the full key, because verify encodes it again from the data and compares.
          row.key = std::move(held);
          return Status::Ok();
        }
      }
      // For a key that allows duplicates this finds the lowest pointer with the value, which need
      // not be the held record.
      return locateByKey(f, k, file.buffer.data(), row);
    });
  });
}

void PgStation::GetByPointer(const FileDecl& file, std::int32_t pointer) {
  onFile(file, true, [&](PgFile& f) {
    // Zero clears the current record and succeeds, while a negative pointer clears it and reports
    // no record. Neither reaches read, so no hold is taken.
    if (pointer <= 0) {
      f.current = 0;
      return pointer == 0 ? Status::Ok() : Status{kErrNoRecord, {}};
    }
    return read(f, file, -1, [&](bool fresh, PgRow& row) {
      // Read in this burst already: the same moment's record, as the SQLite files give it.
      if (!fresh && f.currentLive && f.current == pointer) {
        row.pointer = pointer;
        row.data = f.currentData;
        EncodeFullKey(f.keys, -1, row.data.data(), pointer, row.key);
        return Status::Ok();
      }
      for (const PgRow& paged : f.page) {
        if (fresh || !f.pageLive) break;
        if (paged.pointer == pointer) {
          // The copied key belongs to the page's order, not to -1. That is harmless, as accept
          // uses it only when f.order is also -1 and otherwise encodes the position afresh.
          row = paged;
          return Status::Ok();
        }
      }
      return locateByPointer(f, pointer, row);
    });
  });
}

std::string PgStation::FileName(const FileDecl& file) const {
  return std::string(file.name);
}

void PgStation::NextRecord(const FileDecl& file) {
  onFile(file, true, [&](PgFile& f) {
    // Inside a transaction one statement both finds and locks the record, in place of read's look,
    // lock and second look.
    if (f.holdNext && f.inTransaction) return readHeldInTransaction(f, file, true);
    // While the page stays live, a scan from the start fetches 32 rows, then 128, 512 and 1024 at
    // a time.
    return read(f, file, f.order,
                [&](bool fresh, PgRow& row) { return locateNext(f, true, fresh, row); });
  });
}

void PgStation::PreviousRecord(const FileDecl& file) {
  onFile(file, true, [&](PgFile& f) {
    if (f.holdNext && f.inTransaction) return readHeldInTransaction(f, file, false);
    return read(f, file, f.order,
                [&](bool fresh, PgRow& row) { return locateNext(f, false, fresh, row); });
  });
}

// The count stays 0 if the call fails. Inside a transaction its own changes are added: 100 stored,
// two adds and one delete give 101.
std::int32_t PgStation::RecordCount(const FileDecl& file) {
  std::int32_t count = 0;
  onFile(file, false, [&](PgFile& f) { return recordCount(f, count); });
  return count;
}

// Not kept on a server yet: a placeholder of a station that dies stays for the shop to delete.
void PgStation::MarkPlaceholder(const FileDecl& file) {
  onFile(file, true, [&](PgFile& f) {
    // The record must be both current and held, so this fails after a delete, which sets current
    // to 0.
    if (!f.current || f.held != f.current) return Status{kErrNoCurrent, {}};
    Params p;
    p.number(f.current);
    Result r =
        run(f.name + ":mark",
            "INSERT INTO " + f.placeholders + " VALUES($1::integer) ON CONFLICT DO NOTHING", p);
    if (!Succeeded(r.get())) return failure(r.get());
    // Noted only once the insert succeeded; the next put or delete of this record then ends the
    // mark in its own statement.
    f.marked.insert(f.current);
    return Status::Ok();
  });
}

void PgStation::SetKeyOrder(const FileDecl& file, const KeyDesc& key) {
  onKey(file, key, [&](PgFile& f, int k) {
    if (f.order != k) f.pageLive = false;  // a page is good for its own order only
    f.order = k;
    // With no place, NextRecord starts at the lowest key and PreviousRecord at the highest.
    f.place = PgPlace::Unpositioned;
    return Status::Ok();
  });
}

void PgStation::SetKeyValuePointer(const FileDecl& file, const KeyDesc& key, std::int32_t pointer) {
  onKey(file, key, [&](PgFile& f, int k) {
    if (f.order != k) f.pageLive = false;
    f.order = k;
    // Pointer 0 sorts ahead of the records sharing a value. With duplicates at pointers 4 and 9,
    // passing 0 makes NextRecord return 4; passing 9 makes it return 9 and PreviousRecord 4.
    EncodeFullKey(f.keys, k, file.buffer.data(), pointer > 0 ? pointer : 0, f.pos);
    f.place = PgPlace::Before;
    return Status::Ok();
  });
}

bool PgStation::DuplicateKey(const FileDecl& file, const KeyDesc& key) {
  bool found = false;
  // The current record is left out of the search, so its own unchanged key does not count as a
  // duplicate.
  onKey(file, key, [&](PgFile& f, int k) { return duplicateKey(f, k, file, found); });
  return found;
}

std::string PgStation::KeyPosition(const FileDecl& file, const KeyDesc& key) {
  std::string text;
  onKey(file, key, [&](PgFile& f, int k) {
    if (f.current) {
      Bytes full;
      // Encoded from the record as last read or written, so unsaved edits in the buffer do not
      // shift the position.
      EncodeFullKey(f.keys, k, f.currentData.data(), f.current, full);
      text = PositionText(static_cast<std::size_t>(k), full);
    }
    return Status::Ok();
  });
  return text;
}

void PgStation::ResetToPosition(const FileDecl& file, const KeyDesc& key,
                                std::string_view position) {
  onKey(file, key, [&](PgFile& f, int k) {
    if (f.order != k) f.pageLive = false;
    f.order = k;
    auto bytes = ParsePosition(position, static_cast<std::size_t>(k),
                               f.keys[static_cast<std::size_t>(k)].valueBytes);
    if (!bytes) {
      // The order has already changed here. From Nowhere, locateNext finds no record in either
      // direction until a place is set again.
      f.place = PgPlace::Nowhere;
      return Status{kErrBadPosition, {}};
    }
    f.pos = std::move(*bytes);
    // Before lets NextRecord return the record at the saved position itself, not the one after it.
    f.place = PgPlace::Before;
    return Status::Ok();
  });
}

std::string PgStation::ChangePoint(const FileDecl& file) {
  std::string point;
  onFile(file, false, [&](PgFile& f) { return changePoint(f, point); });
  return point;
}

void PgStation::ChangesSince(const FileDecl& file, std::string_view point, std::size_t limit,
                             FileChanges& changes) {
  onFile(file, false, [&](PgFile& f) { return changesSince(f, point, limit, changes); });
}

void PgStation::GetEachByKey(const FileDecl& file, const KeyDesc& key,
                             std::span<const std::string> values,
                             std::vector<std::string>& records) {
  onKey(file, key, [&](PgFile& f, int k) { return getEachByKey(f, k, values, records); });
}

void PgStation::BeginTransaction(int waitLimit, std::initializer_list<const FileDecl*> files) {
  finish(beginTransaction(waitLimit, files), {});
}

// A put that nothing can refuse may still be waiting to travel with the next statement, so its
// failure can surface here.
void PgStation::CommitTransaction() {
  finish(commitTransaction(), {});
}

void PgStation::RollbackTransaction() {
  finish(rollbackTransaction(), {});
}

void PgStation::Connect() {
  finish(ensureConnection(), {});
}

// Place, current record and hold survive; only the cached page, count and record are dropped, so a
// scan carries on from fresh rows.
void PgStation::EndReadBurst() {
  endBurst();
}

void PgStation::SetLockWait(std::chrono::milliseconds wait) {
  lockWait_ = wait;
  // Without a connection, or during a transaction, only the stored value changes.
  if (connected() && !txn_.active) {
    // PostgreSQL takes a lock_timeout of 0 as no limit, so a wait of 0 is sent as 1ms.
    exec("SET lock_timeout = '" + std::to_string(std::max<std::int64_t>(1, wait.count())) + "ms'");
  }
}

}  // namespace gw::data
