// A Station on the SQLite files of a folder. It keeps the whole contract of datafile.h; what
// follows is how the files are laid out and locked. Tests, benchmarks and tools make one on a
// folder of their own directly; the program makes its station with StationFromEnvironment.
//
// ON DISK. A data file NAME is one SQLite database, NAME.gwd, in the station's folder. Beside
// it are NAME.gwl, an empty lock file (see LOCKS), and while a write is under way
// NAME.gwd-journal. Every station's connection also opens GEARWICK.gwc, an empty database:
// SQLite names the super-journal of a commit over several files after it (GEARWICK.gwc-mj...),
// which is why it lives in the shared folder too. GEARWICK.gwl registers the stations of the
// folder (sqlite_folder.cpp): one alone in it recovers the journals killed stations left and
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
// interrupted commits (sqlite_vfs.h, FolderVfs).
//
// INSIDE. One SQLite connection with the station's open files ATTACHed, and for each open file
// its cached statements, reading place, current record and hold. What stays true:
//   - a file's `place`/`pos` say where NextRecord and PreviousRecord go from; `live` is the
//     scan statement whose last row is at `pos`, or null, and it is only ever stepped on;
//   - `current` is 0 or the pointer of the record last read or written, whose bytes (as
//     stored) are in `currentData`;
//   - `held` is 0 or a record whose hold byte this station has locked; holds released by a
//     write inside a transaction wait in `deferredReleases_` until it ends;
//   - outside a transaction no statement is left busy across a write, a lock wait or the end
//     of a read burst (endBurst resets them all).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/datafile.h"
#include "platform/data/key_codec.h"
#include "platform/data/lock_file.h"
#include "platform/data/sqlite_prefetch.h"
#include "platform/data/sqlite_util.h"
#include "platform/data/sqlite_vfs.h"
#include "platform/data/station_base.h"

namespace gw {
namespace data {

using Clock = std::chrono::steady_clock;

// Rows whose pages a scan asks for when it starts: a list's screenful and a few.
inline constexpr int kRowsAhead = 20;
// A read that took longer waited for the disk: the pages of the reads after it are asked for
// at once. Reads from the page cache take a few microseconds, and then no read-ahead is made.
inline constexpr std::chrono::microseconds kSlowRead{100};

enum class Place : std::uint8_t {
  Unpositioned,  // next gives the first record, previous the last
  At,            // at pos: next gives the one after, previous the one before
  Before,        // just before pos: next gives pos or after, previous the one before
  After,         // just after pos: next gives the one after, previous pos or before
  Nowhere,       // an unusable position: both directions fail
};

struct KeyStatements {
  Statement ascending;       // key >= ?1, in key order
  Statement descending;      // key <= ?1, in reverse order
  Statement point;           // the record with a key value
  Statement duplicate;       // another record with a key value
  Statement ahead;           // the pointers of the rows an ascending scan reads next
  Statement behind;          // the same, descending
  bool endsChecked = false;  // the key's first and last entry checked (checkKeyEnds)
};

// A record found by a read, not yet taken: its columns live in the statement that found it.
struct Candidate {
  std::int32_t pointer = 0;
  const unsigned char* data = nullptr;
  int dataBytes = 0;
  int key = -1;                  // the key it was found through (its value is in rowKey)
  sqlite3_stmt* scan = nullptr;  // the scan that found it, to continue from
  bool keyIsOrder = false;       // rowKey is its position in the file's reading order
};

struct OpenedFile {
  std::string name;
  std::string alias;  // schema name on the connection
  std::filesystem::path path;
  std::uint16_t recordLength = 0;
  bool exclusive = false;
  bool keysValid = true;
  LockFile lock;
  std::vector<KeyLayout> keys;
  RowPrefetch prefetch;
  // The key ends' reads at OpenFile waited for the disk: the file is cold, though the first
  // scan's own first read then finds its page cached, so that scan reads ahead all the same.
  bool coldAtOpen = false;
  std::vector<std::uint32_t> keyRoots;  // each key's index's first page; 0: not known

  std::vector<KeyStatements> keyStatements;  // one per key, then record-pointer order
  Statement byPointer, insert, update, remove, count, firstWrite, anchor;
  bool anchorActive = false;

  int order = -1;  // key index, or -1 for record-pointer order
  Place place = Place::Unpositioned;
  Bytes pos;
  sqlite3_stmt* live = nullptr;

  std::int32_t current = 0;
  Bytes currentData;

  bool holdNext = false;
  int holdWait = 0;
  std::int32_t held = 0;

