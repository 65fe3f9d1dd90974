// Who holds a record: the entry a station writes beside its hold, and what a refused station
// is told.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/data/fixture.h"
#include "platform/data/lock_file.h"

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

TEST(Holders, ARefusedHoldReadSaysWhoHoldsTheRecord) {
  TempDir dir;
  Station a(dir.path()), b(dir.path());
  PartFile pa, pb;
  a.CreateFile(pa.decl);
  a.OpenFile(pa.decl, kOpenShared);
  b.OpenFile(pb.decl, kOpenShared);
  ASSERT_EQ(0, b.ErrorCode());
  pa.set(1, "one");
  a.AddRecord(pa.decl);
  pa.set(1, "");
  a.HoldNext(pa.decl, 0);
  a.GetByKey(pa.decl, kNumberKey);
  ASSERT_EQ(0, a.ErrorCode());

  pb.set(1, "");
  b.HoldNext(pb.decl, 0);
  b.GetByKey(pb.decl, kNumberKey);
  ASSERT_EQ(kErrHeld, b.ErrorCode());
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  const std::string expected =
      std::string(::getpwuid(::geteuid())->pw_name) + " on " + host + " since ";
  EXPECT_EQ(b.Error().holder.substr(0, expected.size()), expected);
  EXPECT_EQ(b.Error().holder.size(), expected.size() + 5) << b.Error().holder;  // HH:MM

  // A change refused for the same hold says so too; once let go, nobody is named.
  pb.set(1, "");
  b.GetByKey(pb.decl, kNumberKey);
  b.PutRecord(pb.decl);
  EXPECT_EQ(kErrHeld, b.ErrorCode());
  EXPECT_EQ(b.Error().holder.substr(0, expected.size()), expected);
  a.ReleaseRecord(pa.decl);
  b.HoldNext(pb.decl, 0);
  b.GetByKey(pb.decl, kNumberKey);
  EXPECT_EQ(0, b.ErrorCode());
  EXPECT_EQ("", b.Error().holder);
}

}  // namespace
}  // namespace gw::datatest
