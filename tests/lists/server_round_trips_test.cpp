// What the stations of a shop wait on across a network: the round trips (ServerRoundTrips) of
// each list screen and key, of typing in a form, and of the save of an order line, on the
// server back end with the real procedures, at two sizes of the files. Each costs the same
// few round trips whatever the size, so a change that reads a record per statement fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/open_data_file.h"
#include "core/records.h"
#include "forms/stock_booking.h"
#include "platform/data/datafile.h"
#include "platform/data/pg_station.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/keys.h"
#include "platform/screen/screen.h"
#include "platform/text/number.h"
#include "platform/text/strings.h"
#include "procedures.h"
#include "support/test_server.h"

namespace gw {
namespace {

// A list screen or key: at most this many round trips.
constexpr std::int64_t kScreenTrips = 2;
// The save of an order line: the start with its locks, the line's add, the product read with
// its hold, its write, the commit. The order's check needs none: the order form holds the order
// while its lines are entered.
constexpr std::int64_t kLineSaveTrips = 4;

// Round trips between the marks of a key script.
class Trips {
 public:
  KeyScript at(const std::string& name) {
    return Checkpoint([this, name](HeadlessBackend&) { at_[name] = data::ServerRoundTrips(); });
  }
  void mark(const std::string& name) { at_[name] = data::ServerRoundTrips(); }
  std::int64_t between(const std::string& from, const std::string& to) const {
    return at_.at(to) - at_.at(from);
  }
  bool has(const std::string& name) const { return at_.count(name) > 0; }

 private:
  std::map<std::string, std::int64_t> at_;
};

// The shop's files on a schema of their own with `records` customers, products and orders
// (two lines each), and the program's station on it, connected as at start-up.
class ServerRoundTrips : public ::testing::TestWithParam<int> {
 protected:
  ServerRoundTrips() {
    const std::string& server = testsupport::TestServer::Get().connection();
    if (server.empty()) return;
    const std::string schema = testsupport::TestServer::FreshSchema();
    seed(*ServerStation(server, schema), GetParam());
    program_ = ServerStation(server, schema);
    use_ = std::make_unique<ProgramStationOverride>(*program_);
    program_->Connect();
    SetIdleHook([] { ProgramStation().EndReadBurst(); });
  }
  ~ServerRoundTrips() override { SetIdleHook({}); }

  void SetUp() override {
    ASSERT_NE("", testsupport::TestServer::Get().connection())
        << testsupport::TestServer::Get().why();
    ASSERT_EQ(0, program_->ErrorCode()) << program_->Error().text;
  }

  static void seed(Station& s, int records) {
    CustomerRecord cus{};
    ProductRecord pro{};
    OrdersRecord ord{};
    ItemRecord itm{};
    const FileDecl files[] = {WithBuffer(CUSTOMER, BytesOf(cus)), WithBuffer(PRODUCT, BytesOf(pro)),
                              WithBuffer(ORDERS, BytesOf(ord)), WithBuffer(ITEM, BytesOf(itm))};
    for (const FileDecl& f : files) {
      s.CreateFile(f);
      s.OpenFile(f, kOpenShared);
      ClearVariable(f.buffer, f.fields, ClearMode::Blank);
    }
    s.BeginTransaction(5, {&files[0], &files[1], &files[2], &files[3]});
    for (int i = 1; i <= records; ++i) {
      cus.ACCOUNTNUMBER = i;
      AssignString(cus.NAME, "Motors " + std::to_string(i * 7919 % records));
      s.AddRecord(files[0]);
      pro.ITEMNUMBER = static_cast<std::int16_t>(i);
      AssignString(pro.DESCRIPTION, "Part " + std::to_string(i * 31 % records));
      StoreDecimal(pro.ONHAND, Number(9000));
      s.AddRecord(files[1]);
      ord.ORDERNUMBER = i;
      ord.ACCOUNTNUMBER = 1 + i % records;
      ord.ORDERDATE = 80000 + i;
      s.AddRecord(files[2]);
      for (int line = 0; line < 2; ++line) {
        itm.ORDERNUMBER = i;
        itm.ITEMNUMBER = static_cast<std::int16_t>(1 + (i + line) % records);
        itm.QUANTITY = 1;
        s.AddRecord(files[3]);
      }
    }
    s.CommitTransaction();
    ASSERT_EQ(0, s.ErrorCode()) << s.Error().text;
  }

