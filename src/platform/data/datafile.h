// Keyed record files: the contract every station keeps, whichever back end it works on.
//
// A Station works on the SQLite files of a folder (SqliteStation, sqlite_station.h, which tells
// what they are on disk, their locks and their journal) or on the tables of one schema of a
// PostgreSQL server (ServerStation, GEARWICK_DATABASE; pg_station.h). Both keep everything
// below: the key encoding, the reading order, holds, waits and errors; nothing above the data
// layer knows which one it talks to.
//
// KEYS. A key column holds the key's components in an order-preserving encoding (key_codec.h),
// so memcmp order is key order and every positioning is one seek on one indexed column. Text
// compares as its code page 437 bytes; under attribute bit kKeyNoCase letters (a-z and the code
// page's accented pairs) compare as capitals; bit kKeyStandard has no effect. Integers and
// packed decimals sort by value, sign included, and the highest and lowest values ClearVariable
// gives sort after and before every other (bytes that are no packed decimal count as zero). For
// a key with duplicates the 4-byte big-endian record pointer follows the components, so equal
// values sort by pointer; a unique key keeps the components alone under a UNIQUE index, which
// is what refuses a repeated value (40). Every read through a key checks the entry against the
// record it leads to, and OpenFile checks the first and last entry of every key (an entry
// sorted before or after every real value is met by no read that starts at a value): a
// mismatch or damaged index gives 46 and marks the file 'damaged', so the next OpenFile
// reports 46 and the program rebuilds. BuildKeys reads the records alone, writes
// them with fresh keys into a new database beside the file and renames it over the file.
//
// READING ORDER. NextRecord and PreviousRecord move in the key of the last positioning
// operation (SetKeyOrder, SetKeyValue, SetKeyValuePointer, ResetToPosition; record pointer
// order before any), from that place or from the current record, whichever came later. Every
// read, add and change makes its record current and moves the place to it in that key, also
// when it was read through another key or by pointer; a change moves it to the record's new
// value. A delete leaves no current record and the place where the record was, so NextRecord
// then returns the one after it. At either end reading fails with 33 and the place stays there:
// PreviousRecord after the end gives the last record.
//
// HOLDS. A hold read (HoldNext, then a read) holds its record for this station until its next
// successful add, change or delete in that file (at the end of the transaction when written in
// one), ReleaseRecord or CloseFile. A change or delete of a record another station holds fails
// with 43. A station's holds end when its process dies.
//
// WAITS. Wait limits (HoldNext, BeginTransaction) are in seconds; 0 tries once. Other writes
// wait up to the station's lock wait (3 seconds unless set) for another station's commit or
// transaction, then fail with 32. Before that, a write or BeginTransaction waits while a backup
// copies the folder, for as long as the copy takes (32 after 30 seconds: a backup that was
// stopped), whatever its wait limit. A station keeps its read lock across a burst of reads, but
// never past EndReadBurst, a write, a wait for a lock, or (at its next operation) about 20
// milliseconds: the program ends the program station's burst before every wait for a key,
// through the screen's idle hook (SetIdleHook, installed in main.cpp), and any other long
// pause between reads should end it too, so that other stations' commits are not held up.
//
// CHANGES. Every file keeps a record of its writes, so that a reader holding a copy of some of
// it (a list) can bring the copy up to date from what changed instead of reading it all
// again. ChangePoint names the file's state now; ChangesSince gives every record added,
// changed or deleted after a point, once each, with its bytes as they are now (none for a
// deleted one), and the point to ask from next time. The records and the new point are read
// as one moment of the file. A write's note is made by the write's own statement (a trigger),
// so a writer pays one small row for it and a rolled-back write leaves none. A file gets its
// record the first time a station asks for a point (older files then; nothing is noted before
// anyone asks); asked inside a transaction of a file without one gives 56. Past `limit`
// records, or when the changes since the point are not known (the file was made again by
// BuildKeys or another file put in its place), `complete` is false and the reader must read
// the whole file again from a new ChangePoint. On the SQLite files a point is the file's
// generation and a sequence number kept by the triggers (changes(ptr, seq) beside records,
// meta 'changes' the generation); on the server it is a snapshot of the server's
// transactions, and name_changes(ptr, xid) holds the writing transaction of each record's
// last write, so a transaction that commits after a later one is still seen.
//
// BATCHES. GetEachByKey reads the records of many values of one key with one request to the
// store: each of `values` is a record image with the key's fields set, and `records` gets, in
// the same order, the record GetByKey would find for it, or an empty string. It leaves the
// current record, the reading place and the holds as they were.
//
// ERRORS. After every operation Error() (and for the program station ErrorCode(), ErrorText()
// and ErrorFileName() of platform/error.h) gives the outcome; FileName alone leaves it as it
// was. ErrorFileName is the full path of the data file concerned (on a server, schema.table);
// FileName is "NAME.gwd" for the folder's files. No operation throws or ends the program.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/error.h"
#include "platform/text/fields.h"

