#include "platform/data/sqlite_prefetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <mutex>
#include <span>
#include <utility>

namespace gw::data {

namespace {

constexpr std::size_t kHeaderBytes = 100;  // the database header, on page 1
constexpr unsigned char kInteriorTable = 5;
constexpr unsigned char kLeafTable = 13;
constexpr std::size_t kInteriorHeader = 12;
constexpr int kMostLevels = 20;  // far deeper than any file of 2^31 records

std::uint32_t be16(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0] << 8 | p[1]);
}
std::uint32_t be32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// SQLite's variable-length integer at `at`; false past `end`.
bool varint(const unsigned char* at, const unsigned char* end, std::int64_t& value) {
  std::uint64_t v = 0;
  for (int i = 0; i < 9; ++i) {
    if (at + i >= end) return false;
    if (i == 8) {
      value = static_cast<std::int64_t>(v << 8 | at[i]);
      return true;
    }
    v = v << 7 | (at[i] & 0x7F);
    if ((at[i] & 0x80) == 0) {
      value = static_cast<std::int64_t>(v);
      return true;
    }
  }
  return false;
}

// A page to read and the rowids, sorted, that lie under it.
struct Want {
  std::uint32_t page;
  std::span<const std::int64_t> rowids;
};

// The process's descriptors, one per file, with the read-aheads that use each.
class Descriptors {
 public:
  int Take(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return -1;
    const std::lock_guard guard(mutex_);
    if (auto it = open_.find({st.st_dev, st.st_ino}); it != open_.end()) {
      ++it->second.users;
      return it->second.fd;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Closing this descriptor would end the process's locks on the file, so every one opened
    // stays: a file replaced between the look and the opening keeps the second one unused.
    if (::fstat(fd, &st) != 0) {
      spare_.push_back(fd);
      return -1;
    }
    auto [it, added] = open_.try_emplace({st.st_dev, st.st_ino}, Entry{fd, 0});
    if (!added) spare_.push_back(fd);
    ++it->second.users;
    return it->second.fd;
  }
  void Give(int fd) {
    const std::lock_guard guard(mutex_);
    for (auto it = open_.begin(); it != open_.end(); ++it) {
      if (it->second.fd != fd) continue;
      struct stat st {};
      if (--it->second.users == 0 && ::fstat(fd, &st) == 0 && st.st_nlink == 0) {
        // Removed from its folder and used by no station's file: nothing locks it any more.
        ::close(fd);
        open_.erase(it);
      }
      return;
    }
  }

 private:
  struct Entry {
    int fd;
    int users;
  };
  std::mutex mutex_;
  std::map<std::pair<dev_t, ino_t>, Entry> open_;
  std::vector<int> spare_;
};

// Never destroyed: a station that outlives it at exit (a static one) still gives its
// descriptor back, and the process's end closes them all.
Descriptors& descriptors() {
  static Descriptors* const d = new Descriptors;
  return *d;
}

}  // namespace

RowPrefetch::~RowPrefetch() {
  Close();
}

void RowPrefetch::Open(const std::filesystem::path& file, std::uint32_t root) {
  Close();
  if (root == 0) return;
  fd_ = descriptors().Take(file);
  if (fd_ >= 0) root_ = root;
}

void RowPrefetch::Close() {
  if (fd_ >= 0) descriptors().Give(fd_);
  fd_ = -1;
  root_ = 0;
}

std::vector<std::uint32_t> RowPrefetch::Rows(std::vector<std::int64_t> rowids) const {
  std::vector<std::uint32_t> leaves;
  if (fd_ < 0 || rowids.empty()) return leaves;
  unsigned char header[kHeaderBytes];
  if (::pread(fd_, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return leaves;
  std::uint32_t pageSize = be16(header + 16);
  if (pageSize == 1) pageSize = 65536;
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return leaves;
  const std::uint32_t usable = pageSize - header[20];
  std::sort(rowids.begin(), rowids.end());
  rowids.erase(std::unique(rowids.begin(), rowids.end()), rowids.end());

  auto offsetOf = [&](std::uint32_t page) {
    return static_cast<off_t>(page - 1) * static_cast<off_t>(pageSize);
  };
  std::vector<unsigned char> buffer(pageSize);
  std::vector<Want> level{{root_, rowids}};
  std::vector<Want> next;
  for (int depth = 0; depth < kMostLevels && !level.empty(); ++depth) {
    for (const Want& w : level)
      ::posix_fadvise(fd_, offsetOf(w.page), pageSize, POSIX_FADV_WILLNEED);
    next.clear();
    for (const Want& w : level) {
      if (::pread(fd_, buffer.data(), pageSize, offsetOf(w.page)) != static_cast<ssize_t>(pageSize))
        continue;
      const unsigned char* page = buffer.data();
      const unsigned char* end = page + usable;
      const std::size_t at = w.page == 1 ? kHeaderBytes : 0;
      // Every leaf of a b-tree is as deep as every other: one leaf says the level is leaves,
      // whose pages have been asked for and need no reading here.
      if (page[at] == kLeafTable) {
        for (const Want& leaf : level) leaves.push_back(leaf.page);
        next.clear();
        break;
      }
      if (page[at] != kInteriorTable) continue;
      const std::uint32_t cells = be16(page + at + 3);
      const unsigned char* pointers = page + at + kInteriorHeader;
      if (pointers + 2 * static_cast<std::size_t>(cells) > end) continue;
      // Cell i's child holds the rowids up to its key; the right-most child those above all.
      std::size_t from = 0;
      bool sound = true;
      for (std::uint32_t i = 0; i < cells && from < w.rowids.size(); ++i) {
        const std::uint32_t cell = be16(pointers + 2 * i);
        std::int64_t key = 0;
        if (page + cell + 4 >= end || !varint(page + cell + 4, end, key)) {
          sound = false;
          break;
        }
        std::size_t to = from;
        while (to < w.rowids.size() && w.rowids[to] <= key) ++to;
        if (to > from) next.push_back({be32(page + cell), w.rowids.subspan(from, to - from)});
        from = to;
      }
      if (sound && from < w.rowids.size())
        next.push_back({be32(page + at + 8), w.rowids.subspan(from)});
    }
    std::erase_if(next, [](const Want& w) { return w.page == 0; });
    level.swap(next);
  }
  return leaves;
}

}  // namespace gw::data
