// The Invoices list: orders newest date first with their customer's name, the heading and the
// status line, keys taken while it loads (scrolling, Esc), the progress text, the form calls
// with the reload after each, and the files it leaves open.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/open_data_file.h"
#include "core/records.h"
#include "forms/form_layout.h"
#include "forms/form_protocol.h"
#include "lists/customer_product_fixture.h"
#include "lists/invoices_list.h"
#include "lists/list_window_look.h"
#include "lists/order_item_lists.h"
#include "platform/data/sqlite_station.h"
#include "platform/screen/keys.h"
#include "platform/text/date.h"
#include "procedures.h"

namespace gw::testing {
namespace {

struct OrderRow {
  std::int32_t number = 0;
  std::int32_t account = 0;
  std::int32_t date = 0;
};

OrdersRecord OrderOf(const OrderRow& row) {
  OrdersRecord r;
  ClearVariable(BytesOf(r), ORDERS.fields, ClearMode::Blank);
  r.ORDERNUMBER = row.number;
  r.ACCOUNTNUMBER = row.account;
  r.ORDERDATE = row.date;
  return r;
}

// How the list called the form: the request, the order number in the buffer, and that of the
// file's current record (0: none).
struct FormCall {
  KeyCode request = 0;
  std::int32_t buffer = 0;
  std::int32_t current = 0;
};
std::vector<FormCall> gCalls;
std::function<void()> gFormDoes;  // what the stand-in does after noting the call

std::int32_t CurrentOrderNumber() {
  const std::int32_t pointer = RecordPointer(ORDERS);
  if (pointer == 0) return 0;
  const OrdersRecord kept = ORD;
  GetByPointer(ORDERS, pointer);
  const std::int32_t number = ErrorCode() == 0 ? std::int32_t{ORD.ORDERNUMBER} : -1;
  ORD = kept;
  return number;
}

void StandInForm() {
  gCalls.push_back({LastKey(), ORD.ORDERNUMBER, CurrentOrderNumber()});
  if (gFormDoes) gFormDoes();
}

const CentredWindow kWindow{25, 56};
constexpr int kHeadingRow = 4;
constexpr int kFirstOrderRow = 5;
constexpr int kOrderRows = 16;
constexpr int kListColumn = 4;
constexpr int kLineWidth = 45;  // a blank, the date, a bar, the number, a bar, the name
constexpr int kStatusRow = 21;

const std::int32_t kMarch1 = MakeDate(3, 1, 2026);

class InvoicesListTest : public CustomerProductTest {
 protected:
  InvoicesListTest() {
    gCalls.clear();
    gFormDoes = nullptr;
  }
  ~InvoicesListTest() override { gFormDoes = nullptr; }

  struct Named {
    std::int32_t account;
    std::string_view name;
  };
  void AddNames(std::initializer_list<Named> names) {
    for (const Named& n : names) {
      CustomerRow row{n.account, n.name, "", "", "", "", 0, 0, 0, ""};
      AddCustomers({row});
    }
  }
  void AddOrders(std::initializer_list<OrderRow> rows) {
    Write<OrdersRecord, OrderRow>(ORDERS, rows, OrderOf);
  }
  // `count` orders numbered from `first`, one a day from 1 March, all for customer 1.
  void AddDailyOrders(int count, int first = 1) {
    if (first == 1) AddNames({{1, "Baker Auto"}});
    SqliteStation other(folder());
    OrdersRecord record{};
    const FileDecl decl = WithBuffer(ORDERS, BytesOf(record));
    ASSERT_EQ(OpenOrCreate(other, decl), 0);
    other.BeginTransaction(2, {&decl});
    for (int i = first; i < first + count; ++i) {
      record = OrderOf({i, 1, kMarch1 + i - 1});
      other.AddRecord(decl);
    }
    other.CommitTransaction();
    ASSERT_EQ(other.ErrorCode(), 0) << other.Error().text;
    other.CloseFile(decl);
  }

