#include "platform/data/folder_snapshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#include "platform/data/file_schema.h"
#include "platform/data/key_codec.h"
#include "platform/data/lock_file.h"
#include "platform/data/sqlite_util.h"

namespace gw {

using namespace data;

namespace {

// More findings than this in one file say nothing more than the count does.
constexpr std::size_t kMostFindingsPerFile = 50;

// Copies the text, because SQLite's pointer is good only until the next step; NULL becomes an
// empty string.
std::string textOf(sqlite3_stmt* s, int column) {
  const auto* t = sqlite3_column_text(s, column);
  return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
}

bool isDamage(int rc) {
  // Extended codes carry the primary code in their low byte: 267, SQLITE_CORRUPT_VTAB, is 256 +
  // 11, and 11 is SQLITE_CORRUPT.
  const int primary = rc & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// A journal a station left when it stopped in the middle of a write: only a station may play
// it back, as only a station checks that it reaches the folder by the path the journal names.
bool isUnfinishedWrite(int rc) {
  // Compares whole extended codes, which arrive only because Open turns them on; the primary code
  // would merely say read-only.
  return rc == SQLITE_READONLY_ROLLBACK || rc == SQLITE_READONLY_RECOVERY;
}

constexpr const char* kUnfinishedWrite =
    "a station that stopped in the middle of a write left its journal; the program finishes "
    "it when it next opens the file (gearwick check --repair does too)";

}  // namespace

struct FolderSnapshot::Impl {
  // One entry for each declaration given to Open, present on disk or not. SQL may read through the
  // alias only if exists is true and unreadable is empty.
  struct File {
    std::string name;
    std::string alias;
    bool exists = false;
    std::string unreadable;  // why SQLite cannot read it at all, when it cannot
  };

  Connection db;
  std::filesystem::path directory;
  std::vector<File> files;
  LockFile gate;  // the folder's lock file, when the snapshot closes its backup gate

  // Null means the file was not among the declarations given to Open, which callers treat like a
  // missing file.
  File* find(const FileDecl& decl) {
    for (File& f : files) {
      if (f.name == decl.name) return &f;
    }
    return nullptr;
  }

  std::string message(int rc) const { return db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc); }

