// A backup beside stations that commit back to back, as every station of a busy shop may: each
// backup gets its moment, and no station's write fails for it.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

#include "admin/backup_command.h"
#include "admin/shop_fixture.h"
#include "platform/data/folder_snapshot.h"
#include "platform/data/sqlite_station.h"

namespace gw::admintest {
namespace {

constexpr std::int16_t kFirstProduct = 30;
constexpr int kStations = 4;

// A station's process, as a busy counter books jobs: orders of two lines of its own product,
// each order with its lines and the product's stock in one transaction over three files, or
// (one station) new customers each written alone; one after the other without a pause,
// until `stop` exists. Exits 1 at the first operation that fails, saying which on stderr.
pid_t startBusyStation(const std::filesystem::path& folder, const std::filesystem::path& stop,
                       int station) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that failed
  SqliteStation s(folder);
  for (const FileDecl* file : {&ORDERS, &ITEM, &PRODUCT, &CUSTOMER}) s.OpenFile(*file, kOpenShared);
  auto failed = [&] {
    if (s.ErrorCode() == 0) return false;
    std::fprintf(stderr, "station %d: %d %s\n", station, s.ErrorCode(), s.Error().text.c_str());
    return true;
  };
  if (failed()) std::_Exit(3);
  const auto product = static_cast<std::int16_t>(kFirstProduct + station);
  for (std::int32_t number = 1000000 * (station + 1); !std::filesystem::exists(stop);) {
    if (station == 1) {
      ClearVariable(BytesOf(CUS), CUSTOMER.fields, ClearMode::Blank);
      CUS.ACCOUNTNUMBER = number++;
      CUS.NAME = "Walk-in customer";
      s.AddRecord(CUSTOMER);
      if (failed()) std::_Exit(1);
      continue;
    }
    s.BeginTransaction(2, {&ORDERS, &ITEM, &PRODUCT});
    // Stations that commit back to back can keep one another out past the wait: that one
    // tries again, as a clerk would. Waiting for a backup never fails so.
    if (s.ErrorCode() == kErrLocked &&
        s.Error().text == "One of the files is locked by another station") {
      continue;
    }
    if (failed()) std::_Exit(1);
    ClearVariable(BytesOf(ORD), ORDERS.fields, ClearMode::Blank);
    ORD.ORDERNUMBER = number;
    ORD.ACCOUNTNUMBER = 1;
    s.AddRecord(ORDERS);
    for (int line = 0; line < 2 && !failed(); ++line) {
      ClearVariable(BytesOf(ITM), ITEM.fields, ClearMode::Blank);
      ITM.ORDERNUMBER = number;
      ITM.ITEMNUMBER = product;
      ITM.QUANTITY = static_cast<std::int16_t>(line + 1);
      s.AddRecord(ITEM);
    }
    if (failed()) std::_Exit(1);
    PRO.ITEMNUMBER = product;
    s.GetByKey(PRODUCT, PRO_ITEMKEY);
    if (failed()) std::_Exit(1);
    StoreDecimal(PRO.ONHAND, LoadDecimal(PRO.ONHAND) - Number(3));
    s.PutRecord(PRODUCT);
    if (failed()) std::_Exit(1);
    s.CommitTransaction();
    if (failed()) std::_Exit(1);
    ++number;
  }
  std::_Exit(0);
}

long long ordersIn(const std::filesystem::path& folder) {
  std::string why;
  long long orders = 0;
  if (auto snapshot = FolderSnapshot::Open(folder, admin::ShopFiles(), why)) {
    snapshot->ForEachRecord(
        ORDERS, [&](auto, auto) { ++orders; }, why);
  }
  return orders;
}

TEST(BackupLoadTest, EveryBackupIsMadeWhileStationsCommitBackToBack) {
  ShopFolder shop;
  shop.addSoundShop();
  for (int i = 0; i < kStations; ++i) {
    shop.addProduct(static_cast<std::int16_t>(kFirstProduct + i), "Brake pads", 4500);
  }
  shop.closeAll();
  const auto stop = shop.path() / "stop";
  std::vector<pid_t> stations;
  for (int i = 0; i < kStations; ++i) stations.push_back(startBusyStation(shop.path(), stop, i));
  struct Reaper {
    std::vector<pid_t>& pids;
    std::filesystem::path stop;
    std::vector<int> statuses;
    void finish() {
      std::ofstream(stop.string()) << "stop";
      for (pid_t pid : pids) {
        int status = -1;
        ::waitpid(pid, &status, 0);
        statuses.push_back(status);
      }
      pids.clear();
    }
    ~Reaper() { finish(); }
  } reaper{stations, stop, {}};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ordersIn(shop.path()) < 50 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  for (int i = 0; i < 8; ++i) {
    const auto dest = shop.path() / ("backup-" + std::to_string(i));
    std::ostringstream out, err;
    EXPECT_EQ(admin::BackupFolder(shop.path(), dest, out, err), 0) << out.str() << err.str();
  }
  reaper.finish();
  for (int status : reaper.statuses) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "a station's write failed beside the backups (status " << status << ")";
  }
}

}  // namespace
}  // namespace gw::admintest
