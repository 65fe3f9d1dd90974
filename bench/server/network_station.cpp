// One station of bench/server/network.sh, which runs it in a network namespace of its own,
// across a link with a set delay to the server's namespace. For each action a user feels it
// prints the wall time and the round trips the station waited on (ServerRoundTrips), min,
// median and max of five:
//   - the Customers, Products and Invoices lists with the real procedures on the headless
//     screen: the first screen (from the call, its file's open included), PgDn, End, a typed
//     locator letter, Enter to the change form waiting for its first key, a letter typed into
//     the form's field;
//   - the save of an order line (the order's check, the line's write, the product's hold and
//     stock booking, the commit), as the item form's OK makes it;
//   - a whole order entered by keys from Ins to its saved line, with the lookups and the Items
//     list;
//   - the Invoices list's full load over 10 000 and 100 000 orders (from the call until the
//     list waits for a key).
// An action whose five would outlast the time budget runs fewer times, or not at all, judged
// by the round trips a run at no delay counted (the counts file); the line says so.
//
//   network_station build CONNECTION       the shop's files in schemas net10000 and net100000
//   network_station run CONNECTION COUNTS RTT_MS [--short]
//   network_station sqlite                 the full loads on SQLite files, for comparison
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/open_data_file.h"
#include "core/records.h"
#include "core/requests.h"
#include "forms/stock_booking.h"
#include "platform/data/datafile.h"
#include "platform/data/pg_station.h"
#include "platform/data/sqlite_station.h"
#include "platform/error.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/keys.h"
#include "platform/screen/screen.h"
#include "platform/text/number.h"
#include "platform/text/strings.h"
#include "procedures.h"
#include "support/bench_folder.h"

namespace gw {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCustomers = 2000;
constexpr int kProducts = 1000;
constexpr int kLinesPerOrder = 2;
constexpr int kRepetitions = 5;
constexpr const char* kSmall = "net10000";
constexpr const char* kLarge = "net100000";

// --- the shop's files

// Records a shop's: a customer for every few orders, two lines an order, products in stock.
void buildShop(Station& s, int orders) {
  CustomerRecord cus{};
  ProductRecord pro{};
  OrdersRecord ord{};
  ItemRecord itm{};
  StateRecord sta{};
  const FileDecl customers = WithBuffer(CUSTOMER, BytesOf(cus));
  const FileDecl products = WithBuffer(PRODUCT, BytesOf(pro));
  const FileDecl orderFile = WithBuffer(ORDERS, BytesOf(ord));
  const FileDecl items = WithBuffer(ITEM, BytesOf(itm));
  const FileDecl states = WithBuffer(STATE, BytesOf(sta));
  for (const FileDecl* f : {&customers, &products, &orderFile, &items, &states}) {
    s.CreateFile(*f);
    s.OpenFile(*f, kOpenShared);
  }
  std::mt19937 random(5);
  s.BeginTransaction(5, {&customers, &products, &orderFile, &items, &states});
  ClearVariable(BytesOf(sta), STATE.fields, ClearMode::Blank);
  AssignString(sta.STATECODE, "IL");
  AssignString(sta.STATENAME, "Illinois");
  s.AddRecord(states);
  for (int i = 1; i <= kCustomers; ++i) {
    ClearVariable(BytesOf(cus), CUSTOMER.fields, ClearMode::Blank);
    cus.ACCOUNTNUMBER = i;
    char name[32];
    std::snprintf(name, sizeof name, "%c%c Motors %u", 'A' + static_cast<int>(random() % 26),
                  'a' + static_cast<int>(random() % 26), static_cast<unsigned>(random() % 400));
    AssignString(cus.NAME, name);
    AssignString(cus.ADDRESS1, "12 Elm St");
    AssignString(cus.CITY, "Springfield");
    AssignString(cus.STATE, "IL");
    StoreDecimal(cus.ZIP, Number(62704));
    s.AddRecord(customers);
  }
  for (int i = 1; i <= kProducts; ++i) {
    ClearVariable(BytesOf(pro), PRODUCT.fields, ClearMode::Blank);
    pro.ITEMNUMBER = static_cast<std::int16_t>(i);
    AssignString(pro.DESCRIPTION, "Part " + std::to_string(random() % 900));
    StoreDecimal(pro.UNITPRICE, Number::FromUnits(1000 + i, 2));
    StoreDecimal(pro.ONHAND, Number(90000));
    StoreDecimal(pro.AVAIL, Number(90000));
    StoreDecimal(pro.TAX, Number::FromUnits(625, 2));
    s.AddRecord(products);
  }
  for (int n = 1; n <= orders; ++n) {
    ClearVariable(BytesOf(ord), ORDERS.fields, ClearMode::Blank);
    ord.ORDERNUMBER = n;
    ord.ACCOUNTNUMBER = static_cast<std::int32_t>(1 + random() % kCustomers);
    ord.ORDERDATE = 80000 + n / 40;
    AssignString(ord.SHIPTO, "Shop");
    AssignString(ord.MAKE, "Ford");
    s.AddRecord(orderFile);
    for (int l = 0; l < kLinesPerOrder; ++l) {
      ClearVariable(BytesOf(itm), ITEM.fields, ClearMode::Blank);
      itm.ORDERNUMBER = n;
      itm.ITEMNUMBER = static_cast<std::int16_t>(1 + random() % kProducts);
      itm.QUANTITY = 1;
      StoreDecimal(itm.EXTENDED, Number::FromUnits(1500, 2));
      s.AddRecord(items);
    }
  }
  s.CommitTransaction();
  if (s.ErrorCode() != 0) std::fprintf(stderr, "building failed: %s\n", s.Error().text.c_str());
  for (const FileDecl* f : {&customers, &products, &orderFile, &items, &states}) s.CloseFile(*f);
}

// --- measuring

struct Sample {
  double ms = 0;
  std::int64_t trips = 0;
};

// Marks in a key script: the time and the round trips when the program reached it.
class Marks {
 public:
  KeyScript at(const std::string& name) {
    return Checkpoint([this, name](HeadlessBackend&) {
      marks_[name] = {
          std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count(),
          data::ServerRoundTrips()};
    });
  }
  void start(const std::string& name) {
    marks_[name] = {
        std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count(),
        data::ServerRoundTrips()};
  }
  Sample between(const std::string& from, const std::string& to) const {
    const Sample& a = marks_.at(from);
    const Sample& b = marks_.at(to);
    return {b.ms - a.ms, b.trips - a.trips};
  }
  bool has(const std::string& name) const { return marks_.count(name) > 0; }

