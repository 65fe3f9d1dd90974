// A reader of two files against commits over both.
#include <gtest/gtest.h>
#include <signal.h>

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

}  // namespace
}  // namespace gw
