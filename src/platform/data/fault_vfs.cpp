/*
 * Registers an SQLite VFS that stands in front of the system's own and can make one write, or
 * every write from a chosen one on, fail on demand. SQLite opens a file through shimOpen, which
 * lets the real VFS open its file in the same memory block and then installs the forwarding
 * methods, so later calls pass through here to the real file. Writes first ask faultFor, which
 * reads the process-wide atomics that the arming functions set. Failures of write, truncate and
 * sync leave their errno in a per-thread slot until TakeFailedIoErrno collects it. StationVfsName
 * must run before a connection names this VFS, as it does the registration.
 */
#include "platform/data/fault_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <utility>

namespace gw {
namespace {

// Holds the 1-based number of the write to fail, which is why 0 is free to mean unarmed.
std::atomic<int> gArmedAt{0};  // 0: unarmed
std::atomic<int> gWrites{0};
std::atomic<bool> gDiskFull{false};

// Kept per thread so that stations on other threads cannot overwrite it; it has to be collected on
// the thread whose SQLite call failed.
thread_local int tFailedIoErrno = 0;

sqlite3_vfs* gReal = nullptr;
// SQLite keeps a pointer to this structure once it is registered, so it must live as long as the
// process.
sqlite3_vfs gVfs{};

// The wrapped file lives right after the shim in the memory SQLite gives xOpen.
struct ShimFile {
  sqlite3_file base;
};
// Rounded up to a multiple of 16 so that the real file behind the shim keeps the alignment of the
// block: a shim of 8 bytes gives (8 + 15) / 16 * 16 = 16.
constexpr std::size_t kShimSize = (sizeof(ShimFile) + 15) / 16 * 16;

sqlite3_file* real(sqlite3_file* f) {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kShimSize);
}

// Decides the fate of one write and counts it, but only while armed. With armed at 3, writes 1 and
// 2 pass and write 3 fails; write 4 passes again after an I/O error but fails too when the disk is
// full. The atomic increment gives each write its own number, so two threads cannot both be the
// third.
int faultFor() {
  const int armed = gArmedAt.load();
  if (armed == 0) return SQLITE_OK;
  const int n = gWrites.fetch_add(1) + 1;
  if (n == armed || (gDiskFull.load() && n > armed)) {
    if (gDiskFull.load()) return SQLITE_FULL;
    // No system call has failed here, so the errno a real failure would leave is supplied by hand.
    tFailedIoErrno = EIO;
    return SQLITE_IOERR_WRITE;
  }
  return SQLITE_OK;
}

int shimClose(sqlite3_file* f) {
  return real(f)->pMethods->xClose(real(f));
}
int shimRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off) {
  return real(f)->pMethods->xRead(real(f), p, n, off);
}
// Has to run straight after the real call, before anything else can change errno. Success leaves
// an earlier failure's value in place.
int noteErrno(int rc) {
  if (rc != SQLITE_OK) tFailedIoErrno = errno;
  return rc;
}
int shimWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
  // The injected fault returns before the real write, so none of the bytes reach the file.
  if (int rc = faultFor(); rc != SQLITE_OK) return rc;
  return noteErrno(real(f)->pMethods->xWrite(real(f), p, n, off));
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 size) {
  return noteErrno(real(f)->pMethods->xTruncate(real(f), size));
}
int shimSync(sqlite3_file* f, int flags) {
  return noteErrno(real(f)->pMethods->xSync(real(f), flags));
}
int shimFileSize(sqlite3_file* f, sqlite3_int64* size) {
  return real(f)->pMethods->xFileSize(real(f), size);
}
int shimLock(sqlite3_file* f, int level) {
  return real(f)->pMethods->xLock(real(f), level);
}
int shimUnlock(sqlite3_file* f, int level) {
  return real(f)->pMethods->xUnlock(real(f), level);
}
int shimCheckReserved(sqlite3_file* f, int* out) {
  return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int shimFileControl(sqlite3_file* f, int op, void* arg) {
  return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int shimSectorSize(sqlite3_file* f) {
  return real(f)->pMethods->xSectorSize(real(f));
}
int shimDeviceCharacteristics(sqlite3_file* f) {
  return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int shimShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
  return real(f)->pMethods->xShmMap(real(f), region, size, extend, p);
}
int shimShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void shimShmBarrier(sqlite3_file* f) {
  real(f)->pMethods->xShmBarrier(real(f));
}
int shimShmUnmap(sqlite3_file* f, int deleteFlag) {
  return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
int shimFetch(sqlite3_file* f, sqlite3_int64 off, int n, void** p) {
  return real(f)->pMethods->xFetch(real(f), off, n, p);
}
int shimUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) {
  return real(f)->pMethods->xUnfetch(real(f), off, p);
}

// Version 1 methods for files whose own methods have no shared memory or mapping.
const sqlite3_io_methods kMethodsV1 = {1,
                                       shimClose,
                                       shimRead,
                                       shimWrite,
                                       shimTruncate,
                                       shimSync,
                                       shimFileSize,
                                       shimLock,
                                       shimUnlock,
                                       shimCheckReserved,
                                       shimFileControl,
                                       shimSectorSize,
                                       shimDeviceCharacteristics,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
// The leading version number tells SQLite how many of the later pointers it may use; 3 includes
// the shared-memory and the fetch methods.
const sqlite3_io_methods kMethodsV3 = {3,
                                       shimClose,
                                       shimRead,
                                       shimWrite,
                                       shimTruncate,
                                       shimSync,
                                       shimFileSize,
                                       shimLock,
                                       shimUnlock,
                                       shimCheckReserved,
                                       shimFileControl,
                                       shimSectorSize,
                                       shimDeviceCharacteristics,
                                       shimShmMap,
                                       shimShmLock,
                                       shimShmBarrier,
                                       shimShmUnmap,
                                       shimFetch,
                                       shimUnfetch};

int shimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  sqlite3_file* r = real(f);
  // Cleared first so that the test below sees what the real xOpen set and not what the memory held
  // before.
  r->pMethods = nullptr;
  int rc = gReal->xOpen(gReal, name, r, flags, outFlags);
  // SQLite calls xClose whenever pMethods is set, even after a failed open. The shim therefore
  // copies the real file's state: null stays null, and a file that must be closed gets methods
  // that forward the close.
  if (r->pMethods == nullptr) {
    f->pMethods = nullptr;
  } else {
    f->pMethods = r->pMethods->iVersion >= 3 ? &kMethodsV3 : &kMethodsV1;
  }
  return rc;
}

// Like the other VFS calls below, this passes gReal and not the shim's own pointer, because the
// real VFS expects to be handed its own structure.
int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
  return gReal->xDelete(gReal, name, syncDir);
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return gReal->xAccess(gReal, name, flags, out);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return gReal->xFullPathname(gReal, name, n, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name) {
  return gReal->xDlOpen(gReal, name);
}
void vfsDlError(sqlite3_vfs*, int n, char* msg) {
  gReal->xDlError(gReal, n, msg);
}
void (*vfsDlSym(sqlite3_vfs*, void* h, const char* sym))(void) {
  return gReal->xDlSym(gReal, h, sym);
}
void vfsDlClose(sqlite3_vfs*, void* h) {
  gReal->xDlClose(gReal, h);
}
int vfsRandomness(sqlite3_vfs*, int n, char* out) {
  return gReal->xRandomness(gReal, n, out);
}
int vfsSleep(sqlite3_vfs*, int us) {
  return gReal->xSleep(gReal, us);
}
int vfsCurrentTime(sqlite3_vfs*, double* t) {
  return gReal->xCurrentTime(gReal, t);
}
int vfsGetLastError(sqlite3_vfs*, int n, char* msg) {
  return gReal->xGetLastError(gReal, n, msg);
}
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) {
  return gReal->xCurrentTimeInt64(gReal, t);
}
int vfsSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr p) {
  return gReal->xSetSystemCall(gReal, name, p);
}
sqlite3_syscall_ptr vfsGetSystemCall(sqlite3_vfs*, const char* name) {
  return gReal->xGetSystemCall(gReal, name);
}
const char* vfsNextSystemCall(sqlite3_vfs*, const char* name) {
  return gReal->xNextSystemCall(gReal, name);
}

