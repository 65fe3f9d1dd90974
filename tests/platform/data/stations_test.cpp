// Two stations on the same files: holds, transactions, exclusive opens and key repair.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "fixture.h"
#include "platform/data/fault_vfs.h"

namespace gw {
namespace {

using namespace datatest;

// Seconds to wait for a server to end a dead station's session and let go of its locks: the
// waits end as soon as they are free.
constexpr int kSessionEndWait = 30;

// The parts the key tests read back: 20 records under 7 names ("n0" is 7 and 14), so the
// name key has duplicates, and 3 quantities.
void AddTwentyParts(Station& s, PartFile& p) {
  s.CreateFile(p.decl);
  s.OpenFile(p.decl, kOpenShared);
  for (int i = 1; i <= 20; ++i) {
    p.set(i, std::string("n").append(std::to_string(i % 7)), static_cast<std::int16_t>(i % 3));
    s.AddRecord(p.decl);
  }
}

// Both files of an order made and opened shared on one station.
void CreateAndOpen(Station& s, HeadFile& h, LineFile& l) {
  s.CreateFile(h.decl);
  s.CreateFile(l.decl);
  s.OpenFile(h.decl, kOpenShared);
  s.OpenFile(l.decl, kOpenShared);
}

class TwoStations : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    ASSERT_EQ("", place.unusable());
    for (Station* s : {&a, &b}) s->SetLockWait(std::chrono::milliseconds(100));
    a.CreateFile(pa.decl);
    ASSERT_EQ(0, a.ErrorCode());
    open(a, pa);
    open(b, pb);
    for (int i = 1; i <= 3; ++i) add(i, "part" + std::to_string(i));
  }

  static void open(Station& s, PartFile& p, std::uint8_t mode = kOpenShared) {
    s.OpenFile(p.decl, mode);
    ASSERT_EQ(0, s.ErrorCode()) << s.Error().text;
  }
  void add(std::int32_t number, const std::string& name) {
    pa.set(number, name);
    a.AddRecord(pa.decl);
    ASSERT_EQ(0, a.ErrorCode());
  }
  // A hold read of record `number` through the number key.
  static int holdRead(Station& s, PartFile& p, std::int32_t number, int wait = 0) {
    p.set(number, "");
    s.HoldNext(p.decl, wait);
    s.GetByKey(p.decl, kNumberKey);
    return s.ErrorCode();
  }

  StorePlace place{GetParam()};
  std::unique_ptr<Station> sa = place.station(), sb = place.station();
  Station &a = *sa, &b = *sb;
  PartFile pa, pb;
};
GW_BOTH_STORES(TwoStations);

TEST_P(TwoStations, AHeldRecordIsRefusedToOthersUntilLetGo) {
  struct Case {
    const char* how;
    std::function<void(Station&, PartFile&)> letGo;
  };
  const Case cases[] = {
      {"change", [](Station& s, PartFile& p) { s.PutRecord(p.decl); }},
      {"release", [](Station& s, PartFile& p) { s.ReleaseRecord(p.decl); }},
      {"close", [](Station& s, PartFile& p) { s.CloseFile(p.decl); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ASSERT_EQ(0, holdRead(a, pa, 2));
    pb.set(1, "");
    b.GetByKey(pb.decl, kNumberKey);
    ASSERT_EQ(0, b.ErrorCode());
    const std::int32_t before = b.RecordPointer(pb.decl);
    pb.set(2, "kept");
    b.HoldNext(pb.decl, 0);
    b.GetByKey(pb.decl, kNumberKey);
    EXPECT_EQ(kErrHeld, b.ErrorCode());
    EXPECT_NE(std::string::npos, b.Error().holder.find(" on ")) << b.Error().holder;
    EXPECT_EQ("kept    ", pb.rec.NAME.view());  // nothing was read
    EXPECT_EQ(before, b.RecordPointer(pb.decl));
    // A plain read is not refused, a change is.
    pb.set(2, "");
    b.GetByKey(pb.decl, kNumberKey);
    EXPECT_EQ(0, b.ErrorCode());
    b.PutRecord(pb.decl);
    EXPECT_EQ(kErrHeld, b.ErrorCode());

    c.letGo(a, pa);
    EXPECT_EQ(0, a.ErrorCode());
    EXPECT_EQ(0, holdRead(b, pb, 2));
    b.ReleaseRecord(pb.decl);
    if (std::string(c.how) == "close") open(a, pa);
  }
}

TEST_P(TwoStations, AHoldEndsWithItsProcess) {
  // The other station is a process of its own, which holds record 2 and then dies: killed,
  // or ending by itself while this one waits for the hold.
  a.CloseFile(pa.decl);
  b.CloseFile(pb.decl);
  for (bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed" : "exits");
    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      auto own = place.station();
      Station& s = *own;
      PartFile p;
      s.OpenFile(p.decl, kOpenShared);
      const char ok = holdRead(s, p, 2) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &ok, 1);
      if (killed) ::pause();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::_Exit(0);
    }
    ::close(ready[1]);
    char ok = 0;
    ASSERT_EQ(1, ::read(ready[0], &ok, 1));
    ::close(ready[0]);
    ASSERT_EQ('y', ok);
    open(a, pa);
    if (killed) {
      EXPECT_EQ(kErrHeld, holdRead(a, pa, 2));
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      // A server ends the dead station's session (and its locks) a moment after the kill; a
      // moment that a loaded machine can stretch past any short wait, so the hold read waits
      // long and ends as soon as the lock is free.
      EXPECT_EQ(0, holdRead(a, pa, 2, place.store() == Store::Server ? kSessionEndWait : 0));
    } else {
      EXPECT_EQ(0, holdRead(a, pa, 2, kSessionEndWait));
      ::waitpid(child, nullptr, 0);
    }
    a.CloseFile(pa.decl);
  }
}

