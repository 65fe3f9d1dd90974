// Keyed record files. (The data-layer helper replaces this comment with the full account:
// what a data file is on disk, what a key looks like, which lock protects what, and why the
// journal mode is what it is.)
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/text/fields.h"

namespace gw {

// Key attribute bits.
inline constexpr std::uint8_t kKeyDuplicates = 1;     // several records may share a value
inline constexpr std::uint8_t kKeyNoCase = 2;         // text components ignore letter case
inline constexpr std::uint8_t kKeyStandard = 4;       // set on every key; no effect

struct KeyDesc {
  std::string_view name;                       // e.g. "CUS:NAMEKEY"
  std::uint8_t attributes;
  std::span<const std::uint16_t> components;   // indexes into the file's field list
};

// A file declaration: what the program hands to every data-file operation.
struct FileDecl {
  std::string_view name;                // "CUSTOMER": the data file's name, without path
  std::uint16_t recordLength;
  FieldList fields;
  std::span<const KeyDesc> keys;
  std::span<unsigned char> buffer;      // the record buffer, recordLength bytes
};

// Open modes: low nibble access (2 read/write), high nibble sharing (4 deny none, 1 deny all).
inline constexpr std::uint8_t kOpenShared = 0x42;
inline constexpr std::uint8_t kOpenExclusive = 0x12;

// Error codes the program acts on.
enum : int {
  kErrNotFound = 2,
  kErrMemory = 8,
  kErrLocked = 32,
  kErrNoRecord = 33,
  kErrDuplicate = 40,
  kErrHeld = 43,
  kErrBadKeys = 46,
  kErrBadFile = 47,
  kErrAlreadyOpen = 52,
};

// One workstation's view of the shared files: its connection, open files, current records,
// positions, holds, transaction and error state. The program runs one station per process;
// tests may open the same directory as several stations at once.
class Station {
 public:
  explicit Station(std::filesystem::path directory = std::filesystem::current_path());
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  void OpenFile(const FileDecl& file, std::uint8_t mode);
  void CreateFile(const FileDecl& file);
  void CloseFile(const FileDecl& file);
  void BuildKeys(const FileDecl& file);
  void AddRecord(const FileDecl& file);
  void PutRecord(const FileDecl& file);
  void DeleteRecord(const FileDecl& file);
  void GetByKey(const FileDecl& file, const KeyDesc& key);
  void GetByPointer(const FileDecl& file, std::int32_t pointer);
  void HoldNext(const FileDecl& file, int waitLimit);
  std::string FileName(const FileDecl& file) const;
  void NextRecord(const FileDecl& file);
  void PreviousRecord(const FileDecl& file);
  std::int32_t RecordPointer(const FileDecl& file);
  std::int32_t RecordCount(const FileDecl& file);
  void ReleaseRecord(const FileDecl& file);
  void SetKeyOrder(const FileDecl& file, const KeyDesc& key);
  void SetKeyValue(const FileDecl& file, const KeyDesc& key);
  void SetKeyValuePointer(const FileDecl& file, const KeyDesc& key, std::int32_t pointer);
  bool DuplicateKey(const FileDecl& file, const KeyDesc& key);
  std::string KeyPosition(const FileDecl& file, const KeyDesc& key);
  void ResetToPosition(const FileDecl& file, const KeyDesc& key, std::string_view position);

  void BeginTransaction(int waitLimit, std::initializer_list<const FileDecl*> files);
  void CommitTransaction();
  void RollbackTransaction();

  // Ends any read transaction kept open across a burst of reads. The screen calls it (through
  // the program station) before it waits for a key.
  void EndReadBurst();

  const ErrorState& Error() const;
  int ErrorCode() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The program's own station: the one the free functions below act on. Its operations also
// set the platform's error register (platform/error.h); other stations keep theirs to
// themselves.
Station& ProgramStation();

void OpenFile(const FileDecl& file, std::uint8_t mode);
void CreateFile(const FileDecl& file);
void CloseFile(const FileDecl& file);
void BuildKeys(const FileDecl& file);
void AddRecord(const FileDecl& file);
void PutRecord(const FileDecl& file);
void DeleteRecord(const FileDecl& file);
void GetByKey(const FileDecl& file, const KeyDesc& key);
void GetByPointer(const FileDecl& file, std::int32_t pointer);
void HoldNext(const FileDecl& file, int waitLimit);
std::string FileName(const FileDecl& file);
void NextRecord(const FileDecl& file);
void PreviousRecord(const FileDecl& file);
std::int32_t RecordPointer(const FileDecl& file);
std::int32_t RecordCount(const FileDecl& file);
void ReleaseRecord(const FileDecl& file);
void SetKeyOrder(const FileDecl& file, const KeyDesc& key);
void SetKeyValue(const FileDecl& file, const KeyDesc& key);
void SetKeyValuePointer(const FileDecl& file, const KeyDesc& key, std::int32_t pointer);
bool DuplicateKey(const FileDecl& file, const KeyDesc& key);
std::string KeyPosition(const FileDecl& file, const KeyDesc& key);
void ResetToPosition(const FileDecl& file, const KeyDesc& key, std::string_view position);
void BeginTransaction(int waitLimit, std::initializer_list<const FileDecl*> files);
void CommitTransaction();
void RollbackTransaction();

}  // namespace gw
