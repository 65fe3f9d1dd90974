// Commits over ORDERS, ITEM and PRODUCT killed midway through one path of the folder, then
// the folder opened through another (a bind mount) where the first path shows another, empty
// folder, as on a second machine that mounts the share elsewhere: every interrupted commit
// is rolled back or kept whole.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include "order_commits.h"

namespace gw {
namespace {

using namespace datatest;

constexpr int kKills = 60;
constexpr int kNoMounts = 77;

// Runs `body` in a child, which reports through the text it returns: the child's exit status
// (kNoMounts when it could not set up its mounts) and that text.
template <class Body>
std::pair<int, std::string> InChildReporting(Body body) {
  int out[2];
  if (::pipe(out) != 0) return {-1, "no pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    int code = 0;
    const std::string report = body(code);
    if (::write(out[1], report.data(), report.size()) < 0) std::_Exit(2);
    std::_Exit(code);
  }
  ::close(out[1]);
  std::string report;
  char chunk[512];
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) report.append(chunk, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, report};
}

// A mount namespace of the calling process's own, whose mounts nobody else sees.
bool privateMounts() {
  const bool root = ::geteuid() == 0;
  return ::unshare(CLONE_NEWNS | (root ? 0 : CLONE_NEWUSER)) == 0 &&
         ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

TEST(MountPoints, AnInterruptedCommitComesOutWholeThroughAnotherMountPoint) {
  TempDir dir, mounts;
  MakeOrderFiles(dir.path());
  const auto second = mounts.path() / "second";
  std::filesystem::create_directory(second);
  const auto [code, report] = InChildReporting([&](int& exitCode) -> std::string {
    if (!privateMounts() ||
        ::mount(dir.path().c_str(), second.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      exitCode = kNoMounts;
      return {};
    }
    std::mt19937 random(4711);
    int caught = 0;
    for (int i = 0; i < kKills; ++i) {
      if (std::string why = KillCommitsMidway(dir.path(), static_cast<unsigned>(i), random);
          !why.empty())
        return why + " at kill " + std::to_string(i);
      if (AnySuperJournal(dir.path())) ++caught;
      // The first station to open the files after the kill recovers them, here through the
      // second path, while the first path is another folder.
      const auto [checked, problem] = InChildReporting([&](int& checkCode) -> std::string {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, nullptr) != 0) {
          checkCode = kNoMounts;
          return "cannot hide the first path";
        }
        return CheckOrders(second);
      });
      if (checked != 0 || !problem.empty()) return problem + " after kill " + std::to_string(i);
    }
    return "caught " + std::to_string(caught > 0);
  });
  if (code == kNoMounts) GTEST_SKIP() << "mount namespaces with bind mounts are not allowed here";
  EXPECT_EQ(code, 0);
  // Some kills fell inside a commit over several files, where its super-journal was there.
  EXPECT_EQ(report, "caught 1");
  EXPECT_EQ("", CheckOrders(dir.path()));
}

}  // namespace
}  // namespace gw
