#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/data/mount_locks.h"
#include "platform/data/sqlite_station.h"
#include "platform/data/sqlite_vfs.h"

namespace gw {

using namespace data;

namespace {

// A read burst keeps SHARED locks; this long and no longer, so other stations' commits wait
// at most about this long.
constexpr auto kBurstLimit = std::chrono::milliseconds(20);

// gw_keyptr(value, pointer): a key value with its record pointer appended, for the one write
// (AddRecord) that does not know the pointer before SQLite gives it.
void keyWithPointer(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int n = sqlite3_value_bytes(argv[0]);
  const auto* value = static_cast<const unsigned char*>(sqlite3_value_blob(argv[0]));
  const auto pointer = static_cast<std::int32_t>(sqlite3_value_int64(argv[1]));
  Bytes out(static_cast<std::size_t>(n) + kPointerBytes);
  if (n > 0) std::memcpy(out.data(), value, static_cast<std::size_t>(n));
  PutPointer(pointer, out.data() + n);
  sqlite3_result_blob(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

}  // namespace

// The stations of this process. They share one thread, so a station that must wait for a
// lock first ends the others' read bursts: they are idle, and may be what it waits for.
std::vector<SqliteStation*>& SqliteStation::registry() {
  static std::vector<SqliteStation*> stations;
  return stations;
}

SqliteStation::SqliteStation(std::filesystem::path dir)
    : directory_(std::move(dir)), vfs_(directory_) {
  registry().push_back(this);
}

SqliteStation::~SqliteStation() {
  if (db_) {
    endBurst();
    if (txn_.active) Execute(db_.get(), "ROLLBACK");
    for (auto& f : closing_) f.reset();
    for (auto& f : files_) f.reset();  // statements go before the connection
    db_.reset();
  }
  auto& r = registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

std::filesystem::path SqliteStation::dataPath(std::string_view name) const {
  return directory_ / (std::string(name) + ".gwd");
}

Status SqliteStation::ensureConnection() {
  if (db_) return Status::Ok();
  struct stat st {};
  if (::stat(directory_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return {kErrPathNotFound, "Path not found: " + directory_.string()};
  }
  if (std::string why = LocklessFolder(directory_); !why.empty()) return {kErrAccessDenied, why};
  // The anchor is made here, empty, only when missing: then no connection of this process
  // can have it open.
  const auto anchor = directory_ / "GEARWICK.gwc";
  if (::stat(anchor.c_str(), &st) != 0) {
    const int fd = ::open(anchor.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
    } else if (errno != EEXIST) {
      return {
          errno == ENOSPC ? kErrDiskFull : kErrAccessDenied,
          std::string(StandardErrorText(kErrAccessDenied)) + ": cannot create " + anchor.string()};
    }
  }
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(anchor.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, vfs_.name());
  Connection c(raw);
  if (rc != SQLITE_OK) return FromSqlite(raw, rc);
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_handler(raw, &SqliteStation::onBusy, this);
  sqlite3_create_function_v2(raw, "gw_keyptr", 2,
                             SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                             keyWithPointer, nullptr, nullptr, nullptr);
  db_ = std::move(c);
  if (Status s = joinFolder(); !s.ok()) {
    db_.reset();
    return s;
  }
  return Status::Ok();
}

int SqliteStation::onBusy(void* self, int count) {
  auto* me = static_cast<SqliteStation*>(self);
  if (count == 0) {
    for (SqliteStation* other : registry()) {
      if (other != me) other->endBurst();
    }
  }
  if (me->yieldOnBusy_ || Clock::now() >= me->lockDeadline_) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(count < 8 ? 1 : 5));
  return 1;
}

void SqliteStation::endBurst() {
  burst_ = false;
  if (!db_) return;
  for (sqlite3_stmt* s = sqlite3_next_stmt(db_.get(), nullptr); s;
       s = sqlite3_next_stmt(db_.get(), s)) {
    if (sqlite3_stmt_busy(s)) sqlite3_reset(s);
  }
  for (auto& f : files_) {
    f->anchorActive = false;
    f->live = nullptr;
  }
}

bool SqliteStation::beginRead(OpenedFile& f) {
  const auto now = Clock::now();
  if (burst_ && now - burstStart_ > kBurstLimit) endBurst();
  const bool continued = burst_;
  if (!burst_) {
    burst_ = true;
    burstStart_ = now;
  }
  if (!f.anchorActive && f.anchor) {
    // Reading a further file inside a burst: should another station be committing to it,
    // that commit may be waiting for the burst's locks on the other files, so let them go
    // before waiting.
    yieldOnBusy_ = continued && !txn_.active;
    Rewind(f.anchor.get());
    int rc = sqlite3_step(f.anchor.get());
    yieldOnBusy_ = false;
    if (rc == SQLITE_BUSY && continued && !txn_.active) {
      endBurst();
      burst_ = true;
      burstStart_ = Clock::now();
      Rewind(f.anchor.get());
      f.anchorActive = sqlite3_step(f.anchor.get()) == SQLITE_ROW;
      return false;
    }
    f.anchorActive = rc == SQLITE_ROW;
  }
  return continued;
}

void SqliteStation::setLockDeadline(std::chrono::milliseconds wait) {
  lockDeadline_ = Clock::now() + wait;
}

void SqliteStation::beginOperation() {
  setLockDeadline(lockWait_);
}

std::string SqliteStation::fileLabel(std::string_view name) const {
  return dataPath(name).string();
}

std::string_view SqliteStation::fileLabel(const OpenedFile& f) const {
  return f.path.native();
}

bool SqliteStation::inTransaction() const {
  return txn_.active;
}

Status SqliteStation::noteFailure(int rc, int corruptCode) {
  Status s = FromSqlite(db_.get(), rc, corruptCode);
  if (txn_.active && !txn_.lost && sqlite3_get_autocommit(db_.get())) {
    // SQLite rolled the whole transaction back (disk full, I/O error): nothing more may be
    // written until the program ends it, or the writes would each commit on their own.
    txn_.lost = true;
  }
  return s;
}

}  // namespace gw