  Bytes rowKey;   // the key of the row being looked at
  Bytes scratch;  // encoding space
};

}  // namespace data

class SqliteStation final : public data::StationBase<data::OpenedFile> {
 public:
  explicit SqliteStation(std::filesystem::path directory = std::filesystem::current_path());
  ~SqliteStation() override;

  // --- sqlite_operations.cpp
  void OpenFile(const FileDecl& file, std::uint8_t mode) override;
  void CreateFile(const FileDecl& file) override;
  void CloseFile(const FileDecl& file) override;
  void BuildKeys(const FileDecl& file) override;
  void AddRecord(const FileDecl& file) override;
  void PutRecord(const FileDecl& file) override;
  void DeleteRecord(const FileDecl& file) override;
  void GetByKey(const FileDecl& file, const KeyDesc& key) override;
  void GetByPointer(const FileDecl& file, std::int32_t pointer) override;
  std::string FileName(const FileDecl& file) const override;
  void NextRecord(const FileDecl& file) override;
  void PreviousRecord(const FileDecl& file) override;
  std::int32_t RecordCount(const FileDecl& file) override;
  void MarkPlaceholder(const FileDecl& file) override;
  void SetKeyOrder(const FileDecl& file, const KeyDesc& key) override;
  void SetKeyValuePointer(const FileDecl& file, const KeyDesc& key, std::int32_t pointer) override;
  bool DuplicateKey(const FileDecl& file, const KeyDesc& key) override;
  std::string KeyPosition(const FileDecl& file, const KeyDesc& key) override;
  void ResetToPosition(const FileDecl& file, const KeyDesc& key,
                       std::string_view position) override;
  // (sqlite_changes.cpp)
  std::string ChangePoint(const FileDecl& file) override;
  void ChangesSince(const FileDecl& file, std::string_view point, std::size_t limit,
                    FileChanges& changes) override;
  void GetEachByKey(const FileDecl& file, const KeyDesc& key, std::span<const std::string> values,
                    std::vector<std::string>& records) override;
  void BeginTransaction(int waitLimit, std::initializer_list<const FileDecl*> files) override;
  void CommitTransaction() override;
  void RollbackTransaction() override;
  void Connect() override;
  void EndReadBurst() override;
  void SetLockWait(std::chrono::milliseconds wait) override;

 private:
  using Status = data::Status;

  // --- sqlite_station.cpp: what StationBase asks of a back end
  void beginOperation() override;
  std::string fileLabel(std::string_view name) const override;
  std::string_view fileLabel(const data::OpenedFile& f) const override;
  bool inTransaction() const override;
  void endBurst() override;

  // The stations of this process (see onBusy).
  static std::vector<SqliteStation*>& registry();

  // --- sqlite_station.cpp: connection, bursts, errors
  Status ensureConnection();
  // Starts or continues a burst of reads; true when it continued one (whose read locks on
  // other files may then be in another station's way).
  bool beginRead(data::OpenedFile& f);
  void setLockDeadline(std::chrono::milliseconds wait);
  Status noteFailure(int rc, int corruptCode);
  std::filesystem::path dataPath(std::string_view name) const;
  static int onBusy(void* self, int count);

  // --- sqlite_files.cpp
  Status openFile(const FileDecl& decl, std::uint8_t mode);
  Status createFile(const FileDecl& decl);
  Status attachFile(data::OpenedFile& f);
  void dropStatements(data::OpenedFile& f);
  void detach(data::OpenedFile& f) override;

  // --- sqlite_folder.cpp
  Status joinFolder();
  void removeLeftovers();
  void removeStaleSuperJournals();

  // --- sqlite_placeholders.cpp
  void preparePlaceholders(data::OpenedFile& f);
  void sweepPlaceholders(data::OpenedFile& f);
  void removeLeftPlaceholders();
  Status markPlaceholder(data::OpenedFile& f);

  // --- sqlite_rebuild.cpp
  Status buildKeys(const FileDecl& decl, data::OpenedFile& f);
  Status writeRebuilt(const FileDecl& decl, data::OpenedFile& f, const std::filesystem::path& temp);
  Status checkKeys(data::OpenedFile& f);