  std::string Line(int row) {
    return Cells(kWindow, kFirstOrderRow + row, kListColumn, kLineWidth);
  }
  // The order lines shown, clipped, up to the first blank row.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (int row = 0; row < kOrderRows; ++row) {
      std::string line = Clip(Line(row));
      if (line.empty()) break;
      lines.push_back(line);
    }
    return lines;
  }
  // The order number on a shown line (columns 11 to 13); 0 for a blank row.
  static std::int32_t NumberOn(const std::string& line) {
    if (line.size() < 15) return 0;
    return std::stoi(line.substr(10, 5));
  }
  // The row of the highlighted line, or -1.
  int HighlightedRow() {
    for (int row = 0; row < kOrderRows; ++row) {
      const std::uint8_t a = AttributeAt(kWindow, kFirstOrderRow + row, kListColumn);
      if (a == list_look::kListSelected || a == list_look::kListUnfocused) return row;
    }
    return -1;
  }
  // The list as the tests read it: it looks for keys after every order it reads.
  static void Run() { InvoicesListWith(StandInForm, std::chrono::microseconds{0}); }
  std::string Status() { return Cells(kWindow, kStatusRow, 4, 49); }
  bool Shown() { return screen().Find("ORDER LIST BY MOST RECENT DATE").has_value(); }
  static bool IsOpen(const FileDecl& file) {
    RecordCount(file);
    return ErrorCode() == 0;
  }
};

const std::string kBar = "\xB3";

TEST_F(InvoicesListTest, AnEmptyFileShowsOnlyTheHeadingWithTheFocusOnInsert) {
  std::string heading, status;
  std::vector<std::string> lines;
  std::uint8_t insert = 0;
  // Ins on the empty list: the stand-in adds an order, which the reloaded list shows.
  gFormDoes = [] {
    ORD = OrderOf({1, 0, kMarch1});
    AddRecord(ORDERS);
  };
  std::vector<std::string> after;
  Feed(Checkpoint([&](HeadlessBackend&) {
         heading = Clip(Cells(kWindow, kHeadingRow, kListColumn, 47));
         lines = Lines();
         status = Status();
         insert = AttributeAt(kWindow, 23, 5);
       }) +
       key::Del +  // nothing to delete: no form is called
       key::Ins + Pause() + Checkpoint([&](HeadlessBackend&) { after = Lines(); }) + key::Esc);
  Run();

  EXPECT_EQ(heading, " DATE      ORD# CUSTOMER NAME");
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(status, std::string(49, ' '));
  EXPECT_EQ(insert, form_layout::kButtonSelected) << "the focus is on Insert";
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].request, AddRequest);
  EXPECT_EQ(gCalls[0].buffer, 0) << "the order buffer is blank for an add";
  EXPECT_EQ(gCalls[0].current, 0) << "no order is current for an add";
  EXPECT_EQ(after, std::vector<std::string>{" 03/01/26" + kBar + "    1" + kBar});
}

