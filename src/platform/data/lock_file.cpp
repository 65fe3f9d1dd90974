#include "platform/data/lock_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace gw::data {
namespace {

constexpr off_t kRegistrationByte = 0;
constexpr off_t kHoldBase = 64;

struct flock range(short type, off_t start) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = 1;
  fl.l_pid = 0;  // required for open-file-description locks
  return fl;
}

LockResult trySet(int fd, short type, off_t start) {
  struct flock fl = range(type, start);
  while (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EACCES ? LockResult::Conflict : LockResult::Failed;
  }
  return LockResult::Taken;
}

}  // namespace

LockFile::~LockFile() {
  if (fd_ >= 0) ::close(fd_);
}

LockFile::LockFile(LockFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool LockFile::Open(const std::filesystem::path& path) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  return fd_ >= 0;
}

LockResult LockFile::Register(bool exclusive) {
  return trySet(fd_, exclusive ? F_WRLCK : F_RDLCK, kRegistrationByte);
}

LockResult LockFile::Hold(std::int32_t pointer, std::chrono::steady_clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    LockResult r = trySet(fd_, F_WRLCK, kHoldBase + pointer);
    if (r != LockResult::Conflict || std::chrono::steady_clock::now() >= deadline) return r;
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
}

void LockFile::Release(std::int32_t pointer) {
  struct flock fl = range(F_UNLCK, kHoldBase + pointer);
  while (fcntl(fd_, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
  }
}

bool LockFile::HeldElsewhere(std::int32_t pointer) const {
  struct flock fl = range(F_WRLCK, kHoldBase + pointer);
  while (fcntl(fd_, F_OFD_GETLK, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return fl.l_type != F_UNLCK;
}

}  // namespace gw::data
