// OrderForm as the Invoices list calls it: its screen, order numbers and today's date on an
// add, the bill-to column and contact following the account number, the Customer lookup on
// every completion of the account, the ship-to copy, a cancelled add, the shipping fields, and
// the Items list after a save (never after a delete).
#include "forms/order_form.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/open_data_file.h"
#include "core/records.h"
#include "forms/form_fixture.h"
#include "forms/form_protocol.h"
#include "platform/text/date.h"
#include "platform/text/number.h"
#include "platform/text/picture.h"
#include "platform/stop.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

struct LookupCall {
  int field;
  KeyCode lastKey;
  std::string typed;
};
std::vector<LookupCall>& lookupCalls() {
  static std::vector<LookupCall> calls;
  return calls;
}
// The account the stand-in's customer list picks when the typed one has no customer; 0 leaves
// the list with Esc.
std::int32_t& lookupPick() {
  static std::int32_t pick = 0;
  return pick;
}

struct ItemsListCall {
  OrdersRecord order;
  int topScreenFields;  // the order form's 29 while it lies under the list
};
std::vector<ItemsListCall>& itemsListCalls() {
  static std::vector<ItemsListCall> calls;
  return calls;
}
// Run by the stand-in while the list is open.
std::function<void()>& whileItemsListOpen() {
  static std::function<void()> run;
  return run;
}
// Set: the stand-in leaves ORDERS as the real list does after a line whose order it could
// not read, with a cleared buffer and no current order.
bool& itemsListClearsOrder() {
  static bool clears = false;
  return clears;
}

}  // namespace

// Stand-ins for the Customer lookup and the Items list: they record how the form called them.
// The lookup answers as the real one does: at once when the typed account exists, otherwise
// from its list (lookupPick), leaving the customer in CUS or a blank CUS after Esc.
void CustomerLookup() {
  const int field = CurrentField();
  const std::string typed = FieldContents(field);
  lookupCalls().push_back({field, LastKey(), typed});
  CUS.ACCOUNTNUMBER = DeformatNumber(typed, "n_6").value.ToLong().value_or(0);
  GetByKey(CUSTOMER, CUS_ACCOUNTKEY);
  if (ErrorCode() == 0) return;
  ClearVariable(BytesOf(CUS), CUSTOMER.fields, ClearMode::Blank);
  if (lookupPick() == 0) {
    SetPendingKey(key::Esc);
    return;
  }
  CUS.ACCOUNTNUMBER = lookupPick();
  GetByKey(CUSTOMER, CUS_ACCOUNTKEY);
  ChangeFieldValue(field, std::to_string(lookupPick()));
}

void ItemsList() {
  itemsListCalls().push_back({ORD, LastField()});
  if (whileItemsListOpen()) whileItemsListOpen()();
  if (!itemsListClearsOrder()) return;
  ORD.ORDERNUMBER = 0;
  GetByKey(ORDERS, ORD_ORDERKEY);
  ClearVariable(BytesOf(ORD), ORDERS.fields, ClearMode::Blank);
}

}  // namespace gw

namespace gw::testing {
namespace {

class OrderFormTest : public FormTest {
 protected:
  OrderFormTest() : customers_(CUSTOMER), orders_(ORDERS), items_(ITEM) {
    OpenOther(customers_);
    OpenOther(orders_);
    OpenOther(items_);
    lookupCalls().clear();
    lookupPick() = 0;
    itemsListCalls().clear();
    itemsListClearsOrder() = false;
    whileItemsListOpen() = nullptr;
  }
  ~OrderFormTest() override { whileItemsListOpen() = nullptr; }

  // Whether the other station can take the order's hold now (and lets it go again).
  int OtherHoldCode(std::int32_t order) {
    orders_.rec.ORDERNUMBER = order;
    other().HoldNext(orders_.decl, 0);
    other().GetByKey(orders_.decl, ORD_ORDERKEY);
    const int code = other().ErrorCode();
    other().ReleaseRecord(orders_.decl);
    other().EndReadBurst();
    return code;
  }

