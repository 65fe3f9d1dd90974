/*
 * Runs the customer and order change and delete transactions against real data files and checks
 * the records, the message box and the form they leave. Two stations share one temporary folder:
 * the program station runs the code under test through the global record buffers, while the other
 * station seeds the files, holds or locks them to get in the way, and reads the outcome. A test
 * seeds records, opens the parent file, holds the parent record, then edits its buffer and queues
 * the answers to any message box, because the transaction call returns only after the box is
 * answered. Failure tests compare byte snapshots of all four files from before and after the call.
 */
#include "forms/referential_integrity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/open_data_file.h"
#include "core/records.h"
#include "platform/data/datafile.h"
#include "platform/data/sqlite_station.h"
#include "platform/error.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"
#include "platform/text/number.h"
#include "support/fault_vfs.h"
#include "support/fixture.h"

namespace gw {
namespace {

// Another workstation over the same files, with buffers of its own.
struct OtherStation {
  // Both stations run in one thread, so waiting for a lock could never help: the holder cannot go
  // on until this call returns. With no wait, a conflict is reported at once through ErrorCode.
  explicit OtherStation(const std::filesystem::path& folder) : station(folder) {
    station.SetLockWait(std::chrono::milliseconds(0));
  }
  SqliteStation station;
  CustomerRecord cus{};
  OrdersRecord ord{};
  ItemRecord itm{};
  ProductRecord pro{};
  FileDecl customer = WithBuffer(CUSTOMER, BytesOf(cus));
  FileDecl orders = WithBuffer(ORDERS, BytesOf(ord));
  FileDecl item = WithBuffer(ITEM, BytesOf(itm));
  FileDecl product = WithBuffer(PRODUCT, BytesOf(pro));
};

// A form with an entry field, an OK and a Cancel button, as the routines expect on top.
Text<10> FORM_VALUE;
namespace L = layout;
// 0x78 is the dimmed attribute of each of the three elements and is used for nothing else here, so
// a single cell's attribute tells whether its field is disabled.
constexpr L::Element kFormElements[] = {
    L::Entry{2, 2, L::BoundText(10), "s10", false, 0x70, 0x1F, 0x78},
    L::Button{4, 2, "  &OK  |", 0, 0x70, 0x1F, 0x78, 0x74, 0x1E},
    L::Button{4, 12, " &Cancel |", 0, 0x70, 0x1F, 0x78, 0x74, 0x1E},
};
constexpr L::Screen kForm{L::Window{6, 30, 1, 1}, kFormElements};
// The position of Cancel in kFormElements, counted from 1. It is passed to the transactions as the
// field to keep usable when the begin fails, so it must follow any reordering of the elements.
constexpr int kCancel = 3;
constexpr std::uint8_t kDimmed = 0x78;

using Lines = std::array<std::string, 3>;

// An all-blank string has no first character to cut from, and substr at npos would throw, so it
// returns empty. For "  ab " the first is 2 and the last is 3, which gives substr(2, 2), "ab".
std::string trimmed(std::string s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The message box's three lines as shown (rows 11 to 13 from column 18), without the blanks
// that centre them.
Lines shownMessage(const HeadlessBackend& screen) {
  const std::string bytes = screen.ScreenBytes();
  Lines lines;
  // Each screen row takes 81 bytes in ScreenBytes and offsets count from 0. Row 11, column 18 is
  // 10 * 81 + 17 = 827; the 45 characters from there run to column 62.
  for (std::size_t i = 0; i < 3; ++i) lines[i] = trimmed(bytes.substr((10 + i) * 81 + 17, 45));
  return lines;
}

// Records of a file as their bytes, in one key's order.
using Rows = std::vector<std::string>;

// Whole records are compared, not just their keys, so a rollback that restored the numbers but
// lost another field would show up as a difference.
struct Snapshot {
  Rows customers, orders, lines, products;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

class ReferentialIntegrityTest : public ::testing::Test {
 protected:
  ReferentialIntegrityTest() : session_(screen_), other_(folder_.path()) {
    // The other station creates the files, so they exist while still being closed in the program
    // station. The tests depend on that to see which files a transaction opens and closes by
    // itself.
    for (const FileDecl* f : {&other_.customer, &other_.orders, &other_.item, &other_.product})
      EXPECT_EQ(testing::OpenOrCreate(other_.station, *f), 0);
    form_ = CreateScreen(kForm);
    BindScreen(form_, FORM_VALUE);
    OpenScreen(form_);
  }
  // A failed ASSERT leaves a test early, possibly with a fault still armed. Disarming here keeps
  // it from striking the writes of the next test.
  ~ReferentialIntegrityTest() override { DisarmWriteFault(); }

  void addCustomer(std::int32_t account, std::string_view name = "Someone") {
    // The buffer still holds whatever this station read or added last; blanking it first keeps old
    // values out of the fields that are not set below.
    ClearVariable(other_.customer.buffer, other_.customer.fields, ClearMode::Blank);
    other_.cus.ACCOUNTNUMBER = account;
    other_.cus.NAME = name;
    other_.station.AddRecord(other_.customer);
    ASSERT_EQ(other_.station.ErrorCode(), 0);
  }
  void addOrder(std::int32_t order, std::int32_t account) {
    ClearVariable(other_.orders.buffer, other_.orders.fields, ClearMode::Blank);
    other_.ord.ORDERNUMBER = order;
    other_.ord.ACCOUNTNUMBER = account;
    // Gives each order different text outside its keys, so a snapshot notices a record written
    // back with another order's contents.
    other_.ord.REFERENCE = "ref " + std::to_string(order);
    other_.station.AddRecord(other_.orders);
    ASSERT_EQ(other_.station.ErrorCode(), 0);
  }
  void addLine(std::int32_t order, std::int16_t item, std::int16_t quantity = 1) {
    ClearVariable(other_.item.buffer, other_.item.fields, ClearMode::Blank);
    other_.itm.ORDERNUMBER = order;
    other_.itm.ITEMNUMBER = item;
    other_.itm.QUANTITY = quantity;
    other_.station.AddRecord(other_.item);
    ASSERT_EQ(other_.station.ErrorCode(), 0);
  }

  // Returns the records of a file as raw bytes in the order of the given key. The reads go through
  // the other station's buffer and overwrite it, so a caller must set key fields in that buffer
  // after this call, not before.
  Rows rows(const FileDecl& file, const KeyDesc& key) {
    Rows out;
    other_.station.SetKeyOrder(file, key);
    for (;;) {
      other_.station.NextRecord(file);
      if (other_.station.ErrorCode() != 0) break;
      out.emplace_back(reinterpret_cast<const char*>(file.buffer.data()), file.buffer.size());
    }
    // The loop stops on any error. Only the end of the file is acceptable; otherwise a read
    // failure would pass for a shorter file.
    EXPECT_EQ(other_.station.ErrorCode(), kErrNoRecord);
    other_.station.EndReadBurst();
    return out;
  }
  Snapshot snapshot() {
    return {rows(other_.customer, CUS_ACCOUNTKEY), rows(other_.orders, ORD_ORDERKEY),
            rows(other_.item, ITM_ITEMKEY), rows(other_.product, PRO_ITEMKEY)};
  }
  void addProduct(std::int16_t item, std::int32_t onHand) {
    ClearVariable(other_.product.buffer, other_.product.fields, ClearMode::Blank);
    other_.pro.ITEMNUMBER = item;
    StoreDecimal(other_.pro.ONHAND, Number(onHand));
    other_.station.AddRecord(other_.product);
    ASSERT_EQ(other_.station.ErrorCode(), 0);
  }
  std::int64_t onHand(std::int16_t item) {
    other_.pro.ITEMNUMBER = item;
    other_.station.GetByKey(other_.product, PRO_ITEMKEY);
    EXPECT_EQ(other_.station.ErrorCode(), 0) << "product " << item;
    other_.station.EndReadBurst();
    // A stock value that does not convert to a whole number becomes -1, which matches no stock the
    // tests expect.
    return LoadDecimal(other_.pro.ONHAND).ToLong().value_or(-1);
  }

  // Every line in the file as (order, item number, quantity), in ITM:ITEMKEY order.
  std::vector<std::array<int, 3>> lines() {
    std::vector<std::array<int, 3>> out;
    for (const std::string& row : rows(other_.item, ITM_ITEMKEY)) {
      ItemRecord r;
      // The row is a plain byte string, so its bytes are copied into a real record instead of
      // being read through a cast pointer.
      std::memcpy(&r, row.data(), sizeof r);
      out.push_back({r.ORDERNUMBER, r.ITEMNUMBER, r.QUANTITY});
    }
    return out;
  }
  // Every order as (order number, account number), in ORD:ORDERKEY order.
  std::vector<std::pair<int, int>> orders() {
    std::vector<std::pair<int, int>> out;
    for (const std::string& row : rows(other_.orders, ORD_ORDERKEY)) {
      OrdersRecord r;
      std::memcpy(&r, row.data(), sizeof r);
      out.emplace_back(r.ORDERNUMBER, r.ACCOUNTNUMBER);
    }
    return out;
  }
  std::vector<int> customers() {
    std::vector<int> out;
    for (const std::string& row : rows(other_.customer, CUS_ACCOUNTKEY)) {
      CustomerRecord r;
      std::memcpy(&r, row.data(), sizeof r);
      out.push_back(r.ACCOUNTNUMBER);
    }
    return out;
  }

  // What the form's change or delete check leaves: the record current and held.
  void holdCustomer(std::int32_t account) {
    // The file must already be open in the program. HoldNext applies to the read that follows it,
    // so it comes before NextRecord. The read fills CUS, which means a test sets its new values
    // only after this call.
    CUS.ACCOUNTNUMBER = account;
    SetKeyValue(CUSTOMER, CUS_ACCOUNTKEY);
    HoldNext(CUSTOMER, 2);
    NextRecord(CUSTOMER);
    ASSERT_EQ(ErrorCode(), 0);
    // Reading on from a key value can land on the next higher account when the wanted one is
    // missing, so the number is checked as well as the error code.
    ASSERT_EQ(CUS.ACCOUNTNUMBER, account);
  }
  void holdOrder(std::int32_t order) {
    ORD.ORDERNUMBER = order;
    SetKeyValue(ORDERS, ORD_ORDERKEY);
    HoldNext(ORDERS, 2);
    NextRecord(ORDERS);
    ASSERT_EQ(ErrorCode(), 0);
    ASSERT_EQ(ORD.ORDERNUMBER, order);
  }

  // Answers each message box with Enter, keeping what it showed; `whileShown` runs while the
  // first one waits.
  void answerMessages(int count, std::function<void()> whileShown = {}) {
    KeyScript script;
    for (int i = 0; i < count; ++i) {
      // The checkpoint runs later, inside the transaction under test, when this function has long
      // returned. That is why whileShown is captured by value.
      script += Checkpoint([this, i, whileShown](HeadlessBackend& s) {
        messages_.push_back(shownMessage(s));
        if (i == 0 && whileShown) whileShown();
      });
      script += key::Enter;
    }
    screen_.Feed(script);
  }

  // Whether a cell of the form (row and column inside it) is shown dimmed.
  bool dimmedAt(int row, int column) {
    // Drawing has to reach the backend before its cells are read. Form positions are used directly
    // as screen positions, which holds because the form's window starts at the screen's corner.
    PresentScreen();
    return screen_.AttributeAt(row, column) == kDimmed;
  }

  // True when the file is not open in the program station (it is closed again afterwards).
  bool closedInProgram(const FileDecl& file) {
    // Opening a file that is already open reports an error, so a successful open means it was
    // closed. The probe replaces the program's ErrorCode and ErrorText; check those of a
    // transaction first.
    OpenFile(file, kOpenShared);
    const bool wasClosed = ErrorCode() == 0;
    if (wasClosed) CloseFile(file);
    return wasClosed;
  }

  // The order of these members matters. The folder is entered before either station starts and,
  // being destroyed last, outlives both; session_ needs screen_, and other_ needs the folder's
  // path.
  testing::TempFolder folder_{testing::TempFolder::Current::Enter};
  testing::TestStation program_;
  HeadlessBackend screen_;
  ScreenSession session_;
  OtherStation other_;
  ScreenHandle form_;
  std::vector<Lines> messages_;
};

const Lines kRestricted{"This record is referenced from other file(s)", "",
                        "Deletion of this record is restricted."};

TEST_F(ReferentialIntegrityTest, CustomerWithOrdersIsNotDeletedAndOtherStationsWriteMeanwhile) {
  addCustomer(6);
  addCustomer(7);
  addOrder(1, 7);
  addOrder(2, 6);
  addOrder(3, 7);
  addLine(1, 1);
  const Snapshot before = snapshot();
  const OpenedFile customer(CUSTOMER);
  holdCustomer(7);

  // Starts at -1 so that the test also fails if the checkpoint never ran. The begin inside it can
  // return 0 only if the program has already given up its own locks while the message is on the
  // screen.
  int otherBegin = -1;
  answerMessages(1, [&] {
    other_.station.BeginTransaction(0, {&other_.orders});
    otherBegin = other_.station.ErrorCode();
    if (otherBegin == 0) other_.station.RollbackTransaction();
  });
  EXPECT_TRUE(CustomerDeleteTransaction(7, kCancel));

  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], kRestricted);
  EXPECT_EQ(otherBegin, 0) << "the message waits for the user after the rollback";
  EXPECT_EQ(snapshot(), before);
  // Rolled back: another station can lock the files again.
  other_.station.BeginTransaction(0, {&other_.customer, &other_.orders});
  EXPECT_EQ(other_.station.ErrorCode(), 0);
  other_.station.RollbackTransaction();
  // A refusal is not a failed write: every field stays usable.
  EXPECT_FALSE(dimmedAt(4, 2));
}

TEST_F(ReferentialIntegrityTest, CustomerWithoutOrdersIsDeleted) {
  // Orders of the neighbouring account numbers on both sides.
  for (int account : {6, 7, 8}) addCustomer(account);
  // Account 7 has no orders, but 8 has one. A check that found the next order at or after key 7
  // without comparing its account number would wrongly refuse the delete.
  addOrder(1, 6);
  addOrder(2, 8);
  const OpenedFile customer(CUSTOMER);
  holdCustomer(7);

  EXPECT_FALSE(CustomerDeleteTransaction(7, kCancel));  // no message: the script has no key

  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(customers(), (std::vector<int>{6, 8}));
  EXPECT_EQ(orders(), (std::vector<std::pair<int, int>>{{1, 6}, {2, 8}}));
  // Only CUSTOMER was opened by the test, so ORDERS was opened by the transaction, which must
  // close it again.
  EXPECT_TRUE(closedInProgram(ORDERS));
}

TEST_F(ReferentialIntegrityTest, FailedBeginLeavesOnlyCancelAndChangesNothing) {
  struct Case {
    const char* what;
    bool lockItemElsewhere;
    bool parentOpen;
    int code;
    // A function rather than a value, because one text includes ErrorText, which is known only
    // after the transaction has failed.
    std::function<Lines()> expected;
  };
  const std::vector<Case> cases{
      {"another station holds ITEM in a transaction of its own", true, true, kErrLocked,
       [] {
         // The overlong third line hands its first word to the second.
         return Lines{"The transaction cannot be completed at",
                      "at this time.  One or more of the files is",
                      "already locked.  You may retry the operation"};
       }},
      {"the parent file is not open", false, false, kErrNotOpen,
       [] {
         return Lines{"The transaction cannot be completed",
                      "at this time.  The error posted was:", trimmed(ErrorText().substr(0, 45))};
       }},
  };
  addCustomer(5, "Before");
  addOrder(1, 5);
  addLine(1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    const Snapshot before = snapshot();
    std::optional<OpenedFile> customer;
    // With the parent closed there is no record to hold, so that case only fills the buffer. The
    // optional closes the file at the end of each round.
    if (c.parentOpen) {
      customer.emplace(CUSTOMER);
      holdCustomer(5);
    }
    CUS.ACCOUNTNUMBER = 6;
    CUS.NAME = "After";
    if (c.lockItemElsewhere) {
      // A lock on ITEM alone is enough to refuse the begin, even though a new account number
      // leaves the lines themselves unchanged.
      other_.station.BeginTransaction(0, {&other_.item});
      ASSERT_EQ(other_.station.ErrorCode(), 0);
    }
    answerMessages(1);

    EXPECT_TRUE(CustomerChangeTransaction(5, kCancel));

    EXPECT_EQ(ErrorCode(), c.code);
    if (c.lockItemElsewhere) other_.station.RollbackTransaction();
    ASSERT_EQ(messages_.size(), 1u);
    // Evaluated before closedInProgram below, which would replace the error text that the second
    // case quotes.
    EXPECT_EQ(messages_[0], c.expected());
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(closedInProgram(ITEM));
    EXPECT_TRUE(closedInProgram(ORDERS));
    EXPECT_TRUE(dimmedAt(2, 2));    // the entry field
    EXPECT_TRUE(dimmedAt(4, 2));    // OK
    EXPECT_FALSE(dimmedAt(4, 12));  // Cancel
    // With the entry and OK disabled, Cancel is the only field left to stop at, so Shift-Tab stays
    // on it and Enter presses it.
    screen_.Feed(KeyScript(key::ShiftTab) + key::Enter);
    AcceptEvent();
    EXPECT_EQ(CurrentField(), kCancel);
    // The form is shared by both cases; without this the second would start with its fields
    // already dimmed and prove nothing.
    EnableFields(1, LastField());
  }
}

TEST_F(ReferentialIntegrityTest, FailedParentWriteRestoresEveryChild) {
  // The new number belongs to another parent already, so the parent's write meets a duplicate
  // key after the cascade has moved every child.
  struct Case {
    const char* what;
    std::function<std::pair<bool, int>()> run;  // StayOnForm and ErrorCode
  };
  addCustomer(5);
  addCustomer(9);
  // Odd orders go to customer 5 and even ones to 9, so 1, 3 and 5 are moved by the first case and
  // must come back.
  for (int order = 1; order <= 6; ++order) addOrder(order, order % 2 ? 5 : 9);
  addOrder(8, 9);
  // Orders 1 and 8 have the same item numbers. Moving the lines of 1 to 8 therefore creates
  // duplicate line keys, which the line file accepts; only the order's own write fails.
  for (int order : {1, 2, 8})
    for (std::int16_t item = 1; item <= 5; ++item) addLine(order, item);
  const std::vector<Case> cases{
      {"customer 5 renumbered 9",
       [&] {
         const OpenedFile customer(CUSTOMER);
         holdCustomer(5);
         CUS.ACCOUNTNUMBER = 9;
         // Braces evaluate left to right, so ErrorCode is read after the transaction, and still
         // before the file is closed at the end of the lambda.
         return std::pair{CustomerChangeTransaction(5, kCancel), ErrorCode()};
       }},
      {"order 1 renumbered 8",
       [&] {
         const OpenedFile ordersFile(ORDERS);
         holdOrder(1);
         ORD.ORDERNUMBER = 8;
         return std::pair{OrderChangeTransaction(1, kCancel), ErrorCode()};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    const Snapshot before = snapshot();
    answerMessages(1);

    const auto [stayOnForm, code] = c.run();

    EXPECT_TRUE(stayOnForm);
    EXPECT_EQ(code, kErrDuplicate);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0][0], "Unable to complete the transaction");
    // rfind from position 0 can match only at the start of the line. The space after 40 rules out
    // longer codes, and the text that follows is left open.
    EXPECT_EQ(messages_[0][1].rfind("Error: 40 ", 0), 0u) << messages_[0][1];
    EXPECT_EQ(messages_[0][2], "Files have been restored to original values");
    EXPECT_EQ(snapshot(), before);
    // Unlike a failed begin, the form keeps every field.
    EXPECT_FALSE(dimmedAt(4, 2));
  }
}

TEST_F(ReferentialIntegrityTest, DiskFullInTheMiddleOfACascadeRestoresEveryChild) {
  addOrder(1, 5);
  addOrder(2, 5);
  for (std::int16_t item = 1; item <= 30; ++item) addLine(1, item);
  for (std::int16_t item = 1; item <= 3; ++item) addLine(2, item);
  addProduct(1, 50);
  const Snapshot before = snapshot();
  // An outer procedure keeps the child files open, so they are not opened under the fault.
  const OpenedFile ordersFile(ORDERS);
  const OpenedFile item(ITEM);
  const OpenedFile product(PRODUCT);

  // The fault is to let the begin through and strike at the first write after it.
  const auto writesOfBegin = [](std::initializer_list<const FileDecl*> files) {
    // A limit of 1 << 30 is never reached, so this only counts the writes of a begin. The files
    // listed must be those the transaction begins with, or the count is wrong for it.
    ArmWriteFault(1 << 30, WriteFault::IoError);
    BeginTransaction(2, files);
    EXPECT_EQ(ErrorCode(), 0);
    const int writes = WritesSinceArmed();
    RollbackTransaction();
    DisarmWriteFault();
    return writes;
  };

  struct Case {
    const char* what;
    int beginWrites;
    std::function<bool()> run;
  };
  const std::vector<Case> cases{
      {"order 1 renumbered 3", writesOfBegin({&ORDERS, &ITEM}),
       [] {
         ORD.ORDERNUMBER = 3;
         return OrderChangeTransaction(1, kCancel);
       }},
      {"order 1 deleted", writesOfBegin({&ORDERS, &ITEM, &PRODUCT}),
       [] { return OrderDeleteTransaction(1, kCancel); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    holdOrder(1);
    answerMessages(1);
    // If the begin takes 4 writes, the 5th fails. Arming comes after holdOrder so that the writes
    // of the hold are not counted.
    ArmWriteFault(c.beginWrites + 1, WriteFault::DiskFull);

    EXPECT_TRUE(c.run());

    DisarmWriteFault();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0][0], "Unable to complete the transaction");
    EXPECT_EQ(messages_[0][1].rfind("Error: ", 0), 0u) << messages_[0][1];
    EXPECT_EQ(messages_[0][2], "Files have been restored to original values");
    EXPECT_EQ(snapshot(), before);
    // ORDERS stays open through both cases, so the hold does not end with a close and is released
    // by hand before the next case takes it again.
    ReleaseRecord(ORDERS);
  }
}

using LineList = std::vector<std::array<int, 3>>;  // order, item number, quantity

// One seed of lines for OrderDeleteTest. The name becomes part of the test's name, so it must be
// unique and made of letters, digits or underscores.
struct DeleteCase {
  const char* name;
  LineList seed;
};
// GoogleTest finds this by its name and argument type and prints the case name instead of the raw
// bytes.
void PrintTo(const DeleteCase& c, std::ostream* os) {
  *os << c.name;
}

class OrderDeleteTest : public ReferentialIntegrityTest,
                        public ::testing::WithParamInterface<DeleteCase> {};

// The lines go with the order, and each gives its quantity back to its product, as deleting
// the line alone does: on hand stays the starting stock less the lines that remain. Product
// 0 does not exist; its lines give nothing back.
TEST_P(OrderDeleteTest, DeletesExactlyTheOrdersLinesAndGivesBackTheirStock) {
  constexpr std::int32_t kStart = 100;
  for (int order : {1, 2, 3}) addOrder(order, 5);
  for (std::int16_t item : {1, 7, 9}) addProduct(item, kStart);
  // Filled in seed order and compared with lines in key order, so a seed must be listed by order
  // number and then item number.
  LineList expected;
  std::map<int, std::int64_t> stock{{1, kStart}, {7, kStart}, {9, kStart}};
  for (const auto& [order, itemNumber, quantity] : GetParam().seed) {
    addLine(order, static_cast<std::int16_t>(itemNumber), static_cast<std::int16_t>(quantity));
    if (order != 2) expected.push_back({order, itemNumber, quantity});
    // The stock expected afterwards. In the first case product 1 ends at 100 - 1 - 8 = 91, product
    // 7 at 98 and product 9 at 100. The contains test keeps the index operator from adding a
    // product 0.
    if (order != 2 && stock.contains(itemNumber)) stock[itemNumber] -= quantity;
  }
  // The stock as the lines booked it.
  for (auto& [item, left] : stock) {
    // Every line counts here, those of order 2 too: product 1 starts at 100 - 1 - 4 - 5 - 8 = 82,
    // and deleting order 2 must give back 9 to reach 91.
    std::int64_t booked = kStart;
    for (const auto& [order, itemNumber, quantity] : GetParam().seed)
      if (itemNumber == item) booked -= quantity;
    other_.pro.ITEMNUMBER = static_cast<std::int16_t>(item);
    other_.station.GetByKey(other_.product, PRO_ITEMKEY);
    StoreDecimal(other_.pro.ONHAND, Number(booked));
    other_.station.PutRecord(other_.product);
    ASSERT_EQ(other_.station.ErrorCode(), 0);
  }
  const OpenedFile ordersFile(ORDERS);
  holdOrder(2);

  EXPECT_FALSE(OrderDeleteTransaction(2, kCancel));

  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(lines(), expected);
  EXPECT_EQ(orders(), (std::vector<std::pair<int, int>>{{1, 5}, {3, 5}}));
  for (const auto& [item, left] : stock)
    EXPECT_EQ(onHand(static_cast<std::int16_t>(item)), left) << "product " << item;
  EXPECT_TRUE(closedInProgram(ITEM));
  EXPECT_TRUE(closedInProgram(PRODUCT));
}

// A product another station holds cannot take its stock back: the whole delete is undone.
TEST_F(ReferentialIntegrityTest, OrderDeleteWhoseProductIsHeldElsewhereChangesNothing) {
  addOrder(1, 5);
  addProduct(7, 10);
  addLine(1, 7, 3);
  const Snapshot before = snapshot();
  other_.pro.ITEMNUMBER = 7;
  // The hold applies to the next read, so the snapshot has to be taken before it. It outlasts
  // EndReadBurst and stays until ReleaseRecord below.
  other_.station.HoldNext(other_.product, 0);
  other_.station.GetByKey(other_.product, PRO_ITEMKEY);
  ASSERT_EQ(other_.station.ErrorCode(), 0);
  other_.station.EndReadBurst();
  const OpenedFile ordersFile(ORDERS);
  holdOrder(1);
  answerMessages(1);

  EXPECT_TRUE(OrderDeleteTransaction(1, kCancel));

  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0][0], "Unable to complete the transaction");
  // The delete reports error 43 for the held product, and its stock stays at 10 instead of rising
  // to 13.
  EXPECT_EQ(messages_[0][1].rfind("Error: 43 ", 0), 0u) << messages_[0][1];
  other_.station.ReleaseRecord(other_.product);
  EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OrderDeleteTest,
    ::testing::Values(
        // Item number 0 among them, and duplicate item numbers.
        DeleteCase{"OrderWithLines",
                   {{1, 1, 1},
                    {1, 7, 2},
                    {2, 0, 3},
                    {2, 1, 4},
                    {2, 1, 5},
                    {2, 9, 6},
                    {3, 0, 7},
                    {3, 1, 8}}},
        // Just the order goes.
        DeleteCase{"OrderWithoutLines", {{1, 1, 1}, {1, 7, 2}, {3, 0, 7}, {3, 1, 8}}}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return info.param.name; });