class TwoFileTransactions : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    ASSERT_EQ("", place.unusable());
    for (Station* s : {&a, &b}) {
      s->SetLockWait(std::chrono::milliseconds(100));
      s->CreateFile(s == &a ? heads.decl : heads2.decl);
      s->CreateFile(s == &a ? lines.decl : lines2.decl);
    }
    for (auto [s, h, l] : {std::tuple{&a, &heads, &lines}, std::tuple{&b, &heads2, &lines2}}) {
      s->OpenFile(h->decl, kOpenShared);
      ASSERT_EQ(0, s->ErrorCode());
      s->OpenFile(l->decl, kOpenShared);
      ASSERT_EQ(0, s->ErrorCode());
    }
    for (std::int32_t head = 1; head <= 2; ++head) {
      heads.rec.NUMBER = head;
      heads.rec.LINES = 3;
      a.AddRecord(heads.decl);
      for (std::int16_t seq = 1; seq <= 3; ++seq) {
        lines.rec.HEAD = head;
        lines.rec.SEQ = seq;
        lines.rec.QTY = static_cast<std::int16_t>(head * 10 + seq);
        a.AddRecord(lines.decl);
        ASSERT_EQ(0, a.ErrorCode());
      }
    }
  }

  // Every line as (head, seq, qty), in key order, as station b reads it.
  std::vector<std::tuple<int, int, int>> linesSeen() {
    std::vector<std::tuple<int, int, int>> out;
    b.SetKeyOrder(lines2.decl, kLineKeys[0]);
    for (b.NextRecord(lines2.decl); b.ErrorCode() == 0; b.NextRecord(lines2.decl)) {
      out.emplace_back(lines2.rec.HEAD, lines2.rec.SEQ, lines2.rec.QTY);
    }
    if (b.ErrorCode() != kErrNoRecord) ADD_FAILURE() << b.ErrorCode() << " " << b.Error().text;
    b.EndReadBurst();
    return out;
  }

  StorePlace place{GetParam()};
  std::unique_ptr<Station> sa = place.station(), sb = place.station();
  Station &a = *sa, &b = *sb;
  HeadFile heads, heads2;
  LineFile lines, lines2;
};
GW_BOTH_STORES(TwoFileTransactions);