namespace gw {

// Key attribute bits.
inline constexpr std::uint8_t kKeyDuplicates = 1;  // several records may share a value
inline constexpr std::uint8_t kKeyNoCase = 2;      // text components ignore letter case
inline constexpr std::uint8_t kKeyStandard = 4;    // set on every key; no effect

struct KeyDesc {
  std::string_view name;  // e.g. "CUS:NAMEKEY"
  std::uint8_t attributes;
  std::span<const std::uint16_t> components;  // indexes into the file's field list
};

// A file declaration: what the program hands to every data-file operation.
struct FileDecl {
  std::string_view name;  // "CUSTOMER": the data file's name, without path
  std::uint16_t recordLength;
  FieldList fields;
  std::span<const KeyDesc> keys;
  std::span<unsigned char> buffer;  // the record buffer, recordLength bytes
};

// Open modes: low nibble access (2 read/write), high nibble sharing (4 deny none, 1 deny all).
inline constexpr std::uint8_t kOpenShared = 0x42;
inline constexpr std::uint8_t kOpenExclusive = 0x12;

// A record a write touched after a change point, as it is now.
struct RecordChange {
  std::int32_t pointer = 0;
  std::string data;  // its bytes; empty: deleted
};

struct FileChanges {
  std::string point;  // where the next ChangesSince starts
  bool complete = false;
  std::vector<RecordChange> records;  // in the order they were last written
};

// One workstation's view of the shared files: its connection, open files, current records,
// positions, holds, transaction and error state. The program runs one station per process;
// tests may open the same folder as several stations at once, all on one thread. This is the
// one declaration of the operations: each back end implements them (what all share, in
// station_base.h), and the program station's functions below are bound to them.
class Station {
 public:
  virtual ~Station() = default;
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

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
  // Notes the current record, which this station holds, as a placeholder: a record reserved
  // for an add that is still being entered. Its change or delete ends the note. Should the
  // station end holding it unwritten (a kill, a power loss), the next station to open the
  // file removes it; a record written once is never removed so. 35 when this station holds
  // no current record.
  virtual void MarkPlaceholder(const FileDecl& file) = 0;
  virtual void SetKeyOrder(const FileDecl& file, const KeyDesc& key) = 0;
  void SetKeyValue(const FileDecl& file, const KeyDesc& key) { SetKeyValuePointer(file, key, 0); }
  virtual void SetKeyValuePointer(const FileDecl& file, const KeyDesc& key,
                                  std::int32_t pointer) = 0;
  virtual bool DuplicateKey(const FileDecl& file, const KeyDesc& key) = 0;
  virtual std::string KeyPosition(const FileDecl& file, const KeyDesc& key) = 0;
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

  // Reaches the store now instead of at the first open: a server station connects, so that
  // the program's first list is as quick as any other. A server that cannot be reached gives
  // the error OpenFile would (47, "Database server unreachable: ..."); the folder's files need
  // nothing and give 0.
  virtual void Connect() = 0;

  // Ends any read transaction kept open across a burst of reads. The program calls it on the
  // program station through the screen's idle hook, before every wait for a key.
  virtual void EndReadBurst() = 0;

  // How long a write waits for another station's commit or transaction before failing with 32.
  virtual void SetLockWait(std::chrono::milliseconds wait) = 0;

  virtual const ErrorState& Error() const = 0;
  int ErrorCode() const { return Error().code; }

