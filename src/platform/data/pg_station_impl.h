// The inside of a server station: one libpq connection, and for each open file its reading
// place, its page of records read ahead, its current record and its hold. Internal to gw_data.
//
// What stays true:
//   - a file's `place`/`pos` say where NextRecord and PreviousRecord go from, as in the SQLite
//     files; when `pageLive`, page[pageAt] is the record at `pos` and the rest of the page
//     follows it in the `pageForward` direction, read in the current burst;
//   - `current` is 0 or the pointer of the record last read or written, its bytes (as stored)
//     in `currentData`;
//   - `held` is 0 or a record whose advisory lock this station's session holds; holds
//     released by a write inside a transaction wait in `deferred` until it ends;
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

#include "platform/data/backend.h"
#include "platform/data/key_codec.h"
#include "platform/data/lock_file.h"
#include "platform/data/pg_util.h"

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

  std::vector<PgRow> page;  // rows already served are moved out
  Bytes pageEndKey;         // the key of its last row, where the next page starts
  std::size_t pageAt = 0;
  std::size_t pageLimit = 0;
  bool pageForward = true;
  bool pageEnd = false;  // the page reached the end of the file in its direction
  bool pageLive = false;

  std::int32_t current = 0;
  Bytes currentData;

  bool holdNext = false;
  int holdWait = 0;
  std::int32_t held = 0;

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

class PgStation final : public Backend {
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
  std::string ChangePoint(const FileDecl& file) override;
  void ChangesSince(const FileDecl& file, std::string_view point, std::size_t limit,
                    FileChanges& changes) override;
  void GetEachByKey(const FileDecl& file, const KeyDesc& key, std::span<const std::string> values,
                    std::vector<std::string>& records) override;
  void BeginTransaction(int waitLimit, std::initializer_list<const FileDecl*> files) override;
  void CommitTransaction() override;
  void RollbackTransaction() override;
  void EndReadBurst() override;
  void SetLockWait(std::chrono::milliseconds wait) override;
  const ErrorState& Error() const override;

 private:
  using Clock = std::chrono::steady_clock;

  template <class Op>
  void onFile(const FileDecl& file, bool needKeys, Op op);
  template <class Op>
  void onKey(const FileDecl& file, const KeyDesc& key, Op op);
  void finish(Status status, const std::string& file);
  PgFile* find(std::string_view name);
  std::string labelOf(std::string_view name) const;
  std::string tableOf(std::string_view name) const;

  // --- pg_station.cpp: connection, files, transactions
  Status ensureConnection();
  bool connected() const;
  Result exec(const std::string& sql);
  // A statement prepared once per session under `name`, run with binary results.
  Result run(const std::string& name, const std::string& sql, const Params& params);
  // Why a statement failed; inside a transaction the server may have undone it.
  Status failure(const PGresult* r, int corruptCode = kErrBadFile);
  LockResult tryLock(std::int64_t key, bool shared, Status& why);
  void unlock(std::int64_t key, bool shared = false);
  Status openFile(const FileDecl& decl, std::uint8_t mode);
  Status createFile(const FileDecl& decl);
  Status checkKeys(PgFile& f);
  // Removes the placeholders of stations that ended holding them unwritten.
  Status removeLeftPlaceholders(PgFile& f);
  // The note's end, for a write of `pointer` that must end one: a CTE over `written`.
  std::string endingNote(const PgFile& f, const char* written) const;
  Status closeFile(PgFile& f);
  void detach(PgFile& f);
  Status buildKeys(PgFile& f);
  Status beginTransaction(int waitLimit, std::initializer_list<const FileDecl*> decls);
  Status commitTransaction();
  Status rollbackTransaction();
  // `undone`: the server rolled it back, so the placeholder notes its writes ended are back.
  void endTransaction(bool undone);
  void refreshCurrent(PgFile& f);

  // --- pg_holders.cpp: who holds a record
  // Takes a record's lock and notes it, with the time, in the session's application_name.
  LockResult holdLock(PgFile& f, std::int32_t pointer, Status& why);
  // 43, naming the live session that holds the record when it can be found.
  Status heldElsewhere(PgFile& f, std::int32_t pointer);

  // --- pg_records.cpp: reading, holding, writing
  void beginRead();
  void endBurst();
  Status fetch(PgFile& f, bool forward, const Bytes* bound, std::size_t limit,
               std::vector<PgRow>& rows);
  Status locateNext(PgFile& f, bool forward, bool fresh, PgRow& out);
  Status locateByKey(PgFile& f, int key, const unsigned char* record, PgRow& out);
  Status locateByPointer(PgFile& f, std::int32_t pointer, PgRow& out);
  Status verify(PgFile& f, const PgRow& row, int key);
  // Makes the row current; its bytes move into the file.
  void accept(PgFile& f, const FileDecl& decl, PgRow& row, int key);
  // Finds the record a read returns; `fresh`: ask the server, not the page read ahead.
  using Locate = std::function<Status(bool fresh, PgRow& row)>;
  Status read(PgFile& f, const FileDecl& decl, int key, const Locate& locate);
  void markDamaged(PgFile& f);
  Status holdForWrite(PgFile& f, std::int32_t pointer, bool& temporary);
  void afterWrite(PgFile& f, std::int32_t pointer, bool temporary, bool ok);
  void releaseHold(PgFile& f, bool written);
  // The record written or deleted is no placeholder any more.
  void endMark(PgFile& f, std::int32_t pointer);
  Result write(const std::string& name, const std::string& sql, const Params& params);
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
  std::string schema_;     // as the server names it
  std::string schemaSql_;  // quoted
  PgConnection conn_;
  std::set<std::string> prepared_;
  std::vector<std::unique_ptr<PgFile>> files_;
  std::vector<std::unique_ptr<PgFile>> closing_;  // closed inside a transaction
  ErrorState error_;
  std::chrono::milliseconds lockWait_{3000};
  bool burst_ = false;
  Clock::time_point burstStart_{};

  struct Transaction {
    bool active = false;
    bool lost = false;  // the server undid it after a failure
    std::vector<std::pair<PgFile*, std::int32_t>> deferred;
    std::vector<std::pair<PgFile*, std::int32_t>> unmarked;  // marks its writes ended
  } txn_;
};

}  // namespace gw::data
