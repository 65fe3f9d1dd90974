// Damaged keys of a folder's file: found, remembered and rebuilt, never while others use it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "fixture.h"
#include "stations.h"

namespace gw {
namespace {

using namespace datatest;

// Each test starts with a file of twenty parts that is closed, so it can damage the file from
// outside and then choose how to open it.
class KeyRepair : public ::testing::Test {
 protected:
  void SetUp() override {
    a.SetLockWait(std::chrono::milliseconds(100));
    AddTwentyParts(a, pa);
    a.CloseFile(pa.decl);
  }

  std::filesystem::path file() const { return dir.path() / "PART.gwd"; }

  // Every record's bytes in the order of each key.
  std::vector<std::string> contents(Station& s, PartFile& p) {
    // Gives one string for each key. Comparing two results therefore checks the records' bytes and
    // their order in all keys at once.
    std::vector<std::string> out;
    for (const KeyDesc& key : kPartKeys) {
      std::string all;
      s.SetKeyOrder(p.decl, key);
      for (s.NextRecord(p.decl); s.ErrorCode() == 0; s.NextRecord(p.decl)) {
        all.append(reinterpret_cast<const char*>(&p.rec), sizeof p.rec);
      }
      // A scan cut short by a bad key ends with another code, so it cannot pass for a complete
      // one.
      EXPECT_EQ(kErrNoRecord, s.ErrorCode());
      out.push_back(all);
    }
    return out;
  }

