// Read-ahead for the records of a SQLite data file.
//
// A list's screenful is a run of a key's index, and each of its records lies on a page of its
// own somewhere in the records table; read one after the other, a cold file costs a disk wait
// per page. RowPrefetch walks the table's b-tree from its root for a set of record pointers
// (SQLite's rowids), or a key's index for a set of key values, and asks the kernel for each
// level's pages all at once
// (posix_fadvise WILLNEED), so a cold screenful costs a disk wait per level of the tree, and
// the reads that follow find their pages in the page cache.
//
// What stays true: it only reads, and follows SQLite's documented file format (the header's
// page size and reserved bytes; interior table pages, type 5, with a child and a rowid per
// cell and a right-most child). It is a hint: a page it cannot make sense of ends the walk
// there, and a file replaced meanwhile costs nothing but the hint.
//
// Its descriptors are the process's, one per file (device and inode), and stay open: closing
// any descriptor of a file ends every POSIX lock the process holds on it, SQLite's included.
// Only a file that has been removed (replaced by a rebuild or a restore) and that no read-ahead
// uses any more is closed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace gw::data {

class RowPrefetch {
 public:
  RowPrefetch() = default;
  ~RowPrefetch();
  RowPrefetch(const RowPrefetch&) = delete;
  RowPrefetch& operator=(const RowPrefetch&) = delete;

  // The file, and the root page of its records table (0: none, no read-ahead).
  void Open(const std::filesystem::path& file, std::uint32_t root);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Asks for the pages that hold `rowids`, in any order; returns the leaf pages it found
  // (page numbers from 1), which only tests look at.
  std::vector<std::uint32_t> Rows(std::vector<std::int64_t> rowids) const;
  // The same for the entries of the index at `indexRoot` whose key (the first column) is one
  // of `values`, as bytes.
  std::vector<std::uint32_t> Keys(std::uint32_t indexRoot, std::vector<std::string> values) const;

 private:
  struct Geometry {
    std::uint32_t pageSize = 0;
    std::uint32_t usable = 0;  // less the bytes reserved at each page's end
  };
  bool geometry(Geometry& g) const;
  template <class Key, class UpTo>
  std::vector<std::uint32_t> walk(std::uint32_t root, std::span<const Key> keys,
                                  unsigned char interior, unsigned char leaf, UpTo upTo) const;

  int fd_ = -1;
  std::uint32_t root_ = 0;
};

}  // namespace gw::data
