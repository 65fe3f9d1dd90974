// gearwick backup of a shop of 100 000 orders: the same backup of an idle folder and of one
// where 8 stations commit back to back (each an order with two lines and its product's stock,
// over three files in one transaction), warm and with the data files' pages dropped first
// (cold); and the longest a station's commit took while the backup ran, beside the longest in
// a window as long with no backup. Data shaped like a shop's: a customer for every four
// orders, 300 products, three lines an order. Every repetition backs up a fresh copy of the
// shop, in a temporary folder of this run's own, and each backup is checked as a backup must
// be: made (status 0), every order with all its lines, the stock agreeing with the lines the
// backup holds, and the idle one holding exactly the shop's orders.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "admin/backup_command.h"
#include "admin/shop_files.h"
#include "core/records.h"
#include "platform/data/datafile.h"
#include "platform/data/folder_snapshot.h"
#include "platform/data/sqlite_station.h"
#include "platform/text/date.h"
#include "platform/text/number.h"
#include "platform/text/strings.h"
#include "support/bench_folder.h"
#include "support/ratio_reporter.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kOrders = 100000;
constexpr int kOrdersPerCustomer = 4;
constexpr int kProducts = 300;
constexpr int kLinesPerOrder = 3;
constexpr int kStations = 8;
constexpr std::int16_t kFirstStationProduct = 1000;   // each station books its own product
constexpr std::int32_t kFirstStationOrder = 1000000;  // and numbers its orders from here
constexpr int kStock = 90000;

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// The shop every repetition copies: built once per run.
const std::filesystem::path& masterShop() {
  static std::unique_ptr<gw::bench::BenchFolder> folder;
  if (folder) return folder->path();
  folder = std::make_unique<gw::bench::BenchFolder>("backup-shop");
  const auto& path = folder->path();
  std::fprintf(stderr, "building %d orders in %s ...\n", kOrders, path.c_str());
  gw::SqliteStation s(path);
  for (const gw::FileDecl* file : gw::admin::ShopFiles()) {
    s.CreateFile(*file);
    s.OpenFile(*file, gw::kOpenShared);
  }
  s.BeginTransaction(2, {&gw::CUSTOMER, &gw::PRODUCT, &gw::ORDERS, &gw::ITEM});
  for (int a = 1; a <= kOrders / kOrdersPerCustomer; ++a) {
    gw::ClearVariable(gw::BytesOf(gw::CUS), gw::CUSTOMER.fields, gw::ClearMode::Blank);
    gw::CUS.ACCOUNTNUMBER = a;
    gw::AssignString(gw::CUS.NAME, "Customer " + std::to_string(a));
    gw::AssignString(gw::CUS.CITY, "Akron");
    s.AddRecord(gw::CUSTOMER);
  }
  auto addProduct = [&](int item) {
    gw::ClearVariable(gw::BytesOf(gw::PRO), gw::PRODUCT.fields, gw::ClearMode::Blank);
    gw::PRO.ITEMNUMBER = static_cast<std::int16_t>(item);
    gw::AssignString(gw::PRO.DESCRIPTION, "Part " + std::to_string(item));
    gw::StoreDecimal(gw::PRO.UNITPRICE, gw::Number::FromUnits(1250 + item, 2));
    gw::StoreDecimal(gw::PRO.ONHAND, gw::Number(kStock));
    s.AddRecord(gw::PRODUCT);
  };
  for (int p = 1; p <= kProducts; ++p) addProduct(p);
  for (int i = 0; i < kStations; ++i) addProduct(kFirstStationProduct + i);
  std::mt19937 random(23);
  const std::int32_t firstDay = gw::MakeDate(1, 2, 2020);
  for (int n = 1; n <= kOrders; ++n) {
    gw::ClearVariable(gw::BytesOf(gw::ORD), gw::ORDERS.fields, gw::ClearMode::Blank);
    gw::ORD.ORDERNUMBER = n;
    gw::ORD.ACCOUNTNUMBER =
        1 + static_cast<std::int32_t>(random() % (kOrders / kOrdersPerCustomer));
    gw::ORD.ORDERDATE = firstDay + n / 40;
    s.AddRecord(gw::ORDERS);
    for (int line = 0; line < kLinesPerOrder; ++line) {
      gw::ClearVariable(gw::BytesOf(gw::ITM), gw::ITEM.fields, gw::ClearMode::Blank);
      gw::ITM.ORDERNUMBER = n;
      gw::ITM.ITEMNUMBER = static_cast<std::int16_t>(1 + random() % kProducts);
      gw::ITM.QUANTITY = 1;
      s.AddRecord(gw::ITEM);
    }
  }
  s.CommitTransaction();
  if (s.ErrorCode() != 0) {
    std::fprintf(stderr, "building failed: %d %s\n", s.ErrorCode(), s.Error().text.c_str());
    std::exit(1);
  }
  return path;
}

