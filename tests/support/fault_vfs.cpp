#include "support/fault_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

namespace gw {
namespace {

std::atomic<int> gArmedAt{0};  // 0: unarmed
std::atomic<int> gWrites{0};
std::atomic<bool> gDiskFull{false};

sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gVfs{};

// A file keeps the system VFS's own methods but for its write: a copy of its table with the
// write replaced, and the table it copies.
struct Table {
  sqlite3_io_methods methods;
  const sqlite3_io_methods* original;
};
std::mutex gTablesMutex;
std::map<const sqlite3_io_methods*, std::unique_ptr<Table>> gTables;

// The errno is what the station's layer above reports as the cause.
int faultFor() {
  const int armed = gArmedAt.load();
  if (armed == 0) return SQLITE_OK;
  const int n = gWrites.fetch_add(1) + 1;
  if (n != armed && !(gDiskFull.load() && n > armed)) return SQLITE_OK;
  if (gDiskFull.load()) {
    errno = ENOSPC;
    return SQLITE_FULL;
  }
  errno = EIO;
  return SQLITE_IOERR_WRITE;
}

int faultyWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
  if (int rc = faultFor(); rc != SQLITE_OK) return rc;
  return reinterpret_cast<const Table*>(f->pMethods)->original->xWrite(f, p, n, off);
}

const sqlite3_io_methods* tableFor(const sqlite3_io_methods* original) {
  std::lock_guard lock(gTablesMutex);
  auto& table = gTables[original];
  if (!table) {
    table = std::make_unique<Table>(Table{*original, original});
    table->methods.xWrite = faultyWrite;
  }
  return &table->methods;
}

int faultyOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  f->pMethods = nullptr;
  const int rc = gReal->xOpen(gReal, name, f, flags, outFlags);
  if (f->pMethods != nullptr) f->pMethods = tableFor(f->pMethods);
  return rc;
}

// Every other call goes to the system's VFS as it is: its methods see their own pAppData.
bool registerVfs() {
  gReal = sqlite3_vfs_find(nullptr);
  gVfs = *gReal;
  gVfs.pNext = nullptr;
  gVfs.zName = "gearwick-faults";
  gVfs.xOpen = faultyOpen;
  return sqlite3_vfs_register(&gVfs, 1) == SQLITE_OK;
}

// Before main, so before any station's VFS takes the default as the layer it wraps.
const bool gRegistered = registerVfs();

}  // namespace

void ArmWriteFault(int nthWrite, WriteFault kind) {
  gArmedAt.store(0);
  gWrites.store(0);
  gDiskFull.store(kind == WriteFault::DiskFull);
  gArmedAt.store(nthWrite > 0 ? nthWrite : 1);
}

void DisarmWriteFault() {
  gArmedAt.store(0);
  gDiskFull.store(false);
}

int WritesSinceArmed() {
  return gRegistered ? gWrites.load() : 0;
}

}  // namespace gw