TEST_F(InvoicesListTest, LaterDatesComeFirstAndOrdersOfOneDayAllAppear) {
  AddNames({{1, "Baker Auto"}, {2, "Adams Garage"}});
  const std::int32_t d1 = kMarch1, d2 = kMarch1 + 1, d3 = kMarch1 + 30;
  AddOrders({{1, 1, d1}, {2, 2, d3}, {3, 1, d2}, {4, 1, d3}, {5, 2, d2}, {6, 2, d3}});
  std::vector<std::string> lines;
  std::string status;
  Feed(Pause() + Checkpoint([&](HeadlessBackend&) {
         lines = Lines();
         status = Status();
       }) +
       key::Esc);
  Run();

  ASSERT_EQ(lines.size(), 6u);
  // Each date's orders are grouped under it, the latest date on top; their order within
  // the day is the queue's.
  std::vector<std::string> dates;
  std::vector<std::vector<std::int32_t>> numbersByDate(3);
  for (const std::string& line : lines) {
    dates.push_back(line.substr(1, 8));
    const std::string date = line.substr(1, 8);
    const int group = date == "03/31/26" ? 0 : date == "03/02/26" ? 1 : 2;
    numbersByDate[group].push_back(NumberOn(line));
  }
  EXPECT_EQ(dates, (std::vector<std::string>{"03/31/26", "03/31/26", "03/31/26", "03/02/26",
                                             "03/02/26", "03/01/26"}));
  for (auto& numbers : numbersByDate) std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbersByDate, (std::vector<std::vector<std::int32_t>>{{2, 4, 6}, {3, 5}, {1}}));
  EXPECT_EQ(lines.back(), " 03/01/26" + kBar + "    1" + kBar + "Baker Auto");
  EXPECT_EQ(status, std::string(49, ' ')) << "the status line ends blank";
}

TEST_F(InvoicesListTest, OrderNumbersShowWholeUnderTheirHeadingUpToTheLargestTheFieldHolds) {
  AddNames({{1, "Baker Auto"}});
  struct Case {
    const char* what;
    std::vector<std::int32_t> numbers;  // oldest first, each a day after the one before
    std::string heading;
    std::vector<std::string> lines;  // newest first, as the list box shows them
  };
  const std::vector<Case> cases = {
      {"four and five digits",
       {1234, 98765},
       " DATE      ORD# CUSTOMER NAME",
       {" 03/02/26" + kBar + "98765" + kBar + "Baker Auto",
        " 03/01/26" + kBar + " 1234" + kBar + "Baker Auto"}},
      {"six digits",
       {7, 100000},
       " DATE       ORD# CUSTOMER NAME",
       {" 03/04/26" + kBar + "100000" + kBar + "Baker Auto",
        " 03/03/26" + kBar + "     7" + kBar + "Baker Auto"}},
      {"the largest number",
       {42, 2147483647},
       " DATE           ORD# CUSTOMER NAME",
       {" 03/06/26" + kBar + "2147483647" + kBar + "Baker Auto",
        " 03/05/26" + kBar + "        42" + kBar + "Baker Auto"}},
  };
  // Each case adds newer orders to those of the cases before, its highest number the file's.
  std::int32_t day = kMarch1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::int32_t number : c.numbers) AddOrders({{number, 1, day++}});
    std::string heading;
    std::vector<std::string> lines;
    Feed(Pause() + Checkpoint([&](HeadlessBackend&) {
           heading = Clip(Cells(kWindow, kHeadingRow, kListColumn, 47));
           for (int row = 0; row < static_cast<int>(c.lines.size()); ++row)
             lines.push_back(Clip(Cells(kWindow, kFirstOrderRow + row, kListColumn, 47)));
         }) +
         key::Esc);
    Run();
    EXPECT_EQ(heading, c.heading);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(InvoicesListTest, KeysTypedWhileItLoadsMoveTheHighlightAndChangeActsOnIt) {
  AddDailyOrders(40);
  int rowWhileLoading = -1, rowAfter = -1;
  std::string statusWhileLoading;
  // The keys become visible after the third order has been read.
  Feed(Pause(2) + key::Down + key::Down + Checkpoint([&](HeadlessBackend&) {
         rowWhileLoading = HighlightedRow();
         statusWhileLoading = Status();
       }) +
       // The highlight cannot pass the last order read: the third Down waits for more.
       Pause(3) + key::Down + Pause() +
       Checkpoint([&](HeadlessBackend&) { rowAfter = HighlightedRow(); }) + key::Enter + key::Esc);
  Run();

  EXPECT_EQ(rowWhileLoading, 2);
  EXPECT_NE(Clip(statusWhileLoading), "") << "the list was still loading";
  EXPECT_EQ(rowAfter, 3);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].request, ChangeRequest);
  // The fourth line from the newest of 40 orders.
  EXPECT_EQ(gCalls[0].buffer, 37);
  EXPECT_EQ(gCalls[0].current, 37);
}

