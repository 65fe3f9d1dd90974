// CustomerForm as the Customers list calls it: its window, account numbers assigned on an add,
// a cancelled add, the States list from the State field, and changes and deletes written in
// the transactions that keep a customer's orders consistent.
#include "forms/customer_form.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/open_data_file.h"
#include "core/records.h"
#include "forms/form_fixture.h"
#include "forms/form_protocol.h"
#include "forms/form_window_check.h"
#include "platform/text/number.h"
#include "platform/text/strings.h"
#include "procedures.h"

namespace gw::testing {
namespace {

namespace F = form_layout;
using Lines = std::vector<std::string>;
using Rows = std::vector<std::string>;

// Runs the customer form from a prepared key script and checks the files through a second station,
// whose buffers are separate from the program's global CUS record. A test seeds records through
// that station, opens CUSTOMER as the calling list would, feeds keys and calls RunForm, which
// makes a record current if asked, sets the pending request and returns the outcome. Keys must be
// fed before RunForm, because the form reads them while it runs; checkpoints among them act at
// that point in the form. The helpers share the buffers of customers_ and orders_, so a later read
// or add replaces what an earlier one left there.
class CustomerFormTest : public FormTest {
 protected:
  CustomerFormTest() : customers_(CUSTOMER), orders_(ORDERS), items_(ITEM) {
    OpenOther(customers_);
    OpenOther(orders_);
    OpenOther(items_);
  }

  // Blanking first keeps values from the last read out of the new record. TAX gets 7 units at two
  // decimals, 0.07, so that a test can tell a kept rate from a cleared one.
  void AddCustomer(std::int32_t account, std::string_view name) {
    ClearVariable(customers_.decl.buffer, customers_.decl.fields, ClearMode::Blank);
    customers_.rec.ACCOUNTNUMBER = account;
    customers_.rec.NAME = name;
    StoreDecimal(customers_.rec.TAX, Number::FromUnits(7, 2));
    other().AddRecord(customers_.decl);
    ASSERT_EQ(other().ErrorCode(), 0) << other().Error().text;
  }
  // The account number ties the order to a customer, so it decides whether a delete of that
  // customer is refused. The remaining fields stay blank.
  void AddOrder(std::int32_t order, std::int32_t account) {
    ClearVariable(orders_.decl.buffer, orders_.decl.fields, ClearMode::Blank);
    orders_.rec.ORDERNUMBER = order;
    orders_.rec.ACCOUNTNUMBER = account;
    other().AddRecord(orders_.decl);
    ASSERT_EQ(other().ErrorCode(), 0) << other().Error().text;
  }
  // On success the record stays in customers_.rec and is current in the other station, so a caller
  // can check its fields, or change them and call PutRecord. After false the buffer must not be
  // taken for that customer.
  bool ReadCustomer(std::int32_t account) {
    customers_.rec.ACCOUNTNUMBER = account;
    other().GetByKey(customers_.decl, CUS_ACCOUNTKEY);
    return other().ErrorCode() == 0;
  }
  // The marker for a missing customer differs from an empty name, so a blank placeholder left in
  // the file would not pass for a removed one.
  std::string CustomerName(std::int32_t account) {
    return ReadCustomer(account) ? Clip(customers_.rec.NAME.view()) : "<none>";
  }
  int CustomerCount() { return other().RecordCount(customers_.decl); }

  // Every record of a file as the other station reads it, as bytes in the key's order.
  Rows AllRecords(const FileDecl& file, const KeyDesc& key) {
    Rows rows;
    other().SetKeyOrder(file, key);
    // Any error code ends the walk, the end of the file included. Rows keep the raw record bytes,
    // so comparing two results also catches a change in a field that no test names. The walk
    // overwrites the file's buffer.
    for (other().NextRecord(file); other().ErrorCode() == 0; other().NextRecord(file))
      rows.emplace_back(reinterpret_cast<const char*>(file.buffer.data()), file.buffer.size());
    other().EndReadBurst();
    return rows;
  }
  // Element 0 holds the customers and element 1 the orders; the delete test relies on this order
  // when it compares before[1] alone.
  std::vector<Rows> Snapshot() {
    return {AllRecords(customers_.decl, CUS_ACCOUNTKEY), AllRecords(orders_.decl, ORD_ORDERKEY)};
  }