TEST_P(TwoFileTransactions, ARollbackRestoresEveryChild) {
  const auto before = linesSeen();
  a.BeginTransaction(2, {&heads.decl, &lines.decl});
  ASSERT_EQ(0, a.ErrorCode());
  // Delete head 1 with its lines, and move a line of head 2 to head 3.
  lines.rec.HEAD = 1;
  ClearVariable(lines.rec.SEQ, ClearMode::Lowest);
  a.SetKeyValue(lines.decl, kLineKeys[0]);
  for (a.NextRecord(lines.decl); a.ErrorCode() == 0 && lines.rec.HEAD == 1;
       a.NextRecord(lines.decl)) {
    a.DeleteRecord(lines.decl);
  }
  heads.rec.NUMBER = 1;
  a.GetByKey(heads.decl, kHeadKeys[0]);
  a.DeleteRecord(heads.decl);
  lines.rec.HEAD = 2;
  lines.rec.SEQ = 2;
  a.GetByKey(lines.decl, kLineKeys[0]);
  lines.rec.HEAD = 3;
  a.PutRecord(lines.decl);
  ASSERT_EQ(0, a.ErrorCode());
  // Others still read, and see none of it yet; the station itself counts what it did.
  EXPECT_EQ(before, linesSeen());
  EXPECT_EQ(3, a.RecordCount(lines.decl));
  EXPECT_EQ(6, b.RecordCount(lines2.decl));

  a.RollbackTransaction();
  EXPECT_EQ(0, a.ErrorCode());
  EXPECT_EQ(before, linesSeen());
  EXPECT_EQ(6, a.RecordCount(lines.decl));
  heads2.rec.NUMBER = 1;
  b.GetByKey(heads2.decl, kHeadKeys[0]);
  EXPECT_EQ(0, b.ErrorCode());
  EXPECT_EQ(3, heads2.rec.LINES);
}

TEST_P(TwoFileTransactions, ACommitIsSeenWhole) {
  a.BeginTransaction(2, {&heads.decl, &lines.decl});
  lines.rec.HEAD = 2;
  lines.rec.SEQ = 1;
  a.GetByKey(lines.decl, kLineKeys[0]);
  lines.rec.HEAD = 1;
  lines.rec.SEQ = 4;
  a.PutRecord(lines.decl);
  for (auto [number, count] : {std::pair{1, 4}, std::pair{2, 2}}) {
    heads.rec.NUMBER = number;
    a.GetByKey(heads.decl, kHeadKeys[0]);
    heads.rec.LINES = count;
    a.PutRecord(heads.decl);
  }
  a.CommitTransaction();
  ASSERT_EQ(0, a.ErrorCode()) << a.Error().text;
  const auto seen = linesSeen();
  ASSERT_EQ(6u, seen.size());
  EXPECT_EQ(4,
            std::count_if(seen.begin(), seen.end(), [](auto& t) { return std::get<0>(t) == 1; }));
  EXPECT_EQ(std::make_tuple(1, 4, 21), seen[3]);
}

TEST_P(TwoFileTransactions, ABeginOverALockedFileStartsNothing) {
  a.BeginTransaction(2, {&lines.decl});
  ASSERT_EQ(0, a.ErrorCode());
  b.BeginTransaction(0, {&heads2.decl, &lines2.decl});
  EXPECT_EQ(kErrLocked, b.ErrorCode());
  EXPECT_EQ(place.fileName("LINE"), b.Error().fileName);
  b.CommitTransaction();
  EXPECT_EQ(kErrNoTransaction, b.ErrorCode());
  // Nothing of b's failed begin holds HEAD, and a plain write to LINE waits, then fails.
  a.EndReadBurst();
  heads.rec.NUMBER = 9;
  a.AddRecord(heads.decl);
  EXPECT_EQ(0, a.ErrorCode());
  lines2.rec.HEAD = 9;
  b.AddRecord(lines2.decl);
  EXPECT_EQ(kErrLocked, b.ErrorCode());

  a.CommitTransaction();
  b.BeginTransaction(0, {&heads2.decl, &lines2.decl});
  EXPECT_EQ(0, b.ErrorCode());
  b.RollbackTransaction();
}

