// The Invoices list after form calls, on both stores: an add, a change and a delete made at
// this station, with another station's add, change and delete meanwhile. After each call the
// list shows every order, newest first, exactly as a fresh reading of the file would, and the
// highlight is on the new order after an add, on the changed order after a change and on the
// same line after a delete.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/records.h"
#include "lists/customer_product_fixture.h"
#include "lists/invoices_list.h"
#include "lists/list_window_look.h"
#include "platform/data/sqlite_station.h"
#include "platform/text/date.h"
#include "platform/text/picture.h"
#include "support/test_server.h"

namespace gw::testing {
namespace {

enum class Store { Folder, Server };

void PrintTo(Store s, std::ostream* os) {
  *os << (s == Store::Folder ? "Folder" : "Server");
}

const CentredWindow kWindow{25, 56};
constexpr int kFirstOrderRow = 5;
constexpr int kOrderRows = 16;
constexpr int kListColumn = 4;
constexpr int kLineWidth = 45;
const std::int32_t kMarch1 = MakeDate(3, 1, 2026);
const std::string kBar = "\xB3";

std::vector<std::function<void()>> gForms;  // what each form call does, in turn
std::size_t gCall = 0;

void StandInForm() {
  if (gCall < gForms.size()) gForms[gCall]();
  ++gCall;
}

class InvoicesRefresh : public CustomerProductTest, public ::testing::WithParamInterface<Store> {
 protected:
  void SetUp() override {
    gForms.clear();
    gCall = 0;
    if (GetParam() == Store::Server) {
      const auto& server = testsupport::TestServer::Get();
      ASSERT_EQ("", server.why());
      schema_ = testsupport::TestServer::FreshSchema();
      station_ = ServerStation(server.connection(), schema_);
      override_.emplace(*station_);
    }
    other_ = makeStation();
    ASSERT_EQ(OpenOrCreate(*other_, customer_.decl), 0) << other_->Error().text;
    ASSERT_EQ(OpenOrCreate(*other_, order_.decl), 0) << other_->Error().text;
    addCustomer(1, "Baker Auto");
    addCustomer(2, "Carter Body Shop");
    // Two orders a day, so that orders of one date must keep their order too.
    for (int n = 1; n <= 8; ++n) otherAdd(n, 1 + n % 2, kMarch1 + (n - 1) / 2);
  }
  void TearDown() override {
    other_.reset();
    override_.reset();
    station_.reset();
  }

  std::unique_ptr<Station> makeStation() {
    if (GetParam() == Store::Folder) return std::make_unique<SqliteStation>(folder());
    return ServerStation(testsupport::TestServer::Get().connection(), schema_);
  }
  void addCustomer(std::int32_t account, std::string_view name) {
    customer_.rec = CustomerOf({account, name, "", "", "", "", 0, 0, 0, ""});
    other_->AddRecord(customer_.decl);
    ASSERT_EQ(other_->ErrorCode(), 0) << other_->Error().text;
  }
  static OrdersRecord orderOf(std::int32_t number, std::int32_t account, std::int32_t date) {
    OrdersRecord r;
    ClearVariable(BytesOf(r), ORDERS.fields, ClearMode::Blank);
    r.ORDERNUMBER = number;
    r.ACCOUNTNUMBER = account;
    r.ORDERDATE = date;
    return r;
  }
  // Another station's writes, made while this station's form is open.
  void otherAdd(std::int32_t number, std::int32_t account, std::int32_t date) {
    ProgramStation().EndReadBurst();
    order_.rec = orderOf(number, account, date);
    other_->AddRecord(order_.decl);
    EXPECT_EQ(other_->ErrorCode(), 0) << other_->Error().text;
  }
  void otherFind(std::int32_t number) {
    ProgramStation().EndReadBurst();
    order_.rec.ORDERNUMBER = number;
    other_->GetByKey(order_.decl, ORD_ORDERKEY);
    ASSERT_EQ(other_->ErrorCode(), 0) << other_->Error().text;
  }

  // Every order in the file as a fresh reading lists it: newest date first, and within a
  // date as the date key gives them backwards.
  std::vector<std::string> fromTheFile() {
    ProgramStation().EndReadBurst();
    // As wide as the highest number needs, from five columns on.
    other_->SetKeyOrder(order_.decl, ORD_ORDERKEY);
    other_->PreviousRecord(order_.decl);
    const std::size_t digits = std::to_string(std::int32_t{order_.rec.ORDERNUMBER}).size();
    const std::string picture = "n" + std::to_string(std::max<std::size_t>(5, digits));
    std::vector<std::string> lines;
    other_->SetKeyOrder(order_.decl, ORD_DATEKEY);
    for (other_->PreviousRecord(order_.decl); other_->ErrorCode() == 0;
         other_->PreviousRecord(order_.decl)) {
      customer_.rec.ACCOUNTNUMBER = order_.rec.ACCOUNTNUMBER;
      other_->GetByKey(customer_.decl, CUS_ACCOUNTKEY);
      const std::string name = other_->ErrorCode() == 0 ? Clip(customer_.rec.NAME.view()) : "";
      lines.push_back(Clip(" " + FormatLong(order_.rec.ORDERDATE, "d1") + kBar +
                           FormatLong(order_.rec.ORDERNUMBER, picture) + kBar + name));
    }
    return lines;
  }
  std::vector<std::string> shown() {
    std::vector<std::string> lines;
    for (int row = 0; row < kOrderRows; ++row) {
      std::string line = Clip(Cells(kWindow, kFirstOrderRow + row, kListColumn, kLineWidth));
      if (line.empty()) break;
      lines.push_back(line);
    }
    return lines;
  }
  int highlightedRow() {
    for (int row = 0; row < kOrderRows; ++row) {
      const std::uint8_t a = AttributeAt(kWindow, kFirstOrderRow + row, kListColumn);
      if (a == list_look::kListSelected || a == list_look::kListUnfocused) return row;
    }
    return -1;
  }
  static std::int32_t numberOn(const std::string& line) {
    return line.size() < 15 ? 0 : std::stoi(line.substr(10));
  }