struct Renumbering {
  int from, to;
};
void PrintTo(const Renumbering& r, std::ostream* os) {
  *os << r.from << " to " << r.to;
}
std::string renumberingName(const ::testing::TestParamInfo<Renumbering>& info) {
  return "From" + std::to_string(info.param.from) + "To" + std::to_string(info.param.to);
}

class OrderRenumberTest : public ReferentialIntegrityTest,
                          public ::testing::WithParamInterface<Renumbering> {};

TEST_P(OrderRenumberTest, MovesEveryLineOfTheOrder) {
  // Many lines, and other orders on both sides of the old number.
  constexpr int kLines = 60;
  const auto [from, to] = GetParam();
  for (int order : {from, 3, 7}) addOrder(order, 1);
  LineList expected;
  for (int i = 0; i < kLines; ++i) {
    // Items run 0, 0, 1, 1 up to 29, 29, so each line key occurs twice, and the quantities 0 to 59
    // tell the twins apart.
    addLine(from, static_cast<std::int16_t>(i / 2), static_cast<std::int16_t>(i));
    expected.push_back({to, i / 2, i});
  }
  for (int order : {3, 7}) {
    addLine(order, 1, 100);
    expected.push_back({order, 1, 100});
  }
  // Sorts by order, item and quantity. Quantity is not part of the key order asked for, so the
  // comparison also requires twins to keep the order in which they were added.
  std::sort(expected.begin(), expected.end());
  const OpenedFile ordersFile(ORDERS);
  holdOrder(from);
  ORD.ORDERNUMBER = to;
  ORD.REFERENCE = "changed";

  EXPECT_FALSE(OrderChangeTransaction(from, kCancel));

  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(lines(), expected);
  // The order itself is written inside the transaction, renumbered or not.
  other_.ord.ORDERNUMBER = to;
  other_.station.GetByKey(other_.orders, ORD_ORDERKEY);
  ASSERT_EQ(other_.station.ErrorCode(), 0);
  EXPECT_EQ(trimmed(std::string(other_.ord.REFERENCE.view())), "changed");
}