  // Takes the SHARED lock of every readable file at once; BUSY when a writer is in the way.
  int lockAll() {
    // A plain BEGIN takes no lock; each file's SHARED lock comes with the first read of it below.
    // The open transaction then holds the locks after the statements themselves are gone.
    int rc = Execute(db.get(), "BEGIN");
    if (rc != SQLITE_OK) return rc;
    for (File& f : files) {
      if (!f.exists || !f.unreadable.empty()) continue;
      Statement s;
      rc = Prepare(db.get(), "SELECT count(*) FROM " + f.alias + ".sqlite_master", s);
      if (rc == SQLITE_OK) rc = sqlite3_step(s.get());
      if (rc == SQLITE_ROW) continue;
      if (isDamage(rc) || isUnfinishedWrite(rc)) {
        // Not to be read now: left out of the moment, and said so by Inspect.
        f.unreadable = isUnfinishedWrite(rc) ? kUnfinishedWrite : message(rc);
        s.reset();
        Execute(db.get(), "ROLLBACK");
        // A private signal to Open and no real schema change. Each restart leaves out one more
        // file, so the restarts come to an end.
        return SQLITE_SCHEMA;  // start again without it
      }
      // Gives back the locks already taken, so that stations can go on writing during the wait and
      // the next try reads every file afresh.
      s.reset();
      Execute(db.get(), "ROLLBACK");
      return rc;
    }
    return SQLITE_OK;
  }
};

FolderSnapshot::FolderSnapshot(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FolderSnapshot::~FolderSnapshot() {
  // Ends the read transaction and with it the locks that keep stations from committing.
  if (impl_ && impl_->db) Execute(impl_->db.get(), "ROLLBACK");
}

std::unique_ptr<FolderSnapshot> FolderSnapshot::Open(const std::filesystem::path& directory,
                                                     std::span<const FileDecl* const> decls,
                                                     std::string& why,
                                                     std::chrono::milliseconds wait, Gate gate) {
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0) {
    why = directory.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = directory.string() + ": not a folder";
    return nullptr;
  }
  if (::access(directory.c_str(), R_OK | X_OK) != 0) {
    why = directory.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->directory = directory;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(":memory:", &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  impl->db.reset(raw);
  if (rc != SQLITE_OK) {
    why = impl->message(rc);
    return nullptr;
  }
  sqlite3_extended_result_codes(raw, 1);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  if (gate == Gate::Close && impl->gate.Open(directory / "GEARWICK.gwl", /*create=*/false) &&
      impl->gate.CloseGate(deadline) == LockResult::Conflict) {
    why = "the stations' writes did not stop for the copy";
    return nullptr;
  }
  int serial = 0;
  for (const FileDecl* decl : decls) {
    Impl::File f;
    f.name = std::string(decl->name);
    f.alias = Numbered("s", static_cast<std::size_t>(++serial));
    const auto path = directory / (f.name + ".gwd");
    if (::stat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        why = path.string() + ": " + std::strerror(errno);
        return nullptr;
      }
      impl->files.push_back(std::move(f));
      continue;
    }
    f.exists = true;
    if (!S_ISREG(st.st_mode)) {
      f.unreadable = "not a file";
    } else if (::access(path.c_str(), R_OK) != 0) {
      why = path.string() + ": " + std::strerror(errno);
      return nullptr;
    } else {
      // ATTACH reads the file's schema, which a station's commit may be in the way of.
      auto pause = std::chrono::milliseconds(2);
      for (;;) {
        Statement attach;
        rc = Prepare(raw, "ATTACH DATABASE ?1 AS " + f.alias, attach);
        if (rc == SQLITE_OK) {
          // Read-only: the snapshot never writes a data file, nor plays back another's journal.
          const std::string uri = FileUri(path, "ro");
          sqlite3_bind_text(attach.get(), 1, uri.c_str(), -1, SQLITE_TRANSIENT);
          rc = sqlite3_step(attach.get());
        }
        const int primary = rc & 0xFF;
        if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) ||
            std::chrono::steady_clock::now() >= deadline) {
          break;
        }
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(50)) pause *= 2;
      }
      if (rc != SQLITE_DONE && rc != SQLITE_OK) {
        if (!isDamage(rc) && !isUnfinishedWrite(rc)) {
          why = path.string() + ": " + impl->message(rc);
          return nullptr;
        }
        f.unreadable = isUnfinishedWrite(rc) ? kUnfinishedWrite : impl->message(rc);
      }
    }
    impl->files.push_back(std::move(f));
  }

  auto pause = std::chrono::milliseconds(2);
  for (;;) {
    rc = impl->lockAll();
    if (rc == SQLITE_OK) break;
    if (rc == SQLITE_SCHEMA) continue;  // a file found damaged; the others again
    if ((rc & 0xFF) != SQLITE_BUSY && (rc & 0xFF) != SQLITE_LOCKED) {
      why = impl->message(rc);
      return nullptr;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      why = "the files stayed locked by other stations' writes";
      return nullptr;
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(50)) pause *= 2;
  }
  return std::unique_ptr<FolderSnapshot>(new FolderSnapshot(std::move(impl)));
}

bool FolderSnapshot::Exists(const FileDecl& file) const {
  for (const auto& f : impl_->files) {
    // Tells only whether the file was there when the snapshot was opened; a damaged file counts as
    // existing.
    if (f.name == file.name) return f.exists;
  }
  return false;
}

namespace {

// One file's inspection, step by step. A step that returns false found the file cannot be
// inspected further; its findings say why.
struct FileInspection {
  sqlite3* db;
  std::string schema;  // "alias."
  const FileDecl& decl;
  std::vector<std::string>& findings;
  std::map<std::string, std::string> meta;  // the file's own description

  bool unreadable() {
    findings.push_back(std::string("cannot be read to its end: ") + sqlite3_errmsg(db));
    return false;
  }
};

// SQLite's own check of the pages.
bool checkPages(FileInspection& in) {
  Statement s;
  if (Prepare(
          in.db,
          "PRAGMA " + in.schema + "integrity_check(" + std::to_string(kMostFindingsPerFile) + ")",
          s) != SQLITE_OK)
    return in.unreadable();
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    const std::string line = textOf(s.get(), 0);
    if (line != "ok") in.findings.push_back("SQLite finds the file damaged: " + line);
  }
  return rc == SQLITE_DONE || in.unreadable();
}