  // --- sqlite_records.cpp
  data::LockResult lockRecord(data::OpenedFile& f, std::int32_t pointer, Status& why) override;
  void unlockRecord(data::OpenedFile& f, std::int32_t pointer) override;
  Status heldElsewhere(data::OpenedFile& f, std::int32_t pointer) override;
  data::KeyStatements& statementsFor(data::OpenedFile& f, int key, Status& status);
  Status prepareKey(data::OpenedFile& f, int key, data::KeyStatements& ks);
  Status checkKeyEnds(data::OpenedFile& f, int key);
  Status prepare(data::Statement& s, const std::string& sql);
  Status locateNext(data::OpenedFile& f, bool forward, data::Candidate& c);
  // The pointers of the rows a scan in `key`'s order reads next (nullptr: no read-ahead
  // for this file or order), rewound and waiting for the scan's start; readAhead asks for
  // their pages.
  sqlite3_stmt* rowsAhead(data::OpenedFile& f, int key, bool forward);
  // Binds where a scan in the file's key order starts, from its place.
  void bindScanStart(data::OpenedFile& f, sqlite3_stmt* s, bool forward);
  void readAhead(data::OpenedFile& f, sqlite3_stmt* pointers);
  void readAheadByKey(data::OpenedFile& f, int key, std::span<const std::string> values);
  Status locateByKey(data::OpenedFile& f, int key, const unsigned char* record, data::Candidate& c);
  Status locateByPointer(data::OpenedFile& f, std::int32_t pointer, data::Candidate& c);
  template <class Locate>
  Status read(data::OpenedFile& f, const FileDecl& decl, Locate locate);
  Status next(data::OpenedFile& f, const FileDecl& decl, bool forward);
  Status getByKey(data::OpenedFile& f, const FileDecl& decl, int key);
  Status getByPointer(data::OpenedFile& f, const FileDecl& decl, std::int32_t pointer);
  Status verifyKey(data::OpenedFile& f, const data::Candidate& c);
  void accept(data::OpenedFile& f, const FileDecl& decl, const data::Candidate& c);
  void positionAt(data::OpenedFile& f, const unsigned char* record, std::int32_t pointer);
  Status add(data::OpenedFile& f, const FileDecl& decl);
  Status put(data::OpenedFile& f, const FileDecl& decl);
  Status remove(data::OpenedFile& f);
  Status duplicateKey(data::OpenedFile& f, int key, const FileDecl& decl, bool& found);
  Status recordCount(data::OpenedFile& f, std::int32_t& count);
  void markDamaged(data::OpenedFile& f);

  // --- sqlite_changes.cpp
  Status changePoint(data::OpenedFile& f, std::string& point);
  Status prepareChanges(data::OpenedFile& f);
  Status changesSince(data::OpenedFile& f, std::string_view point, std::size_t limit,
                      FileChanges& changes);
  Status getEachByKey(data::OpenedFile& f, int key, std::span<const std::string> values,
                      std::vector<std::string>& records);

  // --- sqlite_transactions.cpp
  Status beginTransaction(int waitLimit, std::initializer_list<const FileDecl*> files);
  Status commitTransaction();
  Status rollbackTransaction();
  void endTransaction();
  void refreshCurrent(data::OpenedFile& f);
  Status writeAllowed() const;
  Status enterGate();
  void leaveGate();

  // Passes the backup gate for one write outside a transaction; a transaction passed it at its
  // start and keeps it until its end.
  class WriteGate {
   public:
    explicit WriteGate(SqliteStation& impl)
        : impl_(impl), entered_(!impl.txn_.active && !impl.inGate_) {
      if (entered_) status = impl.enterGate();
    }
    ~WriteGate() {
      if (entered_) impl_.leaveGate();
    }
    WriteGate(const WriteGate&) = delete;
    WriteGate& operator=(const WriteGate&) = delete;
    Status status = Status::Ok();

   private:
    SqliteStation& impl_;
    bool entered_;
  };

  std::filesystem::path directory_;
  data::FolderVfs vfs_;  // before db: the connection goes first
  data::Connection db_;
  data::LockFile folderLock_;  // GEARWICK.gwl: this station's registration in the folder
  bool inGate_ = false;        // a write or transaction of this station holds the backup gate
  int nextAlias_ = 1;
  std::chrono::milliseconds lockWait_{3000};
  data::Clock::time_point lockDeadline_{};

  bool burst_ = false;
  data::Clock::time_point burstStart_{};
  // Set while a read that continues a burst runs: should it meet another station's commit, it
  // gives way at once instead of waiting, since that commit may be waiting for this burst's
  // read locks on other files.
  bool yieldOnBusy_ = false;

  struct Transaction {
    bool active = false;
    bool lost = false;  // SQLite undid it after a failure
    std::vector<data::OpenedFile*> files;
  } txn_;
};

}  // namespace gw