 private:
  std::map<std::string, Sample> marks_;
};

// The samples of every action, in the order first seen.
class Table {
 public:
  void add(const std::string& action, Sample s) {
    if (!samples_.count(action)) order_.push_back(action);
    samples_[action].push_back(s);
  }
  void skip(const std::string& action, const std::string& why) {
    if (!samples_.count(action)) order_.push_back(action);
    samples_[action];
    why_[action] = why;
  }
  // One line an action: ms min/median/max, round trips min/median/max, runs; the ping beside.
  void print(const std::string& ping) const {
    for (const auto& action : order_) {
      std::vector<Sample> v = samples_.at(action);
      if (v.empty()) {
        std::printf("%-40s %s | ping %s\n", action.c_str(), why_.at(action).c_str(), ping.c_str());
        continue;
      }
      auto stat = [&](auto get) {
        std::vector<double> x;
        for (const Sample& s : v) x.push_back(get(s));
        std::sort(x.begin(), x.end());
        return std::array<double, 3>{x.front(), x[x.size() / 2], x.back()};
      };
      const auto ms = stat([](const Sample& s) { return s.ms; });
      const auto trips = stat([](const Sample& s) { return static_cast<double>(s.trips); });
      std::printf("%-40s %9.2f %9.2f %9.2f ms | %6.0f %6.0f %6.0f trips | %zu runs | ping %s\n",
                  action.c_str(), ms[0], ms[1], ms[2], trips[0], trips[1], trips[2], v.size(),
                  ping.c_str());
    }
  }
  // "action trips" lines: what a run at no delay counted, for later runs' budgets.
  void writeCounts(const std::string& path) const {
    std::ofstream out(path);
    for (const auto& [action, v] : samples_) {
      std::int64_t most = 0;
      for (const Sample& s : v) most = std::max(most, s.trips);
      if (!v.empty()) out << most << " " << action << "\n";
    }
  }

 private:
  std::vector<std::string> order_;
  std::map<std::string, std::vector<Sample>> samples_;
  std::map<std::string, std::string> why_;
};

// How many runs of an action fit its share of the budget, judged by its round trips at no
// delay; 0 when not even one does.
class Budget {
 public:
  Budget(const std::string& countsFile, double rttMs, double secondsPerAction)
      : rttMs_(rttMs), seconds_(secondsPerAction) {
    std::ifstream in(countsFile);
    std::int64_t trips = 0;
    std::string action;
    while (in >> trips && std::getline(in >> std::ws, action)) trips_[action] = trips;
  }
  int runs(const std::string& action, std::string& why) const {
    const auto it = trips_.find(action);
    if (it == trips_.end()) return kRepetitions;  // not counted yet: the run at no delay
    const double one = static_cast<double>(it->second) * rttMs_ / 1000.0;
    const int fit = one <= 0 ? kRepetitions : static_cast<int>(seconds_ / one);
    if (fit < 1) {
      char text[128];
      std::snprintf(text, sizeof text, "not run: %lld round trips at %.2f ms, about %.0f s a run",
                    static_cast<long long>(it->second), rttMs_, one);
      why = text;
    }
    return std::clamp(fit, 0, kRepetitions);
  }
  double seconds() const { return seconds_; }