// The file's description against the declaration: its format, its records' length, its state.
bool checkDescription(FileInspection& in) {
  Statement s;
  if (Prepare(in.db, "SELECT name, value FROM " + in.schema + "meta", s) != SQLITE_OK) {
    in.findings.push_back("is not a data file of this program (it has no description)");
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
    in.meta[textOf(s.get(), 0)] = textOf(s.get(), 1);
  if (rc != SQLITE_DONE) return in.unreadable();
  auto& meta = in.meta;
  if (meta["format"] != kFormatVersion) {
    in.findings.push_back("has a format this program does not know (" + meta["format"] + ")");
    return false;
  }
  if (meta["record_length"] != std::to_string(in.decl.recordLength)) {
    in.findings.push_back("describes records of " + meta["record_length"] +
                          " bytes; the program's are " + std::to_string(in.decl.recordLength));
    return false;
  }
  if (meta["state"] == kStateRebuilding) {
    in.findings.push_back("a rebuild of its keys was cut short");
  } else if (meta["state"] == kStateDamaged) {
    in.findings.push_back(
        "is marked as having damaged keys (a read met a key entry unlike its record)");
  } else if (meta["state"] != kStateReady) {
    in.findings.push_back("is in an unknown state (" + meta["state"] + ")");
  }
  return true;
}

// The keys the declaration asks for, against those the file was built for and its indexes.
bool checkKeys(FileInspection& in, std::vector<KeyLayout>& keys) {
  for (const KeyDesc& key : in.decl.keys) {
    std::string why;
    auto layout = MakeKeyLayout(in.decl, key, why);
    if (!layout) {
      in.findings.push_back("cannot be checked against its declaration: " + why);
      return false;
    }
    keys.push_back(std::move(*layout));
  }
  if (in.meta["keys"] != KeySignature(keys)) {
    in.findings.push_back("has keys built for another declaration");
  }
  std::map<std::string, std::string> indexes;
  Statement s;
  if (Prepare(in.db,
              "SELECT name, sql FROM " + in.schema +
                  "sqlite_master WHERE type='index' AND tbl_name='records' AND sql IS NOT NULL",
              s) != SQLITE_OK)
    return in.unreadable();
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    indexes[textOf(s.get(), 0)] = textOf(s.get(), 1);
  }
  if (rc != SQLITE_DONE) return in.unreadable();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto it = indexes.find(KeyIndex(i));
    if (it == indexes.end() || it->second != IndexSql(i, keys[i])) {
      in.findings.push_back("the index of " + keys[i].name + " is missing or not the program's");
    }
  }
  return true;
}

// Every record against its length and its key entries, read from the table alone; true when
// the records were read to their end.
bool checkRecords(FileInspection& in, const std::vector<KeyLayout>& keys) {
  std::string sql = "SELECT ptr, data";
  for (std::size_t i = 0; i < keys.size(); ++i) sql += ", " + KeyColumn(i);
  sql += " FROM " + in.schema + "records NOT INDEXED ORDER BY ptr";
  Statement s;
  if (Prepare(in.db, sql, s) != SQLITE_OK) {
    in.findings.push_back("has no records table of the program's shape: " +
                          std::string(sqlite3_errmsg(in.db)));
    return false;
  }
  std::size_t more = 0;
  auto add = [&](std::string text) {
    if (in.findings.size() < kMostFindingsPerFile) {
      in.findings.push_back(std::move(text));
    } else {
      ++more;
    }
  };
  const int length = in.decl.recordLength;
  Bytes expected;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    const auto pointer = static_cast<std::int32_t>(sqlite3_column_int64(s.get(), 0));
    const std::string which = "record " + std::to_string(pointer);
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(s.get(), 1));
    const int bytes = sqlite3_column_bytes(s.get(), 1);
    if (sqlite3_column_type(s.get(), 1) != SQLITE_BLOB || bytes != length) {
      add(which + " is " + std::to_string(bytes) + " bytes long, not " + std::to_string(length));
      continue;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
      expected.resize(keys[i].valueBytes + kPointerBytes);
      EncodeKeyValue(keys[i], data, expected.data());
      PutPointer(pointer, expected.data() + keys[i].valueBytes);
      if (keys[i].unique) expected.resize(keys[i].valueBytes);
      const int column = static_cast<int>(i) + 2;
      const auto* entry = static_cast<const unsigned char*>(sqlite3_column_blob(s.get(), column));
      const auto entryBytes = static_cast<std::size_t>(sqlite3_column_bytes(s.get(), column));
      if (sqlite3_column_type(s.get(), column) != SQLITE_BLOB || entryBytes != expected.size() ||
          std::memcmp(entry, expected.data(), entryBytes) != 0) {
        add(which + ": its " + keys[i].name + " entry does not match the record");
      }
    }
  }
  if (rc != SQLITE_DONE) add(std::string("cannot be read to its end: ") + sqlite3_errmsg(in.db));
  if (more > 0) in.findings.push_back("and " + std::to_string(more) + " more findings like these");
  return rc == SQLITE_DONE;
}

}  // namespace

FolderSnapshot::Inspection FolderSnapshot::Inspect(const FileDecl& decl) {
  Inspection result;
  Impl::File* f = impl_->find(decl);
  if (!f || !f->exists) return result;
  // Until the records have been read through, a finding means they cannot be trusted.
  result.recordsReadable = false;
  if (!f->unreadable.empty()) {
    result.findings.push_back("cannot be read as a data file: " + f->unreadable);
    return result;
  }
  FileInspection in{impl_->db.get(), f->alias + ".", decl, result.findings, {}};
  if (!checkPages(in)) return result;
  const bool pagesSound = result.findings.empty();
  std::vector<KeyLayout> keys;
  if (!checkDescription(in) || !checkKeys(in, keys)) return result;
  result.recordsReadable = checkRecords(in, keys) && pagesSound;
  return result;
}

