// Two stations on one file: a record one holds is refused to the other until let go.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>

#include "fixture.h"
#include "stations.h"

namespace gw {
namespace {

using namespace datatest;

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
  // or ending by itself (when told to) while this one waits for the hold.
  a.CloseFile(pa.decl);
  b.CloseFile(pb.decl);
  for (bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed" : "exits");
    int ready[2], end[2];
    ASSERT_EQ(0, ::pipe(ready));
    ASSERT_EQ(0, ::pipe(end));
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      ::close(end[1]);
      auto own = place.station();
      Station& s = *own;
      PartFile p;
      s.OpenFile(p.decl, kOpenShared);
      const char ok = holdRead(s, p, 2) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &ok, 1);
      if (killed) ::pause();
      char go = 0;
      (void)!::read(end[0], &go, 1);  // told to end, or this station has gone
      std::_Exit(0);
    }
    ::close(ready[1]);
    ::close(end[0]);
    char ok = 0;
    ASSERT_EQ(1, ::read(ready[0], &ok, 1));
    ::close(ready[0]);
    ASSERT_EQ('y', ok);
    open(a, pa);
    EXPECT_EQ(kErrHeld, holdRead(a, pa, 2));
    if (killed) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      // A server ends the dead station's session (and its locks) a moment after the kill; a
      // moment that a loaded machine can stretch past any short wait, so the hold read waits
      // long and ends as soon as the lock is free.
      EXPECT_EQ(0, holdRead(a, pa, 2, place.store() == Store::Server ? kSessionEndWait : 0));
    } else {
      const char go = 1;
      EXPECT_EQ(1, ::write(end[1], &go, 1));
      EXPECT_EQ(0, holdRead(a, pa, 2, kSessionEndWait));
      ::waitpid(child, nullptr, 0);
    }
    ::close(end[1]);
    a.CloseFile(pa.decl);
  }
}

}  // namespace
}  // namespace gw