 private:
  std::map<std::string, std::int64_t> trips_;
  double rttMs_;
  double seconds_;
};

// A program station on the server's schema for the life of one run, as the program starts:
// connected before the first procedure.
struct ProgramOn {
  explicit ProgramOn(const std::string& connection, const std::string& schema)
      : station(ServerStation(connection, schema)), use(*station) {
    station->Connect();
    if (station->ErrorCode() != 0) {
      std::fprintf(stderr, "cannot connect: %s\n", station->Error().text.c_str());
      std::exit(1);
    }
  }
  std::unique_ptr<Station> station;
  ProgramStationOverride use;
};

// One run of a list procedure: its first screen, PgDn, End, a locator letter, the change form
// opened with Enter and a letter typed in its first field, then Esc out of form and list.
void listRun(const std::string& name, void (*list)(), const KeyScript& locator, Table& table) {
  HeadlessBackend backend;
  ScreenSession session(backend);
  Marks m;
  // Pause(): the keys stay hidden from the polls of a list that is still loading.
  backend.Feed(Pause() + m.at("shown") + key::PgDn + Pause() + m.at("pgdn") + key::End + Pause() +
               m.at("end") + locator + Pause() + m.at("located") + key::Enter + Pause() +
               m.at("form") + Keys("x") + Pause() + m.at("typed") + key::Esc + Pause() +
               m.at("back") + key::Esc);
  m.start("call");
  SetIdleHook([] { ProgramStation().EndReadBurst(); });
  try {
    list();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
  }
  SetIdleHook({});
  if (!m.has("back")) return;
  table.add(name + ": whole run", m.between("call", "back"));
  table.add(name + ": first screen", m.between("call", "shown"));
  table.add(name + ": PgDn", m.between("shown", "pgdn"));
  table.add(name + ": End", m.between("pgdn", "end"));
  table.add(name + ": typed locator", m.between("end", "located"));
  table.add(name + ": open change form", m.between("located", "form"));
  table.add(name + ": a key typed in the form", m.between("form", "typed"));
  table.add(name + ": Esc, list current again", m.between("typed", "back"));
}

// From the call until the whole list has loaded and waits for a key.
void fullLoad(const std::string& action, Table& table) {
  HeadlessBackend backend;
  ScreenSession session(backend);
  Marks m;
  backend.Feed(Pause() + m.at("loaded") + key::Esc);
  m.start("call");
  InvoicesList();
  if (m.has("loaded")) table.add(action, m.between("call", "loaded"));
}

// The item form's OK on a new line of order `order`: WriteLineAndBookStock as the form calls
// it, with the product as the form read it.
void saveLine(std::int32_t order, std::int16_t product, Table& table) {
  OpenedFile items(ITEM), products(PRODUCT), orders(ORDERS);
  ORD.ORDERNUMBER = order;
  HoldNext(ORDERS, 2);  // the order form holds its order while its lines are entered
  GetByKey(ORDERS, ORD_ORDERKEY);
  ClearVariable(BytesOf(ITM), ITEM.fields, ClearMode::Blank);
  ITM.ORDERNUMBER = order;
  ITM.ITEMNUMBER = product;
  ITM.QUANTITY = 1;
  PRO.ITEMNUMBER = product;
  GetByKey(PRODUCT, PRO_ITEMKEY);
  ProgramStation().EndReadBurst();  // the user types the line before the OK
  const ProductOnForm shown{PRO, LoadDecimal(PRO.TAX), LoadDecimal(PRO.LABOR)};
  Marks m;
  m.start("ok");
  const Booking b = WriteLineAndBookStock(LineWrite::Add, ITM, shown);
  m.start("saved");
  if (b == Booking::Written) {
    table.add("order line saved", m.between("ok", "saved"));
  } else {
    std::fprintf(stderr, "the line was not saved: %d %s\n", ErrorCode(), ErrorText().c_str());
  }
  ReleaseRecord(ORDERS);
}

// Ins in the Invoices list's place: the order form adds an order for customer 42 and, through
// View Items, a line of product 5, three of them; Esc leaves the Items list and the form.
void wholeOrder(Table& table) {
  HeadlessBackend backend;
  ScreenSession session(backend);
  Marks m;
  backend.Feed(Keys("42") + key::Enter + key::Alt('V') + key::Ins + Keys("5") + key::Tab +
               Keys("3") + key::Tab + key::Alt('O') + Pause() + m.at("saved") + key::Esc);
  OpenedFile invoices(ORDERS);
  SetIdleHook([] { ProgramStation().EndReadBurst(); });
  m.start("ins");
  SetPendingKey(AddRequest);
  try {
    OrderForm();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "order: %s\n", e.what());
  }
  SetIdleHook({});
  if (m.has("saved")) table.add("whole order saved", m.between("ins", "saved"));
}

