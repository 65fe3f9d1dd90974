// The inside of a server station: one libpq connection, and for each open file its reading
// place, its page of records read ahead, its current record and its hold. Internal to gw_data.
//
// What stays true:
//   - a file's `place`/`pos` say where NextRecord and PreviousRecord go from, as in the SQLite
//     files; when `pageLive`, `page` holds every record of the stretch of the file's order it
//     covers, as read in the current burst, and reads within that stretch come from it;
//   - `current` is 0 or the pointer of the record last read or written, its bytes (as stored)
//     in `currentData`;
//   - `held` is 0 or a record whose advisory lock this station's session holds; holds
//     released by a write inside a transaction wait in `deferredReleases_` until it ends;
//   - the session's application_name names its user and machine, and the lock and time of
//     the record it held last, so a station refused a record can say who holds it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/data/datafile.h"
#include "platform/data/key_codec.h"
#include "platform/data/lock_file.h"
#include "platform/data/pg_station.h"
#include "platform/data/pg_util.h"
#include "platform/data/station_base.h"

namespace gw::data {

enum class PgPlace : std::uint8_t { Unpositioned, At, Before, After, Nowhere };

struct PgRow {
  std::int32_t pointer = 0;
  Bytes data;
  Bytes key;  // its full key (value and pointer) in the key it was found through
};

struct PgFile {
  std::string name;   // "CUSTOMER"
  std::string table;  // the quoted, schema-qualified table
  std::string label;  // schema.table, for messages
  std::uint32_t oid = 0;
  std::uint16_t recordLength = 0;
  bool exclusive = false;
  bool keysValid = true;
  std::vector<KeyLayout> keys;

  int order = -1;  // key index, or -1 for record-pointer order
  PgPlace place = PgPlace::Unpositioned;
  Bytes pos;

  // The rows of the last page read in the file's order, ascending, and the stretch of the key
  // they cover: every record from `low` to `high` (inclusive; `lowOpen`, `highOpen`: from or to
  // the file's end) is in `page`, as the server had them when it answered. Reads in the burst
  // it was read in (`pageLive`) are served from it.
  std::vector<PgRow> page;
  Bytes low, high;
  bool lowOpen = false;
  bool highOpen = false;
  std::size_t pageLimit = 0;
  bool pageForward = true;
  bool pageLive = false;
  std::chrono::steady_clock::time_point pageTime{};  // when the server answered with it

  std::int32_t current = 0;
  Bytes currentData;

  bool holdNext = false;
  int holdWait = 0;
  std::int32_t held = 0;

  // The file's record count as the server last gave it (with the open or a RecordCount), good
  // for that read burst.
  std::int64_t countRead = 0;
  bool countLive = false;
  // The current record was read in the burst under way, so a read of it by pointer is
  // answered from `currentData`, as the SQLite files answer it from their read transaction.
  bool currentLive = false;
  // Named in the transaction under way, which keeps every other writer out of it.
  bool inTransaction = false;

  // Records added less records deleted by the transaction under way, written to the file's
  // count at its commit: one update of the count row per transaction, not one per record.
  std::int64_t pendingCount = 0;

  std::string placeholders;       // the quoted table of its noted placeholders
  std::set<std::int32_t> marked;  // the placeholders this station noted and still holds
  std::string changes;            // the quoted table of its record of changes, once known made

  std::int64_t lockKey(std::int32_t pointer) const {
    return (static_cast<std::int64_t>(oid) << 31) + pointer;
  }
};

class PgStation final : public StationBase<PgFile> {
 public:
  PgStation(std::string connection, std::string schema);
  ~PgStation() override;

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
  using Clock = std::chrono::steady_clock;

  // --- pg_station.cpp: what StationBase asks of a back end
  Status reachable() override;
  std::string fileLabel(std::string_view name) const override;
  std::string_view fileLabel(const PgFile& f) const override;
  bool inTransaction() const override;
  void detach(PgFile& f) override;
  bool holdsLive() const override;

  // --- pg_station.cpp: connection, files, transactions
  std::string labelOf(std::string_view name) const;
  std::string tableOf(std::string_view name) const;
  Status ensureConnection();
  bool connected() const;
  // Every statement below is one round trip to the server, counted for ServerRoundTrips; the
  // writes deferred before it go first, in a round trip of their own.
  Result exec(const std::string& sql);
  // Statements separated by semicolons in one round trip: the result of each that ran, in
  // order; a failed one is the last (the server runs none after it).
  std::vector<Result> batch(const std::string& sql);
  Result query(const std::string& sql, const Params& params, int resultFormat);
  // Statements with text results sent together, one round trip: a result for each, in order
  // (a statement after a failed one fails too).
  std::vector<Result> pipeline(
      std::initializer_list<std::pair<std::string, const Params*>> queries);
  // A statement prepared once per session under `name`, run with binary results; the first
  // run prepares it in the same round trip.
  Result run(const std::string& name, const std::string& sql, const Params& params);
  // A write of the transaction that nothing can refuse, sent with the next statement: a failure
  // then undoes the transaction, which its commit reports.
  void deferWrite(std::string sql);
  void sendDeferredWrites();
  // Why a statement failed; inside a transaction the server may have undone it.
  Status failure(const PGresult* r, int corruptCode = kErrBadFile);
  LockResult tryLock(std::int64_t key, bool shared, Status& why);
  void unlock(std::int64_t key, bool shared = false);
  Status openFile(const FileDecl& decl, std::uint8_t mode);
  Status createFile(const FileDecl& decl);
  Status checkKeys(PgFile& f);
  // Whether the file's state, key signature and indexes (as checkKeys reads them) fit `f`.
  Status keysAgree(const PgFile& f, const std::string& state, const std::string& keys,
                   const std::string& indexes) const;
  // Removes the placeholders of stations that ended holding them unwritten; `notes` the
  // file's notes as read with the open.
  Status removeLeftPlaceholders(PgFile& f, const PGresult* notes);
  // The note's end, for a write of `pointer` that must end one: a CTE over `written`.
  std::string endingNote(const PgFile& f, const char* written) const;
  Status buildKeys(PgFile& f);
  Status beginTransaction(int waitLimit, std::initializer_list<const FileDecl*> decls);
  Status commitTransaction();
  Status rollbackTransaction();
  // `undone`: the server rolled it back, so the placeholder notes its writes ended are back;
  // `unlocked`: the holds its writes kept went with the commit or rollback (deferredUnlocks).
  void endTransaction(bool undone, bool unlocked);
  // "; SELECT pg_advisory_unlock(...), ..." for the holds the transaction's writes kept, to
  // travel with its COMMIT or ROLLBACK; empty when there are none.
  std::string deferredUnlocks() const;
  void refreshCurrent(PgFile& f);

