// Who holds a record: the entry a station writes beside its hold, and what a refused station
// is told.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/data/fixture.h"
#include "platform/data/lock_file.h"
#include "platform/data/two_stations.h"

namespace gw::datatest {
namespace {

using data::LockFile;
using data::LockResult;

LockResult holdNow(LockFile& lock, std::int32_t pointer) {
  return lock.Hold(pointer, std::chrono::steady_clock::now());
}

// Another station's process that holds record 2 of the lock file until it is killed.
pid_t startHolder(const std::filesystem::path& path) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    LockFile lock;
    const char ok = lock.Open(path) && holdNow(lock, 2) == LockResult::Taken ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    std::_Exit(0);
  }
  char ok = 0;
  const bool started = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
  ::close(ready[0]);
  ::close(ready[1]);
  return started ? child : -1;
}

void stop(pid_t child) {
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST(Holders, OnlyTheLiveStationThatHoldsTheRecordIsNamed) {
  TempDir dir;
  const auto path = dir.path() / "PART.gwl";
  // The dying station opens first, so its slot and its stale entry come before the others'.
  const pid_t dying = startHolder(path);
  ASSERT_GT(dying, 0);
  LockFile earlier, asker;
  ASSERT_TRUE(earlier.Open(path));
  ASSERT_TRUE(asker.Open(path));

  auto named = asker.HolderOf(2);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->pid, dying);
  EXPECT_FALSE(asker.HolderOf(3));  // nobody holds it

  stop(dying);
  // Its entry still names record 2, but its slot died with it.
  EXPECT_FALSE(asker.HolderOf(2));

  ASSERT_EQ(LockResult::Taken, holdNow(earlier, 2));
  named = asker.HolderOf(2);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->pid, ::getpid());
  EXPECT_EQ(named->user, ::getpwuid(::geteuid())->pw_name);
  EXPECT_LE(std::abs(named->since - std::time(nullptr)), 5);
  earlier.Release(2);
  EXPECT_FALSE(asker.HolderOf(2));

  // The earlier holder's entry still names record 2 and its station lives; the station that
  // took the record after it is the one named.
  const pid_t later = startHolder(path);
  ASSERT_GT(later, 0);
  named = asker.HolderOf(2);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->pid, later);
  stop(later);
}

class RefusedHolds : public TwoStationsOnPart {
 protected:
  void SetUp() override { Open({1, 2}); }

  static int holdRead(Station& s, PartFile& p, std::int32_t number, int wait = 0) {
    p.set(number, "");
    s.HoldNext(p.decl, wait);
    s.GetByKey(p.decl, kNumberKey);
    return s.ErrorCode();
  }

  // "user on host since ", as this machine's stations name themselves.
  static std::string thisStation() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return std::string(::getpwuid(::geteuid())->pw_name) + " on " + host + " since ";
  }
};
GW_BOTH_STORES(RefusedHolds);

TEST_P(RefusedHolds, ARefusedHoldReadSaysWhoHoldsTheRecord) {
  ASSERT_EQ(0, holdRead(*a, pa, 1));
  ASSERT_EQ(kErrHeld, holdRead(*b, pb, 1));
  const std::string expected = thisStation();
  EXPECT_EQ(b->Error().holder.substr(0, expected.size()), expected);
  EXPECT_EQ(b->Error().holder.size(), expected.size() + 5) << b->Error().holder;  // HH:MM

  // A change refused for the same hold says so too, inside a transaction as well, which goes
  // on; once let go, nobody is named.
  pb.set(1, "");
  b->GetByKey(pb.decl, kNumberKey);
  b->PutRecord(pb.decl);
  EXPECT_EQ(kErrHeld, b->ErrorCode());
  EXPECT_EQ(b->Error().holder.substr(0, expected.size()), expected);
  b->BeginTransaction(1, {&pb.decl});
  b->PutRecord(pb.decl);
  EXPECT_EQ(kErrHeld, b->ErrorCode());
  EXPECT_EQ(b->Error().holder.substr(0, expected.size()), expected);
  pb.set(2, "");
  b->GetByKey(pb.decl, kNumberKey);
  pb.rec.NAME = "two";
  b->PutRecord(pb.decl);
  EXPECT_EQ(0, b->ErrorCode()) << b->Error().text;
  b->CommitTransaction();
  EXPECT_EQ(0, b->ErrorCode()) << b->Error().text;

  a->ReleaseRecord(pa.decl);
  EXPECT_EQ(0, holdRead(*b, pb, 1));
  EXPECT_EQ("", b->Error().holder);
}

// A station holding records of two files: the server's session names only its latest hold
// with a time, so the earlier record's holder is named without one, never with the other's.
TEST_P(RefusedHolds, AnEarlierHoldOfTheSameStationIsNamedWithoutAnotherTime) {
  HeadFile head;
  a->CreateFile(head.decl);
  a->OpenFile(head.decl, kOpenShared);
  head.rec.NUMBER = 1;
  a->AddRecord(head.decl);
  ASSERT_EQ(0, holdRead(*a, pa, 1));
  a->HoldNext(head.decl, 0);
  a->GetByKey(head.decl, kHeadKeys[0]);
  ASSERT_EQ(0, a->ErrorCode());

  ASSERT_EQ(kErrHeld, holdRead(*b, pb, 1));
  const std::string named = thisStation();
  if (GetParam() == Store::Server) {
    EXPECT_EQ(b->Error().holder, named.substr(0, named.size() - std::string(" since ").size()));
  } else {
    EXPECT_EQ(b->Error().holder.substr(0, named.size()), named);
  }
}

// A station killed while it holds a record: once its end is seen the record is free, and the
// station that takes it next is the one named.
TEST_P(RefusedHolds, AKilledHolderIsNeverNamed) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    auto own = place.station();
    PartFile p;
    own->OpenFile(p.decl, kOpenShared);
    const char ok = holdRead(*own, p, 1) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    std::_Exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_EQ('y', ok);
  ASSERT_EQ(kErrHeld, holdRead(*b, pb, 1));
  EXPECT_NE("", b->Error().holder);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);

  // The server ends the dead session once its process runs its exit, which a loaded machine
  // can put off; the wait ends as soon as the record is free.
  EXPECT_EQ(0, holdRead(*b, pb, 1, 30)) << b->Error().text;
  EXPECT_EQ("", b->Error().holder);
  ASSERT_EQ(kErrHeld, holdRead(*a, pa, 1));
  EXPECT_EQ(a->Error().holder.substr(0, thisStation().size()), thisStation());
  b->ReleaseRecord(pb.decl);
  EXPECT_EQ(0, holdRead(*a, pa, 1));
  EXPECT_EQ("", a->Error().holder);
}

}  // namespace
}  // namespace gw::datatest