// Moving 5 to 9 puts the changed lines ahead of a reader going up the key, where it could meet
// them again; 5 to 1 puts them behind it. With 5 to 5 no line moves, but the order must still be
// written.
INSTANTIATE_TEST_SUITE_P(Directions, OrderRenumberTest,
                         ::testing::Values(Renumbering{5, 9}, Renumbering{5, 1}, Renumbering{5, 5}),
                         renumberingName);

class AccountRenumberTest : public ReferentialIntegrityTest,
                            public ::testing::WithParamInterface<Renumbering> {};

TEST_P(AccountRenumberTest, MovesEveryOrderOfTheCustomer) {
  constexpr int kOrders = 40;
  const auto [from, to] = GetParam();
  addCustomer(from);
  addCustomer(7);
  std::vector<std::pair<int, int>> expected;
  for (int order = 1; order <= kOrders; ++order) {
    // Every third order belongs to customer 7, which the move to 9 passes in the key.
    const int account = order % 3 ? from : 7;
    addOrder(order, account);
    addLine(order, 1);
    expected.emplace_back(order, account == 7 ? 7 : to);
  }
  // Lines carry the order number and not the account, so renumbering a customer must leave them
  // the same byte for byte.
  const Rows linesBefore = rows(other_.item, ITM_ITEMKEY);
  const OpenedFile customer(CUSTOMER);
  holdCustomer(from);
  CUS.ACCOUNTNUMBER = to;

  EXPECT_FALSE(CustomerChangeTransaction(from, kCancel));

  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(orders(), expected);
  // Sorted because the new number may fall on either side of 7: moving to 9 gives 7, 9 and moving
  // to 1 gives 1, 7.
  std::vector<int> accounts{to, 7};
  std::sort(accounts.begin(), accounts.end());
  EXPECT_EQ(customers(), accounts);
  EXPECT_EQ(rows(other_.item, ITM_ITEMKEY), linesBefore);
  EXPECT_TRUE(closedInProgram(ITEM));
  EXPECT_TRUE(closedInProgram(ORDERS));
}

INSTANTIATE_TEST_SUITE_P(Directions, AccountRenumberTest,
                         ::testing::Values(Renumbering{5, 9}, Renumbering{5, 1}), renumberingName);

// The counterpart of the closedInProgram checks above: a transaction closes only the child files
// it opened itself, since the outer procedure still works with its own.
TEST_F(ReferentialIntegrityTest, ChildFileOpenedByAnOuterProcedureStaysOpen) {
  addOrder(1, 5);
  addLine(1, 1);
  const OpenedFile ordersFile(ORDERS);
  const OpenedFile item(ITEM);
  holdOrder(1);
  ORD.ORDERNUMBER = 2;

  EXPECT_FALSE(OrderChangeTransaction(1, kCancel));

  EXPECT_FALSE(closedInProgram(ITEM));
  EXPECT_EQ(lines(), (LineList{{2, 1, 1}}));
}

}  // namespace
}  // namespace gw