  HeadlessBackend backend_;
  ScreenSession session_{backend_};
  std::unique_ptr<Station> program_;
  std::unique_ptr<ProgramStationOverride> use_;
};

// Every list screen and key costs at most two round trips and typing into a form none: the
// first screen (its file's open included), PgDn, End, a typed letter, the change form opened
// with Enter. The Invoices list reads all its orders first, so its first screen and its
// screen after a form are left out; its keys come after the load.
TEST_P(ServerRoundTrips, ListScreensAndKeysCostAtMostTwo) {
  struct List {
    const char* name;
    void (*procedure)();
    KeyScript letter;
    bool firstScreen;
  };
  const List lists[] = {{"Customers list", CustomersList, Keys("M"), true},
                        {"Products list", ProductsList, Keys("P"), true},
                        {"Invoices list", InvoicesList, Keys("5"), false}};
  for (const List& l : lists) {
    SCOPED_TRACE(l.name);
    Trips t;
    backend_.Feed(Pause() + t.at("shown") + key::PgDn + Pause() + t.at("pgdn") + key::End +
                  Pause() + t.at("end") + l.letter + Pause() + t.at("letter") + key::Enter +
                  Pause() + t.at("form") + Keys("7") + Pause() + t.at("typed") + key::Esc +
                  Pause() + t.at("back") + key::Esc);
    t.mark("call");
    l.procedure();
    ASSERT_TRUE(t.has("back")) << backend_.ScreenText();
    if (l.firstScreen) {
      EXPECT_LE(t.between("call", "shown"), kScreenTrips) << "first screen";
      EXPECT_LE(t.between("typed", "back"), kScreenTrips) << "the list after the form";
    }
    EXPECT_LE(t.between("shown", "pgdn"), kScreenTrips) << "PgDn";
    EXPECT_LE(t.between("pgdn", "end"), kScreenTrips) << "End";
    EXPECT_LE(t.between("end", "letter"), kScreenTrips) << "a typed letter";
    EXPECT_LE(t.between("letter", "form"), kScreenTrips) << "the change form";
    EXPECT_EQ(t.between("form", "typed"), 0) << "typing in the form";
  }
}

// The item form's OK on a new line: the order's check, the line, the product's stock booked
// under its hold and the commit, in a fixed number of round trips.
TEST_P(ServerRoundTrips, TheSaveOfAnOrderLineCostsAFixedFew) {
  const OpenedFile items(ITEM), products(PRODUCT), orders(ORDERS);
  for (std::int32_t order : {1, GetParam()}) {
    SCOPED_TRACE(order);
    ORD.ORDERNUMBER = order;
    HoldNext(ORDERS, 0);  // as the order form holds it for its lines
    GetByKey(ORDERS, ORD_ORDERKEY);
    ASSERT_EQ(0, ErrorCode());
    ClearVariable(BytesOf(ITM), ITEM.fields, ClearMode::Blank);
    ITM.ORDERNUMBER = order;
    ITM.ITEMNUMBER = 2;
    ITM.QUANTITY = 3;
    PRO.ITEMNUMBER = 2;
    GetByKey(PRODUCT, PRO_ITEMKEY);
    ASSERT_EQ(0, ErrorCode());
    ProgramStation().EndReadBurst();  // the user types the line before the OK
    const ProductOnForm shown{PRO, LoadDecimal(PRO.TAX), LoadDecimal(PRO.LABOR)};
    const std::int64_t before = data::ServerRoundTrips();
    ASSERT_EQ(Booking::Written, WriteLineAndBookStock(LineWrite::Add, ITM, shown)) << ErrorText();
    EXPECT_LE(data::ServerRoundTrips() - before, kLineSaveTrips);
    ReleaseRecord(ORDERS);
  }
  PRO.ITEMNUMBER = 2;
  GetByKey(PRODUCT, PRO_ITEMKEY);
  EXPECT_EQ(LoadDecimal(PRO.ONHAND), Number(9000 - 6));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ServerRoundTrips, ::testing::Values(40, 400),
                         [](const auto& info) { return std::to_string(info.param) + "Records"; });

}  // namespace
}  // namespace gw
