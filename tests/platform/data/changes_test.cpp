// A file's record of changes and reads of many key values, on both stores: what another
// station added, changed and deleted after a point comes back once each, as it is now, and a
// point from elsewhere or too many changes send the reader back to a full read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include "fixture.h"
#include "platform/data/sqlite_prefetch.h"

namespace gw {
namespace {

using namespace datatest;

// Two stations share one place: writer makes the changes through w, and reader looks for them
// through r. With separate buffers, nothing the reader sees can come from the writer's memory.
class Changes : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    // A place that cannot be used gives its reason as text, and the setup stops before any station
    // is asked for.
    ASSERT_EQ("", place.unusable());
    writer = place.station();
    reader = place.station();
    writer->CreateFile(w.decl);
    writer->OpenFile(w.decl, kOpenShared);
    reader->OpenFile(r.decl, kOpenShared);
    // All five records share the name "part", which the test of a key with duplicates relies on.
    for (int n = 1; n <= 5; ++n) add(n, "part");
    ASSERT_EQ(writer->ErrorCode(), 0);
  }

  // Returns the record's pointer, because changes are reported by pointer and not by number.
  std::int32_t add(std::int32_t number, std::string_view name) {
    w.set(number, name);
    writer->AddRecord(w.decl);
    EXPECT_EQ(writer->ErrorCode(), 0);
    return writer->RecordPointer(w.decl);
  }
  void rename(std::int32_t number, std::string_view name) {
    w.set(number, "");
    // The whole record is read before NAME is changed, so the put writes the other fields back as
    // they were.
    writer->GetByKey(w.decl, kNumberKey);
    w.rec.NAME = name;
    writer->PutRecord(w.decl);
    EXPECT_EQ(writer->ErrorCode(), 0);
  }
  std::int32_t remove(std::int32_t number) {
    w.set(number, "");
    writer->GetByKey(w.decl, kNumberKey);
    // Taken before the delete, while the record is still the current one.
    const std::int32_t pointer = writer->RecordPointer(w.decl);
    writer->DeleteRecord(w.decl);
    EXPECT_EQ(writer->ErrorCode(), 0);
    return pointer;
  }

  // pointer -> name now ("" for a deleted record), of every change after `point`.
  std::map<std::int32_t, std::string> since(std::string& point, std::size_t limit = 100) {
    FileChanges changes;
    reader->ChangesSince(r.decl, point, limit, changes);
    EXPECT_EQ(reader->ErrorCode(), 0) << reader->Error().text;
    EXPECT_TRUE(changes.complete);
    std::map<std::int32_t, std::string> seen;
    for (const RecordChange& c : changes.records) {
      // A record written several times may appear only once in an answer.
      EXPECT_TRUE(seen.find(c.pointer) == seen.end()) << "pointer " << c.pointer << " twice";
      std::string name;
      // Empty data marks a deleted record, which is kept in the map with an empty name.
      if (!c.data.empty()) {
        PartRecord rec;
        // Copied out, because the bytes in the string need not be aligned for a PartRecord.
        std::memcpy(&rec, c.data.data(), sizeof rec);
        name = std::string(rec.NAME.view());
        // NAME is padded with blanks, so "new" is cut back to its three letters. If all are blank,
        // npos + 1 wraps to 0 and the whole name is erased.
        name.erase(name.find_last_not_of(' ') + 1);
      }
      seen[c.pointer] = name;
    }
    // The caller's point moves on, so the next call gives only later changes.
    point = changes.point;
    return seen;
  }

  // Declared before the stations, so it is destroyed after them.
  StorePlace place{GetParam()};
  std::unique_ptr<Station> writer, reader;
  PartFile w, r;
};
GW_BOTH_STORES(Changes);

