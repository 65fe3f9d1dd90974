#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "admin/backup_command.h"
#include "admin/shop_fixture.h"
#include "platform/data/folder_snapshot.h"
#include "platform/data/sqlite_station.h"

namespace gw::admintest {
namespace {

using admin::BackupFolder;
using admin::CheckFolder;

struct Counts {
  long long orders = 0, lines = 0;
};

Counts countOf(const std::filesystem::path& folder) {
  Counts c;
  std::string why;
  auto snapshot = FolderSnapshot::Open(folder, admin::ShopFiles(), why);
  EXPECT_TRUE(snapshot) << why;
  if (!snapshot) return c;
  snapshot->ForEachRecord(
      ORDERS, [&](auto, auto) { ++c.orders; }, why);
  snapshot->ForEachRecord(
      ITEM, [&](auto, auto) { ++c.lines; }, why);
  return c;
}

// Another station's process: orders with two lines each, each order and its lines in one
// transaction, until told to stop. After each commit it rests as long as the commit took, as a
// station does between orders: SQLite's readers do not queue for a lock, so a writer that
// commits back to back on a slow disk holds the files' commit lock nearly all the time, and
// the snapshot, which never holds up a commit, could find no moment to start in.
pid_t startOrderWriter(const std::filesystem::path& folder, const std::filesystem::path& stop) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that failed
  SqliteStation station(folder);
  station.OpenFile(ORDERS, kOpenShared);
  station.OpenFile(ITEM, kOpenShared);
  if (station.ErrorCode() != 0) std::_Exit(3);
  for (std::int32_t number = 1000;
       !std::filesystem::exists(stop) && std::filesystem::exists(folder); ++number) {
    station.BeginTransaction(2, {&ORDERS, &ITEM});
    if (station.ErrorCode() != 0) continue;  // a backup in the way: try again
    ClearVariable(BytesOf(ORD), ORDERS.fields, ClearMode::Blank);
    ORD.ORDERNUMBER = number;
    ORD.ACCOUNTNUMBER = 1;
    station.AddRecord(ORDERS);
    bool ok = station.ErrorCode() == 0;
    for (std::int16_t item : {10, 20}) {
      ClearVariable(BytesOf(ITM), ITEM.fields, ClearMode::Blank);
      ITM.ORDERNUMBER = number;
      ITM.ITEMNUMBER = item;
      ITM.QUANTITY = 1;
      if (ok) station.AddRecord(ITEM);
      ok = ok && station.ErrorCode() == 0;
    }
    const auto commitStarted = std::chrono::steady_clock::now();
    if (ok) {
      station.CommitTransaction();
    } else {
      station.RollbackTransaction();
    }
    std::this_thread::sleep_for(std::chrono::steady_clock::now() - commitStarted);
    if (!ok) --number;  // the same number again
  }
  std::_Exit(0);
}

TEST(BackupTest, CopiesTakenWhileAnotherProcessAddsOrdersAgreeWithThemselves) {
  ShopFolder shop;
  shop.addSoundShop();
  shop.closeAll();
  const auto stop = shop.path() / "stop";
  const pid_t writer = startOrderWriter(shop.path(), stop);
  ASSERT_GT(writer, 0);
  struct Reaper {
    pid_t pid;
    std::filesystem::path stop;
    int status = -1;
    int finish() {
      if (pid > 0) {
        std::ofstream(stop.string()) << "stop";
        ::waitpid(pid, &status, 0);
        pid = 0;
      }
      return status;
    }
    ~Reaper() { finish(); }
  } reaper{writer, stop};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (countOf(shop.path()).orders < 20 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  long long lastOrders = 0;
  for (int i = 0; i < 5; ++i) {
    const auto dest = shop.path() / ("backup-" + std::to_string(i));
    std::ostringstream out, err;
    ASSERT_EQ(BackupFolder(shop.path(), dest, out, err), 0) << out.str() << err.str();
    const admin::CheckReport report = CheckFolder(dest);
    EXPECT_TRUE(report.ran && report.findings.empty()) << out.str();
    const Counts c = countOf(dest);
    // Two orders of three lines to start with, then two lines an order: no order is in the
    // copy without its lines, and no line without its order.
    EXPECT_EQ(c.lines, 3 + 2 * (c.orders - 2)) << "orders " << c.orders;
    EXPECT_GE(c.orders, lastOrders);
    lastOrders = c.orders;
  }
  const int status = reaper.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(lastOrders, 20);
}

TEST(BackupTest, ArchiveHoldsOneFolderOfSoundFiles) {
  ShopFolder shop;
  shop.addSoundShop();
  const auto dest = shop.path() / "friday.tar.gz";
  std::ostringstream out, err;
  ASSERT_EQ(BackupFolder(shop.path(), dest, out, err), 0) << err.str();
  const auto unpacked = shop.path() / "unpacked";
  std::filesystem::create_directory(unpacked);
  const std::string tar = "tar -xzf '" + dest.string() + "' -C '" + unpacked.string() + "'";
  ASSERT_EQ(std::system(tar.c_str()), 0);
  const admin::CheckReport report = CheckFolder(unpacked / "friday");
  EXPECT_TRUE(report.ran && report.findings.empty());
  EXPECT_EQ(report.filesChecked, 6);
  EXPECT_EQ(report.records, 9);
  // Nothing of the work is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(shop.path())) {
    EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
  }
}

TEST(BackupTest, RefusesWhatWouldOverwriteOrCopyNothing) {
  ShopFolder shop;
  shop.addSoundShop();
  const auto existing = shop.path() / "existing";
  std::filesystem::create_directory(existing);
  std::ofstream(existing / "keep") << "mine";
  const auto empty = shop.path() / "empty";
  std::filesystem::create_directory(empty);
  const auto plain = shop.path() / "plain";
  std::ofstream(plain) << "a file";
  struct Case {
    std::filesystem::path from, dest;
    std::string message;
  } cases[] = {
      {shop.path(), existing, "already exists"},
      {shop.path(), shop.path() / "no" / "such" / "x.tar.gz",
       "the folder " + (shop.path() / "no" / "such").string() + " does not exist"},
      {shop.path(), plain / "x", "plain is not a folder"},
      {empty, shop.path() / "nothing", "no data files"},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(BackupFolder(c.from, c.dest, out, err), 2) << c.dest;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  }
  EXPECT_TRUE(std::filesystem::exists(existing / "keep"));
  EXPECT_FALSE(std::filesystem::exists(shop.path() / "nothing"));
}

TEST(BackupTest, DataOnAServerIsLeftToTheServersOwnTools) {
  ShopFolder shop;
  ::setenv("GEARWICK_DATABASE", "host=/nonexistent", 1);
  std::ostringstream out, err;
  const std::vector<std::string> args = {(shop.path() / "copy").string()};
  const int status = admin::BackupCommand(args, out, err);
  ::unsetenv("GEARWICK_DATABASE");
  EXPECT_EQ(status, 2);
  EXPECT_NE(err.str().find("pg_dump"), std::string::npos) << err.str();
  EXPECT_FALSE(std::filesystem::exists(shop.path() / "copy"));
}

}  // namespace
}  // namespace gw::admintest