TEST_P(TwoFileTransactions, FilesClosedInsideATransactionGoWhenItEnds) {
  const auto before = linesSeen();
  a.BeginTransaction(2, {&heads.decl, &lines.decl});
  lines.rec.HEAD = 1;
  lines.rec.SEQ = 1;
  a.GetByKey(lines.decl, kLineKeys[0]);
  a.DeleteRecord(lines.decl);
  a.CloseFile(lines.decl);
  EXPECT_EQ(0, a.ErrorCode());
  a.OpenFile(lines.decl, kOpenShared);
  EXPECT_EQ(kErrInTransaction, a.ErrorCode());
  a.RollbackTransaction();
  EXPECT_EQ(before, linesSeen());
  a.OpenFile(lines.decl, kOpenShared);
  EXPECT_EQ(0, a.ErrorCode());
  a.BeginTransaction(2, {&heads.decl, &lines.decl});
  EXPECT_EQ(0, a.ErrorCode());
  a.CommitTransaction();
}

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
    std::vector<std::string> out;
    for (const KeyDesc& key : kPartKeys) {
      std::string all;
      s.SetKeyOrder(p.decl, key);
      for (s.NextRecord(p.decl); s.ErrorCode() == 0; s.NextRecord(p.decl)) {
        all.append(reinterpret_cast<const char*>(&p.rec), sizeof p.rec);
      }
      EXPECT_EQ(kErrNoRecord, s.ErrorCode());
      out.push_back(all);
    }
    return out;
  }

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
    ASSERT_EQ(SQLITE_OK, ExecuteOn(file(), c.sql));
    a.OpenFile(pa.decl, kOpenShared);
    EXPECT_EQ(kErrBadKeys, a.ErrorCode());
    a.NextRecord(pa.decl);
    EXPECT_EQ(kErrNotOpen, a.ErrorCode());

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
  ASSERT_GT(page, 1);
  {
    std::fstream out(file(), std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(std::streamoff(page - 1) * pageSize);
    const std::string junk(static_cast<std::size_t>(pageSize), '\x77');
    out.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  a.OpenFile(pa.decl, kOpenShared);
  ASSERT_EQ(0, a.ErrorCode());  // nothing at open shows it
  a.SetKeyOrder(pa.decl, kNameKey);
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
  std::copy(std::begin(kPartKeys), std::end(kPartKeys), keys);
  keys[1].attributes = 6;
  FileDecl uniqueNames = pa.decl;
  uniqueNames.keys = keys;
  a.OpenFile(uniqueNames, kOpenExclusive);
  EXPECT_EQ(kErrBadKeys, a.ErrorCode());
  a.BuildKeys(uniqueNames);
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
  ASSERT_EQ(SQLITE_OK, ExecuteOn(file(), "DROP INDEX key3"));

  // As the program does it: exclusive open (refused), then the rebuild (which fails).
  a.OpenFile(pa.decl, kOpenShared);
  EXPECT_EQ(kErrBadKeys, a.ErrorCode());
  a.OpenFile(pa.decl, kOpenExclusive);
  EXPECT_EQ(kErrLocked, a.ErrorCode());
  a.BuildKeys(pa.decl);
  EXPECT_NE(0, a.ErrorCode());
  // Nor may a station that has it open shared rebuild it while another has it open too.
  b.BuildKeys(pb.decl);
  EXPECT_EQ(kErrLocked, b.ErrorCode());
  b.CloseFile(pb.decl);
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

namespace gw {
namespace {
using namespace datatest;

// A reader in the middle of a burst over two files must not hold up a commit over both: the
// commit waits for the reader's lock on one file while the reader waits for the commit on the
// other, until one of them gives up. Here the reader has to give way, every time.
class ReadBursts : public ::testing::TestWithParam<Store> {};
GW_BOTH_STORES(ReadBursts);

TEST_P(ReadBursts, AReaderOfTwoFilesNeverBlocksACommitOverBoth) {
  StorePlace place{GetParam()};
  ASSERT_EQ("", place.unusable());
  {
    auto own = place.station();
    Station& s = *own;
    HeadFile h;
    LineFile l;
    CreateAndOpen(s, h, l);
    h.rec.NUMBER = 1;
    h.rec.LINES = 0;
    s.AddRecord(h.decl);
    l.rec.HEAD = 1;
    l.rec.SEQ = 1;
    l.rec.QTY = 0;
    s.AddRecord(l.decl);
    ASSERT_EQ(0, s.ErrorCode());
  }
  // The reader says when it has read both files once, so the commits start while it reads
  // however slowly a loaded machine starts it.
  int reading[2];
  ASSERT_EQ(0, ::pipe(reading));
  const pid_t reader = ::fork();
  if (reader == 0) {
    ::close(reading[0]);
    auto own = place.station();
    Station& s = *own;
    HeadFile h;
    LineFile l;
    s.OpenFile(l.decl, kOpenShared);
    s.OpenFile(h.decl, kOpenShared);
    for (;;) {  // until killed
      h.rec.NUMBER = 1;
      s.GetByKey(h.decl, kHeadKeys[0]);
      l.rec.HEAD = 1;
      l.rec.SEQ = 1;
      s.GetByKey(l.decl, kLineKeys[0]);
      if (reading[1] >= 0) {
        if (s.ErrorCode() != 0) std::_Exit(1);  // the parent's read then says so
        const char byte = 1;
        (void)!::write(reading[1], &byte, 1);
        ::close(reading[1]);
        reading[1] = -1;
      }
    }
  }
  ::close(reading[1]);
  char byte = 0;
  ASSERT_EQ(1, ::read(reading[0], &byte, 1)) << "the reader read nothing";
  ::close(reading[0]);
  {
    auto own = place.station();
    Station& s = *own;
    HeadFile h;
    LineFile l;
    s.OpenFile(h.decl, kOpenShared);
    s.OpenFile(l.decl, kOpenShared);
    int failed = 0;
    for (int i = 0; i < 60; ++i) {
      s.BeginTransaction(2, {&h.decl, &l.decl});
      int code = s.ErrorCode();
      if (code == 0) {
        h.rec.NUMBER = 1;
        s.GetByKey(h.decl, kHeadKeys[0]);
        h.rec.LINES = h.rec.LINES + 1;
        s.PutRecord(h.decl);
        l.rec.HEAD = 1;
        l.rec.SEQ = 1;
        if (s.ErrorCode() == 0) s.GetByKey(l.decl, kLineKeys[0]);
        l.rec.QTY = static_cast<std::int16_t>(l.rec.QTY + 1);
        if (s.ErrorCode() == 0) s.PutRecord(l.decl);
        code = s.ErrorCode();
        if (code == 0) {
          s.CommitTransaction();
          code = s.ErrorCode();
        } else {
          s.RollbackTransaction();
        }
      }
      if (code != 0) ++failed;
      s.EndReadBurst();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(failed, 0) << "commits given up while the reader kept its locks";
  }
  ::kill(reader, SIGKILL);
  ::waitpid(reader, nullptr, 0);
}

}  // namespace
}  // namespace gw

namespace gw {
namespace {
using namespace datatest;

// A disk error in the middle of a transaction can make SQLite undo it by itself: the driver
// then refuses further writes until the program rolls back, and a file closed before that
// rollback must still be let go safely (the sanitized build checks the memory).
TEST(LostTransactions, AreRefusedUntilRolledBackAndSurviveAClose) {
  TempDir dir;
  Station s{dir.path()};
  HeadFile h;
  LineFile l;
  CreateAndOpen(s, h, l);
  h.rec.NUMBER = 1;
  s.AddRecord(h.decl);
  for (int i = 0; i < 2000; ++i) {
    l.rec.HEAD = 1;
    l.rec.SEQ = static_cast<std::int16_t>(i);
    s.AddRecord(l.decl);
  }
  s.BeginTransaction(0, {&h.decl, &l.decl});
  ASSERT_EQ(0, s.ErrorCode());
  h.rec.NUMBER = 1;
  s.GetByKey(h.decl, kHeadKeys[0]);
  h.rec.LINES = h.rec.LINES + 1;
  s.PutRecord(h.decl);
  ArmWriteFault(1, WriteFault::IoError);
  int code = 0;
  l.rec.HEAD = 1;
  l.rec.SEQ = 0;
  s.SetKeyValue(l.decl, kLineKeys[0]);
  for (int i = 0; i < 2000 && code == 0; ++i) {
    s.NextRecord(l.decl);
    if (s.ErrorCode() != 0) break;
    l.rec.QTY = static_cast<std::int16_t>(l.rec.QTY + 1);
    s.PutRecord(l.decl);
    code = s.ErrorCode();
  }
  DisarmWriteFault();
  ASSERT_NE(0, code) << "the armed fault never struck";
  s.PutRecord(l.decl);
  if (s.ErrorCode() == kErrTransactionLost) s.CloseFile(h.decl);
  s.RollbackTransaction();
  // Whatever SQLite undid, nothing of the transaction is left: the head is as before.
  Station other{dir.path()};
  HeadFile h2;
  other.OpenFile(h2.decl, kOpenShared);
  h2.rec.NUMBER = 1;
  other.GetByKey(h2.decl, kHeadKeys[0]);
  ASSERT_EQ(0, other.ErrorCode());
  EXPECT_EQ(0, static_cast<std::int32_t>(h2.rec.LINES));
}

}  // namespace
}  // namespace gw

namespace gw {
namespace {
using namespace datatest;

class StationsAtOnce : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    ASSERT_EQ("", place.unusable());
    auto s = place.station();
    s->CreateFile(heads.decl);
    s->CreateFile(lines.decl);
    ASSERT_EQ(0, s->ErrorCode()) << s->Error().text;
  }
  StorePlace place{GetParam()};
  HeadFile heads;
  LineFile lines;
};
GW_BOTH_STORES(StationsAtOnce);

// How a form reserves the next number: after the highest, a placeholder added with the next
// one, retried when another station took it first.
std::int32_t ReserveNumber(Station& s, HeadFile& h) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    ClearVariable(h.decl.buffer, h.decl.fields, ClearMode::Highest);
    s.SetKeyValue(h.decl, kHeadKeys[0]);
    s.PreviousRecord(h.decl);
    const std::int32_t next = s.ErrorCode() == kErrNoRecord ? 1 : h.rec.NUMBER + 1;
    if (s.ErrorCode() != 0 && s.ErrorCode() != kErrNoRecord) return -s.ErrorCode();
    h.rec.NUMBER = next;
    h.rec.LINES = static_cast<std::int32_t>(::getpid());
    s.AddRecord(h.decl);
    if (s.ErrorCode() == 0) return next;
    if (s.ErrorCode() != kErrDuplicate) return -s.ErrorCode();
    s.EndReadBurst();
  }
  return 0;
}

TEST_P(StationsAtOnce, NumbersTakenAtOnceAreNeverGivenTwice) {
  constexpr int kStations = 6, kEach = 25;
  std::vector<pid_t> children;
  for (int i = 0; i < kStations; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      auto own = place.station();
      HeadFile h;
      own->OpenFile(h.decl, kOpenShared);
      int failures = own->ErrorCode() != 0;
      for (int n = 0; n < kEach && !failures; ++n) failures += ReserveNumber(*own, h) <= 0;
      std::_Exit(failures);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto s = place.station();
  s->OpenFile(heads.decl, kOpenShared);
  s->SetKeyOrder(heads.decl, kHeadKeys[0]);
  std::vector<std::int32_t> numbers;
  for (s->NextRecord(heads.decl); s->ErrorCode() == 0; s->NextRecord(heads.decl)) {
    numbers.push_back(heads.rec.NUMBER);
  }
  ASSERT_EQ(static_cast<std::size_t>(kStations * kEach), numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    EXPECT_EQ(static_cast<std::int32_t>(i + 1), numbers[i]);
  }
}

// As the forms check before a write: the record's position and bytes kept when it was shown,
// then read again under a hold.
TEST_P(StationsAtOnce, AChangeOrDeleteByAnotherStationIsSeenBeforeWriting) {
  auto sa = place.station(), sb = place.station();
  HeadFile mine, theirs;
  sa->OpenFile(mine.decl, kOpenShared);
  sb->OpenFile(theirs.decl, kOpenShared);
  for (std::int32_t n = 1; n <= 3; ++n) {
    mine.rec.NUMBER = n;
    mine.rec.LINES = 0;
    sa->AddRecord(mine.decl);
  }
  struct Case {
    const char* what;
    std::int32_t number;
    bool deleted;
  };
  for (const Case& c :
       {Case{"changed", 1, false}, Case{"deleted", 2, true}, Case{"as it was", 3, false}}) {
    SCOPED_TRACE(c.what);
    mine.rec.NUMBER = c.number;
    sa->GetByKey(mine.decl, kHeadKeys[0]);
    ASSERT_EQ(0, sa->ErrorCode());
    const std::string position = sa->KeyPosition(mine.decl, kHeadKeys[0]);
    const HeadRecord shown = mine.rec;
    sa->EndReadBurst();
    if (std::string(c.what) != "as it was") {
      theirs.rec.NUMBER = c.number;
      sb->GetByKey(theirs.decl, kHeadKeys[0]);
      if (c.deleted) {
        sb->DeleteRecord(theirs.decl);
      } else {
        theirs.rec.LINES = 7;
        sb->PutRecord(theirs.decl);
      }
      ASSERT_EQ(0, sb->ErrorCode()) << sb->Error().text;
    }
    sa->ResetToPosition(mine.decl, kHeadKeys[0], position);
    sa->HoldNext(mine.decl, 2);
    sa->NextRecord(mine.decl);
    const bool samePlace =
        sa->ErrorCode() == 0 && sa->KeyPosition(mine.decl, kHeadKeys[0]) == position;
    EXPECT_EQ(!c.deleted, samePlace);
    if (samePlace) {
      const bool sameBytes = std::memcmp(&shown, &mine.rec, sizeof shown) == 0;
      EXPECT_EQ(std::string(c.what) == "as it was", sameBytes);
    }
    sa->ReleaseRecord(mine.decl);
  }
}

// A station killed while it holds a record and is inside a transaction over both files: its
// hold ends, and nothing of its transaction stays.
TEST_P(StationsAtOnce, AStationKilledInsideATransactionLeavesNothingBehind) {
  {
    auto s = place.station();
    s->OpenFile(heads.decl, kOpenShared);
    s->OpenFile(lines.decl, kOpenShared);
    heads.rec.NUMBER = 1;
    heads.rec.LINES = 2;
    s->AddRecord(heads.decl);
    for (std::int16_t seq = 1; seq <= 2; ++seq) {
      lines.rec.HEAD = 1;
      lines.rec.SEQ = seq;
      lines.rec.QTY = seq;
      s->AddRecord(lines.decl);
    }
    ASSERT_EQ(0, s->ErrorCode());
  }
  int ready[2];
  ASSERT_EQ(0, ::pipe(ready));
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    auto s = place.station();
    HeadFile h;
    LineFile l;
    s->OpenFile(h.decl, kOpenShared);
    s->OpenFile(l.decl, kOpenShared);
    h.rec.NUMBER = 1;
    s->HoldNext(h.decl, 0);
    s->GetByKey(h.decl, kHeadKeys[0]);
    s->BeginTransaction(2, {&h.decl, &l.decl});
    l.rec.HEAD = 1;
    l.rec.SEQ = 1;
    s->GetByKey(l.decl, kLineKeys[0]);
    s->DeleteRecord(l.decl);
    h.rec.LINES = 1;
    s->PutRecord(h.decl);
    const char ok = s->ErrorCode() == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    std::_Exit(0);
  }
  ::close(ready[1]);
  char ok = 0;
  ASSERT_EQ(1, ::read(ready[0], &ok, 1));
  ::close(ready[0]);
  ASSERT_EQ('y', ok);
  auto s = place.station();
  s->SetLockWait(std::chrono::milliseconds(100));
  s->OpenFile(heads.decl, kOpenShared);
  s->OpenFile(lines.decl, kOpenShared);
  heads.rec.NUMBER = 1;
  s->HoldNext(heads.decl, 0);
  s->GetByKey(heads.decl, kHeadKeys[0]);
  EXPECT_EQ(kErrHeld, s->ErrorCode());
  s->BeginTransaction(0, {&heads.decl, &lines.decl});
  EXPECT_EQ(kErrLocked, s->ErrorCode());

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The server notices on a local socket within moments, which a loaded machine stretches.
  s->BeginTransaction(kSessionEndWait, {&heads.decl, &lines.decl});
  ASSERT_EQ(0, s->ErrorCode()) << s->Error().text;
  // The server lets go of a session's holds just after its transaction's locks.
  heads.rec.NUMBER = 1;
  s->HoldNext(heads.decl, kSessionEndWait);
  s->GetByKey(heads.decl, kHeadKeys[0]);
  EXPECT_EQ(0, s->ErrorCode());
  EXPECT_EQ(2, heads.rec.LINES);
  EXPECT_EQ(2, s->RecordCount(lines.decl));
  s->RollbackTransaction();
}

}  // namespace
}  // namespace gw

