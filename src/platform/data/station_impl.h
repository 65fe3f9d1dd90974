// The inside of a Station: one SQLite connection with the station's open files ATTACHed, and
// for each open file its cached statements, reading place, current record and hold.
// Internal to gw_data.
//
// What stays true:
//   - a file's `place`/`pos` say where NextRecord and PreviousRecord go from; `live` is the
//     scan statement whose last row is at `pos`, or null, and it is only ever stepped on;
//   - `current` is 0 or the pointer of the record last read or written, whose bytes (as
//     stored) are in `currentData`;
//   - `held` is 0 or a record whose hold byte this station has locked; holds released by a
//     write inside a transaction wait in `deferredReleases` until it ends;
//   - outside a transaction no statement is left busy across a write, a lock wait or the end
//     of a read burst (endBurst resets them all).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/backend.h"
#include "platform/data/datafile.h"
#include "platform/data/key_codec.h"
#include "platform/data/lock_file.h"
#include "platform/data/sqlite_prefetch.h"
#include "platform/data/sqlite_util.h"
#include "platform/data/station_vfs.h"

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

struct Station::Impl final : data::Backend {
  using Status = data::Status;

  explicit Impl(std::filesystem::path dir);
  ~Impl() override;

  // --- datafile.cpp: the operations
  void OpenFile(const FileDecl& file, std::uint8_t mode) override;
  void CreateFile(const FileDecl& file) override;
  void CloseFile(const FileDecl& file) override;
  void BuildKeys(const FileDecl& file) override;
  void AddRecord(const FileDecl& file) override;
  void PutRecord(const FileDecl& file) override;
  void DeleteRecord(const FileDecl& file) override;
  void GetByKey(const FileDecl& file, const KeyDesc& key) override;
  void GetByPointer(const FileDecl& file, std::int32_t pointer) override;
  void HoldNext(const FileDecl& file, int waitLimit) override;
  std::string FileName(const FileDecl& file) const override;
  void NextRecord(const FileDecl& file) override;
  void PreviousRecord(const FileDecl& file) override;
  std::int32_t RecordPointer(const FileDecl& file) override;
  std::int32_t RecordCount(const FileDecl& file) override;
  void ReleaseRecord(const FileDecl& file) override;
  void MarkPlaceholder(const FileDecl& file) override;
  void SetKeyOrder(const FileDecl& file, const KeyDesc& key) override;
  void SetKeyValuePointer(const FileDecl& file, const KeyDesc& key, std::int32_t pointer) override;
  bool DuplicateKey(const FileDecl& file, const KeyDesc& key) override;
  std::string KeyPosition(const FileDecl& file, const KeyDesc& key) override;
  void ResetToPosition(const FileDecl& file, const KeyDesc& key,
                       std::string_view position) override;

  // --- station_changes.cpp
  std::string ChangePoint(const FileDecl& file) override;
  void ChangesSince(const FileDecl& file, std::string_view point, std::size_t limit,
                    FileChanges& changes) override;
  void GetEachByKey(const FileDecl& file, const KeyDesc& key, std::span<const std::string> values,
                    std::vector<std::string>& records) override;
  Status changePoint(data::OpenedFile& f, std::string& point);
  Status prepareChanges(data::OpenedFile& f);
  Status changesSince(data::OpenedFile& f, std::string_view point, std::size_t limit,
                      FileChanges& changes);
  Status getEachByKey(data::OpenedFile& f, int key, std::span<const std::string> values,
                      std::vector<std::string>& records);
  void BeginTransaction(int waitLimit, std::initializer_list<const FileDecl*> files) override;
  void CommitTransaction() override;
  void RollbackTransaction() override;
  void Connect() override;
  void EndReadBurst() override;
  void SetLockWait(std::chrono::milliseconds wait) override;
  const ErrorState& Error() const override;

  // Runs `op` on the open file of `file`, after the checks every such operation shares, and
  // records the outcome. `needKeys`: the operation uses the indexes, which must be valid.
  template <class Op>
  void onFile(const FileDecl& file, bool needKeys, Op op) {
    startOperation();
    data::OpenedFile* f = find(file.name);
    if (!f) {
      finish({kErrNotOpen}, dataPath(file.name));
      return;
    }
    Status s;
    if (file.buffer.size() < f->recordLength) {
      s = {kErrBadDeclaration, "Invalid file declaration: the record buffer is too small"};
    } else if (needKeys && !f->keysValid) {
      s = {kErrBadKeys};
    } else {
      s = op(*f);
    }
    finish(std::move(s), f->path);
  }