  // --- pg_holders.cpp: who holds a record
  // Takes a record's lock and notes it, with the time, in the session's application_name.
  LockResult holdLock(PgFile& f, std::int32_t pointer, Status& why);
  // 43, naming the live session that holds the record when it can be found.
  Status heldElsewhere(PgFile& f, std::int32_t pointer) override;
  // What follows the lock in the application_name of a hold taken now: " <since> user@host".
  std::string holdNameTail();
  // The SQL that sets it for the lock `key` (an SQL bigint) and `tail` (an SQL text).
  static std::string holdNameSql(const std::string& key, const std::string& tail);

  // --- pg_records.cpp: reading, holding, writing
  void beginRead();
  void endBurst() override;
  // A read's answer came: the burst lasts on from now, so a slow link's delay does not end it.
  void answered();
  // Before a write or commit: every station of the process reads afresh after it, as the
  // SQLite files' waiting writer ends the others' bursts. (Another process's pages are at
  // most a burst old.)
  static void endAllBursts();
  static std::vector<PgStation*>& registry();
  // Reads a page of up to `limit` records from `bound` (or the file's end) on in the file's
  // order into f.page, with the stretch it covers; `around`, with a bound: also up to `limit`
  // records before it.
  Status fetchPage(PgFile& f, bool forward, const Bytes* bound, std::size_t limit, bool around);
  Status locateNext(PgFile& f, bool forward, bool fresh, PgRow& out);
  Status locateByKey(PgFile& f, int key, const unsigned char* record, PgRow& out);
  Status locateByPointer(PgFile& f, std::int32_t pointer, PgRow& out);
  Status verify(PgFile& f, const PgRow& row, int key);
  // Makes the row current; its bytes move into the file.
  void accept(PgFile& f, const FileDecl& decl, PgRow& row, int key);
  // Finds the record a read returns; `fresh`: ask the server, not the page read ahead.
  using Locate = std::function<Status(bool fresh, PgRow& row)>;
  Status read(PgFile& f, const FileDecl& decl, int key, const Locate& locate);
  // NextRecord or PreviousRecord with a hold, in a transaction that keeps other writers out of
  // the file: the record and its hold in one statement.
  Status readHeldInTransaction(PgFile& f, const FileDecl& decl, bool forward);
  void markDamaged(PgFile& f);
  LockResult lockRecord(PgFile& f, std::int32_t pointer, Status& why) override;
  void unlockRecord(PgFile& f, std::int32_t pointer) override;
  // The record written or deleted is no placeholder any more.
  void endMark(PgFile& f, std::int32_t pointer);
  // A write; inside a transaction one that `canConflict` (a refusal must leave the
  // transaction usable) runs under a savepoint.
  Result write(const std::string& name, const std::string& sql, const Params& params,
               bool canConflict);
  // A change's or delete's answer: refused, or the record gone.
  Status writeOutcome(const PGresult* r);
  Status add(PgFile& f, const FileDecl& decl);
  Status put(PgFile& f, const FileDecl& decl);
  Status remove(PgFile& f);
  Status duplicateKey(PgFile& f, int key, const FileDecl& decl, bool& found);
  Status recordCount(PgFile& f, std::int32_t& count);

  // --- pg_changes.cpp: the record of changes, and reads of many keys at once
  Status prepareChanges(PgFile& f);
  Status changePoint(PgFile& f, std::string& point);
  Status changesSince(PgFile& f, std::string_view point, std::size_t limit, FileChanges& changes);
  Status getEachByKey(PgFile& f, int key, std::span<const std::string> values,
                      std::vector<std::string>& records);

  std::string connection_;
  std::string holderName_;  // "user@host", as this station's holds name it
  std::string schema_;      // as the server names it
  std::string schemaSql_;   // quoted
  PgConnection conn_;
  std::set<std::string> prepared_;
  std::chrono::milliseconds lockWait_{3000};
  bool burst_ = false;
  Clock::time_point burstStart_{};

  struct Transaction {
    bool active = false;
    bool lost = false;                                       // the server undid it after a failure
    std::vector<std::pair<PgFile*, std::int32_t>> unmarked;  // marks its writes ended
    std::string writes;                                      // deferred, each ending in "; "
    std::size_t writeCount = 0;
  } txn_;
};

}  // namespace gw::data
