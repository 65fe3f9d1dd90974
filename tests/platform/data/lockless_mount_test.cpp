// A folder on a file system whose locks stay on each machine is refused: the mount found for a
// path among mountinfo lines and what makes it lock-less, then stations on two real sshfs
// mounts of one folder served by an sshd of the test's own, as two machines would mount it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "fixture.h"
#include "platform/data/mount_locks.h"
#include "platform/data/sqlite_station.h"

namespace gw {
namespace {

using namespace datatest;
using data::LocklessBecause;
using data::MountOf;
using data::ParseMountLine;

// Sample mountinfo text. The fields before the lone dash vary in number, as the last line has no
// shared: entry. The file system type and its own options, such as nolock, come after the dash. A
// blank in a path is written \040 and must be turned back before paths are compared. Two lines
// share /mnt/local, where the later mount hides the earlier.
constexpr const char* kMounts =
    "22 1 253:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
    "40 22 0:40 / /srv rw,relatime shared:20 - nfs 10.0.0.1:/export rw,vers=3,hard,nolock,"
    "proto=tcp,local_lock=all,addr=10.0.0.1\n"
    "41 40 253:2 / /srv/shop rw,relatime shared:21 - ext4 /dev/vdb1 rw\n"
    "42 22 0:41 / /net/shop rw,relatime shared:22 - nfs4 10.0.0.1:/shop rw,vers=4.2,hard,"
    "proto=tcp,local_lock=none,addr=10.0.0.1\n"
    "43 22 0:42 / /net/old rw,relatime shared:23 - nfs 10.0.0.1:/old rw,vers=3,"
    "local_lock=posix,addr=10.0.0.1\n"
    "44 22 0:43 / /mnt/smb rw,relatime shared:24 - cifs //server/shop rw,vers=3.1.1,"
    "cache=strict,nobrl,uid=0\n"
    "45 22 0:44 / /mnt/smb2 rw,relatime shared:25 - smb3 //server/shop rw,vers=3.1.1,uid=0\n"
    "46 22 0:45 / /mnt/my\\040shop rw,nosuid,nodev,relatime shared:26 - fuse.sshfs "
    "anna@bench:/shop rw,user_id=0,group_id=0\n"
    "47 22 0:46 / /mnt/local rw,nosuid,nodev,relatime shared:27 - fuse.bindfs /data rw\n"
    "48 22 0:47 / /mnt/local rw,nosuid,nodev,relatime shared:28 - fuse.rclone remote: rw\n"
    "49 22 0:48 / /mnt/usb rw,relatime - fuseblk /dev/sdb1 rw,user_id=0\n";

TEST(LocklessMounts, TheFolderMountDecides) {
  struct Case {
    const char* path;
    const char* mountPoint;
    const char* because;
  };
  // The mount is the longest mount point that contains the path in whole components: /srv/shopping
  // starts with the letters of /srv/shop but lies under /srv. An empty reason means the locks
  // reach other machines or the disk is local.
  const Case cases[] = {
      {"/home/shop", "/", ""},
      {"/srv/data", "/srv", "nfs mounted with nolock"},
      {"/srv/shop/data", "/srv/shop", ""},  // a local disk mounted inside the share
      {"/srv/shopping", "/srv", "nfs mounted with nolock"},
      {"/net/shop", "/net/shop", ""},
      {"/net/old/shop", "/net/old", "nfs mounted with local_lock=posix"},
      {"/mnt/smb/shop", "/mnt/smb", "cifs mounted with nobrl"},
      {"/mnt/smb2/shop", "/mnt/smb2", ""},
      {"/mnt/my shop/data", "/mnt/my shop", "fuse.sshfs"},
      {"/mnt/local", "/mnt/local", "fuse.rclone"},  // mounted over the bindfs
      {"/mnt/usb/shop", "/mnt/usb", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto mount = MountOf(kMounts, c.path);
    ASSERT_TRUE(mount);
    EXPECT_EQ(mount->mountPoint, c.mountPoint);
    EXPECT_EQ(LocklessBecause(*mount), c.because);
  }
}

TEST(LocklessMounts, LinesThatAreNoMountsAreSkipped) {
  // In turn: nothing at all, a line that stops before the dash, one that stops right after it with
  // no type, and plain text.
  for (const char* line : {"", "22 1 253:1 / /", "22 1 253:1 / / rw shared:1 -", "garbage"})
    EXPECT_FALSE(ParseMountLine(line)) << line;
  // This line has no optional fields and ends in a newline, which must not stick to nolock.
  const auto m = ParseMountLine("22 1 253:1 / /srv rw,relatime - nfs h:/x rw,nolock\n");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->fsType, "nfs");
  // The options of the mount and those of the file system are joined in that order, repeats and
  // all, so one search covers both.
  EXPECT_EQ(m->options, "rw,relatime,rw,nolock");
}

// --- a real sshfs mount

int run(const std::string& command) {
  // Gives the command's exit code, or -1 if the shell did not exit normally, so a killed command
  // is never taken for success.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0 in the zeroed address, which asks the system to pick a free one; getsockname
  // then tells which. The socket is closed before returning so that sshd can bind the port. The
  // result is 0 if this fails.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  // A connection succeeds only once something listens on the port, and it is closed again without
  // a word being sent.
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

template <class Condition>
bool waitFor(Condition condition) {
  // The steady clock is used so that a change of the system time cannot shorten or stretch the ten
  // seconds. The condition is tried before the deadline is looked at, so it gets one last try
  // after the final sleep.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string fsTypeAt(const std::filesystem::path& path) {
  std::ifstream in("/proc/self/mountinfo");
  const std::string mountinfo{std::istreambuf_iterator<char>(in), {}};
  const auto m = MountOf(mountinfo, path.string());
  // MountOf also answers for a plain folder, with the mount that contains it. Only an exact match
  // means that something is mounted at the path itself, so before sshfs is up the result is empty.
  return m && m->mountPoint == path.string() ? m->fsType : "";
}

// An sshd on 127.0.0.1 with a configuration, host key and authorized key in a folder of its
// own, and the shop folder mounted through sshfs twice; all gone at the end.
class SshfsMount {
 public:
  // Empty when mounted, or why not.
  std::string mount() {
    const auto d = keys_.path();
    const std::filesystem::path sshd = "/usr/sbin/sshd";
    // Whatever is missing is returned as a reason, and the test is then skipped and not failed.
    if (!std::filesystem::exists(sshd) || run("command -v sshfs >/dev/null") != 0 ||
        !std::filesystem::exists("/dev/fuse"))
      return "sshd, sshfs or /dev/fuse is missing";
    // sshd insists on its privilege separation folder, which only its service makes.
    std::error_code ec;
    if (::geteuid() == 0) std::filesystem::create_directories("/run/sshd", ec);
    for (const char* key : {"host", "client"}) {
      if (run("ssh-keygen -q -t ed25519 -N '' -f " + (d / key).string()) != 0)
        return "ssh-keygen failed";
    }
    // The client's public key becomes the whole list of authorized keys, so the client key made
    // above is the one that gets in.
    std::filesystem::copy_file(d / "client.pub", d / "authorized_keys");
    port_ = freePort();
    // The stream is a temporary, closed at the end of this statement, so the configuration is on
    // disk before sshd starts. StrictModes is off because sshd would otherwise check the owner and
    // mode of the key files and their folders.
    std::ofstream(d / "sshd_config")
        << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey " << (d / "host").string()
        << "\nAuthorizedKeysFile " << (d / "authorized_keys").string()
        << "\nPidFile none\nUsePAM no\nStrictModes no\nPasswordAuthentication no\n"
           "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
           "Subsystem sftp internal-sftp\n";
    // The -D option keeps sshd in the foreground, so the pid returned here is the server's own and
    // the destructor can stop it.
    sshd_ = ::fork();
    if (sshd_ == 0) {
      const std::string config = (d / "sshd_config").string();
      const std::string log = (d / "sshd.log").string();
      if (std::freopen(log.c_str(), "w", stderr) == nullptr) std::_Exit(126);
      ::execl(sshd.c_str(), sshd.c_str(), "-D", "-e", "-f", config.c_str(), nullptr);
      // Reached only if exec failed. _Exit skips the destructors and exit handlers that the child
      // copied from the test program, which could otherwise remove the folders the parent still
      // uses.
      std::_Exit(127);
    }
    if (!waitFor([&] { return accepts(port_); })) return "sshd did not start (see sshd.log)";
    // Twice, as two machines would mount the share.
    const std::string user = ThisUser();
    for (const char* name : {"a", "b"}) {
      // Mountinfo lists resolved paths and fsTypeAt compares them as strings, so symbolic links
      // must be resolved first.
      const auto point = std::filesystem::canonical(mounts_.path()) / name;
      std::filesystem::create_directory(point);
      const int rc =
          run("sshfs -p " + std::to_string(port_) + " -o IdentityFile=" + (d / "client").string() +
              " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"
              " -o BatchMode=yes " +
              user + "@127.0.0.1:" + shop_.path().string() + " " + point.string() + " 2>>" +
              (d / "sshfs.log").string());
      // A zero exit code is not enough; the mount must also show up in mountinfo, which is where
      // the station's check will look for it.
      if (rc != 0 || !waitFor([&] { return fsTypeAt(point) == "fuse.sshfs"; }))
        return "sshfs could not mount (FUSE not allowed here?)";
      // Recorded only once mounted, so after a failure halfway the destructor undoes just what was
      // done.
      mountPoints_.push_back(point);
    }
    return {};
  }

  ~SshfsMount() {
    // Unmounting comes first, while sshd still answers and before the members' folders are
    // removed; otherwise the removal could reach through a mount into the shop folder.
    for (const auto& point : mountPoints_)
      run("fusermount3 -u " + point.string() + " || umount -l " + point.string());
    // The guard matters because the pid is -1 until the fork, and kill with -1 signals every
    // process the user may signal. The wait below collects the ended child.
    if (sshd_ > 0) {
      ::kill(sshd_, SIGTERM);
      ::waitpid(sshd_, nullptr, 0);
    }
  }

  const std::filesystem::path& shop() const { return shop_.path(); }
  const std::vector<std::filesystem::path>& mountPoints() const { return mountPoints_; }

 private:
  static std::string ThisUser() {
    std::string out;
    // Asks the system for the user instead of the environment, as sshd must know the account that
    // sshfs logs in with. The line ends in a newline, which is stripped before the name goes into
    // a command.
    if (FILE* p = ::popen("id -un", "r")) {
      char line[256];
      if (std::fgets(line, sizeof line, p)) out = line;
      ::pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  TempDir keys_, shop_, mounts_;
  std::vector<std::filesystem::path> mountPoints_;
  int port_ = 0;
  pid_t sshd_ = -1;
};

// Through either mount, as a station on each of two machines would start; a lock taken through
// one mount is not seen through the other, so both would think themselves alone.
TEST(LocklessMounts, StationsRefuseAFolderOnSshfs) {
  // Declared outside the loop, so each station is gone before the folders are unmounted.
  SshfsMount sshfs;
  if (const std::string why = sshfs.mount(); !why.empty()) GTEST_SKIP() << why;
  PartFile part;
  for (const auto& point : sshfs.mountPoints()) {
    SCOPED_TRACE(point.string());
    const std::string refusal =
        point.string() +
        " is on fuse.sshfs, whose locks do not reach other machines. Use a local disk, NFS with "
        "locks, SMB with byte-range locks, or a server (GEARWICK_DATABASE)";
    // Making the station reports nothing; the refusal comes with each call that would touch the
    // folder. Creating and opening are both checked, since either may be a program's first call.
    SqliteStation station(point);
    station.CreateFile(part.decl);
    EXPECT_EQ(station.ErrorCode(), kErrAccessDenied);
    EXPECT_EQ(station.Error().text, refusal);
    station.OpenFile(part.decl, kOpenShared);
    EXPECT_EQ(station.ErrorCode(), kErrAccessDenied);
    EXPECT_EQ(station.Error().text, refusal);
  }
  // Refused before anything was made there.
  EXPECT_TRUE(std::filesystem::is_empty(sshfs.shop()));
}

}  // namespace
}  // namespace gw