  struct Seen {
    std::vector<std::string> lines, expected;
    int row = -1;
    std::int32_t highlighted = 0;
  };
  KeyScript look(Seen& seen) {
    return Checkpoint([this, &seen](HeadlessBackend&) {
      seen.lines = shown();
      seen.expected = fromTheFile();
      seen.row = highlightedRow();
      if (seen.row >= 0)
        seen.highlighted = numberOn(seen.lines[static_cast<std::size_t>(seen.row)]);
    });
  }
  static void Run() { InvoicesListWith(StandInForm, std::chrono::microseconds{0}); }

  std::string schema_;
  std::unique_ptr<Station> station_;
  std::optional<ProgramStationOverride> override_;
  std::unique_ptr<Station> other_;
  OtherFile<CustomerRecord> customer_{CUSTOMER};
  OtherFile<OrdersRecord> order_{ORDERS};
};

TEST_P(InvoicesRefresh, AfterEachFormCallTheListIsAFreshReadingWithTheHighlightWhereItBelongs) {
  gForms = {
      // An add here, between two orders of one date; meanwhile another station adds a newer
      // order and changes an older one's customer.
      [this] {
        ORD = orderOf(9, 2, kMarch1 + 1);
        AddRecord(ORDERS);
        otherAdd(10, 1, kMarch1 + 9);
        otherFind(2);
        order_.rec.ACCOUNTNUMBER = 1;
        other_->PutRecord(order_.decl);
      },
      // A change of the highlighted order (the new one) to the newest date; another station
      // deletes the oldest order.
      [this] {
        ORD.ORDERDATE = kMarch1 + 20;
        PutRecord(ORDERS);
        otherFind(1);
        other_->DeleteRecord(order_.decl);
      },
      // A delete of the order on the fourth line; another station adds one more.
      [this] {
        DeleteRecord(ORDERS);
        otherAdd(11, 2, kMarch1);
      },
  };
  Seen added, changed, deleted, fresh;
  // Orders 8, 7, 6, 5, ...: the third line is order 6.
  Feed(Pause() + key::Down + key::Down + key::Ins + look(added) + key::Enter + look(changed) +
       key::Down + key::Down + key::Down + key::Del + look(deleted) + key::Esc);
  Run();
  ASSERT_EQ(gCall, 3u);
  Feed(Pause() + look(fresh) + key::Esc);
  Run();

  for (const Seen* s : {&added, &changed, &deleted, &fresh}) {
    EXPECT_EQ(s->lines, s->expected);
  }
  EXPECT_EQ(added.lines.size(), 10u);
  EXPECT_EQ(added.highlighted, 9) << "the new order";
  EXPECT_EQ(changed.highlighted, 9) << "the changed order, wherever it went";
  EXPECT_EQ(changed.row, 0);
  EXPECT_EQ(deleted.row, 3) << "the same line";
  EXPECT_EQ(deleted.lines.size(), 9u);
  EXPECT_EQ(deleted.lines, fresh.lines);
}

TEST_P(InvoicesRefresh, ANumberWiderOrNarrowerThanTheColumnWidensOrNarrowsEveryLine) {
  gForms = {
      [this] { otherAdd(123456, 1, kMarch1 + 30); },
      [] { DeleteRecord(ORDERS); },
  };
  Seen wider, narrower;
  // Ins adds nothing here, but another station adds the widest order, newest of all; Del on
  // it removes it again.
  Feed(Pause() + key::Ins + Pause() + look(wider) + key::Up + key::Del + Pause() + look(narrower) +
       key::Esc);
  Run();
  ASSERT_EQ(gCall, 2u);
  EXPECT_EQ(wider.lines, wider.expected);
  ASSERT_FALSE(wider.lines.empty());
  EXPECT_EQ(wider.lines[0], " 03/31/26" + kBar + "123456" + kBar + "Baker Auto");
  EXPECT_EQ(narrower.lines, narrower.expected);
  ASSERT_FALSE(narrower.lines.empty());
  EXPECT_EQ(narrower.lines[0].substr(0, 16), " 03/04/26" + kBar + "    8" + kBar);
}

INSTANTIATE_TEST_SUITE_P(Stores, InvoicesRefresh, ::testing::Values(Store::Folder, Store::Server),
                         [](const ::testing::TestParamInfo<Store>& info) {
                           return info.param == Store::Folder ? "Folder" : "Server";
                         });

}  // namespace
}  // namespace gw::testing