TEST_P(Changes, GivesEachWriteSinceThePointOnceAsItIsNow) {
  std::string point = reader->ChangePoint(r.decl);
  ASSERT_EQ(reader->ErrorCode(), 0) << reader->Error().text;
  // The five records added in SetUp come before the point and are not reported.
  EXPECT_TRUE(since(point).empty());

  const std::int32_t added = add(6, "new");
  rename(2, "first");
  rename(2, "second");  // written twice, reported once, as it is now
  const std::int32_t gone = remove(4);
  rename(6, "renamed");
  // Added and deleted between two looks, this record is still reported, as a deleted one, although
  // the reader never saw it.
  const std::int32_t addedThenGone = add(7, "brief");
  remove(7);

  // rename does not return a pointer, so record 2 is looked up again to learn the one to expect.
  w.set(2, "");
  writer->GetByKey(w.decl, kNumberKey);
  const std::int32_t second = writer->RecordPointer(w.decl);
  const std::map<std::int32_t, std::string> expected{
      {added, "renamed"}, {second, "second"}, {gone, ""}, {addedThenGone, ""}};
  EXPECT_EQ(since(point), expected);
  EXPECT_TRUE(since(point).empty()) << "the new point is past them";
}

TEST_P(Changes, ATransactionShowsWhenItCommitsAndNotWhenRolledBack) {
  std::string point = reader->ChangePoint(r.decl);
  writer->BeginTransaction(1, {&w.decl});
  const std::int32_t late = add(8, "late");
  // This call also moves the point while the transaction is still open. The check after the commit
  // therefore shows that such a point does not skip records committed later.
  EXPECT_TRUE(since(point).empty()) << "not committed yet";
  writer->CommitTransaction();
  ASSERT_EQ(writer->ErrorCode(), 0);
  EXPECT_EQ(since(point), (std::map<std::int32_t, std::string>{{late, "late"}}));

  writer->BeginTransaction(1, {&w.decl});
  add(9, "undone");
  rename(1, "undone");
  writer->RollbackTransaction();
  EXPECT_TRUE(since(point).empty());
}

TEST_P(Changes, MoreThanTheLimitOrAPointFromElsewhereIsNoAnswer) {
  const std::string point = reader->ChangePoint(r.decl);
  // Numbers 10 to 13 make four changes: one too many for a limit of 3, and just enough for a limit
  // of 4.
  for (int n = 10; n < 14; ++n) add(n, "many");
  FileChanges changes;
  reader->ChangesSince(r.decl, point, 3, changes);
  EXPECT_EQ(reader->ErrorCode(), 0);
  EXPECT_FALSE(changes.complete);
  // Past the limit no partial list is given, so a caller cannot mistake some of the changes for
  // all of them.
  EXPECT_TRUE(changes.records.empty());
  reader->ChangesSince(r.decl, point, 4, changes);
  EXPECT_TRUE(changes.complete);
  EXPECT_EQ(changes.records.size(), 4u);

  reader->ChangesSince(r.decl, "not a point", 4, changes);
  EXPECT_NE(reader->ErrorCode(), 0);
  // The call before left complete true in this same object, so a failing call has to clear it.
  EXPECT_FALSE(changes.complete);
}

