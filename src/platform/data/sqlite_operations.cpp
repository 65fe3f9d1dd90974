// The SQLite back end's operations, after the checks StationBase gives them.
#include "platform/data/sqlite_station.h"

namespace gw {

using namespace data;

void SqliteStation::OpenFile(const FileDecl& file, std::uint8_t mode) {
  beginOperation();
  // openFile runs while finish's arguments are evaluated, so beginOperation has already returned
  // and the status goes straight to finish with the file's path.
  finish(openFile(file, mode), dataPath(file.name).native());
}

void SqliteStation::CreateFile(const FileDecl& file) {
  beginOperation();
  finish(createFile(file), dataPath(file.name).native());
}

void SqliteStation::CloseFile(const FileDecl& file) {
  onFile(file, false, [&](OpenedFile& f) { return closeFile(f); });
}

// Once buildKeys is past its transaction and registration checks, it clears the current record,
// the place and the key order whether or not the rebuild succeeds, so a key order must be set
// again afterwards.
void SqliteStation::BuildKeys(const FileDecl& file) {
  onFile(file, false, [&](OpenedFile& f) { return buildKeys(file, f); });
}

void SqliteStation::AddRecord(const FileDecl& file) {
  onFile(file, true, [&](OpenedFile& f) { return add(f, file); });
}

void SqliteStation::PutRecord(const FileDecl& file) {
  onFile(file, true, [&](OpenedFile& f) { return put(f, file); });
}

void SqliteStation::DeleteRecord(const FileDecl& file) {
  onFile(file, true, [&](OpenedFile& f) { return remove(f); });
}

// onKey hands the lambda k, the key's index in f.keys.
void SqliteStation::GetByKey(const FileDecl& file, const KeyDesc& key) {
  onKey(file, key, [&](OpenedFile& f, int k) { return getByKey(f, file, k); });
}

void SqliteStation::GetByPointer(const FileDecl& file, std::int32_t pointer) {
  onFile(file, true, [&](OpenedFile& f) { return getByPointer(f, file, pointer); });
}

// The name "orders" gives "orders.gwd", the extension removeLeftPlaceholders looks for when it
// scans the folder.
std::string SqliteStation::FileName(const FileDecl& file) const {
  return std::string(file.name) + ".gwd";
}

void SqliteStation::NextRecord(const FileDecl& file) {
  onFile(file, true, [&](OpenedFile& f) { return next(f, file, true); });
}

// Shares next with NextRecord; the last argument gives the direction, false for backward.
void SqliteStation::PreviousRecord(const FileDecl& file) {
  onFile(file, true, [&](OpenedFile& f) { return next(f, file, false); });
}

std::int32_t SqliteStation::RecordCount(const FileDecl& file) {
  // Stays 0 if the operation fails before a count is stored, so a 0 alone does not prove the file
  // empty.
  std::int32_t count = 0;
  onFile(file, false, [&](OpenedFile& f) { return recordCount(f, count); });
  return count;
}

// The current record must be held by this station, or markPlaceholder returns kErrNoCurrent.
// Marking a record twice keeps one note.
void SqliteStation::MarkPlaceholder(const FileDecl& file) {
  onFile(file, false, [&](OpenedFile& f) { return markPlaceholder(f); });
}

// Reads no record and leaves f.current alone; only the order and the place in it change.
void SqliteStation::SetKeyOrder(const FileDecl& file, const KeyDesc& key) {
  onKey(file, key, [&](OpenedFile& f, int k) {
    f.order = k;
    f.place = Place::Unpositioned;
    f.live = nullptr;
    return Status::Ok();
  });
}

void SqliteStation::SetKeyValuePointer(const FileDecl& file, const KeyDesc& key,
                                       std::int32_t pointer) {
  onKey(file, key, [&](OpenedFile& f, int k) {
    f.order = k;
    // The key values come from the caller's buffer, which must be filled first. A negative pointer
    // counts as 0: -5 gives 0, 17 stays 17.
    EncodeFullKey(f.keys, k, file.buffer.data(), pointer > 0 ? pointer : 0, f.pos);
    f.place = Place::Before;
    f.live = nullptr;
    return Status::Ok();
  });
}

bool SqliteStation::DuplicateKey(const FileDecl& file, const KeyDesc& key) {
  bool found = false;
  onKey(file, key, [&](OpenedFile& f, int k) { return duplicateKey(f, k, file, found); });
  return found;
}

std::string SqliteStation::KeyPosition(const FileDecl& file, const KeyDesc& key) {
  std::string text;
  onKey(file, key, [&](OpenedFile& f, int k) {
    // With no current record the text stays empty. The key is built from currentData, not the
    // caller's buffer, and in scratch, so f.pos keeps its value.
    if (f.current) {
      EncodeFullKey(f.keys, k, f.currentData.data(), f.current, f.scratch);
      text = PositionText(static_cast<std::size_t>(k), f.scratch);
    }
    return Status::Ok();
  });
  return text;
}

void SqliteStation::ResetToPosition(const FileDecl& file, const KeyDesc& key,
                                    std::string_view position) {
  onKey(file, key, [&](OpenedFile& f, int k) {
    // Set before the text is parsed, so a bad position still switches the order.
    f.order = k;
    f.live = nullptr;
    auto bytes = ParsePosition(position, static_cast<std::size_t>(k),
                               f.keys[static_cast<std::size_t>(k)].valueBytes);
    if (!bytes) {
      // f.pos still holds the old bytes here; Nowhere keeps them from passing for the requested
      // position.
      f.place = Place::Nowhere;
      return Status{kErrBadPosition, {}};
    }
    f.pos = std::move(*bytes);
    f.place = Place::Before;
    return Status::Ok();
  });
}

void SqliteStation::BeginTransaction(int waitLimit, std::initializer_list<const FileDecl*> files) {
  beginOperation();
  // A transaction can span several files, so finish gets an empty path.
  finish(beginTransaction(waitLimit, files), {});
}

void SqliteStation::CommitTransaction() {
  beginOperation();
  finish(commitTransaction(), {});
}

void SqliteStation::RollbackTransaction() {
  beginOperation();
  finish(rollbackTransaction(), {});
}

void SqliteStation::Connect() {
  // The folder's files are reached at each open; there is no connection to make first.
  beginOperation();
  finish(Status::Ok(), {});
}

// Reports no status: endBurst runs without the beginOperation and finish pair.
void SqliteStation::EndReadBurst() {
  endBurst();
}

void SqliteStation::SetLockWait(std::chrono::milliseconds wait) {
  lockWait_ = wait;
}

}  // namespace gw