  // As the Customers list calls the form: the customer current, the request pending.
  Outcome RunForm(KeyCode request, std::int32_t current = 0) {
    // Zero means that no record is made current, which suits an add. For a change or delete the
    // customer is read into CUS first, since the form works on its caller's current record.
    // CUSTOMER must already be open in the program's station, hence the OpenedFile in each test.
    if (current != 0) {
      CUS.ACCOUNTNUMBER = current;
      GetByKey(CUSTOMER, CUS_ACCOUNTKEY);
      EXPECT_EQ(ErrorCode(), 0);
    }
    SetPendingKey(request);
    CustomerForm();
    return FormResult(request, CUSTOMER, CUS_ACCOUNTKEY);
  }

  OtherFile<CustomerRecord> customers_;
  OtherFile<OrdersRecord> orders_;
  OtherFile<ItemRecord> items_;
};

// The numbers are stored bare and must come out through the field pictures: ZIP 2134 shows as
// 02134 with its leading zero, and area 617 with number 5551234 shows as (617)555-1234.
TEST_F(CustomerFormTest, ChangeFormShowsEveryFieldInItsPlace) {
  ClearVariable(customers_.decl.buffer, customers_.decl.fields, ClearMode::Blank);
  CustomerRecord& c = customers_.rec;
  c.ACCOUNTNUMBER = 42;
  c.NAME = "Ann Smith";
  c.ADDRESS1 = "12 Elm St";
  c.ADDRESS2 = "Suite 4";
  c.CITY = "Boston";
  c.STATE = "MA";
  StoreDecimal(c.ZIP, Number(2134));
  StoreDecimal(c.PHONEAREA, Number(617));
  StoreDecimal(c.PHONENUMBER, Number(5551234));
  c.FIRSTNAME = "Ann";
  c.LASTNAME = "Smith";
  other().AddRecord(customers_.decl);
  ASSERT_EQ(other().ErrorCode(), 0);
  OpenedFile list(CUSTOMER);
  // The window is checked inside the checkpoint. If the form ended before reaching it, those
  // checks would be skipped, and this flag turns that into a failure.
  bool checked = false;
  Feed(Checkpoint([&](HeadlessBackend& shown) {
         const WindowText texts[] = {
             {4, 11, "Account Number:"}, {2, 19, "    Record will be changed    "},
             {4, 27, "    42"},          {5, 21, "Name:"},
             {5, 27, "Ann Smith "},      {6, 18, "Address:"},
             {6, 27, "12 Elm St "},      {7, 27, "Suite 4 "},
             {8, 21, "City:"},           {8, 27, "Boston "},
             {9, 20, "State:"},          {9, 27, "MA"},
             {10, 22, "Zip:"},           {10, 27, "02134"},
             {11, 20, "Phone:"},         {11, 27, "(617)555-1234"},
             {13, 15, "First Name:"},    {13, 27, "Ann "},
             {14, 16, "Last Name:"},     {14, 27, "Smith "},
             {16, 17, "  Ok  "},         {16, 37, "  Cancel  "},
         };
         ExpectWindow(shown, 19, 62, texts);
         checked = true;
       }) +
       key::Esc);
  EXPECT_EQ(RunForm(ChangeRequest, 42), Outcome::NotDone);
  EXPECT_TRUE(checked);
}

TEST_F(CustomerFormTest, FirstAccountNumberIsOneAndLaterOnesFollowTheHighest) {
  OpenedFile list(CUSTOMER);
  std::string shown;
  // The account number is display-only: typing starts in the name. Every field, in order.
  Feed(Capture(shown) + Keys("Alice") + key::Tab + Keys("1 Main St") + key::Tab + Keys("Unit 2") +
       key::Tab + Keys("Salem") + key::Tab + Keys("OR") + key::Tab + Keys("97301") + key::Tab +
       Keys("503") + key::Tab + Keys("5550199") + key::Tab + Keys("Alice") + key::Tab +
       Keys("Jones") + key::Alt('O'));
  EXPECT_EQ(RunForm(AddRequest), Outcome::Done);
  EXPECT_EQ(CUS.ACCOUNTNUMBER, 1);
  EXPECT_NE(shown.find("     Record will be added     "), std::string::npos);
  ASSERT_TRUE(ReadCustomer(1));
  // This refers to the shared buffer that ReadCustomer has just filled, so the checks through r
  // must come before the next AddCustomer, which blanks it.
  const CustomerRecord& r = customers_.rec;
  EXPECT_EQ(Clip(r.NAME.view()), "Alice");
  EXPECT_EQ(Clip(r.ADDRESS1.view()), "1 Main St");
  EXPECT_EQ(Clip(r.ADDRESS2.view()), "Unit 2");
  EXPECT_EQ(Clip(r.CITY.view()), "Salem");
  EXPECT_EQ(r.STATE.view(), "OR");
  EXPECT_EQ(LoadDecimal(r.ZIP), Number(97301));
  EXPECT_EQ(LoadDecimal(r.PHONEAREA), Number(503));
  EXPECT_EQ(LoadDecimal(r.PHONENUMBER), Number(5550199));
  EXPECT_EQ(Clip(r.FIRSTNAME.view()), "Alice");
  EXPECT_EQ(Clip(r.LASTNAME.view()), "Jones");
  EXPECT_TRUE(LoadDecimal(r.TAX).IsZero());  // from the cleared placeholder

  AddCustomer(7, "Seventh");  // 2 to 6 stay free
  Feed(Keys("Bob") + key::Alt('O'));
  EXPECT_EQ(RunForm(AddRequest), Outcome::Done);
  EXPECT_EQ(CUS.ACCOUNTNUMBER, 8);
  EXPECT_EQ(CustomerName(8), "Bob");
  // The three are accounts 1, 7 and 8: each placeholder became the finished record and none was
  // left beside it.
  EXPECT_EQ(CustomerCount(), 3);
}

TEST_F(CustomerFormTest, CancelledAddLeavesNoPlaceholder) {
  AddCustomer(3, "Third");
  OpenedFile list(CUSTOMER);
  // Cancel cancels even while the Zip field holds letters it cannot take.
  const KeyScript toZip = KeyScript(key::Tab) + key::Tab + key::Tab + key::Tab + key::Tab;
  // The click is in screen coordinates. A window of 19 rows and 62 columns centred on a 25 by 80
  // screen starts at row 4, column 10, so the Cancel button at window row 16, column 37 starts at
  // screen row 19, column 46. Column 48 is the C of its caption.
  const struct {
    const char* what;
    KeyScript keys;
  } cases[] = {
      {"Esc", Keys("Dropped") + key::Esc},
      {"Alt+C over a bad zip", Keys("Dropped") + toZip + Keys("abc") + key::Alt('C')},
      {"a click on Cancel over a bad zip", Keys("Dropped") + toZip + Keys("abc") + Click(19, 48)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset for each case, so a checkpoint that did not run cannot pass on the count from the case
    // before.
    int whileOpen = 0;
    Feed(Checkpoint([&](HeadlessBackend&) { whileOpen = CustomerCount(); }) + c.keys);
    EXPECT_EQ(RunForm(AddRequest), Outcome::NotDone);
    // Customer 3 and the placeholder, which has number 4, one above the highest. After the cancel
    // only customer 3 may remain, and a read of 4 must find nothing.
    EXPECT_EQ(whileOpen, 2);
    EXPECT_EQ(CustomerCount(), 1);
    EXPECT_EQ(CustomerName(4), "<none>");
  }
}

TEST_F(CustomerFormTest, OnlyEnterInTheStateFieldOpensTheStatesList) {
  OtherFile<StateRecord> states(STATE);
  OpenOther(states);
  for (const char* code : {"MA", "NY", "TX"}) {
    states.rec.STATECODE = code;
    states.rec.STATENAME = code;
    other().AddRecord(states.decl);
    ASSERT_EQ(other().ErrorCode(), 0);
  }
  // From the name, four Tabs reach the State field. "NA" is no state: Enter opens the list,
  // which starts at the next code, NY, and Enter there chooses it.
  const KeyScript toState = KeyScript(key::Tab) + key::Tab + key::Tab + key::Tab;
  // The captures in the cases below write into this string by reference, so it has to be declared
  // before them and outlive the runs.
  std::string shown;
  struct Case {
    const char* name;
    KeyScript keys;  // a Capture after the key that leaves the field (if any), then OK
    bool listOpened;
    const char* stored;
  };
  const Case cases[] = {
      {"Enter", toState + Keys("NA") + key::Enter + Capture(shown) + key::Enter + key::Alt('O'),
       true, "NY"},
      {"Tab", toState + Keys("NA") + key::Tab + Capture(shown) + key::Alt('O'), false, "NA"},
      {"Down arrow", toState + Keys("NA") + key::Down + Capture(shown) + key::Alt('O'), false,
       "NA"},
      {"OK from the field, then the completion pass", toState + Keys("NA") + key::Alt('O'), false,
       "NA"},  // a list opened by the pass would wait for a key the script does not have
      {"Enter in the city",
       KeyScript(key::Tab) + key::Tab + key::Tab + Keys("Boston") + key::Enter + Capture(shown) +
           Keys("NA") + key::Tab + key::Alt('O'),
       false, "NA"},
  };
  OpenedFile list(CUSTOMER);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case that presses OK from the field has no capture. Without this it would be judged by
    // the screen of an earlier case.
    shown.clear();
    Feed(c.keys);
    EXPECT_EQ(RunForm(AddRequest), Outcome::Done);
    // The number of keys differs with and without the list: the first Enter case needs a second
    // Enter to choose NY. Keys left over mean that the form did not stop where the script
    // expected.
    EXPECT_TRUE(screen().ScriptDone());
    EXPECT_EQ(shown.find("STATE TABLE") != std::string::npos, c.listOpened);
    // The form leaves the number it assigned in CUS, which is how the test finds the customer that
    // this case added. A stored NA also shows that the form accepts a code missing from the States
    // file.
    ASSERT_TRUE(ReadCustomer(CUS.ACCOUNTNUMBER));
    EXPECT_EQ(customers_.rec.STATE.view(), c.stored);
  }
}

TEST_F(CustomerFormTest, DeleteIsRefusedWhileAnOrderNamesTheCustomer) {
  struct Case {
    const char* name;
    std::int32_t target;  // its neighbour below has an order in every case
    bool hasOrder;
  };
  OpenedFile list(CUSTOMER);
  // For target 7, customer 6 gets order 60 and customer 7 order 70. For target 17, customer 16
  // gets order 160 and 17 gets none, so a search by account that took a neighbouring order for a
  // match would wrongly refuse the delete.
  for (const Case& c : {Case{"with an order", 7, true}, Case{"without orders", 17, false}}) {
    SCOPED_TRACE(c.name);
    AddCustomer(c.target - 1, "Neighbour");
    AddCustomer(c.target, "Target");
    AddOrder(c.target * 10 - 10, c.target - 1);
    if (c.hasOrder) AddOrder(c.target * 10, c.target);
    const std::vector<Rows> before = Snapshot();
    std::string message;
    // After the refusal the Cancel button is selected: Enter leaves the form.
    Feed(c.hasOrder ? key::Alt('O') + Capture(message) + key::Enter + key::Enter
                    : KeyScript(key::Alt('O')));
    const Outcome outcome = RunForm(DeleteRequest, c.target);
    EXPECT_TRUE(screen().ScriptDone());
    if (c.hasOrder) {
      EXPECT_EQ(outcome, Outcome::NotDone);
      EXPECT_EQ(MessageLines(message), (Lines{"This record is referenced from other file(s)", "",
                                              "Deletion of this record is restricted."}));
      // Byte for byte the same in both files, so the refused delete left neither a missing
      // customer nor an altered order.
      EXPECT_EQ(Snapshot(), before);
    } else {
      EXPECT_EQ(outcome, Outcome::Done);
      EXPECT_EQ(CustomerName(c.target), "<none>");
      EXPECT_EQ(CustomerName(c.target - 1), "Neighbour");
      EXPECT_EQ(AllRecords(orders_.decl, ORD_ORDERKEY), before[1]);
    }
  }
}

TEST_F(CustomerFormTest, ChangeIsWrittenInItsTransactionAndKeepsTheTaxRate) {
  AddCustomer(5, "Before");
  AddOrder(1, 5);
  const Rows orders = AllRecords(orders_.decl, ORD_ORDERKEY);
  OpenedFile list(CUSTOMER);
  Feed(Keys("After") + key::Alt('O'));
  EXPECT_EQ(RunForm(ChangeRequest, 5), Outcome::Done);
  ASSERT_TRUE(ReadCustomer(5));
  // The typed text replaces the old value as a whole. Typing over the six letters of Before and
  // keeping the rest would have given Aftere.
  EXPECT_EQ(Clip(customers_.rec.NAME.view()), "After");
  // The rate is not among the fields typed into this form, so it must be carried through the
  // rewrite from the record that was read.
  EXPECT_EQ(LoadDecimal(customers_.rec.TAX), Number::FromUnits(7, 2));
  EXPECT_EQ(AllRecords(orders_.decl, ORD_ORDERKEY), orders);
}

TEST_F(CustomerFormTest, ChangeFailsWhileAnotherStationHasLockedItem) {
  AddCustomer(5, "Before");
  const std::vector<Rows> before = Snapshot();
  // No item exists and none is changed. Holding the ITEM file is enough to refuse the change,
  // because the form's transaction has to lock it along with the customer's own file.
  other().BeginTransaction(0, {&items_.decl});
  ASSERT_EQ(other().ErrorCode(), 0);
  OpenedFile list(CUSTOMER);
  std::string message;
  int nameAttribute = 0, okAttribute = 0, cancelAttribute = 0;
  Feed(Keys("After") + key::Alt('O') + Capture(message) + key::Enter +
       Checkpoint([&](HeadlessBackend&) {
         // Name: is five characters and a space, so its entry starts 6 columns after the N. Offset
         // -1 from a caption reads the padding cell to its left, which still belongs to the
         // button.
         nameAttribute = AttributeAfter("Name:", 6);
         okAttribute = AttributeAfter("Ok  ", -1);
         cancelAttribute = AttributeAfter("Cancel  ", -1);
       }) +
       key::Enter);
  EXPECT_EQ(RunForm(ChangeRequest, 5), Outcome::NotDone);
  // Ends the other station's transaction, which stayed open while the form ran so that its attempt
  // met the lock.
  other().RollbackTransaction();
  EXPECT_TRUE(screen().ScriptDone());
  // The third line is longer than the box: its first word moves up to the second.
  EXPECT_EQ(MessageLines(message), (Lines{"The transaction cannot be completed at",
                                          "at this time.  One or more of the files is",
                                          "already locked.  You may retry the operation"}));
  EXPECT_EQ(nameAttribute, F::kEntryDimmed);
  EXPECT_EQ(okAttribute, F::kButtonDimmed);
  EXPECT_NE(cancelAttribute, F::kButtonDimmed);
  EXPECT_EQ(Snapshot(), before);
}

// A refused transaction must not leave the customer held once the form has gone: the list
// keeps CUSTOMER open, so only a release ends the hold.
TEST_F(CustomerFormTest, RefusedTransactionsReleaseTheCustomer) {
  struct Case {
    const char* name;
    KeyCode request;
    bool lockItem;  // another station's transaction over ITEM
  };
  OpenedFile list(CUSTOMER);
  const Case cases[] = {{"delete refused while an order names it", DeleteRequest, false},
                        {"change while ITEM is locked elsewhere", ChangeRequest, true}};
  std::int32_t account = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The refused requests leave their customers in place, so each case takes a fresh number: 31
    // with order 310, then 32 with order 320.
    ++account;
    AddCustomer(account, "Held?");
    AddOrder(account * 10, account);
    if (c.lockItem) {
      other().BeginTransaction(0, {&items_.decl});
      ASSERT_EQ(other().ErrorCode(), 0);
    }
    // OK is refused, the first Enter closes the message and the second presses Cancel, which is
    // the button selected after a refusal.
    Feed(KeyScript(key::Alt('O')) + key::Enter + key::Enter);
    EXPECT_EQ(RunForm(c.request, account), Outcome::NotDone);
    // Rolled back before the write below, so that a failure there points to a hold by the form and
    // not to this station's own transaction.
    if (c.lockItem) other().RollbackTransaction();
    EXPECT_TRUE(screen().ScriptDone());
    ASSERT_TRUE(ReadCustomer(account));
    customers_.rec.NAME = "Changed elsewhere";
    // Writing back the record just read fails while another station holds it, so success here
    // shows that the form let go.
    other().PutRecord(customers_.decl);
    EXPECT_EQ(other().ErrorCode(), 0) << "the closed form still holds the customer";
  }
}

}  // namespace
}  // namespace gw::testing