  // A customer whose address fields are derived from its name.
  void AddCustomer(std::int32_t account, std::string_view name, std::string_view first,
                   std::string_view last, std::int32_t phone = 5550000) {
    ClearVariable(customers_.decl.buffer, customers_.decl.fields, ClearMode::Blank);
    CustomerRecord& c = customers_.rec;
    c.ACCOUNTNUMBER = account;
    c.NAME = name;
    AssignString(c.ADDRESS1, Concat(name, " Street"));
    AssignString(c.ADDRESS2, Concat(name, " Yard"));
    AssignString(c.CITY, Concat(name, " City"));
    c.STATE = "MA";
    StoreDecimal(c.ZIP, Number(account * 100));
    StoreDecimal(c.PHONEAREA, Number(617));
    StoreDecimal(c.PHONENUMBER, Number(phone));
    c.FIRSTNAME = first;
    c.LASTNAME = last;
    other().AddRecord(customers_.decl);
    ASSERT_EQ(other().ErrorCode(), 0) << other().Error().text;
  }
  void AddOrder(std::int32_t order, std::int32_t account, std::string_view shipTo = "") {
    ClearVariable(orders_.decl.buffer, orders_.decl.fields, ClearMode::Blank);
    orders_.rec.ORDERNUMBER = order;
    orders_.rec.ACCOUNTNUMBER = account;
    orders_.rec.SHIPTO = shipTo;
    if (!shipTo.empty()) orders_.rec.SHIPADDR1 = "1 Dock Rd";
    orders_.rec.REFERENCE = "As added";
    other().AddRecord(orders_.decl);
    ASSERT_EQ(other().ErrorCode(), 0) << other().Error().text;
  }
  void AddLine(std::int32_t order, std::int16_t item) {
    ClearVariable(items_.decl.buffer, items_.decl.fields, ClearMode::Blank);
    items_.rec.ORDERNUMBER = order;
    items_.rec.ITEMNUMBER = item;
    items_.rec.QUANTITY = 1;
    other().AddRecord(items_.decl);
    ASSERT_EQ(other().ErrorCode(), 0) << other().Error().text;
  }
  // The order as the other station reads it; false when there is none.
  bool ReadOrder(std::int32_t order) {
    orders_.rec.ORDERNUMBER = order;
    other().GetByKey(orders_.decl, ORD_ORDERKEY);
    const bool found = other().ErrorCode() == 0;
    other().EndReadBurst();
    return found;
  }
  int Count(const FileDecl& file) {
    const int n = other().RecordCount(file);
    other().EndReadBurst();
    return n;
  }
  std::vector<std::int32_t> LineOrders() {
    std::vector<std::int32_t> orders;
    other().SetKeyOrder(items_.decl, ITM_ITEMKEY);
    for (other().NextRecord(items_.decl); other().ErrorCode() == 0; other().NextRecord(items_.decl))
      orders.push_back(items_.rec.ORDERNUMBER);
    other().EndReadBurst();
    return orders;
  }

  // As the Invoices list calls the form: the order current, the request pending.
  Outcome RunForm(KeyCode request, std::int32_t current = 0) {
    if (current != 0) {
      ORD.ORDERNUMBER = current;
      GetByKey(ORDERS, ORD_ORDERKEY);
      EXPECT_EQ(ErrorCode(), 0);
    }
    SetPendingKey(request);
    OrderFormWith(CustomerLookup, ItemsList);
    return FormResult(request, ORDERS, ORD_ORDERKEY);
  }

  // The code page 437 text shown from a screen row and column, as long as `like`.
  std::string ShownAt(int row, int column, std::string_view like) {
    std::string at;
    for (std::size_t i = 0; i < like.size(); ++i)
      at += static_cast<char>(screen().CharAt(row, column + static_cast<int>(i)));
    return at;
  }