  template <class Op>
  void onKey(const FileDecl& file, const KeyDesc& key, Op op) {
    onFile(file, true, [&](data::OpenedFile& f) {
      const int k = keyIndex(file, key);
      if (k < 0 || static_cast<std::size_t>(k) >= f.keys.size()) {
        return Status{kErrBadDeclaration,
                      "Invalid file declaration: the key is not one of the file's keys"};
      }
      return op(f, k);
    });
  }

  // The stations of this process (see onBusy).
  static std::vector<Impl*>& registry();

  // --- station.cpp: connection, bursts, errors, lookup
  Status ensureConnection();
  void endBurst();
  // Starts or continues a burst of reads; true when it continued one (whose read locks on
  // other files may then be in another station's way).
  bool beginRead(data::OpenedFile& f);
  void startOperation();
  void setLockDeadline(std::chrono::milliseconds wait);
  void finish(Status status, const std::filesystem::path& file);
  data::OpenedFile* find(std::string_view name);
  int keyIndex(const FileDecl& decl, const KeyDesc& key) const;
  Status checkUsable(const FileDecl& decl, data::OpenedFile& f) const;
  Status noteFailure(int rc, int corruptCode);
  std::filesystem::path dataPath(std::string_view name) const;
  static int onBusy(void* self, int count);

  // --- station_files.cpp
  Status openFile(const FileDecl& decl, std::uint8_t mode);
  Status createFile(const FileDecl& decl);
  Status attachFile(data::OpenedFile& f);
  Status closeFile(data::OpenedFile& f);
  void dropStatements(data::OpenedFile& f);

  // --- station_folder.cpp
  Status joinFolder();
  void removeLeftovers();
  void removeStaleSuperJournals();

  // --- station_placeholders.cpp
  void preparePlaceholders(data::OpenedFile& f);
  void sweepPlaceholders(data::OpenedFile& f);
  void removeLeftPlaceholders();
  Status markPlaceholder(data::OpenedFile& f);

  // --- station_rebuild.cpp
  Status buildKeys(const FileDecl& decl, data::OpenedFile& f);
  Status writeRebuilt(const FileDecl& decl, data::OpenedFile& f, const std::filesystem::path& temp);
  Status checkKeys(data::OpenedFile& f);
  void detach(std::unique_ptr<data::OpenedFile> f);

  // --- station_records.cpp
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
  Status holdForWrite(data::OpenedFile& f, std::int32_t pointer, bool& temporary);
  void afterWrite(data::OpenedFile& f, std::int32_t pointer, bool temporary, bool ok);
  Status add(data::OpenedFile& f, const FileDecl& decl);
  Status put(data::OpenedFile& f, const FileDecl& decl);
  Status remove(data::OpenedFile& f);
  Status duplicateKey(data::OpenedFile& f, int key, const FileDecl& decl, bool& found);
  Status recordCount(data::OpenedFile& f, std::int32_t& count);
  void releaseHold(data::OpenedFile& f, bool written);
  void markDamaged(data::OpenedFile& f);

  // --- station_transactions.cpp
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
    explicit WriteGate(Impl& impl) : impl_(impl), entered_(!impl.txn.active && !impl.inGate) {
      if (entered_) status = impl.enterGate();
    }
    ~WriteGate() {
      if (entered_) impl_.leaveGate();
    }
    WriteGate(const WriteGate&) = delete;
    WriteGate& operator=(const WriteGate&) = delete;
    Status status = Status::Ok();

   private:
    Impl& impl_;
    bool entered_;
  };

  std::filesystem::path directory;
  data::FolderVfs vfs;  // before db: the connection goes first
  data::Connection db;
  data::LockFile folderLock;  // GEARWICK.gwl: this station's registration in the folder
  bool inGate = false;        // a write or transaction of this station holds the backup gate
  std::vector<std::unique_ptr<data::OpenedFile>> files;
  std::vector<std::unique_ptr<data::OpenedFile>> closing;  // closed inside a transaction
  int nextAlias = 1;
  ErrorState error;
  std::chrono::milliseconds lockWait{3000};
  data::Clock::time_point lockDeadline{};

  bool burst = false;
  data::Clock::time_point burstStart{};
  // Set while a read that continues a burst runs: should it meet another station's commit, it
  // gives way at once instead of waiting, since that commit may be waiting for this burst's
  // read locks on other files.
  bool yieldOnBusy = false;

  struct Transaction {
    bool active = false;
    bool lost = false;  // SQLite undid it after a failure
    std::vector<data::OpenedFile*> files;
    std::vector<std::pair<data::OpenedFile*, std::int32_t>> deferredReleases;
  } txn;
};

}  // namespace gw