void registerVfs() {
  // Must come first: the sizes and version below are read from the default VFS found here.
  gReal = sqlite3_vfs_find(nullptr);
  // Capped at 3, the newest layout whose fields are filled in below; an older real VFS keeps its
  // lower number, so SQLite does not call functions it lacks.
  gVfs.iVersion = gReal->iVersion < 3 ? gReal->iVersion : 3;
  // SQLite allocates this many bytes for each open file, so it has to cover the shim and the real
  // file behind it.
  gVfs.szOsFile = static_cast<int>(kShimSize) + gReal->szOsFile;
  gVfs.mxPathname = gReal->mxPathname;
  gVfs.zName = "gearwick";
  gVfs.xOpen = shimOpen;
  gVfs.xDelete = vfsDelete;
  gVfs.xAccess = vfsAccess;
  gVfs.xFullPathname = vfsFullPathname;
  gVfs.xDlOpen = vfsDlOpen;
  gVfs.xDlError = vfsDlError;
  gVfs.xDlSym = vfsDlSym;
  gVfs.xDlClose = vfsDlClose;
  gVfs.xRandomness = vfsRandomness;
  gVfs.xSleep = vfsSleep;
  gVfs.xCurrentTime = vfsCurrentTime;
  gVfs.xGetLastError = vfsGetLastError;
  gVfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
  gVfs.xSetSystemCall = vfsSetSystemCall;
  gVfs.xGetSystemCall = vfsGetSystemCall;
  gVfs.xNextSystemCall = vfsNextSystemCall;
  // The 0 leaves the system's VFS as the default; only connections that ask for this name go
  // through the shim.
  sqlite3_vfs_register(&gVfs, 0);
}

}  // namespace

void ArmWriteFault(int nthWrite, WriteFault kind) {
  // Unarmed first and armed last, so that a write starting in between finds no fault, and one that
  // finds it armed also finds the new kind. A number of 0 or less is taken as 1, since 0 would
  // mean unarmed.
  gArmedAt.store(0);
  gWrites.store(0);
  gDiskFull.store(kind == WriteFault::DiskFull);
  gArmedAt.store(nthWrite > 0 ? nthWrite : 1);
}

void DisarmWriteFault() {
  // The count is left alone, so WritesSinceArmed still answers after disarming.
  gArmedAt.store(0);
  gDiskFull.store(false);
}

int WritesSinceArmed() {
  return gWrites.load();
}

namespace data {
int TakeFailedIoErrno() {
  // Reading also clears, so an old failure is not reported twice.
  return std::exchange(tFailedIoErrno, 0);
}

const char* StationVfsName() {
  static std::once_flag once;
  // Threads arriving together wait here until the one registration is complete, so none gets the
  // name too early.
  std::call_once(once, registerVfs);
  return gVfs.zName;
}
}  // namespace data

}  // namespace gw