  OtherFile<CustomerRecord> customers_;
  OtherFile<OrdersRecord> orders_;
  OtherFile<ItemRecord> items_;
};

const KeyScript kSave = key::Alt('V');

TEST_F(OrderFormTest, ChangeFormShowsTheOrderAndItsCustomerInPlace) {
  AddCustomer(42, "Smith Garage", "Ann", "Smith", 5551234);
  customers_.rec.CITY = "Springfield Heights";  // longer than the 12 columns shown
  other().PutRecord(customers_.decl);
  ClearVariable(orders_.decl.buffer, orders_.decl.fields, ClearMode::Blank);
  OrdersRecord& o = orders_.rec;
  o.ORDERNUMBER = 7;
  o.ACCOUNTNUMBER = 42;
  o.SHIPTO = "Depot";
  o.SHIPADDR1 = "1 Dock Rd";
  o.SHIPADDR2 = "Bay 2";
  o.SHIPCITY = "Boston";
  o.SHIPSTATE = "MA";
  StoreDecimal(o.SHIPZIP, Number(2110));
  o.ORDERDATE = MakeDate(3, 14, 2025);
  o.REFERENCE = "Brakes";
  o.SHIPPED = 1;
  o.SHIPTYPE = "U";
  o.YEAR = "1998";
  o.MAKE = "Ford";
  o.MODEL = "Escort";
  o.SPEED = "123456";
  o.SIZE = "1.9L";
  other().AddRecord(orders_.decl);
  ASSERT_EQ(other().ErrorCode(), 0);

  struct Cell {
    int row, column;
    std::string_view text;
  };
  const Cell cells[] = {
      {1, 1, "\xDB\xDB"},
      {1, 26, "    Record will be changed    \xDB"},
      {2, 28, "Auto Invoice/Receipt Form"},
      {3, 1, "\xC4\xC4\xC4"},
      {4, 4, "Acct No:     42"},
      {4, 23, "Contact:"},
      {4, 32, "Ann Smith                "},
      {4, 59, "Phone:"},
      {4, 66, "(617)555-1234"},
      {5, 78, "\xC4\xC4\xC4"},
      {6, 18, "Bill To:"},
      {6, 56, "Ship To:"},
      {7, 3, "Name:Smith Garage"},
      {7, 42, "Name:"},
      {7, 48, "Depot"},
      {8, 3, "Addr:Smith Garage Street"},
      {8, 42, "Addr:"},
      {8, 48, "1 Dock Rd"},
      {9, 7, ":Smith Garage Yard"},
      {9, 46, ":"},
      {9, 48, "Bay 2"},
      {10, 3, "City:Springfield  ST:MA  Zip:04200"},
      {10, 42, "City:"},
      {10, 48, "Boston"},
      {10, 61, "ST:"},
      {10, 65, "MA"},
      {10, 68, "Zip:"},
      {10, 73, "02110"},
      {11, 1, "\xC4"},
      {12, 3, "Order No:     7"},
      {12, 20, "Reference:"},
      {12, 32, "Brakes"},
      {12, 58, "Order Date:"},
      {12, 70, "03/14/25"},
      {13, 2, "Shipped: [X]"},
      {13, 16, "( ) MAIL"},
      {13, 26, "(\x07) UPS"},
      {13, 35, "( ) DELIVER"},
      {13, 49, "( ) PICKUP"},
      {13, 60, "Engine Size:"},
      {13, 72, "1.9L"},
      {14, 3, "Year:"},
      {14, 8, "1998"},
      {14, 13, "Make:"},
      {14, 18, "Ford"},
      {14, 31, "Model:"},
      {14, 37, "Escort"},
      {14, 50, "Miles:"},
      {14, 56, "123456"},
      {15, 40, "\xC4"},
      {16, 1, "Qty-Item-Description"},
      {16, 33, "Unit       Labor     Discounts"},
      {17, 33, "Price      Charges   Amount       Extended"},
      {23, 24, "  View Items  "},
      {23, 45, "  Cancel  "},
      {25, 80, "\xC4"},
  };
  OpenedFile list(ORDERS);
  bool checked = false;
  Feed(Checkpoint([&](HeadlessBackend&) {
         for (const Cell& c : cells)
           EXPECT_EQ(ShownAt(c.row, c.column, c.text), c.text)
               << "at row " << c.row << ", column " << c.column;
         checked = true;
       }) +
       key::Esc);
  EXPECT_EQ(RunForm(ChangeRequest, 7), Outcome::NotDone);
  EXPECT_TRUE(checked);
}

TEST_F(OrderFormTest, NewOrdersAreNumberedFromTheHighestAndDatedToday) {
  AddCustomer(42, "Smith Garage", "Ann", "Smith");
  OpenedFile list(ORDERS);
  std::string shownDate;
  Feed(Keys("42") + key::Enter +
       Checkpoint([&](HeadlessBackend&) { shownDate = ShownAt(12, 70, "mm/dd/yy"); }) + kSave);
  EXPECT_EQ(RunForm(AddRequest), Outcome::Done);
  ASSERT_TRUE(ReadOrder(1));
  EXPECT_EQ(orders_.rec.ORDERDATE, Today());
  EXPECT_EQ(orders_.rec.ACCOUNTNUMBER, 42);
  EXPECT_EQ(shownDate, FormatLong(Today(), "d1"));

  AddOrder(9, 42);  // 2 to 8 stay free
  Feed(Keys("42") + key::Enter + kSave);
  EXPECT_EQ(RunForm(AddRequest), Outcome::Done);
  EXPECT_EQ(ORD.ORDERNUMBER, 10);
  EXPECT_TRUE(ReadOrder(10));
  EXPECT_EQ(Count(ORDERS), 3);
}

TEST_F(OrderFormTest, CancelledNewOrderLeavesNoPlaceholder) {
  AddCustomer(42, "Smith Garage", "Ann", "Smith");
  AddOrder(4, 42);
  OpenedFile list(ORDERS);
  int whileOpen = 0;
  Feed(Checkpoint([&](HeadlessBackend&) { whileOpen = Count(ORDERS); }) + Keys("42") + key::Esc);
  EXPECT_EQ(RunForm(AddRequest), Outcome::NotDone);
  EXPECT_EQ(whileOpen, 2);
  EXPECT_EQ(Count(ORDERS), 1);
  EXPECT_FALSE(ReadOrder(5));
  EXPECT_TRUE(itemsListCalls().empty());

  Feed(Keys("42") + kSave);
  EXPECT_EQ(RunForm(AddRequest), Outcome::Done);
  EXPECT_EQ(ORD.ORDERNUMBER, 5);  // the cancelled number is given again
}

TEST_F(OrderFormTest, BillToColumnAndContactFollowTheAccountNumber) {
  AddCustomer(42, "Smith Garage", "Ann", "Smith", 5551234);
  AddCustomer(43, "Jones Motors", "", "Jones", 5559876);  // no first name
  AddOrder(7, 42);
  struct Case {
    const char* name;
    const char* typed;
    std::int32_t pick;  // what the customer list picks when nobody has the typed number
    std::int32_t saved;
    const char* billTo;
    const char* contact;
    const char* phone;
  };
  const Case cases[] = {
      {"another customer's number", "43", 0, 43, "Jones Motors", " Jones", "(617)555-9876"},
      {"nobody's number, picked from the list", "99", 43, 43, "Jones Motors", " Jones",
       "(617)555-9876"},
      {"the same number again", "42", 0, 42, "Smith Garage", "Ann Smith", "(617)555-1234"},
  };
  OpenedFile list(ORDERS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lookupPick() = c.pick;
    std::string billTo, contact, phone;
    Feed(Keys(c.typed) + key::Enter + Checkpoint([&](HeadlessBackend&) {
           billTo = Trimmed(ShownAt(7, 8, std::string(31, ' ')));
           contact = Clip(ShownAt(4, 32, std::string(25, ' ')));
           phone = Trimmed(ShownAt(4, 66, std::string(13, ' ')));
         }) +
         kSave);
    EXPECT_EQ(RunForm(ChangeRequest, 7), Outcome::Done);
    EXPECT_EQ(billTo, c.billTo);
    EXPECT_EQ(contact, c.contact);
    EXPECT_EQ(phone, c.phone);
    ASSERT_TRUE(ReadOrder(7));
    EXPECT_EQ(orders_.rec.ACCOUNTNUMBER, c.saved);
  }
}

// The customer list left with Esc names nobody: the order is not saved for that number, the
// completion pass of OK included, and the user stays at the account number to type another.
TEST_F(OrderFormTest, NoOrderIsSavedForAnAccountNumberThatNamesNobody) {
  AddCustomer(42, "Smith Garage", "Ann", "Smith");
  AddCustomer(43, "Jones Motors", "", "Jones");
  AddOrder(7, 42);
  struct Case {
    const char* name;
    KeyCode request;
    std::int32_t order;
    KeyScript typed;
    std::int32_t saved;  // the order the second OK saves
  };
  const Case cases[] = {
      {"a changed order", ChangeRequest, 7, Keys("99") + key::Enter, 7},
      {"a new order left blank", AddRequest, 0, {}, 8},
  };
  OpenedFile list(ORDERS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lookupCalls().clear();
    itemsListCalls().clear();
    std::string billTo, phone;
    int orders = 0;
    std::int32_t accountOf7 = 0;
    Feed(c.typed + kSave + Checkpoint([&](HeadlessBackend&) {
           billTo = Trimmed(ShownAt(7, 8, std::string(31, ' ')));
           // A blank customer: the phone number's picture shows zero as digits.
           phone = Trimmed(ShownAt(4, 66, std::string(13, ' ')));
           orders = Count(ORDERS);
           if (ReadOrder(7)) accountOf7 = orders_.rec.ACCOUNTNUMBER;
         }) +
         Keys("43") + kSave);
    EXPECT_EQ(RunForm(c.request, c.order), Outcome::Done);
    EXPECT_TRUE(screen().ScriptDone());
    EXPECT_EQ(billTo, "");
    EXPECT_EQ(phone, "000-0000");
    EXPECT_EQ(accountOf7, 42) << "nothing was written after the first OK";
    EXPECT_EQ(orders, c.request == AddRequest ? 2 : 1);  // an add's held placeholder
    EXPECT_EQ(itemsListCalls().size(), 1u);
    ASSERT_TRUE(ReadOrder(c.saved));
    EXPECT_EQ(orders_.rec.ACCOUNTNUMBER, 43);
    orders_.rec.ACCOUNTNUMBER = 42;
    other().PutRecord(orders_.decl);
  }
}

TEST_F(OrderFormTest, CustomerLookupRunsOnEveryCompletionOfTheAccountButEsc) {
  AddCustomer(42, "Smith Garage", "Ann", "Smith");
  struct Case {
    const char* name;
    KeyScript keys;
    std::vector<KeyCode> lastKeys;  // one per call
  };
  const Case cases[] = {
      {"Enter, then the completion pass of OK", Keys("42") + key::Enter + kSave, {key::Enter, 0}},
      {"Tab", Keys("42") + key::Tab + key::Esc, {key::Tab}},
      {"OK from the changed field completes it, then the pass",
       Keys("42") + kSave,
       {key::Alt('V'), 0}},
      {"Esc", Keys("42") + key::Esc, {}},
  };
  OpenedFile list(ORDERS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lookupCalls().clear();
    Feed(c.keys);
    RunForm(AddRequest);
    EXPECT_TRUE(screen().ScriptDone());
    ASSERT_EQ(lookupCalls().size(), c.lastKeys.size());
    for (std::size_t i = 0; i < c.lastKeys.size(); ++i) {
      EXPECT_EQ(lookupCalls()[i].field, 2);
      EXPECT_EQ(lookupCalls()[i].lastKey, c.lastKeys[i]) << "call " << i;
      EXPECT_EQ(Trimmed(lookupCalls()[i].typed), "42");
    }
  }
}

TEST_F(OrderFormTest, BlankShipToNameTakesTheBillToAddress) {
  AddCustomer(42, "Smith Garage", "Ann", "Smith");
  AddOrder(7, 42, "Depot");
  struct Case {
    const char* name;
    KeyCode request;
    KeyScript keys;
    const char* shipTo;
    const char* shipAddr1;
    const char* reference;
  };
  const Case cases[] = {
      // After the copy the cursor is in the reference: "Ref" lands there.
      {"blank, completed by the user", AddRequest,
       Keys("42") + key::Enter + key::Enter + Keys("Ref") + kSave, "Smith Garage",
       "Smith Garage Street", "Ref"},
      {"blank, completed by the pass of OK", AddRequest, Keys("42") + key::Enter + kSave,
       "Smith Garage", "Smith Garage Street", ""},
      // Not blank: nothing is copied and the cursor moves on to the address.
      {"not blank", ChangeRequest, KeyScript(key::Tab) + key::Enter + Keys("Pier 9") + kSave,
       "Depot", "Pier 9", "As added"},
  };
  OpenedFile list(ORDERS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Feed(c.keys);
    EXPECT_EQ(RunForm(c.request, c.request == ChangeRequest ? 7 : 0), Outcome::Done);
    EXPECT_TRUE(screen().ScriptDone());
    ASSERT_TRUE(ReadOrder(ORD.ORDERNUMBER));
    const OrdersRecord& o = orders_.rec;
    EXPECT_EQ(Clip(o.SHIPTO.view()), c.shipTo);
    EXPECT_EQ(Clip(o.SHIPADDR1.view()), c.shipAddr1);
    EXPECT_EQ(Clip(o.REFERENCE.view()), c.reference);
    if (c.request == AddRequest) {
      EXPECT_EQ(Clip(o.SHIPADDR2.view()), "Smith Garage Yard");
      EXPECT_EQ(Clip(o.SHIPCITY.view()), "Smith Garage City");  // kept whole beyond 12 shown
      EXPECT_EQ(o.SHIPSTATE.view(), "MA");
      EXPECT_EQ(LoadDecimal(o.SHIPZIP), Number(4200));
    }
  }
}

TEST_F(OrderFormTest, ShippedBoxAndShipTypeAreStoredAsDocumented) {
  AddCustomer(42, "Smith Garage", "Ann", "Smith");
  AddOrder(7, 42);
  struct Case {
    KeyScript click;
    Byte shipped;
    const char* type;
  };
  const Case cases[] = {
      {Click(13, 3), 1, " "},  // "Shipped: [ ]"
      {Click(13, 17), 0, "M"}, {Click(13, 27), 0, "U"},
      {Click(13, 36), 0, "D"}, {Click(13, 50), 0, "P"},
  };
  OpenedFile list(ORDERS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Feed(c.click + kSave);
    EXPECT_EQ(RunForm(ChangeRequest, 7), Outcome::Done);
    ASSERT_TRUE(ReadOrder(7));
    EXPECT_EQ(orders_.rec.SHIPPED, c.shipped);
    EXPECT_EQ(orders_.rec.SHIPTYPE.view(), c.type);
    orders_.rec.SHIPPED = 0;
    orders_.rec.SHIPTYPE = " ";
    other().PutRecord(orders_.decl);
  }
}

TEST_F(OrderFormTest, ItemsListOpensUnderTheFormAfterASaveButNotAfterADelete) {
  AddCustomer(42, "Smith Garage", "Ann", "Smith");
  AddOrder(7, 42);
  AddOrder(8, 42);
  AddLine(7, 1);
  AddLine(7, 2);
  AddLine(8, 1);
  struct Case {
    const char* name;
    KeyCode request;
    std::int32_t order;
    KeyScript keys;
    std::int32_t listed;  // 0: the Items list does not open
    bool listClearsOrder = false;
  };
  const Case cases[] = {
      {"new order", AddRequest, 0, Keys("42") + key::Enter + kSave, 9},
      {"changed order", ChangeRequest, 7, key::Tab + Keys("Depot") + kSave, 7},
      {"changed order, the list leaving no order current", ChangeRequest, 8,
       key::Tab + Keys("Depot") + kSave, 8, true},
      {"deleted order", DeleteRequest, 7, kSave, 0},
  };
  OpenedFile list(ORDERS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    itemsListCalls().clear();
    itemsListClearsOrder() = c.listClearsOrder;
    Feed(c.keys);
    EXPECT_EQ(RunForm(c.request, c.order), Outcome::Done);
    EXPECT_TRUE(screen().ScriptDone());
    if (c.listed == 0) {
      EXPECT_TRUE(itemsListCalls().empty());
      continue;
    }
    ASSERT_EQ(itemsListCalls().size(), 1u);
    const ItemsListCall& call = itemsListCalls()[0];
    EXPECT_EQ(call.order.ORDERNUMBER, c.listed);
    EXPECT_EQ(call.topScreenFields, 29);
    ASSERT_TRUE(ReadOrder(c.listed));
    // The list gets the order as saved.
    const std::string saved(reinterpret_cast<const char*>(&orders_.rec), sizeof orders_.rec);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&call.order), sizeof call.order), saved);
    // And the caller finds it so afterwards.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ORD), sizeof ORD), saved);
  }
  // The delete took the order's lines with it, and no line of the next order.
  EXPECT_FALSE(ReadOrder(7));
  EXPECT_EQ(LineOrders(), (std::vector<std::int32_t>{8}));
}