// The runs the budget allows, judged again by the time they take: a link's delay can make an
// action cost more round trips than it did at no delay.
template <class Run>
void repeat(const std::string& action, const Budget& budget, Table& table, Run run) {
  std::string why;
  const int runs = budget.runs(action, why);
  if (runs == 0) table.skip(action, why);
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < runs; ++i) {
    if (i > 0) {
      const double spent = std::chrono::duration<double>(Clock::now() - start).count();
      if (spent + spent / i > budget.seconds()) break;
    }
    run();
  }
}

int runActions(const std::string& connection, const std::string& counts, double rttMs,
               bool shortForm) {
  // A full form gives each action about two minutes; the short one, twenty seconds.
  const Budget budget(counts, rttMs, shortForm ? 20 : 120);
  Table table;
  {
    ProgramOn program(connection, kSmall);
    struct List {
      const char* name;
      void (*procedure)();
      KeyScript locator;
    };
    const List lists[] = {{"Customers list", CustomersList, Keys("M")},
                          {"Products list", ProductsList, Keys("P")},
                          {"Invoices list", InvoicesList, Keys("5")}};
    for (const List& l : lists) {
      repeat(std::string(l.name) + ": whole run", budget, table,
             [&] { listRun(l.name, l.procedure, l.locator, table); });
    }
    std::mt19937 random(9);
    repeat("order line saved", budget, table, [&] {
      saveLine(static_cast<std::int32_t>(1 + random() % 10000),
               static_cast<std::int16_t>(1 + random() % kProducts), table);
    });
    repeat("whole order saved", budget, table, [&] { wholeOrder(table); });
    repeat("Invoices full load, 10 000 orders", budget, table,
           [&] { fullLoad("Invoices full load, 10 000 orders", table); });
  }
  if (!shortForm) {
    ProgramOn program(connection, kLarge);
    repeat("Invoices full load, 100 000 orders", budget, table,
           [&] { fullLoad("Invoices full load, 100 000 orders", table); });
  }
  char ping[32];
  std::snprintf(ping, sizeof ping, "%.3f ms", rttMs);
  std::printf("%-40s %29s | %20s |\n", "action", "wall time min/median/max",
              "round trips min/med/max");
  table.print(ping);
  std::fflush(stdout);
  if (rttMs <= 0 || !std::ifstream(counts)) table.writeCounts(counts);
  return 0;
}

// The same full loads on SQLite files in a folder of their own.
int sqliteLoads() {
  Table table;
  for (const auto& [orders, action] :
       {std::pair{10000, "SQLite: Invoices full load, 10 000 orders"},
        std::pair{100000, "SQLite: Invoices full load, 100 000 orders"}}) {
    bench::BenchFolder folder("network");
    {
      SqliteStation builder(folder.path());
      std::fprintf(stderr, "building %d orders in SQLite files ...\n", orders);
      buildShop(builder, orders);
    }
    SqliteStation station(folder.path());
    ProgramStationOverride use(station);
    for (int i = 0; i < kRepetitions; ++i) fullLoad(action, table);
  }
  table.print("none (files)");
  return 0;
}

}  // namespace
}  // namespace gw

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "build" && argc == 3) {
    for (const auto& [schema, orders] :
         {std::pair{gw::kSmall, 10000}, std::pair{gw::kLarge, 100000}}) {
      std::fprintf(stderr, "building %d orders in schema %s ...\n", orders, schema);
      auto s = gw::ServerStation(argv[2], schema);
      gw::buildShop(*s, orders);
      if (s->ErrorCode() != 0) return 1;
    }
    return 0;
  }
  if (what == "run" && (argc == 5 || argc == 6)) {
    return gw::runActions(argv[2], argv[3], std::atof(argv[4]),
                          argc == 6 && std::string(argv[5]) == "--short");
  }
  if (what == "sqlite" && argc == 2) return gw::sqliteLoads();
  std::fputs(
      "usage: network_station build CONNECTION | run CONNECTION COUNTS RTT_MS [--short] | "
      "sqlite\n",
      stderr);
  return 2;
}