 protected:
  Station() = default;
};

// A station on the SQLite files of `directory` (sqlite_station.h).
std::unique_ptr<Station> FolderStation(
    std::filesystem::path directory = std::filesystem::current_path());

// A station on a PostgreSQL server (pg_station.h): `connection` a libpq connection string or
// URI without a password, `schema` the shop's schema (empty: the connection's current one).
// Nothing is sent until Connect or the first open.
std::unique_ptr<Station> ServerStation(std::string connection, std::string schema = {});

// The station the environment asks for: GEARWICK_DATABASE, when set, names the server (and
// GEARWICK_SCHEMA the schema); unset, the station works on the SQLite files of `directory`.
std::unique_ptr<Station> StationFromEnvironment(
    const std::filesystem::path& directory = std::filesystem::current_path());

// The program's own station: the one the operations below act on. Its operations also set the
// platform's error register (platform/error.h); other stations keep theirs to themselves.
Station& ProgramStation();

// Makes another station the program's for as long as it lives, so each test can run the
// program on a folder of its own. Overrides nest.
class ProgramStationOverride {
 public:
  explicit ProgramStationOverride(Station& station);
  ~ProgramStationOverride();
  ProgramStationOverride(const ProgramStationOverride&) = delete;
  ProgramStationOverride& operator=(const ProgramStationOverride&) = delete;

 private:
  Station* previous_;
};

// The program station's operation `Op`, called as a function: OpenFile(CUS, kOpenShared). It
// copies the outcome to the error register. Its parameters are the operation's own, so a
// braced list still makes BeginTransaction's file list.
template <auto Op>
struct ProgramOperation;

template <class R, class... Params, R (Station::*Op)(Params...)>
struct ProgramOperation<Op> {
  R operator()(Params... params) const {
    Station& station = ProgramStation();
    if constexpr (std::is_void_v<R>) {
      (station.*Op)(params...);
      SetError(station.Error());
    } else {
      R result = (station.*Op)(params...);
      SetError(station.Error());
      return result;
    }
  }
};

inline constexpr ProgramOperation<&Station::OpenFile> OpenFile{};
inline constexpr ProgramOperation<&Station::CreateFile> CreateFile{};
inline constexpr ProgramOperation<&Station::CloseFile> CloseFile{};
inline constexpr ProgramOperation<&Station::BuildKeys> BuildKeys{};
inline constexpr ProgramOperation<&Station::AddRecord> AddRecord{};
inline constexpr ProgramOperation<&Station::PutRecord> PutRecord{};
inline constexpr ProgramOperation<&Station::DeleteRecord> DeleteRecord{};
inline constexpr ProgramOperation<&Station::GetByKey> GetByKey{};
inline constexpr ProgramOperation<&Station::GetByPointer> GetByPointer{};
inline constexpr ProgramOperation<&Station::HoldNext> HoldNext{};
inline constexpr ProgramOperation<&Station::NextRecord> NextRecord{};
inline constexpr ProgramOperation<&Station::PreviousRecord> PreviousRecord{};
inline constexpr ProgramOperation<&Station::RecordPointer> RecordPointer{};
inline constexpr ProgramOperation<&Station::RecordCount> RecordCount{};
inline constexpr ProgramOperation<&Station::ReleaseRecord> ReleaseRecord{};
inline constexpr ProgramOperation<&Station::MarkPlaceholder> MarkPlaceholder{};
inline constexpr ProgramOperation<&Station::SetKeyOrder> SetKeyOrder{};
inline constexpr ProgramOperation<&Station::SetKeyValue> SetKeyValue{};
inline constexpr ProgramOperation<&Station::SetKeyValuePointer> SetKeyValuePointer{};
inline constexpr ProgramOperation<&Station::DuplicateKey> DuplicateKey{};
inline constexpr ProgramOperation<&Station::KeyPosition> KeyPosition{};
inline constexpr ProgramOperation<&Station::ResetToPosition> ResetToPosition{};
inline constexpr ProgramOperation<&Station::ChangePoint> ChangePoint{};
inline constexpr ProgramOperation<&Station::ChangesSince> ChangesSince{};
inline constexpr ProgramOperation<&Station::GetEachByKey> GetEachByKey{};
inline constexpr ProgramOperation<&Station::BeginTransaction> BeginTransaction{};
inline constexpr ProgramOperation<&Station::CommitTransaction> CommitTransaction{};
inline constexpr ProgramOperation<&Station::RollbackTransaction> RollbackTransaction{};
// The program station's Connect.
inline constexpr ProgramOperation<&Station::Connect> ConnectStation{};

// The program station's FileName, which leaves the error register as it was.
inline std::string FileName(const FileDecl& file) {
  return ProgramStation().FileName(file);
}

}  // namespace gw
