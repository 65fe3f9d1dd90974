// Transactions over two files, as another station sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "fixture.h"

namespace gw {
namespace {

using namespace datatest;

// A parent file and its lines, opened by two stations of one place: a makes the changes and b
// looks on, so the tests can tell what is private to a transaction from what others see. SetUp
// leaves heads 1 and 2 with three lines each, six in all, and linesSeen reads them back through b.
// A test usually takes that list before a begins its transaction and compares it again before and
// after the commit or rollback.
class TwoFileTransactions : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    ASSERT_EQ("", place.unusable());
    for (Station* s : {&a, &b}) {
      // Keeps a refused lock from slowing the tests: a write that meets one gives up after a tenth
      // of a second.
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
        // The quantity tells where a line was born: 2/1 gets 21 and keeps it when its key changes
        // later.
        lines.rec.QTY = static_cast<std::int16_t>(head * 10 + seq);
        a.AddRecord(lines.decl);
        ASSERT_EQ(0, a.ErrorCode());
      }
    }
  }

  // Every line as (head, seq, qty), in key order, as station b reads it.
  std::vector<std::tuple<int, int, int>> linesSeen() {
    std::vector<std::tuple<int, int, int>> out;
    // Puts b back at the start of the key order, so each call lists the file from its first line.
    b.SetKeyOrder(lines2.decl, kLineKeys[0]);
    for (b.NextRecord(lines2.decl); b.ErrorCode() == 0; b.NextRecord(lines2.decl)) {
      out.emplace_back(lines2.rec.HEAD, lines2.rec.SEQ, lines2.rec.QTY);
    }
    // Running off the end is the one normal way out of the loop; another error would pass for a
    // short list.
    if (b.ErrorCode() != kErrNoRecord) ADD_FAILURE() << b.ErrorCode() << " " << b.Error().text;
    b.EndReadBurst();
    return out;
  }

  // Declared before the stations, which are made from it, and so destroyed after them.
  StorePlace place{GetParam()};
  std::unique_ptr<Station> sa = place.station(), sb = place.station();
  Station &a = *sa, &b = *sb;
  // Each station has its own record areas, so b's reads leave the record a is working on alone.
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
  // Deletes 1/1, 1/2 and 1/3, then stops at 2/1, which has been read but is left alone.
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
  // Changing part of the key of the record just read makes the put a move, from 2/2 to 3/2.
  lines.rec.HEAD = 3;
  a.PutRecord(lines.decl);
  ASSERT_EQ(0, a.ErrorCode());
  // Others still read, and see none of it yet; the station itself counts what it did.
  EXPECT_EQ(before, linesSeen());
  // Six less the three deleted; the moved line still counts. For b there are still six.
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
  // Fourth in key order, after 1/1 to 1/3; the 21 proves it is the old 2/1.
  EXPECT_EQ(std::make_tuple(1, 4, 21), seen[3]);
}

TEST_P(TwoFileTransactions, ABeginOverALockedFileStartsNothing) {
  a.BeginTransaction(2, {&lines.decl});
  ASSERT_EQ(0, a.ErrorCode());
  b.BeginTransaction(0, {&heads2.decl, &lines2.decl});
  EXPECT_EQ(kErrLocked, b.ErrorCode());
  EXPECT_EQ(place.fileName("LINE"), b.Error().fileName);
  // Used as a probe: a commit with nothing begun is refused, so the failed begin left no
  // transaction open.
  b.CommitTransaction();
  EXPECT_EQ(kErrNoTransaction, b.ErrorCode());
  // Nothing of b's failed begin holds HEAD, and a plain write to LINE waits, then fails.
  a.EndReadBurst();
  // HEAD is not among the files of a's transaction, so this write would meet any lock b had kept
  // on it.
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
  // The close succeeds but takes full effect only when the transaction ends: until then the file
  // cannot be opened again, and the rollback still restores the line deleted from it.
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

}  // namespace
}  // namespace gw