// A fresh copy of the shop, as a shop's folder at night: no station in it.
std::unique_ptr<gw::bench::BenchFolder> copyOfShop() {
  auto folder = std::make_unique<gw::bench::BenchFolder>("backup-run");
  for (const gw::FileDecl* file : gw::admin::ShopFiles()) {
    const std::string name = std::string(file->name) + ".gwd";
    std::filesystem::copy_file(masterShop() / name, folder->path() / name);
  }
  return folder;
}

// What the stations and the benchmark share across processes.
struct Board {
  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> windowStart{INT64_MAX};  // commits overlapping the window count
  std::atomic<std::int64_t> windowEnd{INT64_MAX};
  struct Station {
    std::atomic<std::int64_t> longest{0};  // ns, of the commits that overlapped the window
    std::atomic<std::int64_t> lastFinishedStart{0};
    std::atomic<std::int64_t> commits{0};
  } stations[kStations];
};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

// One station booking orders without a pause until told to stop; a commit's time runs from
// its first try (stations that keep one another out try again, as a clerk would) until it is
// done. Exits 1 at the first operation that fails.
[[noreturn]] void runStation(const std::filesystem::path& folder, Board& board, int index) {
  gw::SqliteStation s(folder);
  for (const gw::FileDecl* file : {&gw::ORDERS, &gw::ITEM, &gw::PRODUCT})
    s.OpenFile(*file, gw::kOpenShared);
  auto failed = [&] {
    if (s.ErrorCode() == 0) return false;
    std::fprintf(stderr, "station %d: %d %s\n", index, s.ErrorCode(), s.Error().text.c_str());
    return true;
  };
  if (failed()) std::_Exit(1);
  const auto product = static_cast<std::int16_t>(kFirstStationProduct + index);
  Board::Station& mine = board.stations[index];
  std::int32_t number = kFirstStationOrder * (index + 1);
  while (!board.stop.load()) {
    const std::int64_t started = nowNs();
    s.BeginTransaction(2, {&gw::ORDERS, &gw::ITEM, &gw::PRODUCT});
    while (s.ErrorCode() == gw::kErrLocked &&
           s.Error().text == "One of the files is locked by another station" && !board.stop) {
      s.BeginTransaction(2, {&gw::ORDERS, &gw::ITEM, &gw::PRODUCT});
    }
    if (board.stop) break;
    if (failed()) std::_Exit(1);
    gw::ClearVariable(gw::BytesOf(gw::ORD), gw::ORDERS.fields, gw::ClearMode::Blank);
    gw::ORD.ORDERNUMBER = number;
    gw::ORD.ACCOUNTNUMBER = 1;
    s.AddRecord(gw::ORDERS);
    for (int line = 0; line < 2 && !failed(); ++line) {
      gw::ClearVariable(gw::BytesOf(gw::ITM), gw::ITEM.fields, gw::ClearMode::Blank);
      gw::ITM.ORDERNUMBER = number;
      gw::ITM.ITEMNUMBER = product;
      gw::ITM.QUANTITY = static_cast<std::int16_t>(line + 1);
      s.AddRecord(gw::ITEM);
    }
    gw::PRO.ITEMNUMBER = product;
    s.GetByKey(gw::PRODUCT, gw::PRO_ITEMKEY);
    if (failed()) std::_Exit(1);
    gw::StoreDecimal(gw::PRO.ONHAND, gw::LoadDecimal(gw::PRO.ONHAND) - gw::Number(3));
    s.PutRecord(gw::PRODUCT);
    if (failed()) std::_Exit(1);
    s.CommitTransaction();
    if (failed()) std::_Exit(1);
    const std::int64_t finished = nowNs();
    if (finished >= board.windowStart.load() && started <= board.windowEnd.load()) {
      std::int64_t seen = mine.longest.load();
      while (finished - started > seen &&
             !mine.longest.compare_exchange_weak(seen, finished - started)) {
      }
    }
    mine.lastFinishedStart = started;
    ++mine.commits;
    ++number;
  }
  std::_Exit(0);
}

