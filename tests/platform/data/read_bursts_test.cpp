// A reader of two files against commits over both.
#include <gtest/gtest.h>
#include <signal.h>

#include <set>
#include <thread>

#include "fixture.h"
#include "stations.h"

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

// A scan long enough to read its pages ahead, with reads of another file between them and
// changes of records still ahead made by another station of the process: every record comes
// once, in order, and every change is seen.
TEST_P(ReadBursts, ALongScanBetweenOtherReadsAndWritesSeesEveryRecordOnce) {
  constexpr int kRecords = 6000;
  constexpr int kWriteAt = 2500;                    // the reads before the changes
  constexpr int kAhead[] = {100, 500, 1000, 1500};  // how far ahead of the scan they are
  StorePlace place{GetParam()};
  ASSERT_EQ("", place.unusable());
  auto ownReader = place.station();
  auto ownWriter = place.station();
  Station& s = *ownReader;
  Station& w = *ownWriter;
  HeadFile h;
  LineFile l;
  CreateAndOpen(s, h, l);
  s.BeginTransaction(5, {&h.decl});
  for (int n = 1; n <= kRecords; ++n) {
    h.rec.NUMBER = n;
    h.rec.LINES = 0;
    s.AddRecord(h.decl);
  }
  s.CommitTransaction();
  l.rec.HEAD = 1;
  l.rec.SEQ = 1;
  l.rec.QTY = 0;
  s.AddRecord(l.decl);
  ASSERT_EQ(0, s.ErrorCode());
  HeadFile wh;
  w.OpenFile(wh.decl, kOpenShared);
  ASSERT_EQ(0, w.ErrorCode());
  auto setLines = [&](int number, int lines) {
    wh.rec.NUMBER = number;
    w.GetByKey(wh.decl, kHeadKeys[0]);
    wh.rec.LINES = lines;
    w.PutRecord(wh.decl);
    ASSERT_EQ(0, w.ErrorCode()) << number;
  };

  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    const int step = forward ? 1 : -1;
    const int first = forward ? 1 : kRecords;
    std::set<int> changed;
    for (int ahead : kAhead) changed.insert(first + step * (kWriteAt + ahead));
    for (int n : changed) setLines(n, 0);
    s.EndReadBurst();
    s.SetKeyOrder(h.decl, kHeadKeys[0]);
    int expected = first;
    for (int read = 1;; ++read) {
      if (forward) {
        s.NextRecord(h.decl);
      } else {
        s.PreviousRecord(h.decl);
      }
      if (s.ErrorCode() == kErrNoRecord) break;
      ASSERT_EQ(0, s.ErrorCode());
      ASSERT_EQ(expected, h.rec.NUMBER);
      if (changed.count(expected)) {
        EXPECT_EQ(7, h.rec.LINES) << "changed meanwhile: " << expected;
      }
      expected += step;
      if (read % 500 == 0) {
        s.GetByKey(l.decl, kLineKeys[0]);
        ASSERT_EQ(0, s.ErrorCode());
      }
      if (read == kWriteAt) {
        for (int n : changed) setLines(n, 7);
      }
    }
    EXPECT_EQ(forward ? kRecords + 1 : 0, expected);
  }
}

}  // namespace
}  // namespace gw
