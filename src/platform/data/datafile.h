// Keyed record files: the data-file driver, on SQLite.
//
// Everything below describes the folder's SQLite files. A Station may work on a PostgreSQL
// server instead (ServerStation, GEARWICK_DATABASE): the same contract, on tables of one
// schema with the same key encoding; pg_station.h tells how its locks and transactions work.
//
// ON DISK. A data file NAME is one SQLite database, NAME.gwd, in the station's folder. Beside
// it are NAME.gwl, an empty lock file (see LOCKS), and while a write is under way
// NAME.gwd-journal. Every station's connection also opens GEARWICK.gwc, an empty database:
// SQLite names the super-journal of a commit over several files after it (GEARWICK.gwc-mj...),
// which is why it lives in the shared folder too. GEARWICK.gwl registers the stations of the
// folder (station_folder.cpp): one alone in it recovers the journals killed stations left and
// removes the copies of a BuildKeys cut short; any station removes the super-journals killed
// commits left. Inside NAME.gwd:
//   meta(name, value)  format 1; file; record_length; keys and fields, the declarations the
//                      indexes and the view were built from; view, the view's version (an
//                      older one is rebuilt at open); state: 'ready', or 'damaged' once a
//                      read met a key entry that disagrees with its record ('rebuilding',
//                      which earlier versions wrote during a BuildKeys, also reads as 46)
//   records            ptr INTEGER PRIMARY KEY AUTOINCREMENT, the record pointer (never given
//                      twice); data BLOB, the record's bytes, exactly record_length of them;
//                      k1..kN BLOB, one column per key in declaration order
//   key1..keyN         one index per key column, UNIQUE for a unique key
//   fields             a view showing every record's fields as text and numbers, named after
//                      the declaration without the prefix: sqlite3 CUSTOMER.gwd 'SELECT * FROM
//                      fields'; text shows as UTF-8 through cp437
//   cp437              (byte, utf8): each code page 437 byte and its UTF-8 text, for the view
//   placeholders       ptr: records MarkPlaceholder noted; triggers on records end a note when
//                      its record is changed or deleted, and the next station to open the file
//                      deletes a noted record that no station holds (its station died)
// The record bytes are the truth. The key columns derive from them; CHECK constraints keep
// every row's data at record_length bytes and every key a blob.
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
// LOCKS.
//   what                 lock                              protects
//   ----                 ----                              --------
//   open registration    OFD read lock (shared open) or    exclusive opens and
//                        write lock (exclusive), NAME.gwl  BuildKeys from other
//                        byte 0                            stations' opens
//   record hold          OFD write lock, NAME.gwl byte     a record from its hold
//                        64 + pointer                      read to its write
//   a station's reads    SQLite SHARED on NAME.gwd, kept   a consistent read
//                        across a burst of reads
//   a write outside a    SQLite RESERVED, then EXCLUSIVE   the write's atomicity
//   transaction          to commit; one statement
//   a transaction        SQLite RESERVED on exactly its    its files against other
//                        files from BeginTransaction, in   writers (readers go on)
//                        name order
//   a write or a         OFD read lock, GEARWICK.gwl's     the moment a backup
//   transaction          backup gate (lock_file.h)         copies the folder
// OFD locks belong to the station's own open of the lock file: two stations of one process
// exclude each other, and a process's locks end when it dies. Holds end with the station's next
// successful add, change or delete in that file (at the end of the transaction when written in
// one), ReleaseRecord or CloseFile. A change or delete of a record another station holds fails
// with 43. The driver never opens a descriptor of a data file itself: closing one would drop
// SQLite's POSIX locks on it.
//
// JOURNAL. Each data file keeps a rollback journal (DELETE mode) with synchronous FULL. A
// transaction over several files is one SQLite transaction on the station's one connection,
// where the open files are ATTACHed, and its commit goes through a super-journal: a process
// that dies in the middle leaves every file as before or every file as after. WAL cannot commit
// attached files atomically; measured here it left the files of a transaction out of step after
// kills, and the rollback journal never did. BeginTransaction takes each file's write lock by a
// first write, before any read of it (after a read SQLite refuses the upgrade at once rather
// than wait). Writes inside a transaction to a file not named in it join the transaction;
// OpenFile and BuildKeys are refused inside one (56), and CloseFile lets the file go when the
// transaction ends. A commit that fails is rolled back, so the files are as before. A journal
// names its super-journal, and the super-journal its journals, by the full path of the
// committing station; the station's VFS finds them by file name in its own folder, so stations
// may reach the folder by different paths (mount points) and still recover each other's
// interrupted commits (station_vfs.h, FolderVfs).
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
// was. ErrorFileName is the full path of the data file concerned; FileName is "NAME.gwd". No
// operation throws or ends the program.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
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

