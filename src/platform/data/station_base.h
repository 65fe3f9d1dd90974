// What both back ends share: their open files and the lookup of one, the checks every operation
// on an open file makes before its work, how an outcome is kept for Error(), closing a file,
// and the holds a write takes and, inside a transaction, keeps until its end. A back end says
// how a record is locked and unlocked, who holds one, and how a closed file is let go.
// Internal to gw_data.
//
// `File` is the back end's open file: it has `name`, `recordLength`, `keysValid`, `keys` (one
// KeyLayout per key it was opened with), `current` (0, or its current record), `held` (0, or
// the record this station holds), and `holdNext` and `holdWait` (HoldNext's).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/datafile.h"
#include "platform/data/lock_file.h"
#include "platform/data/status.h"

namespace gw::data {

template <class File>
class StationBase : public Station {
 public:
  // The operations that are the same on every store.
  void HoldNext(const FileDecl& file, int waitLimit) final {
    onFile(file, false, [&](File& f) {
      f.holdNext = true;
      f.holdWait = waitLimit;
      return Status::Ok();
    });
  }
  std::int32_t RecordPointer(const FileDecl& file) final {
    std::int32_t pointer = 0;
    onFile(file, false, [&](File& f) {
      pointer = f.current;
      return Status::Ok();
    });
    return pointer;
  }
  void ReleaseRecord(const FileDecl& file) final {
    onFile(file, false, [&](File& f) {
      releaseHold(f, false);
      return Status::Ok();
    });
  }
  const ErrorState& Error() const final { return error_; }

 protected:
  // --- what each back end gives
  // Before every operation on an open file.
  virtual void beginOperation() {}
  // Whether the store can be reached for an operation on an open file.
  virtual Status reachable() { return Status::Ok(); }
  // The file an error names: a file not open by its name, an open one as it was opened.
  virtual std::string fileLabel(std::string_view name) const = 0;
  virtual std::string_view fileLabel(const File& f) const = 0;
  virtual bool inTransaction() const = 0;
  virtual void endBurst() = 0;
  // Lets go of a closed file: its registration, its hold and what the store keeps for it.
  virtual void detach(File& f) = 0;
  // Takes the hold of `pointer` in `f`; on Failed, `why` says why.
  virtual LockResult lockRecord(File& f, std::int32_t pointer, Status& why) = 0;
  virtual void unlockRecord(File& f, std::int32_t pointer) = 0;
  // Whether the holds this station took are still its to release (a server's go with the
  // session that took them).
  virtual bool holdsLive() const { return true; }
  // 43, naming the station that holds the record when it can be found.
  virtual Status heldElsewhere(File& f, std::int32_t pointer) = 0;

  // Runs `op` on the open file of `file`, after the checks every such operation shares, and
  // keeps the outcome. `needKeys`: the operation uses the keys, which must be valid.
  template <class Op>
  void onFile(const FileDecl& file, bool needKeys, Op op) {
    beginOperation();
    File* f = find(file.name);
    if (!f) {
      finish({kErrNotOpen}, fileLabel(file.name));
      return;
    }
    Status s;
    if (file.buffer.size() < f->recordLength) {
      s = {kErrBadDeclaration, "Invalid file declaration: the record buffer is too small"};
    } else if (needKeys && !f->keysValid) {
      s = {kErrBadKeys};
    } else if (s = reachable(); s.ok()) {
      s = op(*f);
    }
    // An operation may have closed the file: its label is read only for a failure.
    const std::string_view label = s.ok() ? std::string_view() : fileLabel(*f);
    finish(std::move(s), label);
  }

  // onFile for an operation through one of the file's keys, found as `k`.
  template <class Op>
  void onKey(const FileDecl& file, const KeyDesc& key, Op op) {
    onFile(file, true, [&](File& f) {
      const int k = keyIndex(file, key);
      if (k < 0 || static_cast<std::size_t>(k) >= f.keys.size()) {
        return Status{kErrBadDeclaration,
                      "Invalid file declaration: the key is not one of the file's keys"};
      }
      return op(f, k);
    });
  }

  // The key's place among the declaration's keys: the very entry, or else one of its name.
  static int keyIndex(const FileDecl& decl, const KeyDesc& key) {
    for (std::size_t i = 0; i < decl.keys.size(); ++i) {
      if (&decl.keys[i] == &key) return static_cast<int>(i);
    }
    for (std::size_t i = 0; i < decl.keys.size(); ++i) {
      if (decl.keys[i].name == key.name) return static_cast<int>(i);
    }
    return -1;
  }

  File* find(std::string_view name) {
    for (auto& f : files_) {
      if (f->name == name) return f.get();
    }
    return nullptr;
  }

  // Keeps an operation's outcome; `file` names the file concerned when the status does not.
  void finish(Status status, std::string_view file) {
    error_.code = status.code;
    error_.text = std::move(status.text);
    error_.holder = std::move(status.holder);
    if (status.code == 0) {
      error_.fileName.clear();
    } else {
      error_.fileName = status.file.empty() ? std::string(file) : std::move(status.file);
    }
  }

  Status closeFile(File& f) {
    endBurst();
    auto it = std::find_if(files_.begin(), files_.end(), [&](auto& p) { return p.get() == &f; });
    std::unique_ptr<File> owned = std::move(*it);
    files_.erase(it);
    if (inTransaction()) {
      // Its changes and holds belong to the transaction, which also keeps pointers to it (even
      // after the store undid the transaction by itself); it is let go when that ends.
      closing_.push_back(std::move(owned));
      return Status::Ok();
    }
    detach(*owned);
    return Status::Ok();
  }

  // Lets go of the files closed inside the transaction that ended.
  void detachClosed() {
    for (auto& f : closing_) {
      detach(*f);
      f.reset();
    }
    closing_.clear();
  }

  // The hold a change or delete of `pointer` needs: the record's own when this station holds
  // it, or else one taken for the write alone (`temporary`).
  Status holdForWrite(File& f, std::int32_t pointer, bool& temporary) {
    temporary = false;
    if (f.held == pointer) return Status::Ok();
    Status why;
    switch (lockRecord(f, pointer, why)) {
      case LockResult::Taken:
        temporary = true;
        return Status::Ok();
      case LockResult::Conflict:
        return heldElsewhere(f, pointer);
      case LockResult::Failed:
        break;
    }
    return why;
  }

  // The end of a write (`ok`: it succeeded) that holdForWrite prepared: a successful one ends
  // the file's hold; inside a transaction the holds wait for its end.
  void afterWrite(File& f, std::int32_t pointer, bool temporary, bool ok) {
    if (temporary) {
      if (ok && inTransaction()) {
        deferredReleases_.emplace_back(&f, pointer);
      } else {
        unlockRecord(f, pointer);
      }
    }
    if (ok) releaseHold(f, true);
  }

  // Ends the file's hold; one that a write in a transaction ended (`written`) at its end.
  void releaseHold(File& f, bool written) {
    if (!f.held) return;
    if (written && inTransaction()) {
      deferredReleases_.emplace_back(&f, f.held);
    } else if (holdsLive()) {
      unlockRecord(f, f.held);
    }
    f.held = 0;
  }

  std::vector<std::unique_ptr<File>> files_;
  std::vector<std::unique_ptr<File>> closing_;  // closed inside a transaction
  // Holds the transaction's writes ended or took, released when it ends: (file, pointer).
  std::vector<std::pair<File*, std::int32_t>> deferredReleases_;
  ErrorState error_;
};

}  // namespace gw::data