TEST_F(InvoicesListTest, AsTheProgramPacesItTheTerminalIsFirstSentTheWholeFirstScreenful) {
  struct Case {
    int orders;
    std::size_t lines;  // on the first screen the terminal is sent
  };
  // Each case adds to the orders of the one before.
  const std::vector<Case> cases = {{5, 5}, {kOrderRows, kOrderRows}, {40, kOrderRows}};
  int orders = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orders);
    AddDailyOrders(c.orders - orders, orders + 1);
    orders = c.orders;
    int presents = -1;
    std::vector<std::string> lines;
    Feed(Checkpoint([&](HeadlessBackend& b) {
           presents = b.presentCount();
           lines = Lines();
         }) +
         key::Esc);
    const int before = screen().presentCount();
    InvoicesListWith(StandInForm);
    EXPECT_EQ(presents - before, 1);
    EXPECT_EQ(lines.size(), c.lines);
  }
}

TEST_F(InvoicesListTest, LeavingClosesTheFilesItOpened) {
  AddDailyOrders(40);
  struct Case {
    const char* what;
    KeyScript keys;
    bool ordersOpenedOutside;
  };
  const std::vector<Case> cases = {
      {"Esc while loading", Pause(5) + key::Esc, false},
      {"Esc while loading, ORDERS kept by the caller", Pause(5) + key::Esc, true},
      {"Esc after loading", Pause() + key::Esc, false},
      {"Exit after loading", Pause() + key::Alt('X'), false},
      {"Exit's letter while loading", Pause(7) + KeyScript('x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<OpenedFile> outer;
    if (c.ordersOpenedOutside) outer.emplace(ORDERS);
    // A list that went on loading would wait for a key after the last one given, and the
    // test would fail for want of keys.
    Feed(c.keys);
    // As the program paces it: every look within the first screenful.
    InvoicesListWith(StandInForm);
    PresentScreen();
    EXPECT_FALSE(Shown());
    EXPECT_EQ(IsOpen(ORDERS), c.ordersOpenedOutside);
    EXPECT_FALSE(IsOpen(CUSTOMER));
    EXPECT_TRUE(gCalls.empty());
  }
}

TEST_F(InvoicesListTest, KeysAndButtonsCallTheFormWithTheirRequestAndTheHighlightedOrder) {
  AddNames({{1, "Baker Auto"}});
  AddOrders({{1, 1, kMarch1}, {2, 1, kMarch1 + 1}, {3, 1, kMarch1 + 2}});
  // Lines: 3, 2, 1. The second line on the screen:
  const int secondRow = kWindow.screenRow(kFirstOrderRow + 1);
  const int listColumn = kWindow.screenColumn(kListColumn + 3);
  struct Case {
    const char* what;
    KeyScript keys;
    KeyCode request;     // the pending key the form finds
    std::int32_t order;  // in the buffer and current; 0 for an add
  };
  const std::vector<Case> cases = {
      {"Ins", key::Ins, AddRequest, 0},
      {"Insert button", key::Alt('I'), AddRequest, 0},
      {"Enter", KeyScript(key::Down) + key::Enter, ChangeRequest, 2},
      {"Change button", key::Alt('C'), ChangeRequest, 3},
      {"double-click", DoubleClickAt(secondRow, listColumn), key::DoubleClick, 2},
      {"Del", KeyScript(key::Down) + key::Down + key::Del, DeleteRequest, 1},
      {"Delete button", key::Alt('D'), DeleteRequest, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gCalls.clear();
    Feed(Pause() + c.keys + key::Esc);
    Run();
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].request, c.request);
    EXPECT_EQ(gCalls[0].buffer, c.order);
    EXPECT_EQ(gCalls[0].current, c.order);
  }
}

TEST_F(InvoicesListTest, AfterADeleteTheBufferHoldsTheHighlightedOrder) {
  AddNames({{1, "Baker Auto"}});
  AddOrders({{1, 1, kMarch1}, {2, 1, kMarch1 + 1}, {3, 1, kMarch1 + 2}, {4, 1, kMarch1 + 3}});
  gFormDoes = [] { DeleteRecord(ORDERS); };
  std::vector<std::string> lines;
  int row = -1;
  std::int32_t buffer = 0, current = 0;
  // Lines 4, 3, 2, 1: delete the third, order 2.
  Feed(Pause() + key::Down + key::Down + key::Del + Pause() + Checkpoint([&](HeadlessBackend&) {
         lines = Lines();
         row = HighlightedRow();
         buffer = ORD.ORDERNUMBER;
         current = CurrentOrderNumber();
       }) +
       key::Esc);
  Run();

  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].current, 2);
  ASSERT_EQ(lines.size(), 3u) << "the list was read again without the deleted order";
  ASSERT_GE(row, 0);
  const std::int32_t highlighted = NumberOn(lines[static_cast<std::size_t>(row)]);
  EXPECT_NE(highlighted, 2);
  EXPECT_EQ(buffer, highlighted);
  EXPECT_EQ(current, highlighted);
}