namespace data {
class Backend;
}

// One workstation's view of the shared files: its connection, open files, current records,
// positions, holds, transaction and error state. The program runs one station per process;
// tests may open the same folder as several stations at once, all on one thread.
class Station {
 public:
  // The SQLite files of a folder.
  explicit Station(std::filesystem::path directory = std::filesystem::current_path());
  // Any other store behind the same contract (see MakeServerStation).
  explicit Station(std::unique_ptr<data::Backend> backend);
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
  // Notes the current record, which this station holds, as a placeholder: a record reserved
  // for an add that is still being entered. Its change or delete ends the note. Should the
  // station end holding it unwritten (a kill, a power loss), the next station to open the
  // file removes it; a record written once is never removed so. 35 when this station holds
  // no current record.
  void MarkPlaceholder(const FileDecl& file);
  void SetKeyOrder(const FileDecl& file, const KeyDesc& key);
  void SetKeyValue(const FileDecl& file, const KeyDesc& key);
  void SetKeyValuePointer(const FileDecl& file, const KeyDesc& key, std::int32_t pointer);
  bool DuplicateKey(const FileDecl& file, const KeyDesc& key);
  std::string KeyPosition(const FileDecl& file, const KeyDesc& key);
  void ResetToPosition(const FileDecl& file, const KeyDesc& key, std::string_view position);
  std::string ChangePoint(const FileDecl& file);
  void ChangesSince(const FileDecl& file, std::string_view point, std::size_t limit,
                    FileChanges& changes);
  void GetEachByKey(const FileDecl& file, const KeyDesc& key, std::span<const std::string> values,
                    std::vector<std::string>& records);

  void BeginTransaction(int waitLimit, std::initializer_list<const FileDecl*> files);
  void CommitTransaction();
  void RollbackTransaction();

  // Reaches the store now instead of at the first open: a server station connects, so that
  // the program's first list is as quick as any other. A server that cannot be reached gives
  // the error OpenFile would (47, "Database server unreachable: ..."); the folder's files need
  // nothing and give 0.
  void Connect();

  // Ends any read transaction kept open across a burst of reads. The program calls it on the
  // program station through the screen's idle hook, before every wait for a key.
  void EndReadBurst();

  // How long a write waits for another station's commit or transaction before failing with 32.
  void SetLockWait(std::chrono::milliseconds wait);

  const ErrorState& Error() const;
  int ErrorCode() const;

 private:
  struct Impl;  // the SQLite back end
  std::unique_ptr<data::Backend> impl_;
};

// A station on a PostgreSQL server (pg_station.h): `connection` a libpq connection string or
// URI without a password, `schema` the shop's schema (empty: the connection's current one).
std::unique_ptr<Station> ServerStation(std::string connection, std::string schema = {});

// The station the environment asks for: GEARWICK_DATABASE, when set, names the server (and
// GEARWICK_SCHEMA the schema); unset, the station works on the SQLite files of `directory`.
std::unique_ptr<Station> StationFromEnvironment(
    const std::filesystem::path& directory = std::filesystem::current_path());

// The program's own station: the one the free functions below act on. Its operations also
// set the platform's error register (platform/error.h); other stations keep theirs to
// themselves.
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
void MarkPlaceholder(const FileDecl& file);
void SetKeyOrder(const FileDecl& file, const KeyDesc& key);
void SetKeyValue(const FileDecl& file, const KeyDesc& key);
void SetKeyValuePointer(const FileDecl& file, const KeyDesc& key, std::int32_t pointer);
bool DuplicateKey(const FileDecl& file, const KeyDesc& key);
std::string KeyPosition(const FileDecl& file, const KeyDesc& key);
void ResetToPosition(const FileDecl& file, const KeyDesc& key, std::string_view position);
std::string ChangePoint(const FileDecl& file);
void ChangesSince(const FileDecl& file, std::string_view point, std::size_t limit,
                  FileChanges& changes);
void GetEachByKey(const FileDecl& file, const KeyDesc& key, std::span<const std::string> values,
                  std::vector<std::string>& records);
void BeginTransaction(int waitLimit, std::initializer_list<const FileDecl*> files);
void CommitTransaction();
void RollbackTransaction();
// The program station's Connect.
void ConnectStation();

}  // namespace gw