// The 8 stations, as processes of their own, for as long as this lives.
class BusyStations {
 public:
  explicit BusyStations(const std::filesystem::path& folder) {
    void* shared =
        ::mmap(nullptr, sizeof(Board), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    board_ = new (shared) Board;
    for (int i = 0; i < kStations; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        runStation(folder, *board_, i);
      }
      pids_.push_back(pid);
    }
    // At work: every station has committed a few times.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline &&
           !std::all_of(std::begin(board_->stations), std::end(board_->stations),
                        [](auto& s) { return s.commits >= 5; }))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~BusyStations() {
    board_->stop = true;
    for (pid_t pid : pids_) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed_ = true;
    }
    if (failed_) std::fprintf(stderr, "a station's write failed\n");
    ::munmap(board_, sizeof(Board));
  }
  BusyStations(const BusyStations&) = delete;
  BusyStations& operator=(const BusyStations&) = delete;

  void openWindow() {
    for (auto& s : board_->stations) s.longest = 0;
    board_->windowEnd = INT64_MAX;
    board_->windowStart = nowNs();
  }
  // The longest commit that overlapped the window, once every commit under way at its end
  // has finished; ns.
  std::int64_t closeWindow() {
    const std::int64_t end = nowNs();
    board_->windowEnd = end;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline &&
           !std::all_of(std::begin(board_->stations), std::end(board_->stations),
                        [&](auto& s) { return s.lastFinishedStart > end; }))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    board_->windowStart = INT64_MAX;
    std::int64_t longest = 0;
    for (auto& s : board_->stations) longest = std::max<std::int64_t>(longest, s.longest);
    return longest;
  }

 private:
  Board* board_ = nullptr;
  std::vector<pid_t> pids_;
  bool failed_ = false;
};

// Empty when the backup is what one must be; else what is wrong with it.
std::string wrongWithBackup(const std::filesystem::path& backup, bool idle) {
  std::string why;
  auto snapshot = gw::FolderSnapshot::Open(backup, gw::admin::ShopFiles(), why);
  if (!snapshot) return why;
  std::map<std::int32_t, int> lines;   // order -> lines
  std::map<std::int16_t, int> booked;  // a station's product -> quantity on its lines
  snapshot->ForEachRecord(
      gw::ORDERS,
      [&](std::int32_t, auto bytes) {
        gw::OrdersRecord r;
        std::memcpy(&r, bytes.data(), sizeof r);
        lines.emplace(r.ORDERNUMBER, 0);
      },
      why);
  std::string wrong;
  snapshot->ForEachRecord(
      gw::ITEM,
      [&](std::int32_t, auto bytes) {
        gw::ItemRecord r;
        std::memcpy(&r, bytes.data(), sizeof r);
        auto it = lines.find(r.ORDERNUMBER);
        if (it == lines.end())
          wrong = "a line without its order";
        else
          ++it->second;
        if (r.ITEMNUMBER >= kFirstStationProduct) booked[r.ITEMNUMBER] += r.QUANTITY;
      },
      why);
  if (!wrong.empty()) return wrong;
  for (const auto& [order, count] : lines) {
    if (count != (order >= kFirstStationOrder ? 2 : kLinesPerOrder))
      return "order " + std::to_string(order) + " has " + std::to_string(count) + " lines";
  }
  snapshot->ForEachRecord(
      gw::PRODUCT,
      [&](std::int32_t, auto bytes) {
        gw::ProductRecord r;
        std::memcpy(&r, bytes.data(), sizeof r);
        if (r.ITEMNUMBER >= kFirstStationProduct &&
            gw::LoadDecimal(r.ONHAND) != gw::Number(kStock - booked[r.ITEMNUMBER]))
          wrong =
              "the stock of product " + std::to_string(r.ITEMNUMBER) + " disagrees with its lines";
      },
      why);
  if (!wrong.empty()) return wrong;
  if (idle && lines.size() != static_cast<std::size_t>(kOrders)) return "orders missing";
  if (lines.size() < static_cast<std::size_t>(kOrders)) return "orders missing";
  return {};
}

