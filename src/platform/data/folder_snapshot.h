// A read-only look at the data files of a folder, all of them from one moment: for checking
// the files, copying them while stations keep working, and reading every record without
// trusting a key. It works on the folder's files themselves (SQLite), not through a Station.
//
// ONE MOMENT. Open attaches every named file that exists to one connection and takes SQLite's
// SHARED lock on each inside one read transaction, which it keeps until the snapshot goes.
// Nothing another station commits meanwhile is seen. Should a station be half-way through a
// commit on one of the files, the snapshot lets go of every lock it took, waits a moment and
// starts again, rather than wait holding locks that commit may need; so it never holds up a
// station's commit for longer than it takes to read the files once.
//
// STATIONS AT WORK. Stations that commit back to back leave a reader hardly a moment with
// every file free. A snapshot opened with Gate::Close first closes the folder's backup gate
// (lock_file.h): no station starts a write from then on, the writes under way are waited for,
// and the gate stays closed until the snapshot goes, so that the stations wait for the
// snapshot's work (a backup's copy) and not for its locks, which would fail them after their
// lock wait. A folder no station has used has no gate, and none is made.
//
// NOTHING WRITTEN. The snapshot reads the files read-only. A file whose writer died leaves a
// journal that only a station may play back (a station checks that it reaches the folder by
// the path the journal names); such a file is reported, not read.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/data/datafile.h"

namespace gw {

class FolderSnapshot {
 public:
  enum class Gate { LeaveOpen, Close };

  // Nullptr with the reason in `why` when the folder cannot be read or the files cannot be
  // locked within `wait`.
  static std::unique_ptr<FolderSnapshot> Open(
      const std::filesystem::path& directory, std::span<const FileDecl* const> files,
      std::string& why, std::chrono::milliseconds wait = std::chrono::seconds(10),
      Gate gate = Gate::LeaveOpen);
  ~FolderSnapshot();
  FolderSnapshot(const FolderSnapshot&) = delete;
  FolderSnapshot& operator=(const FolderSnapshot&) = delete;

  // False when the folder holds no file of that name (it is created when first needed).
  bool Exists(const FileDecl& file) const;

  // Everything wrong with the file, one sentence a finding, none when it is sound: SQLite's
  // integrity check, the file's own description against the declaration, the indexes, every
  // record's length and every key entry against the record it belongs to.
  struct Inspection {
    std::vector<std::string> findings;
    // False when the records cannot all be read as the declaration's (damaged pages, another
    // layout): what they refer to then proves nothing.
    bool recordsReadable = true;
  };
  Inspection Inspect(const FileDecl& file);

  // The records noted as the blank record of an add (MarkPlaceholder) that no station holds:
  // adds whose station was stopped. They are no shop data; a station removes them when it
  // next opens the file or starts alone in the folder.
  std::vector<std::int32_t> LeftPlaceholders(const FileDecl& file);

  // Every record of the right length, in pointer order, read from the records alone (no index
  // is used). False, with the reason, when the file cannot be read to its end.
  using RecordVisitor = std::function<void(std::int32_t pointer, std::span<const unsigned char>)>;
  bool ForEachRecord(const FileDecl& file, const RecordVisitor& visit, std::string& why);

  // Writes the file as it stands in the snapshot to `target` (SQLite's online backup), synced
  // to the disk. False, with the reason, when it cannot or when `cancelled` (asked between
  // steps of the copy) says to stop.
  bool CopyTo(const FileDecl& file, const std::filesystem::path& target, std::string& why,
              const std::function<bool()>& cancelled = {});

 private:
  struct Impl;
  explicit FolderSnapshot(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace gw
