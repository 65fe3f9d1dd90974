// The Station's operations and the program station's free functions.
#include "platform/data/datafile.h"

#include "platform/data/station_impl.h"

namespace gw {

using namespace data;

namespace {}  // namespace

Station::Station(std::filesystem::path directory)
    : impl_(std::make_unique<Impl>(std::move(directory))) {}

Station::~Station() = default;

void Station::OpenFile(const FileDecl& file, std::uint8_t mode) {
  impl_->startOperation();
  impl_->finish(impl_->openFile(file, mode), impl_->dataPath(file.name));
}

void Station::CreateFile(const FileDecl& file) {
  impl_->startOperation();
  impl_->finish(impl_->createFile(file), impl_->dataPath(file.name));
}

void Station::CloseFile(const FileDecl& file) {
  impl_->onFile(file, false, [&](OpenedFile& f) { return impl_->closeFile(f); });
}

void Station::BuildKeys(const FileDecl& file) {
  impl_->onFile(file, false, [&](OpenedFile& f) { return impl_->buildKeys(file, f); });
}

void Station::AddRecord(const FileDecl& file) {
  impl_->onFile(file, true, [&](OpenedFile& f) { return impl_->add(f, file); });
}

void Station::PutRecord(const FileDecl& file) {
  impl_->onFile(file, true, [&](OpenedFile& f) { return impl_->put(f, file); });
}

void Station::DeleteRecord(const FileDecl& file) {
  impl_->onFile(file, true, [&](OpenedFile& f) { return impl_->remove(f); });
}

void Station::GetByKey(const FileDecl& file, const KeyDesc& key) {
  impl_->onKey(file, key, [&](OpenedFile& f, int k) { return impl_->getByKey(f, file, k); });
}

void Station::GetByPointer(const FileDecl& file, std::int32_t pointer) {
  impl_->onFile(file, true, [&](OpenedFile& f) { return impl_->getByPointer(f, file, pointer); });
}

void Station::HoldNext(const FileDecl& file, int waitLimit) {
  impl_->onFile(file, false, [&](OpenedFile& f) {
    f.holdNext = true;
    f.holdWait = waitLimit;
    return Status::Ok();
  });
}

std::string Station::FileName(const FileDecl& file) const {
  return std::string(file.name) + ".gwd";
}

void Station::NextRecord(const FileDecl& file) {
  impl_->onFile(file, true, [&](OpenedFile& f) { return impl_->next(f, file, true); });
}

void Station::PreviousRecord(const FileDecl& file) {
  impl_->onFile(file, true, [&](OpenedFile& f) { return impl_->next(f, file, false); });
}

std::int32_t Station::RecordPointer(const FileDecl& file) {
  std::int32_t pointer = 0;
  impl_->onFile(file, false, [&](OpenedFile& f) {
    pointer = f.current;
    return Status::Ok();
  });
  return pointer;
}

std::int32_t Station::RecordCount(const FileDecl& file) {
  std::int32_t count = 0;
  impl_->onFile(file, false, [&](OpenedFile& f) { return impl_->recordCount(f, count); });
  return count;
}

void Station::ReleaseRecord(const FileDecl& file) {
  impl_->onFile(file, false, [&](OpenedFile& f) {
    impl_->releaseHold(f, false);
    return Status::Ok();
  });
}

void Station::SetKeyOrder(const FileDecl& file, const KeyDesc& key) {
  impl_->onKey(file, key, [&](OpenedFile& f, int k) {
    f.order = k;
    f.place = Place::Unpositioned;
    f.live = nullptr;
    return Status::Ok();
  });
}

void Station::SetKeyValue(const FileDecl& file, const KeyDesc& key) {
  SetKeyValuePointer(file, key, 0);
}

void Station::SetKeyValuePointer(const FileDecl& file, const KeyDesc& key, std::int32_t pointer) {
  impl_->onKey(file, key, [&](OpenedFile& f, int k) {
    f.order = k;
    impl_->encodeFull(f, k, file.buffer.data(), pointer > 0 ? pointer : 0, f.pos);
    f.place = Place::Before;
    f.live = nullptr;
    return Status::Ok();
  });
}

bool Station::DuplicateKey(const FileDecl& file, const KeyDesc& key) {
  bool found = false;
  impl_->onKey(file, key,
               [&](OpenedFile& f, int k) { return impl_->duplicateKey(f, k, file, found); });
  return found;
}

std::string Station::KeyPosition(const FileDecl& file, const KeyDesc& key) {
  std::string text;
  impl_->onKey(file, key, [&](OpenedFile& f, int k) {
    if (f.current) {
      impl_->encodeFull(f, k, f.currentData.data(), f.current, f.scratch);
      text = PositionText(static_cast<std::size_t>(k), f.scratch);
    }
    return Status::Ok();
  });
  return text;
}

void Station::ResetToPosition(const FileDecl& file, const KeyDesc& key, std::string_view position) {
  impl_->onKey(file, key, [&](OpenedFile& f, int k) {
    f.order = k;
    f.live = nullptr;
    auto bytes = ParsePosition(position, static_cast<std::size_t>(k),
                               f.keys[static_cast<std::size_t>(k)].valueBytes);
    if (!bytes) {
      f.place = Place::Nowhere;
      return Status{kErrBadPosition, {}};
    }
    f.pos = std::move(*bytes);
    f.place = Place::Before;
    return Status::Ok();
  });
}

void Station::BeginTransaction(int waitLimit, std::initializer_list<const FileDecl*> files) {
  impl_->startOperation();
  impl_->finish(impl_->beginTransaction(waitLimit, files), {});
}

void Station::CommitTransaction() {
  impl_->startOperation();
  impl_->finish(impl_->commitTransaction(), {});
}

void Station::RollbackTransaction() {
  impl_->startOperation();
  impl_->finish(impl_->rollbackTransaction(), {});
}

void Station::EndReadBurst() {
  impl_->endBurst();
}

void Station::SetLockWait(std::chrono::milliseconds wait) {
  impl_->lockWait = wait;
}

const ErrorState& Station::Error() const {
  return impl_->error;
}
int Station::ErrorCode() const {
  return impl_->error.code;
}

namespace {
Station* programOverride = nullptr;
}  // namespace

Station& ProgramStation() {
  if (programOverride != nullptr) return *programOverride;
  static Station station;
  return station;
}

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
  return ProgramStation().FileName(f);
}
void NextRecord(const FileDecl& f) {
  program([&](Station& s) { s.NextRecord(f); });
}
void PreviousRecord(const FileDecl& f) {
  program([&](Station& s) { s.PreviousRecord(f); });
}
std::int32_t RecordPointer(const FileDecl& f) {
  return program([&](Station& s) { return s.RecordPointer(f); });
}
std::int32_t RecordCount(const FileDecl& f) {
  return program([&](Station& s) { return s.RecordCount(f); });
}
void ReleaseRecord(const FileDecl& f) {
  program([&](Station& s) { s.ReleaseRecord(f); });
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
  program([&](Station& s) { s.ResetToPosition(f, k, p); });
}
void BeginTransaction(int w, std::initializer_list<const FileDecl*> files) {
  program([&](Station& s) { s.BeginTransaction(w, files); });
}
void CommitTransaction() {
  program([&](Station& s) { s.CommitTransaction(); });
}
void RollbackTransaction() {
  program([&](Station& s) { s.RollbackTransaction(); });
}

}  // namespace gw
