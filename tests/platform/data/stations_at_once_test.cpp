// Several stations at once: numbers, changes seen before writing, a station killed mid-transaction.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <vector>

#include "fixture.h"
#include "stations.h"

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