namespace gw {
namespace {
using namespace datatest;

class ExclusiveUse : public ::testing::TestWithParam<Store> {};
GW_BOTH_STORES(ExclusiveUse);

TEST_P(ExclusiveUse, ExclusiveOpensAndRebuildsWaitForTheFileToBeFree) {
  StorePlace place{GetParam()};
  ASSERT_EQ("", place.unusable());
  auto sa = place.station(), sb = place.station();
  Station &a = *sa, &b = *sb;
  PartFile pa, pb;
  AddTwentyParts(a, pa);
  ASSERT_EQ(0, a.ErrorCode()) << a.Error().text;
  b.OpenFile(pb.decl, kOpenExclusive);
  EXPECT_EQ(kErrLocked, b.ErrorCode());
  b.OpenFile(pb.decl, kOpenShared);
  ASSERT_EQ(0, b.ErrorCode());
  // Neither may rebuild while the other has the file open.
  a.BuildKeys(pa.decl);
  EXPECT_EQ(kErrLocked, a.ErrorCode());
  b.CloseFile(pb.decl);
  a.BuildKeys(pa.decl);
  ASSERT_EQ(0, a.ErrorCode()) << a.Error().text;
  b.OpenFile(pb.decl, kOpenShared);
  ASSERT_EQ(0, b.ErrorCode()) << b.Error().text;
  // The rebuilt keys give every record in the order they gave before.
  std::vector<std::int32_t> byName;
  b.SetKeyOrder(pb.decl, kNameKey);
  for (b.NextRecord(pb.decl); b.ErrorCode() == 0; b.NextRecord(pb.decl)) {
    byName.push_back(pb.rec.NUMBER);
  }
  ASSERT_EQ(20u, byName.size());
  EXPECT_EQ(7, byName[0]);  // "n0", the first of 7, 14
  EXPECT_EQ(14, byName[1]);
  // An exclusive open keeps every other station out until it ends.
  a.CloseFile(pa.decl);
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

namespace gw {
namespace {
using namespace datatest;

// A server that cannot be reached, or a password written into the connection string, is the
// open's failure with a message that fits the message box and names nothing secret.
TEST(ServerConnection, FailuresAreReportedAsAFileThatCannotBeUsed) {
  struct Case {
    std::string connection;
    int code;
    std::string starts;
  };
  const Case cases[] = {
      {"host=/nonexistent-gearwick-server port=5432", kErrBadFile, "Database server unreachable"},
      {"host=/nonexistent password=Sesame-77", kErrAccessDenied, "Access denied"},
      {"postgresql://shop:Sesame-77@server/db", kErrAccessDenied, "Access denied"},
      {"host='unclosed", kErrBadFile, "Invalid data file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connection);
    auto s = ServerStation(c.connection, "shop");
    PartFile p;
    s->OpenFile(p.decl, kOpenShared);
    EXPECT_EQ(c.code, s->ErrorCode());
    EXPECT_EQ(0u, s->Error().text.rfind(c.starts, 0)) << s->Error().text;
    EXPECT_EQ(std::string::npos, s->Error().text.find("Sesame"));
    s->CreateFile(p.decl);
    EXPECT_EQ(c.code, s->ErrorCode());
  }
}

}  // namespace
}  // namespace gw

namespace gw {
namespace {
using namespace datatest;

// Runs SQL on the test server, as the shop's administrator could with psql.
bool OnServer(const std::string& sql) {
  PGconn* c = PQconnectdb(testsupport::TestServer::Get().connection().c_str());
  PGresult* r = PQexec(c, sql.c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
  PQclear(r);
  PQfinish(c);
  return ok;
}

// A key entry changed by hand is found by the read that meets it; the file remembers it, and
// the rebuild the program then makes puts every key right again.
TEST(ServerKeyRepair, AKeyEditedByHandIsFoundRememberedAndRebuilt) {
  StorePlace place{Store::Server};
  ASSERT_EQ("", place.unusable());
  auto s = place.station();
  PartFile p;
  AddTwentyParts(*s, p);
  ASSERT_EQ(0, s->ErrorCode());
  const std::string table = place.fileName("PART");
  ASSERT_TRUE(OnServer("UPDATE " + table + " SET k2 = '\\x00'::bytea || k2 WHERE ptr = 5"));
  s->SetKeyOrder(p.decl, kNameKey);
  int code = 0;
  while ((code = (s->NextRecord(p.decl), s->ErrorCode())) == 0) {
  }
  EXPECT_EQ(kErrBadKeys, code);
  s->CloseFile(p.decl);
  s->OpenFile(p.decl, kOpenShared);
  EXPECT_EQ(kErrBadKeys, s->ErrorCode());
  // As the program repairs it: an exclusive open, then the rebuild.
  s->OpenFile(p.decl, kOpenExclusive);
  EXPECT_EQ(kErrBadKeys, s->ErrorCode());
  s->BuildKeys(p.decl);
  ASSERT_EQ(0, s->ErrorCode()) << s->Error().text;
  s->CloseFile(p.decl);
  s->OpenFile(p.decl, kOpenShared);
  ASSERT_EQ(0, s->ErrorCode()) << s->Error().text;
  s->SetKeyOrder(p.decl, kNameKey);
  int records = 0;
  while ((code = (s->NextRecord(p.decl), s->ErrorCode())) == 0) ++records;
  EXPECT_EQ(kErrNoRecord, code);
  EXPECT_EQ(20, records);
  EXPECT_EQ(20, s->RecordCount(p.decl));
}

}  // namespace
}  // namespace gw
