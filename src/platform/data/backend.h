// The seam between a Station and the store behind it. A Station forwards every operation to
// one Backend: the folder's SQLite files (station_impl.h) or a PostgreSQL schema
// (pg_station.h). Each keeps the whole contract of datafile.h; nothing above the data layer
// knows which one it talks to. Internal to gw_data.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "platform/data/datafile.h"

namespace gw::data {

// Takes every operation a Station forwards and carries it out on one store, so callers stay the
// same whichever store is behind them. A program moves through a file by first placing it with one
// of the key-setting operations or a saved position, then stepping with NextRecord or
// PreviousRecord. Outcomes are not returned: an operation leaves its result in the state that
// Error exposes, to be read before the next operation replaces it.
class Backend {
 public:
  // Station owns its back end through a pointer to this base, so deleting it has to reach the
  // derived destructor.
  virtual ~Backend() = default;

  virtual void OpenFile(const FileDecl& file, std::uint8_t mode) = 0;
  virtual void CreateFile(const FileDecl& file) = 0;
  virtual void CloseFile(const FileDecl& file) = 0;
  virtual void BuildKeys(const FileDecl& file) = 0;
  virtual void AddRecord(const FileDecl& file) = 0;
  virtual void PutRecord(const FileDecl& file) = 0;
  virtual void DeleteRecord(const FileDecl& file) = 0;
  virtual void GetByKey(const FileDecl& file, const KeyDesc& key) = 0;
  virtual void GetByPointer(const FileDecl& file, std::int32_t pointer) = 0;
  virtual void HoldNext(const FileDecl& file, int waitLimit) = 0;
  virtual std::string FileName(const FileDecl& file) const = 0;
  virtual void NextRecord(const FileDecl& file) = 0;
  virtual void PreviousRecord(const FileDecl& file) = 0;
  virtual std::int32_t RecordPointer(const FileDecl& file) = 0;
  virtual std::int32_t RecordCount(const FileDecl& file) = 0;
  virtual void ReleaseRecord(const FileDecl& file) = 0;
  virtual void MarkPlaceholder(const FileDecl& file) = 0;
  virtual void SetKeyOrder(const FileDecl& file, const KeyDesc& key) = 0;
  // Also serves Station::SetKeyValue, which passes pointer 0, so an implementation must accept 0
  // as "no particular record".
  virtual void SetKeyValuePointer(const FileDecl& file, const KeyDesc& key,
                                  std::int32_t pointer) = 0;
  virtual bool DuplicateKey(const FileDecl& file, const KeyDesc& key) = 0;
  virtual std::string KeyPosition(const FileDecl& file, const KeyDesc& key) = 0;
  // Takes the text that KeyPosition returned for the same key.
  virtual void ResetToPosition(const FileDecl& file, const KeyDesc& key,
                               std::string_view position) = 0;
  virtual std::string ChangePoint(const FileDecl& file) = 0;
  virtual void ChangesSince(const FileDecl& file, std::string_view point, std::size_t limit,
                            FileChanges& changes) = 0;
  virtual void GetEachByKey(const FileDecl& file, const KeyDesc& key,
                            std::span<const std::string> values,
                            std::vector<std::string>& records) = 0;

  virtual void BeginTransaction(int waitLimit, std::initializer_list<const FileDecl*> files) = 0;
  virtual void CommitTransaction() = 0;
  virtual void RollbackTransaction() = 0;

  virtual void Connect() = 0;
  virtual void EndReadBurst() = 0;
  virtual void SetLockWait(std::chrono::milliseconds wait) = 0;
  // Returned by reference: copy what must outlive the next operation.
  virtual const ErrorState& Error() const = 0;
};

}  // namespace gw::data