  // The folder is declared before the station, so it is still there when the station is destroyed.
  TempDir dir;
  Station a{dir.path()};
  PartFile pa;
};

TEST_F(KeyRepair, DamagedKeysAreFoundAndRebuilt) {
  a.OpenFile(pa.decl, kOpenShared);
  const auto good = contents(a, pa);
  a.CloseFile(pa.decl);
  struct Case {
    const char* damage;
    const char* sql;
  };
  const Case cases[] = {
      {"missing index", "DROP INDEX key2"},
      {"interrupted rebuild", "UPDATE meta SET value='rebuilding' WHERE name='state'"},
      {"keys of another declaration",
       "UPDATE meta SET value=replace(value, 'QTYKEY duplicates', 'QTYKEY unique') "
       "WHERE name='keys'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    // Each round ends with the keys rebuilt and the file closed, so each damage is done to a sound
    // file.
    ASSERT_EQ(SQLITE_OK, ExecuteOn(file(), c.sql));
    a.OpenFile(pa.decl, kOpenShared);
    EXPECT_EQ(kErrBadKeys, a.ErrorCode());
    // A shared open that finds bad keys leaves the file closed, so the read reports that it is not
    // open.
    a.NextRecord(pa.decl);
    EXPECT_EQ(kErrNotOpen, a.ErrorCode());

    // An exclusive open reports the same error but keeps the file open, which is what lets
    // BuildKeys work on it.
    a.OpenFile(pa.decl, kOpenExclusive);
    EXPECT_EQ(kErrBadKeys, a.ErrorCode());
    a.BuildKeys(pa.decl);
    ASSERT_EQ(0, a.ErrorCode()) << a.Error().text;
    a.CloseFile(pa.decl);
    a.OpenFile(pa.decl, kOpenShared);
    ASSERT_EQ(0, a.ErrorCode());
    EXPECT_EQ(good, contents(a, pa));
    a.CloseFile(pa.decl);
    EXPECT_EQ("ok", IntegrityCheck(file()));
  }
}

TEST_F(KeyRepair, ADamagedIndexPageIsFoundRememberedAndRebuilt) {
  a.OpenFile(pa.decl, kOpenShared);
  const auto good = contents(a, pa);
  a.CloseFile(pa.decl);
  int page = 0, pageSize = 0;
  {
    sqlite3* db = nullptr;
    sqlite3_open(file().c_str(), &db);
    sqlite3_stmt* s = nullptr;
    // Asks SQLite for the root page of the name key's index and the page size, which together give
    // the place in the file to overwrite.
    sqlite3_prepare_v2(db,
                       "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM "
                       "sqlite_master WHERE name='key2'",
                       -1, &s, nullptr);
    sqlite3_step(s);
    page = sqlite3_column_int(s, 0);
    pageSize = sqlite3_column_int(s, 1);
    sqlite3_finalize(s);
    sqlite3_close(db);
  }
  // Page 1 holds the schema, so an index never has it as root. A query that failed leaves 0 and is
  // caught here too.
  ASSERT_GT(page, 1);
  {
    std::fstream out(file(), std::ios::in | std::ios::out | std::ios::binary);
    // Pages are counted from 1: with pages of 4096 bytes, page 5 starts at 16384. Opening for both
    // reading and writing keeps the rest of the file, where writing alone would empty it.
    out.seekp(std::streamoff(page - 1) * pageSize);
    const std::string junk(static_cast<std::size_t>(pageSize), '\x77');
    out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  a.OpenFile(pa.decl, kOpenShared);
  ASSERT_EQ(0, a.ErrorCode());  // nothing at open shows it
  a.SetKeyOrder(pa.decl, kNameKey);
  // The first read through the name key has to use the ruined page. The error is recorded in the
  // file, so the next shared open fails at once.
  a.NextRecord(pa.decl);
  EXPECT_EQ(kErrBadKeys, a.ErrorCode());
  a.CloseFile(pa.decl);
  a.OpenFile(pa.decl, kOpenShared);
  EXPECT_EQ(kErrBadKeys, a.ErrorCode());
  a.OpenFile(pa.decl, kOpenExclusive);
  a.BuildKeys(pa.decl);
  ASSERT_EQ(0, a.ErrorCode()) << a.Error().text;
  a.CloseFile(pa.decl);
  a.OpenFile(pa.decl, kOpenShared);
  EXPECT_EQ(good, contents(a, pa));
  EXPECT_EQ("ok", IntegrityCheck(file()));
}

TEST_F(KeyRepair, ARebuildThatCannotBeDoneLosesNothing) {
  a.OpenFile(pa.decl, kOpenShared);
  const auto good = contents(a, pa);
  a.CloseFile(pa.decl);
  // A declaration that wants the names unique, over records whose names repeat.
  KeyDesc keys[std::size(kPartKeys)];
  // The shared table of keys is copied, so the change to the name key stays within this test.
  std::copy(std::begin(kPartKeys), std::end(kPartKeys), keys);
  keys[1].attributes = 6;
  FileDecl uniqueNames = pa.decl;
  uniqueNames.keys = keys;
  a.OpenFile(uniqueNames, kOpenExclusive);
  // The keys in the file were built for another declaration, so this one finds them bad although
  // nothing is damaged.
  EXPECT_EQ(kErrBadKeys, a.ErrorCode());
  a.BuildKeys(uniqueNames);
  // The rebuild stops at the first repeated name, and the records must come through it untouched,
  // as the comparison at the end shows.
  EXPECT_EQ(kErrDuplicate, a.ErrorCode());
  a.CloseFile(uniqueNames);
  // The file is as it was, and keeps saying its keys need rebuilding until they are.
  a.OpenFile(pa.decl, kOpenShared);
  EXPECT_EQ(kErrBadKeys, a.ErrorCode());
  a.OpenFile(pa.decl, kOpenExclusive);
  a.BuildKeys(pa.decl);
  ASSERT_EQ(0, a.ErrorCode());
  a.CloseFile(pa.decl);
  a.OpenFile(pa.decl, kOpenShared);
  EXPECT_EQ(good, contents(a, pa));
}

TEST_F(KeyRepair, AKeyEntryEditedByHandIsFoundWhenRead) {
  ASSERT_EQ(SQLITE_OK,
            ExecuteOn(file(), "UPDATE records SET k2 = CAST(X'00' || k2 AS BLOB) WHERE ptr = 5"));
  a.OpenFile(pa.decl, kOpenShared);
  ASSERT_EQ(0, a.ErrorCode());
  a.SetKeyOrder(pa.decl, kNameKey);
  int code = 0;
  // The comma expression reads first and then yields the error code, so code keeps whatever ended
  // the scan. A scan that met no bad entry would leave kErrNoRecord.
  while ((code = (a.NextRecord(pa.decl), a.ErrorCode())) == 0) {
  }
  EXPECT_EQ(kErrBadKeys, code);
  a.CloseFile(pa.decl);
  // The file remembers it, so the next open has the keys rebuilt.
  a.OpenFile(pa.decl, kOpenShared);
  EXPECT_EQ(kErrBadKeys, a.ErrorCode());
}

TEST_F(KeyRepair, NoRebuildWhileAnotherStationHasTheFileOpen) {
  Station b{dir.path()}, c{dir.path()};
  PartFile pb, pc;
  b.OpenFile(pb.decl, kOpenShared);
  c.OpenFile(pc.decl, kOpenShared);
  ASSERT_EQ(0, b.ErrorCode() + c.ErrorCode());
  // The index is dropped while b and c have the file open, so both hold it with keys that no
  // longer match.
  ASSERT_EQ(SQLITE_OK, ExecuteOn(file(), "DROP INDEX key3"));

  // As the program does it: exclusive open (refused), then the rebuild (which fails).
  a.OpenFile(pa.decl, kOpenShared);
  EXPECT_EQ(kErrBadKeys, a.ErrorCode());
  a.OpenFile(pa.decl, kOpenExclusive);
  EXPECT_EQ(kErrLocked, a.ErrorCode());
  // The exclusive open was refused, so a has no open file to rebuild.
  a.BuildKeys(pa.decl);
  EXPECT_NE(0, a.ErrorCode());
  // Nor may a station that has it open shared rebuild it while another has it open too.
  b.BuildKeys(pb.decl);
  EXPECT_EQ(kErrLocked, b.ErrorCode());
  b.CloseFile(pb.decl);
  // This open fails, which leaves b without the file. That is what makes c the only station and
  // lets its rebuild go through.
  b.OpenFile(pb.decl, kOpenShared);
  EXPECT_EQ(kErrBadKeys, b.ErrorCode());
  EXPECT_EQ("ok", IntegrityCheck(file()));
  // Once it is the only one, it may.
  c.BuildKeys(pc.decl);
  EXPECT_EQ(0, c.ErrorCode());
  b.OpenFile(pb.decl, kOpenShared);
  EXPECT_EQ(0, b.ErrorCode());
}

TEST_F(KeyRepair, AnExclusiveOpenExcludesSharedOnes) {
  Station b{dir.path()};
  PartFile pb;
  b.OpenFile(pb.decl, kOpenShared);
  // Both directions are tried: a shared open keeps an exclusive one out, then the exclusive one
  // keeps a shared one out, and each goes through once the other station has closed.
  a.OpenFile(pa.decl, kOpenExclusive);
  EXPECT_EQ(kErrLocked, a.ErrorCode());
  b.CloseFile(pb.decl);
  a.OpenFile(pa.decl, kOpenExclusive);
  ASSERT_EQ(0, a.ErrorCode());
  b.OpenFile(pb.decl, kOpenShared);
  EXPECT_EQ(kErrLocked, b.ErrorCode());
  a.CloseFile(pa.decl);
  b.OpenFile(pb.decl, kOpenShared);
  EXPECT_EQ(0, b.ErrorCode());
}

}  // namespace
}  // namespace gw
