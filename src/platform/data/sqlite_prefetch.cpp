#include "platform/data/sqlite_prefetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace gw::data {

namespace {

constexpr std::size_t kHeaderBytes = 100;  // the database header, on page 1
constexpr unsigned char kInteriorIndex = 2;
constexpr unsigned char kInteriorTable = 5;
constexpr unsigned char kLeafIndex = 10;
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

// SQLite's variable-length integer at `at`: the bytes it takes, 0 when it runs past `end`.
std::size_t varint(const unsigned char* at, const unsigned char* end, std::int64_t& value) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 9; ++i) {
    if (at + i >= end) return 0;
    if (i == 8) {
      value = static_cast<std::int64_t>(v << 8 | at[i]);
      return 9;
    }
    v = v << 7 | (at[i] & 0x7F);
    if ((at[i] & 0x80) == 0) {
      value = static_cast<std::int64_t>(v);
      return i + 1;
    }
  }
  return 0;
}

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

bool RowPrefetch::geometry(Geometry& g) const {
  if (fd_ < 0) return false;
  unsigned char header[kHeaderBytes];
  if (::pread(fd_, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return false;
  g.pageSize = be16(header + 16);
  if (g.pageSize == 1) g.pageSize = 65536;
  if (g.pageSize < 512 || g.pageSize > 65536 || (g.pageSize & (g.pageSize - 1)) != 0) return false;
  g.usable = g.pageSize - header[20];
  return true;
}

// The walk from `root` down to the leaves for `keys` (sorted): each level's pages asked for
// together, then read to find the next level. `upTo(cell, end, key)` tells whether `key` lies
// in the cell's child (false: further right); a cell it cannot read ends the page's part.
template <class Key, class UpTo>
std::vector<std::uint32_t> RowPrefetch::walk(std::uint32_t root, std::span<const Key> keys,
                                             unsigned char interior, unsigned char leaf,
                                             UpTo upTo) const {
  std::vector<std::uint32_t> leaves;
  Geometry g;
  if (keys.empty() || root == 0 || !geometry(g)) return leaves;
  struct Want {
    std::uint32_t page;
    std::span<const Key> keys;
  };
  auto offsetOf = [&](std::uint32_t page) {
    return static_cast<off_t>(page - 1) * static_cast<off_t>(g.pageSize);
  };
  std::vector<unsigned char> buffer(g.pageSize);
  std::vector<Want> level{{root, keys}};
  std::vector<Want> next;
  for (int depth = 0; depth < kMostLevels && !level.empty(); ++depth) {
    for (const Want& w : level)
      ::posix_fadvise(fd_, offsetOf(w.page), g.pageSize, POSIX_FADV_WILLNEED);
    next.clear();
    for (const Want& w : level) {
      if (::pread(fd_, buffer.data(), g.pageSize, offsetOf(w.page)) !=
          static_cast<ssize_t>(g.pageSize))
        continue;
      const unsigned char* page = buffer.data();
      const unsigned char* end = page + g.usable;
      const std::size_t at = w.page == 1 ? kHeaderBytes : 0;
      // Every leaf of a b-tree is as deep as every other: one leaf says the level is leaves,
      // whose pages have been asked for and need no reading here.
      if (page[at] == leaf) {
        for (const Want& l : level) leaves.push_back(l.page);
        next.clear();
        break;
      }
      if (page[at] != interior) continue;
      const std::uint32_t cells = be16(page + at + 3);
      if (at + kInteriorHeader + 2 * static_cast<std::size_t>(cells) > g.usable) continue;
      const unsigned char* pointers = page + at + kInteriorHeader;
      // Cell i's child holds the keys up to the cell's; the right-most child those above all.
      std::size_t from = 0;
      bool sound = true;
      for (std::uint32_t i = 0; i < cells && from < w.keys.size(); ++i) {
        const std::uint32_t offset = be16(pointers + 2 * i);
        if (offset + 4 >= g.usable) {
          sound = false;
          break;
        }
        const unsigned char* cell = page + offset;
        std::size_t to = from;
        while (to < w.keys.size()) {
          const std::optional<bool> in = upTo(cell + 4, end, w.keys[to]);
          if (!in) sound = false;
          if (!in || !*in) break;
          ++to;
        }
        if (!sound) break;
        if (to > from) next.push_back({be32(cell), w.keys.subspan(from, to - from)});
        from = to;
      }
      if (sound && from < w.keys.size())
        next.push_back({be32(page + at + 8), w.keys.subspan(from)});
    }
    std::erase_if(next, [](const Want& w) { return w.page == 0; });
    level.swap(next);
  }
  return leaves;
}

std::vector<std::uint32_t> RowPrefetch::Rows(std::vector<std::int64_t> rowids) const {
  std::sort(rowids.begin(), rowids.end());
  rowids.erase(std::unique(rowids.begin(), rowids.end()), rowids.end());
  // An interior table cell: the child, then the largest rowid under it.
  auto upTo = [](const unsigned char* at, const unsigned char* end,
                 std::int64_t rowid) -> std::optional<bool> {
    std::int64_t key = 0;
    if (varint(at, end, key) == 0) return std::nullopt;
    return rowid <= key;
  };
  return walk<std::int64_t>(root_, rowids, kInteriorTable, kLeafTable, upTo);
}

std::vector<std::uint32_t> RowPrefetch::Keys(std::uint32_t indexRoot,
                                             std::vector<std::string> values) const {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  // An interior index cell: the child, then the entry between it and the next child, a record
  // whose first column is the key (a blob, compared byte by byte and then by length).
  auto upTo = [](const unsigned char* at, const unsigned char* end,
                 const std::string& value) -> std::optional<bool> {
    std::int64_t payload = 0, headerBytes = 0, type = 0;
    const std::size_t sizeBytes = varint(at, end, payload);
    if (sizeBytes == 0) return std::nullopt;
    const unsigned char* record = at + sizeBytes;
    const std::size_t headerSizeBytes = varint(record, end, headerBytes);
    if (headerSizeBytes == 0 || varint(record + headerSizeBytes, end, type) == 0 || type < 12 ||
        headerBytes <= 0 || headerBytes > end - record)
      return std::nullopt;
    const unsigned char* key = record + headerBytes;
    // Bytes beyond the page are on overflow pages: the part here decides, as near as it can.
    const auto length = static_cast<std::size_t>((type - 12) / 2);
    const std::string_view cellKey(reinterpret_cast<const char*>(key),
                                   std::min(length, static_cast<std::size_t>(end - key)));
    return std::string_view(value) <= cellKey;
  };
  return walk<std::string>(indexRoot, values, kInteriorIndex, kLeafIndex, upTo);
}

}  // namespace gw::data
