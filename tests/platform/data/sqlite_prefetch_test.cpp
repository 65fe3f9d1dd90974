// The read-ahead of records' pages: the leaves it finds are those SQLite keeps the rows on, a
// damaged file ends its walk without harm, and its descriptors leave the process's locks on
// the file in place.
#include "platform/data/sqlite_prefetch.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace gw::data {
namespace {

using testing::TempFolder;

struct Db {
  sqlite3* db = nullptr;
  explicit Db(const std::filesystem::path& file) { sqlite3_open(file.c_str(), &db); }
  ~Db() { sqlite3_close(db); }
  void exec(const std::string& sql) const {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
  }
  std::vector<std::int64_t> column(const std::string& sql) const {
    std::vector<std::int64_t> values;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) values.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    return values;
  }
};

// A records table as the data files keep it, with pointers 3, 6, 9 ... and records of 200 bytes,
// and a unique key in an order of its own ("key 0007919" for the first).
std::uint32_t makeFile(const std::filesystem::path& file, int pageSize, int rows) {
  Db d(file);
  d.exec("PRAGMA page_size=" + std::to_string(pageSize));
  d.exec("CREATE TABLE records(ptr INTEGER PRIMARY KEY, data BLOB NOT NULL, k1 BLOB)");
  d.exec("CREATE UNIQUE INDEX key1 ON records(k1)");
  d.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(rows) + ") INSERT INTO records SELECT i * 3, randomblob(200), " +
         "CAST(printf('key %07d', i * 7919 % 1000003) AS BLOB) FROM n");
  return static_cast<std::uint32_t>(
      d.column("SELECT rootpage FROM sqlite_master WHERE name='records'").at(0));
}

std::vector<unsigned char> pageOf(const std::filesystem::path& file, int pageSize,
                                  std::uint32_t page) {
  std::vector<unsigned char> bytes(static_cast<std::size_t>(pageSize));
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(page - 1) * pageSize);
  in.read(reinterpret_cast<char*>(bytes.data()), pageSize);
  return bytes;
}

std::int64_t varintAt(const unsigned char*& p) {
  std::int64_t v = 0;
  for (int i = 0; i < 8; ++i, ++p) {
    v = v << 7 | (*p & 0x7F);
    if ((*p & 0x80) == 0) return ++p, v;
  }
  return v << 8 | *p++;
}

// The rowids on a leaf page of a table, read from its cells.
std::set<std::int64_t> rowidsOnLeaf(const std::vector<unsigned char>& page) {
  std::set<std::int64_t> rowids;
  if (page[0] != 13) return rowids;
  const int cells = page[3] << 8 | page[4];
  for (int i = 0; i < cells; ++i) {
    const unsigned char* p = page.data() + (page[8 + 2 * i] << 8 | page[9 + 2 * i]);
    varintAt(p);  // the payload's size
    rowids.insert(varintAt(p));
  }
  return rowids;
}

TEST(RowPrefetchTest, FindsTheLeavesSQLiteKeepsTheRowsOn) {
  struct Case {
    int pageSize;
    int rows;
  };
  // Two, three and four levels; the largest page size is written as 1 in the header.
  const std::vector<Case> cases = {{65536, 3000}, {4096, 30000}, {512, 3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pageSize);
    TempFolder folder;
    const auto file = folder.path() / "RECORDS.gwd";
    const std::uint32_t root = makeFile(file, c.pageSize, c.rows);
    RowPrefetch prefetch;
    prefetch.Open(file, root);
    ASSERT_TRUE(prefetch.IsOpen());

    std::vector<std::int64_t> all;
    for (int i = c.rows; i >= 1; --i) all.push_back(i * 3);
    std::vector<std::uint32_t> found = prefetch.Rows(all);
    std::sort(found.begin(), found.end());
    std::vector<std::uint32_t> leaves;
    for (std::int64_t page :
         Db(file).column("SELECT pageno FROM dbstat WHERE name='records' AND pagetype='leaf' "
                         "ORDER BY pageno"))
      leaves.push_back(static_cast<std::uint32_t>(page));
    EXPECT_EQ(found, leaves);

    // One row, the first, the last, one between two rows, one past the end.
    for (std::int64_t rowid : {std::int64_t{3}, std::int64_t{3} * c.rows, std::int64_t{1500},
                               std::int64_t{1501}, std::int64_t{3} * c.rows + 7}) {
      SCOPED_TRACE(rowid);
      const std::vector<std::uint32_t> one = prefetch.Rows({rowid});
      ASSERT_EQ(one.size(), 1u);
      const std::set<std::int64_t> on = rowidsOnLeaf(pageOf(file, c.pageSize, one[0]));
      if (rowid % 3 == 0) {
        EXPECT_TRUE(on.count(rowid)) << "page " << one[0];
      } else {
        // Where SQLite would look for it: beside the rows around it, or after the last.
        const std::int64_t before = std::min(rowid - rowid % 3, std::int64_t{3} * c.rows);
        EXPECT_TRUE(on.count(before) || on.count(before + 3)) << "page " << one[0];
      }
    }
  }
}

std::string keyOf(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "key %07d", i * 7919 % 1000003);
  return text;
}