TEST_F(InvoicesListTest, AfterAFormCallTheHighlightStaysOnItsOrderOrItsLine) {
  AddDailyOrders(30);  // lines 30, 29, ... 1: more than a screenful
  const KeyScript down5 = KeyScript(key::Down) + key::Down + key::Down + key::Down + key::Down;
  const KeyScript down20 = down5 + down5 + down5 + down5;
  struct Case {
    const char* what;
    KeyScript keys;
    std::function<void()> form;
    std::int32_t order;  // highlighted afterwards
    int row;             // on this screen row of the list
  };
  const std::vector<Case> cases = {
      {"a cancelled change", down5 + key::Enter, nullptr, 25, 5},
      {"a change, scrolled down", down20 + key::Enter, nullptr, 10, 15},
      {"the order deleted: the same line", down5 + key::Del, [] { DeleteRecord(ORDERS); }, 24, 5},
      // The new order, at the top: the row it was on lies below the list's first line.
      {"an add of a newer order", down5 + key::Ins,
       [] {
         ORD = OrderOf({31, 1, kMarch1 + 40});
         AddRecord(ORDERS);
       },
       31, 0},
      {"an add after which no order is current, the new one left in the buffer", down5 + key::Ins,
       [] {
         ORD = OrderOf({33, 1, kMarch1 + 41});
         AddRecord(ORDERS);
         const OrdersRecord saved = ORD;
         GetByPointer(ORDERS, 0);
         ORD = saved;
       },
       33, 0},
      // At the end, where the list's last screenful ends on it.
      {"an add of an older order", down5 + key::Ins,
       [] {
         ORD = OrderOf({32, 1, kMarch1 - 1});
         AddRecord(ORDERS);
       },
       32, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gFormDoes = c.form;
    int row = -1;
    std::int32_t shown = 0, buffer = 0;
    Feed(Pause() + c.keys + Pause() + Checkpoint([&](HeadlessBackend&) {
           row = HighlightedRow();
           if (row >= 0) shown = NumberOn(Clip(Line(row)));
           buffer = ORD.ORDERNUMBER;
         }) +
         key::Esc);
    Run();
    EXPECT_EQ(shown, c.order);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(buffer, c.order) << "the buffer follows the highlight";
  }
}

TEST_F(InvoicesListTest, AnOrderWhoseCustomerIsMissingShowsABlankNameAndOpens) {
  AddNames({{1, "Baker Auto"}, {3, "Carter Body Shop"}});
  // Read newest first. A name left over from the order before would show on a line of
  // customer 99, who does not exist; customers met again keep their own names.
  AddOrders({{1, 1, kMarch1},
             {2, 99, kMarch1 + 1},
             {3, 3, kMarch1 + 2},
             {4, 99, kMarch1 + 3},
             {5, 1, kMarch1 + 4},
             {6, 3, kMarch1 + 5}});
  std::vector<std::string> lines;
  // Order 4 is on the third line.
  const int thirdRow = kWindow.screenRow(kFirstOrderRow + 2);
  Feed(Pause() + Checkpoint([&](HeadlessBackend&) { lines = Lines(); }) +
       DoubleClickAt(thirdRow, kWindow.screenColumn(kListColumn + 3)) + key::Esc);
  Run();

  EXPECT_EQ(lines, (std::vector<std::string>{
                       " 03/06/26" + kBar + "    6" + kBar + "Carter Body Shop",
                       " 03/05/26" + kBar + "    5" + kBar + "Baker Auto",
                       " 03/04/26" + kBar + "    4" + kBar,
                       " 03/03/26" + kBar + "    3" + kBar + "Carter Body Shop",
                       " 03/02/26" + kBar + "    2" + kBar,
                       " 03/01/26" + kBar + "    1" + kBar + "Baker Auto",
                   }));
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].request, key::DoubleClick);
  EXPECT_EQ(gCalls[0].buffer, 4);
  EXPECT_EQ(gCalls[0].current, 4);
}

