// The Station's operations and the program station's free functions.
#include "platform/data/datafile.h"

#include <cstdlib>

#include "platform/data/backend.h"
#include "platform/data/pg_station.h"
#include "platform/data/station_impl.h"

namespace gw {

using namespace data;

namespace {}  // namespace

// Carries each data operation from the program to the store in three layers. The free functions at
// the end pick the program station, run the operation on it and copy its outcome to the error
// register; the Station methods hand it on to the back end they own; the Impl methods carry it out
// on the folder's SQLite files. Most Impl methods go through onFile or onKey, which supply the
// opened file and, for onKey, the key's number, and take back a Status. The sequential reads
// depend on the order and place that SetKeyOrder, SetKeyValuePointer or ResetToPosition left in
// the opened file.
Station::Station(std::filesystem::path directory)
    : impl_(std::make_unique<Impl>(std::move(directory))) {}

// Takes ownership of a ready-made back end; ServerStation comes in this way.
Station::Station(std::unique_ptr<data::Backend> backend) : impl_(std::move(backend)) {}

// Defaulted here rather than in the class because destroying the owned back end needs the full
// definition of Backend, which backend.h supplies.
Station::~Station() = default;

void Station::OpenFile(const FileDecl& file, std::uint8_t mode) {
  impl_->OpenFile(file, mode);
}
void Station::CreateFile(const FileDecl& file) {
  impl_->CreateFile(file);
}
void Station::CloseFile(const FileDecl& file) {
  impl_->CloseFile(file);
}
void Station::BuildKeys(const FileDecl& file) {
  impl_->BuildKeys(file);
}
void Station::AddRecord(const FileDecl& file) {
  impl_->AddRecord(file);
}
void Station::PutRecord(const FileDecl& file) {
  impl_->PutRecord(file);
}
void Station::DeleteRecord(const FileDecl& file) {
  impl_->DeleteRecord(file);
}
void Station::GetByKey(const FileDecl& file, const KeyDesc& key) {
  impl_->GetByKey(file, key);
}
void Station::GetByPointer(const FileDecl& file, std::int32_t pointer) {
  impl_->GetByPointer(file, pointer);
}
void Station::HoldNext(const FileDecl& file, int waitLimit) {
  impl_->HoldNext(file, waitLimit);
}
std::string Station::FileName(const FileDecl& file) const {
  return impl_->FileName(file);
}
void Station::NextRecord(const FileDecl& file) {
  impl_->NextRecord(file);
}
void Station::PreviousRecord(const FileDecl& file) {
  impl_->PreviousRecord(file);
}
std::int32_t Station::RecordPointer(const FileDecl& file) {
  return impl_->RecordPointer(file);
}
std::int32_t Station::RecordCount(const FileDecl& file) {
  return impl_->RecordCount(file);
}
void Station::ReleaseRecord(const FileDecl& file) {
  impl_->ReleaseRecord(file);
}
void Station::MarkPlaceholder(const FileDecl& file) {
  impl_->MarkPlaceholder(file);
}
void Station::SetKeyOrder(const FileDecl& file, const KeyDesc& key) {
  impl_->SetKeyOrder(file, key);
}
// A key value without a record is the pointer 0 case of SetKeyValuePointer, so back ends implement
// only one of the two.
void Station::SetKeyValue(const FileDecl& file, const KeyDesc& key) {
  impl_->SetKeyValuePointer(file, key, 0);
}
void Station::SetKeyValuePointer(const FileDecl& file, const KeyDesc& key, std::int32_t pointer) {
  impl_->SetKeyValuePointer(file, key, pointer);
}
bool Station::DuplicateKey(const FileDecl& file, const KeyDesc& key) {
  return impl_->DuplicateKey(file, key);
}
std::string Station::KeyPosition(const FileDecl& file, const KeyDesc& key) {
  return impl_->KeyPosition(file, key);
}
std::string Station::ChangePoint(const FileDecl& file) {
  return impl_->ChangePoint(file);
}
void Station::ChangesSince(const FileDecl& file, std::string_view point, std::size_t limit,
                           FileChanges& changes) {
  impl_->ChangesSince(file, point, limit, changes);
}
void Station::GetEachByKey(const FileDecl& file, const KeyDesc& key,
                           std::span<const std::string> values, std::vector<std::string>& records) {
  impl_->GetEachByKey(file, key, values, records);
}
void Station::ResetToPosition(const FileDecl& file, const KeyDesc& key, std::string_view position) {
  impl_->ResetToPosition(file, key, position);
}
void Station::BeginTransaction(int waitLimit, std::initializer_list<const FileDecl*> files) {
  impl_->BeginTransaction(waitLimit, files);
}
void Station::CommitTransaction() {
  impl_->CommitTransaction();
}
void Station::RollbackTransaction() {
  impl_->RollbackTransaction();
}
void Station::Connect() {
  impl_->Connect();
}
void Station::EndReadBurst() {
  impl_->EndReadBurst();
}
void Station::SetLockWait(std::chrono::milliseconds wait) {
  impl_->SetLockWait(wait);
}
const ErrorState& Station::Error() const {
  return impl_->Error();
}
// Reads the same state as Error, so it too describes the latest operation and changes with the
// next one.
int Station::ErrorCode() const {
  return impl_->Error().code;
}

// --- the SQLite back end's operations

void Station::Impl::OpenFile(const FileDecl& file, std::uint8_t mode) {
  // OpenFile and CreateFile bracket their work with startOperation and finish themselves, since
  // there may be no OpenedFile yet for onFile to hand over. The path goes to finish along with the
  // status.
  startOperation();
  finish(openFile(file, mode), dataPath(file.name));
}

void Station::Impl::CreateFile(const FileDecl& file) {
  startOperation();
  finish(createFile(file), dataPath(file.name));
}

void Station::Impl::CloseFile(const FileDecl& file) {
  onFile(file, false, [&](OpenedFile& f) { return closeFile(f); });
}

void Station::Impl::BuildKeys(const FileDecl& file) {
  onFile(file, false, [&](OpenedFile& f) { return buildKeys(file, f); });
}

void Station::Impl::AddRecord(const FileDecl& file) {
  onFile(file, true, [&](OpenedFile& f) { return add(f, file); });
}

void Station::Impl::PutRecord(const FileDecl& file) {
  onFile(file, true, [&](OpenedFile& f) { return put(f, file); });
}

void Station::Impl::DeleteRecord(const FileDecl& file) {
  // Unlike add and put, remove gets no FileDecl, so it works from what the opened file remembers
  // and not from the program's record buffer.
  onFile(file, true, [&](OpenedFile& f) { return remove(f); });
}

void Station::Impl::GetByKey(const FileDecl& file, const KeyDesc& key) {
  // onKey turns the KeyDesc into k, the key's index in f.keys; the lower-level calls take that
  // number.
  onKey(file, key, [&](OpenedFile& f, int k) { return getByKey(f, file, k); });
}

void Station::Impl::GetByPointer(const FileDecl& file, std::int32_t pointer) {
  onFile(file, true, [&](OpenedFile& f) { return getByPointer(f, file, pointer); });
}

void Station::Impl::HoldNext(const FileDecl& file, int waitLimit) {
  onFile(file, false, [&](OpenedFile& f) {
    // Only notes the request and its wait limit in the opened file. Nothing is read or waited for
    // at this point, so the call must come before the read it is meant for.
    f.holdNext = true;
    f.holdWait = waitLimit;
    return Status::Ok();
  });
}

// Built from the declared name alone, so a file named "parts" gives "parts.gwd" whether or not it
// is open. It runs no operation, so the error state stays as it was.
std::string Station::Impl::FileName(const FileDecl& file) const {
  return std::string(file.name) + ".gwd";
}

void Station::Impl::NextRecord(const FileDecl& file) {
  // One routine reads both ways: true steps forward in the current order, false steps backward.
  onFile(file, true, [&](OpenedFile& f) { return next(f, file, true); });
}

void Station::Impl::PreviousRecord(const FileDecl& file) {
  onFile(file, true, [&](OpenedFile& f) { return next(f, file, false); });
}

std::int32_t Station::Impl::RecordPointer(const FileDecl& file) {
  // Stays 0 when the callback does not run, which is also the value for "no current record", as
  // KeyPosition's test of f.current shows.
  std::int32_t pointer = 0;
  onFile(file, false, [&](OpenedFile& f) {
    pointer = f.current;
    return Status::Ok();
  });
  return pointer;
}

std::int32_t Station::Impl::RecordCount(const FileDecl& file) {
  std::int32_t count = 0;
  onFile(file, false, [&](OpenedFile& f) { return recordCount(f, count); });
  return count;
}

void Station::Impl::ReleaseRecord(const FileDecl& file) {
  onFile(file, false, [&](OpenedFile& f) {
    releaseHold(f, false);
    return Status::Ok();
  });
}

void Station::Impl::MarkPlaceholder(const FileDecl& file) {
  onFile(file, false, [&](OpenedFile& f) { return markPlaceholder(f); });
}

void Station::Impl::SetKeyOrder(const FileDecl& file, const KeyDesc& key) {
  onKey(file, key, [&](OpenedFile& f, int k) {
    f.order = k;
    // Choosing an order drops the earlier place in the file. The callback leaves f.current alone,
    // so the current record survives the change of order.
    f.place = Place::Unpositioned;
    f.live = nullptr;
    return Status::Ok();
  });
}

void Station::Impl::SetKeyValuePointer(const FileDecl& file, const KeyDesc& key,
                                       std::int32_t pointer) {
  onKey(file, key, [&](OpenedFile& f, int k) {
    f.order = k;
    // The key's fields are taken from the program's record buffer, so they must be filled in
    // before the call. The pointer completes the key and tells records with equal values apart; a
    // negative one counts as 0, so -5 gives 0 while 42 stays 42.
    EncodeFullKey(f.keys, k, file.buffer.data(), pointer > 0 ? pointer : 0, f.pos);
    // The place is described by the encoded key in f.pos and no record is read here, so a record
    // with that key need not exist.
    f.place = Place::Before;
    f.live = nullptr;
    return Status::Ok();
  });
}

bool Station::Impl::DuplicateKey(const FileDecl& file, const KeyDesc& key) {
  bool found = false;
  onKey(file, key, [&](OpenedFile& f, int k) { return duplicateKey(f, k, file, found); });
  return found;
}

std::string Station::Impl::KeyPosition(const FileDecl& file, const KeyDesc& key) {
  std::string text;
  onKey(file, key, [&](OpenedFile& f, int k) {
    // Without a current record the text stays empty, and the status is still Ok, so callers must
    // look at the text itself.
    if (f.current) {
      // Encodes the record as it was read, not the program's buffer, so edits not yet written do
      // not shift the position. The result goes to f.scratch because f.pos holds the place for
      // sequential reading, which asking for a position must not disturb.
      EncodeFullKey(f.keys, k, f.currentData.data(), f.current, f.scratch);
      text = PositionText(static_cast<std::size_t>(k), f.scratch);
    }
    return Status::Ok();
  });
  return text;
}

void Station::Impl::ResetToPosition(const FileDecl& file, const KeyDesc& key,
                                    std::string_view position) {
  onKey(file, key, [&](OpenedFile& f, int k) {
    f.order = k;
    f.live = nullptr;
    // The text is checked against this key's number and the length of its values, so a position
    // saved under another key is not taken for one of this key.
    auto bytes = ParsePosition(position, static_cast<std::size_t>(k),
                               f.keys[static_cast<std::size_t>(k)].valueBytes);
    if (!bytes) {
      // A bad position leaves the file at no place at all instead of at its former one. The order
      // has already changed to k by then, so the caller must position the file again before
      // reading on.
      f.place = Place::Nowhere;
      return Status{kErrBadPosition, {}};
    }
    // From here on the state matches what SetKeyValuePointer leaves. The position carries the full
    // key, pointer included, so it still marks a spot after its record has been deleted.
    f.pos = std::move(*bytes);
    f.place = Place::Before;
    return Status::Ok();
  });
}

void Station::Impl::BeginTransaction(int waitLimit, std::initializer_list<const FileDecl*> files) {
  startOperation();
  // A transaction can span several files, so no single path is given to finish; commit and
  // rollback do the same.
  finish(beginTransaction(waitLimit, files), {});
}

void Station::Impl::CommitTransaction() {
  startOperation();
  finish(commitTransaction(), {});
}

void Station::Impl::RollbackTransaction() {
  startOperation();
  finish(rollbackTransaction(), {});
}

void Station::Impl::Connect() {
  // The folder's files are reached at each open; there is no connection to make first.
  startOperation();
  // Still passes through finish, so that Error describes this call and not the operation before
  // it.
  finish(Status::Ok(), {});
}

void Station::Impl::EndReadBurst() {
  // Runs without startOperation and finish, so it leaves the last operation's error readable.
  endBurst();
}

void Station::Impl::SetLockWait(std::chrono::milliseconds wait) {
  // Only stores the value and, like EndReadBurst, leaves the error state alone.
  lockWait = wait;
}

const ErrorState& Station::Impl::Error() const {
  return error;
}

namespace {
// Not owned. Null means that ProgramStation uses its own station. It is one variable for the whole
// process, so an override applies to every thread.
Station* programOverride = nullptr;
}  // namespace

std::unique_ptr<Station> ServerStation(std::string connection, std::string schema) {
  return std::make_unique<Station>(
      data::MakeServerBackend(std::move(connection), std::move(schema)));
}

std::unique_ptr<Station> StationFromEnvironment(const std::filesystem::path& directory) {
  const char* database = std::getenv("GEARWICK_DATABASE");
  // An unset and an empty variable both select the folder store. When a database is named, the
  // directory is not used.
  if (database == nullptr || *database == 0) return std::make_unique<Station>(directory);
  const char* schema = std::getenv("GEARWICK_SCHEMA");
  // getenv returns null for an unset variable, and a std::string must not be built from null, so a
  // missing schema is passed on as empty text.
  return ServerStation(database, schema ? schema : "");
}

Station& ProgramStation() {
  // Tested on each call and before the static below, so while an override is in force the default
  // station is not created.
  if (programOverride != nullptr) return *programOverride;
  // Created at the first call that finds no override and kept until the program exits. The
  // environment is read just that once; changing the variables later has no effect.
  static const std::unique_ptr<Station> station = StationFromEnvironment();
  return *station;
}

// Remembers the override it replaces, so overrides nest: with A in force, overriding with B and
// then ending B brings A back. They must end in reverse order of creation, and the station must
// outlive its override.
ProgramStationOverride::ProgramStationOverride(Station& station) : previous_(programOverride) {
  programOverride = &station;
}
ProgramStationOverride::~ProgramStationOverride() {
  programOverride = previous_;
}

namespace {
// Each free function acts on the program station and copies its outcome to the register.
template <class Op>
auto program(Op op) {
  Station& s = ProgramStation();
  // A void result cannot be held in a variable, so operations without a result need a branch of
  // their own. In both branches the error is copied after the operation has run.
  if constexpr (std::is_void_v<decltype(op(s))>) {
    op(s);
    SetError(s.Error());
  } else {
    auto result = op(s);
    SetError(s.Error());
    return result;
  }
}
}  // namespace

void OpenFile(const FileDecl& f, std::uint8_t mode) {
  program([&](Station& s) { s.OpenFile(f, mode); });
}
void CreateFile(const FileDecl& f) {
  program([&](Station& s) { s.CreateFile(f); });
}
void CloseFile(const FileDecl& f) {
  program([&](Station& s) { s.CloseFile(f); });
}
void BuildKeys(const FileDecl& f) {
  program([&](Station& s) { s.BuildKeys(f); });
}
void AddRecord(const FileDecl& f) {
  program([&](Station& s) { s.AddRecord(f); });
}
void PutRecord(const FileDecl& f) {
  program([&](Station& s) { s.PutRecord(f); });
}
void DeleteRecord(const FileDecl& f) {
  program([&](Station& s) { s.DeleteRecord(f); });
}
void GetByKey(const FileDecl& f, const KeyDesc& k) {
  program([&](Station& s) { s.GetByKey(f, k); });
}
void GetByPointer(const FileDecl& f, std::int32_t p) {
  program([&](Station& s) { s.GetByPointer(f, p); });
}
void HoldNext(const FileDecl& f, int w) {
  program([&](Station& s) { s.HoldNext(f, w); });
}
std::string FileName(const FileDecl& f) {
  // Bypasses program, so asking for a name leaves the error register untouched.
  return ProgramStation().FileName(f);
}
void NextRecord(const FileDecl& f) {
  program([&](Station& s) { s.NextRecord(f); });
}
void PreviousRecord(const FileDecl& f) {
  program([&](Station& s) { s.PreviousRecord(f); });
}
std::int32_t RecordPointer(const FileDecl& f) {
  // Queries report to the register too, so a caller that still needs an earlier operation's error
  // must read it before asking.
  return program([&](Station& s) { return s.RecordPointer(f); });
}
std::int32_t RecordCount(const FileDecl& f) {
  return program([&](Station& s) { return s.RecordCount(f); });
}
void ReleaseRecord(const FileDecl& f) {
  program([&](Station& s) { s.ReleaseRecord(f); });
}
void MarkPlaceholder(const FileDecl& f) {
  program([&](Station& s) { s.MarkPlaceholder(f); });
}
void SetKeyOrder(const FileDecl& f, const KeyDesc& k) {
  program([&](Station& s) { s.SetKeyOrder(f, k); });
}
void SetKeyValue(const FileDecl& f, const KeyDesc& k) {
  program([&](Station& s) { s.SetKeyValue(f, k); });
}
void SetKeyValuePointer(const FileDecl& f, const KeyDesc& k, std::int32_t p) {
  program([&](Station& s) { s.SetKeyValuePointer(f, k, p); });
}
bool DuplicateKey(const FileDecl& f, const KeyDesc& k) {
  return program([&](Station& s) { return s.DuplicateKey(f, k); });
}
std::string KeyPosition(const FileDecl& f, const KeyDesc& k) {
  return program([&](Station& s) { return s.KeyPosition(f, k); });
}
void ResetToPosition(const FileDecl& f, const KeyDesc& k, std::string_view p) {
  // The text is parsed during the call, so p need not stay alive afterwards with the folder store.
  program([&](Station& s) { s.ResetToPosition(f, k, p); });
}
std::string ChangePoint(const FileDecl& f) {
  return program([&](Station& s) { return s.ChangePoint(f); });
}
void ChangesSince(const FileDecl& f, std::string_view p, std::size_t limit, FileChanges& c) {
  program([&](Station& s) { s.ChangesSince(f, p, limit, c); });
}
void GetEachByKey(const FileDecl& f, const KeyDesc& k, std::span<const std::string> values,
                  std::vector<std::string>& records) {
  program([&](Station& s) { s.GetEachByKey(f, k, values, records); });
}
void BeginTransaction(int w, std::initializer_list<const FileDecl*> files) {
  program([&](Station& s) { s.BeginTransaction(w, files); });
}
void CommitTransaction() {
  program([&](Station& s) { s.CommitTransaction(); });
}
void RollbackTransaction() {
  // The rollback's own outcome replaces the error that led to it, so save that error first if it
  // is to be shown.
  program([&](Station& s) { s.RollbackTransaction(); });
}
void ConnectStation() {
  // If no station has been used yet and none overrides it, this call also creates the program
  // station.
  program([&](Station& s) { s.Connect(); });
}

}  // namespace gw