TEST(RowPrefetchTest, FindsTheIndexPagesOfKeyValues) {
  for (int pageSize : {4096, 512}) {
    SCOPED_TRACE(pageSize);
    TempFolder folder;
    const auto file = folder.path() / "RECORDS.gwd";
    const int rows = 20000;
    const std::uint32_t root = makeFile(file, pageSize, rows);
    Db d(file);
    const auto indexRoot = static_cast<std::uint32_t>(
        d.column("SELECT rootpage FROM sqlite_master WHERE name='key1'").at(0));
    RowPrefetch prefetch;
    prefetch.Open(file, root);

    std::vector<std::string> all;
    for (int i = 1; i <= rows; ++i) all.push_back(keyOf(i));
    std::vector<std::uint32_t> found = prefetch.Keys(indexRoot, all);
    std::sort(found.begin(), found.end());
    std::vector<std::uint32_t> leaves;
    for (std::int64_t page : d.column(
             "SELECT pageno FROM dbstat WHERE name='key1' AND pagetype='leaf' ORDER BY pageno"))
      leaves.push_back(static_cast<std::uint32_t>(page));
    EXPECT_EQ(found, leaves);

    // Each value is on the leaf found for it, unless it stands in an interior page.
    const std::vector<std::int64_t> interior =
        d.column("SELECT pageno FROM dbstat WHERE name='key1' AND pagetype='internal'");
    auto holds = [&](std::uint32_t page, const std::string& key) {
      const std::vector<unsigned char> bytes = pageOf(file, pageSize, page);
      return std::search(bytes.begin(), bytes.end(), key.begin(), key.end()) != bytes.end();
    };
    for (int i : {1, 2, 777, rows / 2, rows}) {
      SCOPED_TRACE(i);
      const std::vector<std::uint32_t> one = prefetch.Keys(indexRoot, {keyOf(i)});
      ASSERT_EQ(one.size(), 1u);
      const bool inInterior = std::any_of(interior.begin(), interior.end(), [&](std::int64_t p) {
        return holds(static_cast<std::uint32_t>(p), keyOf(i));
      });
      EXPECT_TRUE(holds(one[0], keyOf(i)) || inInterior) << "page " << one[0];
    }
  }
}

TEST(RowPrefetchTest, ADamagedFileEndsTheWalkWithoutHarm) {
  constexpr int kPageSize = 4096;
  constexpr int kRows = 30000;
  constexpr std::size_t kFirstCell = SIZE_MAX;  // the offset of the root page's first cell
  struct Case {
    const char* what;
    std::size_t offset;  // from the start of the root page; the header's for page 1
    std::vector<unsigned char> bytes;
    bool onHeader;
  };
  const std::vector<Case> cases = {
      {"a page size that is no power of two", 16, {0x0C, 0x00}, true},
      {"more cells than the page holds", 3, {0xFF, 0xFF}, false},
      {"a cell beyond the page", 12, {0xFF, 0xF0}, false},
      {"a child that is the root itself", 8, {0, 0, 0, 2}, false},
      {"a child past the end of the file", 8, {0x7F, 0xFF, 0xFF, 0xFF}, false},
      {"no page type of a b-tree", 0, {0x0B}, false},
      {"a cell whose numbers never end", kFirstCell, std::vector<unsigned char>(24, 0xFF), false},
  };
  for (const Case& c : cases) {
    for (const char* tree : {"records", "key1"}) {
      SCOPED_TRACE(std::string(c.what) + " in " + tree);
      TempFolder folder;
      const auto file = folder.path() / "RECORDS.gwd";
      const std::uint32_t root = makeFile(file, kPageSize, kRows);
      const auto damaged = static_cast<std::uint32_t>(
          Db(file)
              .column(std::string("SELECT rootpage FROM sqlite_master WHERE name='") + tree + "'")
              .at(0));
      std::size_t offset = c.offset;
      if (offset == kFirstCell) {
        const std::vector<unsigned char> page = pageOf(file, kPageSize, damaged);
        offset = static_cast<std::size_t>(page[12] << 8 | page[13]) + 4;
      }
      {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(c.onHeader ? 0 : (damaged - 1) * kPageSize) +
                  static_cast<std::streamoff>(offset));
        out.write(reinterpret_cast<const char*>(c.bytes.data()),
                  static_cast<std::streamsize>(c.bytes.size()));
      }
      RowPrefetch prefetch;
      prefetch.Open(file, root);
      std::vector<std::int64_t> rows;
      std::vector<std::string> keys;
      for (int i = 1; i <= kRows; i += 97) {
        rows.push_back(i * 3);
        keys.push_back(keyOf(i));
      }
      const std::vector<std::uint32_t> leaves =
          std::string(tree) == "records" ? prefetch.Rows(rows) : prefetch.Keys(damaged, keys);
      EXPECT_LE(leaves.size(), rows.size());
      if (c.onHeader) {
        EXPECT_TRUE(leaves.empty());
      }
    }
  }
}

// Whether another process would find SQLite's reserved byte (the lock a writer takes first,
// at 0x40000001 by the file format) free. It asks the kernel, as SQLite in a child forked
// from this process would answer from the state it inherited.
bool anotherProcessCanWrite(const std::filesystem::path& file) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(file.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000001;
    lock.l_len = 1;
    const bool free = fd >= 0 && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
    ::_exit(free ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(RowPrefetchTest, ItsDescriptorsLeaveTheProcesssLocksOnTheFile) {
  TempFolder folder;
  const auto file = folder.path() / "RECORDS.gwd";
  const std::uint32_t root = makeFile(file, 4096, 3000);
  Db writer(file);
  writer.exec("BEGIN IMMEDIATE");
  ASSERT_FALSE(anotherProcessCanWrite(file));
  for (int round = 0; round < 3; ++round) {
    RowPrefetch first, second;
    first.Open(file, root);
    second.Open(file, root);
    first.Rows({3, 300, 3000});
    second.Close();
    first.Close();
  }
  EXPECT_FALSE(anotherProcessCanWrite(file)) << "a descriptor's close ended the write lock";
  writer.exec("ROLLBACK");
  EXPECT_TRUE(anotherProcessCanWrite(file));
}

}  // namespace
}  // namespace gw::data