std::vector<std::int32_t> FolderSnapshot::LeftPlaceholders(const FileDecl& decl) {
  std::vector<std::int32_t> left;
  Impl::File* f = impl_->find(decl);
  if (!f || !f->exists || !f->unreadable.empty()) return left;
  Statement s;
  // A file older than the notes has none.
  if (Prepare(impl_->db.get(), "SELECT ptr FROM " + f->alias + ".placeholders ORDER BY ptr", s) !=
      SQLITE_OK)
    return left;
  // While the snapshot reads the file no station can commit the write that ends a note, and a
  // station ends the note before it lets its hold go: a note nobody holds is a stopped add's.
  LockFile holds;
  const bool anyHolds = holds.Open(impl_->directory / (f->name + ".gwl"), /*create=*/false);
  while (sqlite3_step(s.get()) == SQLITE_ROW) {
    const auto pointer = static_cast<std::int32_t>(sqlite3_column_int64(s.get(), 0));
    if (!anyHolds || !holds.HeldElsewhere(pointer)) left.push_back(pointer);
  }
  return left;
}

// Visits the records in pointer order. A missing file counts as an empty one and returns true. On
// false some records may already have been visited, so the caller must not take them for the whole
// file.
bool FolderSnapshot::ForEachRecord(const FileDecl& decl, const RecordVisitor& visit,
                                   std::string& why) {
  Impl::File* f = impl_->find(decl);
  if (!f || !f->exists) return true;
  if (!f->unreadable.empty()) {
    why = f->unreadable;
    return false;
  }
  Statement s;
  int rc = Prepare(impl_->db.get(),
                   "SELECT ptr, data FROM " + f->alias + ".records NOT INDEXED ORDER BY ptr", s);
  if (rc != SQLITE_OK) {
    why = impl_->message(rc);
    return false;
  }
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(s.get(), 1));
    const int bytes = sqlite3_column_bytes(s.get(), 1);
    // Records of the wrong length are passed over in silence here; Inspect is what reports them.
    if (bytes != decl.recordLength || !data) continue;
    // The span points into SQLite's memory and holds only during the call; a visitor that keeps
    // the bytes must copy them.
    visit(static_cast<std::int32_t>(sqlite3_column_int64(s.get(), 0)),
          std::span<const unsigned char>(data, static_cast<std::size_t>(bytes)));
  }
  if (rc != SQLITE_DONE) {
    why = impl_->message(rc);
    return false;
  }
  return true;
}

bool FolderSnapshot::CopyTo(const FileDecl& decl, const std::filesystem::path& target,
                            std::string& why, const std::function<bool()>& cancelled) {
  Impl::File* f = impl_->find(decl);
  if (!f || !f->exists) {
    why = "there is no such file to copy";
    return false;
  }
  if (!f->unreadable.empty()) {
    why = f->unreadable;
    return false;
  }
  sqlite3* raw = nullptr;
  int rc =
      sqlite3_open_v2(target.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection out(raw);
  if (rc != SQLITE_OK) {
    why = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    return false;
  }
  Execute(raw, "PRAGMA synchronous=FULL");
  sqlite3_backup* backup = sqlite3_backup_init(raw, "main", impl_->db.get(), f->alias.c_str());
  if (!backup) {
    why = sqlite3_errmsg(raw);
    return false;
  }
  // In steps, so that an interrupt is noticed; the source cannot change meanwhile, as the
  // snapshot holds its read lock.
  constexpr int kPagesPerStep = 256;
  while ((rc = sqlite3_backup_step(backup, kPagesPerStep)) == SQLITE_OK) {
    if (cancelled && cancelled()) break;
  }
  const int finished = sqlite3_backup_finish(backup);
  if (rc == SQLITE_OK) {
    why = "interrupted";
    return false;
  }
  if (rc != SQLITE_DONE || finished != SQLITE_OK) {
    why = sqlite3_errmsg(raw);
    return false;
  }
  // The copy keeps the shop's journal mode, whatever the target's defaults were.
  rc = Execute(raw, "PRAGMA journal_mode=DELETE");
  if (rc != SQLITE_OK) {
    why = sqlite3_errmsg(raw);
    return false;
  }
  rc = sqlite3_close_v2(out.release());
  if (rc != SQLITE_OK) {
    why = sqlite3_errstr(rc);
    return false;
  }
  return true;
}

}  // namespace gw
