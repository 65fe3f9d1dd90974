// A repair order entered from start to end with the real lookups and Items list: the order
// form saves the new order and opens its Items list under itself, the list starts an item
// form at once for the empty order, the line is written with its stock booked, and the list
// shows it before the user leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/open_data_file.h"
#include "core/records.h"
#include "forms/form_fixture.h"
#include "forms/form_protocol.h"
#include "forms/order_form.h"
#include "platform/text/number.h"
#include "platform/text/strings.h"
#include "procedures.h"

namespace gw::testing {
namespace {

class OrderFlowTest : public FormTest {
 protected:
  OrderFlowTest() : customers_(CUSTOMER), products_(PRODUCT), items_(ITEM), orders_(ORDERS) {
    OpenOther(customers_);
    OpenOther(products_);
    OpenOther(items_);
    OpenOther(orders_);
    ClearVariable(customers_.decl.buffer, customers_.decl.fields, ClearMode::Blank);
    customers_.rec.ACCOUNTNUMBER = 42;
    customers_.rec.NAME = "Smith Garage";
    other().AddRecord(customers_.decl);
    ClearVariable(products_.decl.buffer, products_.decl.fields, ClearMode::Blank);
    products_.rec.ITEMNUMBER = 5;
    products_.rec.DESCRIPTION = "Brake pad";
    StoreDecimal(products_.rec.UNITPRICE, Number::FromUnits(1250, 2));
    StoreDecimal(products_.rec.ONHAND, Number(10));
    StoreDecimal(products_.rec.TAX, Number::FromUnits(125, 2));
    other().AddRecord(products_.decl);
    EXPECT_EQ(other().ErrorCode(), 0);
  }

  OtherFile<CustomerRecord> customers_;
  OtherFile<ProductRecord> products_;
  OtherFile<ItemRecord> items_;
  OtherFile<OrdersRecord> orders_;
};

TEST_F(OrderFlowTest, NewOrderWithOneLine) {
  OpenedFile invoices(ORDERS);
  std::string listed, form;
  // The account and the item number exist: neither lookup opens a window.
  Feed(Keys("42") + key::Enter + key::Alt('V') + Keys("5") + key::Tab + Keys("3") + key::Tab +
       key::Alt('O') + Checkpoint([&](HeadlessBackend& shown) {
         listed = shown.Row(18);
         form = shown.Row(2);
       }) +
       key::Esc);
  SetPendingKey(AddRequest);
  OrderForm();
  EXPECT_EQ(FormResult(AddRequest, ORDERS, ORD_ORDERKEY), Outcome::Done);
  EXPECT_TRUE(screen().ScriptDone());

  EXPECT_NE(form.find("Auto Invoice/Receipt Form"), std::string::npos) << "the form lies under";
  EXPECT_NE(listed.find("Brake pad"), std::string::npos) << listed;
  EXPECT_NE(listed.find("$37.50"), std::string::npos) << listed;

  orders_.rec.ORDERNUMBER = 1;
  other().GetByKey(orders_.decl, ORD_ORDERKEY);
  ASSERT_EQ(other().ErrorCode(), 0);
  EXPECT_EQ(orders_.rec.ACCOUNTNUMBER, 42);
  other().SetKeyOrder(items_.decl, ITM_ITEMKEY);
  other().NextRecord(items_.decl);
  ASSERT_EQ(other().ErrorCode(), 0);
  EXPECT_EQ(items_.rec.ORDERNUMBER, 1);
  EXPECT_EQ(items_.rec.QUANTITY, 3);
  EXPECT_EQ(LoadDecimal(items_.rec.EXTENDED), Number::FromUnits(3750, 2));
  products_.rec.ITEMNUMBER = 5;
  other().GetByKey(products_.decl, PRO_ITEMKEY);
  EXPECT_EQ(LoadDecimal(products_.rec.ONHAND), Number(7));
  other().EndReadBurst();
}

}  // namespace
}  // namespace gw::testing
