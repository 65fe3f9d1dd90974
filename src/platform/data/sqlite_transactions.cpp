// Transactions over several files.
#include <algorithm>

#include "platform/data/sqlite_station.h"

namespace gw {

using namespace data;

Status SqliteStation::writeAllowed() const {
  if (txn_.active && txn_.lost) {
    return {kErrTransactionLost, {}};
  }
  return Status::Ok();
}

namespace {

// How long a write waits for a backup's copy. A backup closes the gate only for as long as its
// copy takes (a second or so for a large shop); this bound is for a backup that was stopped.
constexpr auto kGateWait = std::chrono::seconds(30);

}  // namespace

Status SqliteStation::enterGate() {
  if (inGate_ || !folderLock_.IsOpen()) return Status::Ok();
  // Waiting with read locks kept would hold up the commits the backup waits for.
  endBurst();
  switch (folderLock_.EnterGate(Clock::now() + std::max<Clock::duration>(lockWait_, kGateWait))) {
    case LockResult::Taken:
      inGate_ = true;
      return Status::Ok();
    case LockResult::Conflict:
      return {kErrLocked, "The files are being backed up; try again in a moment"};
    case LockResult::Failed:
      break;  // a file system without these locks has no backup gate either
  }
  return Status::Ok();
}

void SqliteStation::leaveGate() {
  if (!inGate_) return;
  folderLock_.LeaveGate();
  inGate_ = false;
}

Status SqliteStation::beginTransaction(int waitLimit,
                                       std::initializer_list<const FileDecl*> decls) {
  if (txn_.active) return {kErrInTransaction, "A transaction is already active"};
  std::vector<OpenedFile*> members;
  for (const FileDecl* decl : decls) {
    if (!decl) break;  // a null entry ends the list
    OpenedFile* f = find(decl->name);
    if (!f) return {kErrNotOpen, {}, dataPath(decl->name).string()};
    if (!f->keysValid) return {kErrBadKeys, {}, f->path.string()};
    members.push_back(f);
  }
  // One order for every station, so two transactions never wait for each other in a ring.
  std::sort(members.begin(), members.end(),
            [](const OpenedFile* a, const OpenedFile* b) { return a->name < b->name; });
  members.erase(std::unique(members.begin(), members.end()), members.end());

  if (Status gate = enterGate(); !gate.ok()) return gate;
  endBurst();
  if (int rc = Execute(db_.get(), "BEGIN"); rc != SQLITE_OK) {
    leaveGate();
    return FromSqlite(db_.get(), rc);
  }
  setLockDeadline(std::chrono::seconds(std::max(0, waitLimit)));
  for (OpenedFile* f : members) {
    // A write before any read takes the file's write lock while the busy handler may still
    // wait; after a read SQLite would refuse at once.
    Status status = prepare(f->firstWrite,
                            "UPDATE " + f->alias + ".meta SET value = value WHERE name = 'format'");
    int rc = SQLITE_OK;
    if (status.ok()) {
      rc = sqlite3_step(f->firstWrite.get());
      sqlite3_reset(f->firstWrite.get());
      if (rc != SQLITE_DONE) status = FromSqlite(db_.get(), rc);
    }
    if (!status.ok()) {
      Execute(db_.get(), "ROLLBACK");
      leaveGate();
      status.file = f->path.string();
      if (status.code == kErrLocked) status.text = "One of the files is locked by another station";
      return status;
    }
  }
  setLockDeadline(lockWait_);
  txn_.active = true;
  txn_.lost = false;
  txn_.files = std::move(members);
  return Status::Ok();
}

Status SqliteStation::commitTransaction() {
  if (!txn_.active) return {kErrNoTransaction, {}};
  if (txn_.lost) {
    endTransaction();
    return {kErrTransactionLost, {}};
  }
  endBurst();
  const int rc = Execute(db_.get(), "COMMIT");
  if (rc != SQLITE_OK) {
    Status status = FromSqlite(db_.get(), rc);
    // The program does not roll back after a commit; leave the files as they were.
    Execute(db_.get(), "ROLLBACK");
    status.text = StandardErrorText(status.code) + "; the changes were undone";
    for (auto& f : files_) refreshCurrent(*f);
    endTransaction();
    return status;
  }
  endTransaction();
  return Status::Ok();
}

Status SqliteStation::rollbackTransaction() {
  if (!txn_.active) return {kErrNoTransaction, {}};
  endBurst();
  if (!sqlite3_get_autocommit(db_.get())) Execute(db_.get(), "ROLLBACK");
  for (auto& f : files_) refreshCurrent(*f);
  endTransaction();
  return Status::Ok();
}

void SqliteStation::refreshCurrent(OpenedFile& f) {
  // The current record's bytes as the file now holds them again (or none, when the record
  // was added by what was undone).
  if (!f.current) return;
  Candidate c;
  if (locateByPointer(f, f.current, c).ok() && c.dataBytes == f.recordLength) {
    f.currentData.assign(c.data, c.data + f.recordLength);
  } else {
    f.current = 0;
  }
  endBurst();
}

void SqliteStation::endTransaction() {
  leaveGate();
  txn_.active = false;
  txn_.lost = false;
  for (auto [f, pointer] : deferredReleases_) {
    if (f->held != pointer) f->lock.Release(pointer);
  }
  deferredReleases_.clear();
  txn_.files.clear();
  detachClosed();
}

}  // namespace gw