TEST_F(InvoicesListTest, TheProgressTextRestartsAtCounter59) {
  AddDailyOrders(62);
  const std::string mark = "\xB0";
  const std::string reading = " Reading File: ";
  auto bar = [&](int n) {
    std::string s = reading;
    for (int i = 0; i < n; ++i) s += mark;
    return s + std::string(49 - s.size(), ' ');
  };
  struct Case {
    int orders;  // read so far
    std::string status;
  };
  const std::vector<Case> cases = {
      {1, bar(2)},
      {20, bar(21)},
      {33, bar(34)},
      {57, bar(34)},  // 58 marks, of which the 49 columns show 34
      {58, " Reading File:" + std::string(35, ' ')},
      {59, bar(2)},
      {60, bar(3)},
  };
  // The list looks for keys once after each order: a checkpoint after n - 1 empty looks
  // sees the status line of the n-th order.
  std::vector<std::string> seen;
  KeyScript script;
  int looks = 0;
  for (const Case& c : cases) {
    if (c.orders - 1 > looks) script += Pause(c.orders - 1 - looks);
    script += Checkpoint([&](HeadlessBackend&) { seen.push_back(Status()); });
    looks = c.orders;
    script += Pause(1);
  }
  Feed(script + Pause() + key::Esc);
  Run();

  ASSERT_EQ(seen.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].orders);
    EXPECT_EQ(seen[i], cases[i].status);
  }
}

TEST_F(InvoicesListTest, WithTheOrderFormACancelledNewOrderLeavesTheListAsItWas) {
  AddNames({{1, "Baker Auto"}});
  AddOrders({{1, 1, kMarch1}, {2, 1, kMarch1 + 1}});
  std::optional<std::pair<int, int>> banner;
  std::vector<std::string> before, after;
  Feed(Pause() + Checkpoint([&](HeadlessBackend&) { before = Lines(); }) + key::Ins +
       Checkpoint([&](HeadlessBackend& b) { banner = b.Find("Record will be added"); }) + key::Esc +
       Pause() + Checkpoint([&](HeadlessBackend&) { after = Lines(); }) + key::Esc);
  InvoicesList();

  EXPECT_TRUE(banner.has_value()) << "the order form opened for an add";
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(after, before) << "the new order's placeholder is gone again";
  EXPECT_FALSE(IsOpen(ORDERS));
  EXPECT_FALSE(IsOpen(CUSTOMER));
}

}  // namespace
}  // namespace gw::testing