TEST_P(Changes, ReadsManyKeyValuesAtOnceLeavingThePlaceAlone) {
  reader->SetKeyOrder(r.decl, kNumberKey);
  reader->NextRecord(r.decl);
  // The reader now stands on record 2; the end of the test checks that it still does.
  reader->NextRecord(r.decl);
  ASSERT_EQ(r.rec.NUMBER, 2);
  rename(3, "three");
  std::vector<std::string> values;
  // Out of order and with one number that does not exist, so the answers must follow the order
  // asked and not the key's.
  for (std::int32_t number : {3, 99, 1}) {
    PartFile v;
    v.set(number, "");
    // Each value is a whole record image with the key's field filled in.
    values.emplace_back(reinterpret_cast<const char*>(&v.rec), sizeof v.rec);
  }
  std::vector<std::string> records;
  reader->GetEachByKey(r.decl, kNumberKey, values, records);
  ASSERT_EQ(reader->ErrorCode(), 0) << reader->Error().text;
  ASSERT_EQ(records.size(), 3u);
  PartRecord three, one;
  ASSERT_EQ(records[0].size(), sizeof three);
  std::memcpy(&three, records[0].data(), sizeof three);
  EXPECT_EQ(three.NUMBER, 3);
  EXPECT_EQ(three.NAME.view().substr(0, 5), "three");
  // Number 99 has no record, yet it keeps its place as an empty string, so answer i still belongs
  // to value i.
  EXPECT_TRUE(records[1].empty());
  std::memcpy(&one, records[2].data(), sizeof one);
  EXPECT_EQ(one.NUMBER, 1);
  // Through a key with duplicates: the first record with the name.
  PartFile v;
  v.set(0, "part");
  reader->GetEachByKey(
      r.decl, kNameKey,
      std::vector<std::string>{std::string(reinterpret_cast<const char*>(&v.rec), sizeof v.rec)},
      records);
  ASSERT_EQ(records.size(), 1u);
  std::memcpy(&one, records[0].data(), sizeof one);
  // Record 3 was renamed, so 1, 2, 4 and 5 still share the name, and 1 is the first of them.
  EXPECT_EQ(one.NUMBER, 1);

  EXPECT_EQ(r.rec.NUMBER, 2) << "the buffer is left alone";
  reader->NextRecord(r.decl);
  // The sequence goes on from record 2, so the reads by value did not move it.
  EXPECT_EQ(r.rec.NUMBER, 3);
}

// A file made again in the place of one (as BuildKeys does) starts its numbers over.
class FolderChanges : public Changes {};
INSTANTIATE_TEST_SUITE_P(Folder, FolderChanges, ::testing::Values(Store::Folder), StoreName);

TEST_P(FolderChanges, AFileMadeAgainIsNoAnswer) {
  const std::string point = reader->ChangePoint(r.decl);
  // Both stations close the file before it is removed; one left open would go on using the deleted
  // file.
  reader->CloseFile(r.decl);
  writer->CloseFile(w.decl);
  std::filesystem::remove(place.dir() / "PART.gwd");
  writer->CreateFile(w.decl);
  writer->OpenFile(w.decl, kOpenShared);
  reader->OpenFile(r.decl, kOpenShared);
  reader->ChangePoint(r.decl);
  // The new file has changes of its own by the time the old point is tried, so the old point must
  // be refused for belonging to another file, not for want of changes.
  for (int n = 1; n < 4; ++n) add(n, "again");
  FileChanges changes;
  reader->ChangesSince(r.decl, point, 100, changes);
  EXPECT_EQ(reader->ErrorCode(), 0);
  EXPECT_FALSE(changes.complete);
}

// Whether each of `pages` (SQLite's, numbered from 1, of `pageSize` bytes) is in the page
// cache.
std::vector<bool> cached(const std::filesystem::path& file, const std::vector<std::uint32_t>& pages,
                         std::size_t pageSize) {
  // If the mapping or mincore fails, every answer stays false.
  std::vector<bool> in(pages.size(), false);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  ::fstat(fd, &st);
  const auto bytes = static_cast<std::size_t>(st.st_size);
  // Mapping a file does not read its pages, so looking does not bring them into the cache.
  void* map = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
  if (map != MAP_FAILED) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // One byte for each system page, rounded up: 10000 bytes with pages of 4096 need 3.
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    if (::mincore(map, bytes, resident.data()) == 0) {
      // SQLite's page is turned into a byte offset and then into a system page. Page 6 of 4096
      // bytes starts at 20480, which is index 5 with system pages of 4096 and index 1 with pages
      // of 16384. The lowest bit tells whether it is resident.
      for (std::size_t i = 0; i < pages.size(); ++i)
        in[i] = (resident[(pages[i] - 1) * pageSize / page] & 1) != 0;
    }
    ::munmap(map, bytes);
  }
  ::close(fd);  // ends this process's locks on the file, which no other process waits on
  return in;
}