// The order stays held while its lines are entered, new or changed alike, so that no other
// station changes or deletes it under them; it is let go when the form closes.
TEST_F(OrderFormTest, OrderStaysHeldWhileItsItemsListIsOpen) {
  AddCustomer(42, "Smith Garage", "Ann", "Smith");
  AddOrder(7, 42);
  struct Case {
    const char* name;
    KeyCode request;
    std::int32_t order;
    KeyScript keys;
    std::int32_t listed;
  };
  const Case cases[] = {
      {"new order", AddRequest, 0, Keys("42") + key::Enter + kSave, 8},
      {"changed order", ChangeRequest, 7, key::Tab + Keys("Depot") + kSave, 7},
  };
  OpenedFile list(ORDERS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int whileOpen = -1;
    whileItemsListOpen() = [&] { whileOpen = OtherHoldCode(c.listed); };
    Feed(c.keys);
    EXPECT_EQ(RunForm(c.request, c.order), Outcome::Done);
    EXPECT_TRUE(screen().ScriptDone());
    EXPECT_EQ(whileOpen, kErrHeld);
    EXPECT_EQ(OtherHoldCode(c.listed), 0);
  }
}

// The program asked to end while the new order's lines are entered: the order was saved when
// View Items was pressed, so it stays, and nothing stays held.
TEST_F(OrderFormTest, StopRequestedInTheItemsListKeepsTheSavedOrder) {
  AddCustomer(42, "Smith Garage", "Ann", "Smith");
  OpenedFile list(ORDERS);
  whileItemsListOpen() = [] { throw ProgramStop{SIGINT}; };  // as the list's wait for a key
  Feed(Keys("42") + key::Enter + kSave);
  EXPECT_THROW(RunForm(AddRequest), ProgramStop);
  whileItemsListOpen() = nullptr;
  ASSERT_TRUE(ReadOrder(1));
  EXPECT_EQ(orders_.rec.ACCOUNTNUMBER, 42);
  EXPECT_EQ(OtherHoldCode(1), 0);
}

}  // namespace
}  // namespace gw::testing
