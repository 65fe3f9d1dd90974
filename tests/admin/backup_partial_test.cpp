// What a killed backup leaves: its work folder DEST.partial-PID, removed by the next backup to
// the same DEST, which says so; the work folder of a backup still at work is left alone.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "admin/backup_command.h"
#include "admin/shop_fixture.h"

namespace gw::admintest {
namespace {

std::filesystem::path partialOf(const std::filesystem::path& dest, pid_t pid) {
  return dest.string() + ".partial-" + std::to_string(pid);
}

// True once a backup has its work folder: the owner file is there and locked.
bool ownerLocked(const std::filesystem::path& owner) {
  const int fd = ::open(owner.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  const bool locked = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  ::close(fd);
  return locked;
}

// A backup to `dest` killed while it waits for a station's transaction: its work folder, with
// its owner lock taken, is on the disk when the kill lands.
pid_t killedBackup(ShopFolder& shop, const std::filesystem::path& dest) {
  Station& station = shop.station();
  station.BeginTransaction(0, {&ORDERS});
  EXPECT_EQ(station.ErrorCode(), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::ostringstream out, err;
    std::_Exit(admin::BackupFolder(shop.path(), dest, out, err));
  }
  const auto owner = partialOf(dest, pid) / "owner";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ownerLocked(owner) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(ownerLocked(owner)) << "the backup never took its work folder";
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the backup ended by itself: " << status;
  station.RollbackTransaction();
  return pid;
}

TEST(BackupPartialTest, TheNextBackupRemovesWhatKilledOnesLeftAndKeepsALiveOnes) {
  ShopFolder shop;
  shop.addSoundShop();
  for (const char* name : {"monday", "tuesday.tar.gz"}) {
    SCOPED_TRACE(name);
    const auto dest = shop.path() / name;
    const pid_t killed = killedBackup(shop, dest);
    const auto left = partialOf(dest, killed);
    ASSERT_TRUE(std::filesystem::exists(left));

    // One killed before it took its lock, its process gone.
    const pid_t gone = ::fork();
    if (gone == 0) std::_Exit(0);
    ::waitpid(gone, nullptr, 0);
    const auto early = partialOf(dest, gone);
    std::filesystem::create_directories(early);
    // One whose backup is still at work (its lock is held here).
    const auto live = partialOf(dest, ::getpid() + 1);
    std::filesystem::create_directories(live);
    const int liveOwner = ::open((live / "owner").c_str(), O_RDWR | O_CREAT, 0600);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(liveOwner, F_OFD_SETLK, &fl), 0);

    std::ostringstream out, err;
    ASSERT_EQ(admin::BackupFolder(shop.path(), dest, out, err), 0) << err.str();
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_FALSE(std::filesystem::exists(early));
    EXPECT_NE(out.str().find("Removed " + left.string() + ", left by a backup that was stopped"),
              std::string::npos)
        << out.str();
    EXPECT_TRUE(std::filesystem::exists(live));
    ::close(liveOwner);
    std::filesystem::remove_all(live);
    EXPECT_TRUE(std::filesystem::exists(dest));
  }
}

}  // namespace
}  // namespace gw::admintest