TEST_P(FolderChanges, AColdKeyScanAsksForItsRecordsPagesAtOnceAndReadsTheSame) {
  constexpr int kParts = 100000;
  constexpr int kRead = 16;  // a screenful
  writer->BeginTransaction(2, {&w.decl});
  for (int n = 6; n <= kParts; ++n) {
    char name[16];
    // The multiplication scatters the names, so neighbours by name lie far apart in the file: 6
    // gives "n0047514". The largest product, 791900000, still fits an int. All these names sort
    // before "part".
    std::snprintf(name, sizeof name, "n%07d", n * 7919 % 1000003);
    w.set(n, name);
    writer->AddRecord(w.decl);
  }
  writer->CommitTransaction();
  ASSERT_EQ(writer->ErrorCode(), 0) << writer->Error().text;
  std::vector<std::int64_t> pointers;
  // Reads on from the reader's present place and adds to the shared pointers, so a caller who
  // wants a fresh list clears it first.
  auto readByName = [&](int count) {
    std::vector<std::int32_t> numbers;
    for (int i = 0; i < count; ++i) {
      reader->NextRecord(r.decl);
      if (reader->ErrorCode() != 0) break;
      numbers.push_back(r.rec.NUMBER);
      pointers.push_back(reader->RecordPointer(r.decl));
    }
    return numbers;
  };
  reader->SetKeyOrder(r.decl, kNameKey);
  // This first reading fixes the order that the later reading from disk must repeat.
  const std::vector<std::int32_t> warm = readByName(kRead);
  ASSERT_EQ(warm.size(), static_cast<std::size_t>(kRead));
  const auto file = place.dir() / "PART.gwd";
  // The pages the records after the first lie on.
  std::vector<std::uint32_t> pages;
  {
    data::RowPrefetch finder;
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name='records'", -1, &s,
                       nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    finder.Open(file, static_cast<std::uint32_t>(sqlite3_column_int64(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    // The first record is left out because reading it brings in its page anyway, which would prove
    // nothing.
    pages = finder.Rows({pointers.begin() + 1, pointers.end()});
  }
  // At least 8 different pages for the 15 records, so the check is not met by a few pages read by
  // chance.
  ASSERT_GE(pages.size(), static_cast<std::size_t>(kRead / 2));

  // Out of this connection's cache and the kernel's.
  reader->CloseFile(r.decl);
  {
    // Written out first, because the advice to drop pages leaves those not yet on disk in the
    // cache.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
  const auto none = [](const std::vector<bool>& in) {
    return std::none_of(in.begin(), in.end(), [](bool b) { return b; });
  };
  const auto all = [](const std::vector<bool>& in) {
    return std::all_of(in.begin(), in.end(), [](bool b) { return b; });
  };
  // If any page is still cached, a later hit would not show that the scan asked for it, so the
  // test is skipped.
  if (!none(cached(file, pages, 4096)))
    GTEST_SKIP() << "this file system keeps the file's pages cached";
  reader->OpenFile(r.decl, kOpenShared);
  reader->SetKeyOrder(r.decl, kNameKey);
  pointers.clear();
  // Only one record is read here, so the other records' pages can arrive only by being asked for
  // ahead.
  std::vector<std::int32_t> cold = readByName(1);
  // Asked for together with the first record's reads, not one by one as they are read.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!all(cached(file, pages, 4096)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_TRUE(all(cached(file, pages, 4096)));
  // The other 15 follow from the same place, and the joined list must match the first reading.
  const std::vector<std::int32_t> rest = readByName(kRead - 1);
  cold.insert(cold.end(), rest.begin(), rest.end());
  EXPECT_EQ(cold, warm);
}

}  // namespace
}  // namespace gw