// The longest commit of each repetition (ms), by benchmark: during the backup, and in as long
// a window before it with no backup.
std::map<std::string, std::vector<double>> gLongestWithBackup, gLongestWithout;
double gLastBusyBackupMs = 1500;

// One backup, its wall time alone.
void backup(benchmark::State& state, const std::string& name, bool busy, bool cold) {
  for (auto _ : state) {
    auto shop = copyOfShop();
    std::unique_ptr<BusyStations> stations;
    double without = 0;
    if (busy) {
      stations = std::make_unique<BusyStations>(shop->path());
      // A window as long as the last backup took, with no backup, for what the stations
      // keep one another waiting anyway.
      stations->openWindow();
      std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(gLastBusyBackupMs)));
      without = static_cast<double>(stations->closeWindow()) / 1e6;
    }
    // Cold: the data files' pages dropped. Busy stations bring back those they touch at once,
    // and their journals come and go meanwhile, so only the idle folder's drop is checked.
    if (cold && !gw::bench::DropCache(shop->path()) && !busy) {
      state.SkipWithError("this file system keeps the files cached");
      break;
    }
    const auto dest = shop->path() / "backup";
    std::ostringstream out, err;
    if (busy) stations->openWindow();
    const auto started = Clock::now();
    const int status = gw::admin::BackupFolder(shop->path(), dest, out, err);
    const auto finished = Clock::now();
    const double seconds = std::chrono::duration<double>(finished - started).count();
    state.SetIterationTime(seconds);
    if (busy) {
      const double with = static_cast<double>(stations->closeWindow()) / 1e6;
      gLongestWithBackup[name].push_back(with);
      gLongestWithout[name].push_back(without);
      state.counters["longest_commit_ms"] = with;
      state.counters["without_backup_ms"] = without;
      gLastBusyBackupMs = seconds * 1e3;
    }
    stations.reset();
    if (status != 0) {
      state.SkipWithError(("backup failed: " + err.str()).c_str());
      break;
    }
    if (const std::string wrong = wrongWithBackup(dest, !busy); !wrong.empty()) {
      state.SkipWithError(("the backup is wrong: " + wrong).c_str());
      break;
    }
  }
}

void Idle(benchmark::State& state) {
  backup(state, "Idle", false, false);
}
void IdleCold(benchmark::State& state) {
  backup(state, "IdleCold", false, true);
}
void Busy(benchmark::State& state) {
  backup(state, "Busy", true, false);
}
void BusyCold(benchmark::State& state) {
  backup(state, "BusyCold", true, true);
}

BENCHMARK(Idle)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(IdleCold)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(Busy)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BusyCold)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

void printFigures(const char* what, std::vector<double> v) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  std::printf("%-48s min %9.3f  median %9.3f  max %9.3f ms (%zu runs)\n", what, v.front(),
              v[v.size() / 2], v.back(), v.size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  gw::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nbackup of %d orders (%d lines), wall time:\n", kOrders, kOrders * kLinesPerOrder);
  reporter.PrintFigures("idle folder, warm", "Idle", 1e3);
  reporter.PrintFigures("idle folder, cold", "IdleCold", 1e3);
  reporter.PrintFigures("8 stations committing, warm", "Busy", 1e3);
  reporter.PrintFigures("8 stations committing, cold", "BusyCold", 1e3);
  const double ratio =
      gw::bench::RatioReporter::Ratio(reporter.Seconds("Busy"), reporter.Seconds("Idle"));
  if (ratio > 0) std::printf("busy / idle (warm medians) = %.2f\n", ratio);
  std::printf("\nlongest commit a station saw:\n");
  for (const auto& [name, longest] : gLongestWithBackup) {
    printFigures((name + ": while the backup ran").c_str(), longest);
    printFigures((name + ": as long a window, no backup").c_str(), gLongestWithout[name]);
  }
  benchmark::Shutdown();
  return 0;
}
