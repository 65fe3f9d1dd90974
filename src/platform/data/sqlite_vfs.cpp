#include "platform/data/sqlite_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace gw {

namespace data {
// The folder a station VFS resolves super-journals in (its pAppData); the plain one has none.
struct FolderEntry {
  sqlite3_vfs vfs{};
  std::string folder;
  std::string name;
  int users = 0;
};
}  // namespace data

namespace {

using data::FolderEntry;

thread_local int tFailedIoErrno = 0;

sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gVfs{};

// Paths as SQLite's own unix layer bounds them.
constexpr int kMaxPath = 512;

// The wrapped file lives right after the shim in the memory SQLite gives xOpen. The system's
// layer keeps the name it was opened by, so a name resolved here lives as long as the file.
struct ShimFile {
  sqlite3_file base;
  char path[kMaxPath + 1];
};
constexpr std::size_t kShimSize = (sizeof(ShimFile) + 15) / 16 * 16;

sqlite3_file* real(sqlite3_file* f) {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kShimSize);
}

std::mutex gFoldersMutex;
std::map<std::string, std::unique_ptr<FolderEntry>, std::less<>> gFolders;
int gFolderSerial = 0;

bool startsWith(std::string_view s, std::string_view head) {
  return s.substr(0, head.size()) == head;
}
bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A super-journal, and a data file's journal as a super-journal lists it, stand in the
// station's folder whatever directory the path written inside them names: another station
// may reach the folder by another path. Returns `name` itself, `out` holding the folder's
// spelling of it, or null when that is too long to use.
const char* resolve(sqlite3_vfs* vfs, const char* name, char (&out)[kMaxPath + 1]) {
  const auto* entry = static_cast<const FolderEntry*>(vfs->pAppData);
  if (entry == nullptr || name == nullptr) return name;
  const std::string_view path(name);
  const std::string_view base = path.substr(path.rfind('/') + 1);
  if (!startsWith(base, "GEARWICK.gwc-mj") && !endsWith(base, ".gwd-journal")) return name;
  if (path.size() == entry->folder.size() + 1 + base.size() && startsWith(path, entry->folder) &&
      path[entry->folder.size()] == '/')
    return name;
  if (entry->folder.size() + 1 + base.size() > kMaxPath) return nullptr;
  std::memcpy(out, entry->folder.data(), entry->folder.size());
  out[entry->folder.size()] = '/';
  std::memcpy(out + entry->folder.size() + 1, base.data(), base.size());
  out[entry->folder.size() + 1 + base.size()] = '\0';
  return out;
}

// Passes one method of the file's table to the wrapped file; the argument types come from the
// table's slot the instance fills.
template <auto Method, typename R, typename... A>
R pass(sqlite3_file* f, A... a) {
  return (real(f)->pMethods->*Method)(real(f), a...);
}
// The same, keeping the errno of a failure.
template <auto Method, typename... A>
int passNotingErrno(sqlite3_file* f, A... a) {
  const int rc = (real(f)->pMethods->*Method)(real(f), a...);
  if (rc != SQLITE_OK) tFailedIoErrno = errno;
  return rc;
}

using M = sqlite3_io_methods;
constexpr M methods(int version) {
  M m{};
  m.iVersion = version;
  m.xClose = pass<&M::xClose>;
  m.xRead = pass<&M::xRead>;
  m.xWrite = passNotingErrno<&M::xWrite>;
  m.xTruncate = passNotingErrno<&M::xTruncate>;
  m.xSync = passNotingErrno<&M::xSync>;
  m.xFileSize = pass<&M::xFileSize>;
  m.xLock = pass<&M::xLock>;
  m.xUnlock = pass<&M::xUnlock>;
  m.xCheckReservedLock = pass<&M::xCheckReservedLock>;
  m.xFileControl = pass<&M::xFileControl>;
  m.xSectorSize = pass<&M::xSectorSize>;
  m.xDeviceCharacteristics = pass<&M::xDeviceCharacteristics>;
  if (version >= 3) {
    m.xShmMap = pass<&M::xShmMap>;
    m.xShmLock = pass<&M::xShmLock>;
    m.xShmBarrier = pass<&M::xShmBarrier>;
    m.xShmUnmap = pass<&M::xShmUnmap>;
    m.xFetch = pass<&M::xFetch>;
    m.xUnfetch = pass<&M::xUnfetch>;
  }
  return m;
}
// Version 1 for files whose own methods have no shared memory or mapping.
constexpr M kMethodsV1 = methods(1);
constexpr M kMethodsV3 = methods(3);

int shimOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  sqlite3_file* r = real(f);
  r->pMethods = nullptr;
  f->pMethods = nullptr;
  // SQLite opens a super-journal, and the journals it lists, with this flag; a database or
  // its own journal keeps the name SQLite gave (it carries the URI's parameters).
  if (flags & SQLITE_OPEN_SUPER_JOURNAL) {
    name = resolve(vfs, name, reinterpret_cast<ShimFile*>(f)->path);
    if (name == nullptr) return SQLITE_CANTOPEN;
  }
  int rc = gReal->xOpen(gReal, name, r, flags, outFlags);
  if (r->pMethods == nullptr) {
    f->pMethods = nullptr;
  } else {
    f->pMethods = r->pMethods->iVersion >= 3 ? &kMethodsV3 : &kMethodsV1;
  }
  return rc;
}

int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  char path[kMaxPath + 1];
  name = resolve(vfs, name, path);
  if (name == nullptr) return SQLITE_IOERR_DELETE;
  return gReal->xDelete(gReal, name, syncDir);
}
int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  char path[kMaxPath + 1];
  name = resolve(vfs, name, path);
  if (name == nullptr) return SQLITE_IOERR_ACCESS;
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

void fill(sqlite3_vfs& v, const char* name) {
  v.iVersion = gReal->iVersion < 3 ? gReal->iVersion : 3;
  v.szOsFile = static_cast<int>(kShimSize) + gReal->szOsFile;
  v.mxPathname = std::min(gReal->mxPathname, kMaxPath);
  v.zName = name;
  v.xOpen = shimOpen;
  v.xDelete = vfsDelete;
  v.xAccess = vfsAccess;
  v.xFullPathname = vfsFullPathname;
  v.xDlOpen = vfsDlOpen;
  v.xDlError = vfsDlError;
  v.xDlSym = vfsDlSym;
  v.xDlClose = vfsDlClose;
  v.xRandomness = vfsRandomness;
  v.xSleep = vfsSleep;
  v.xCurrentTime = vfsCurrentTime;
  v.xGetLastError = vfsGetLastError;
  v.xCurrentTimeInt64 = vfsCurrentTimeInt64;
  v.xSetSystemCall = vfsSetSystemCall;
  v.xGetSystemCall = vfsGetSystemCall;
  v.xNextSystemCall = vfsNextSystemCall;
}

// Over the process's default VFS as it stands at first use: the system's own, or a test's
// fault-injecting layer registered as default before any station opened.
void registerVfs() {
  gReal = sqlite3_vfs_find(nullptr);
  fill(gVfs, "gearwick");
  sqlite3_vfs_register(&gVfs, 0);
}

}  // namespace

namespace data {
int TakeFailedIoErrno() {
  return std::exchange(tFailedIoErrno, 0);
}

const char* StationVfsName() {
  static std::once_flag once;
  std::call_once(once, registerVfs);
  return gVfs.zName;
}

FolderVfs::FolderVfs(const std::filesystem::path& folder) {
  StationVfsName();
  std::string key = std::filesystem::absolute(folder).lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  std::lock_guard lock(gFoldersMutex);
  auto& slot = gFolders[key];
  if (!slot) {
    slot = std::make_unique<FolderEntry>();
    slot->folder = key;
    slot->name = "gearwick-" + std::to_string(++gFolderSerial);
    fill(slot->vfs, slot->name.c_str());
    slot->vfs.pAppData = slot.get();
    sqlite3_vfs_register(&slot->vfs, 0);
  }
  ++slot->users;
  entry_ = slot.get();
}

FolderVfs::~FolderVfs() {
  if (!entry_) return;
  std::lock_guard lock(gFoldersMutex);
  if (--entry_->users > 0) return;
  sqlite3_vfs_unregister(&entry_->vfs);
  gFolders.erase(entry_->folder);
}

FolderVfs::FolderVfs(FolderVfs&& other) noexcept : entry_(std::exchange(other.entry_, nullptr)) {}

FolderVfs& FolderVfs::operator=(FolderVfs&& other) noexcept {
  if (this != &other) {
    FolderVfs gone(std::move(*this));
    entry_ = std::exchange(other.entry_, nullptr);
  }
  return *this;
}

const char* FolderVfs::name() const {
  return entry_ ? entry_->name.c_str() : StationVfsName();
}
}  // namespace data

}  // namespace gw
