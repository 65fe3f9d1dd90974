// A shop's six data files in a temporary folder of the test's own, written through a station
// of their own: a few customers, products, orders and their lines.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "admin/check_command.h"
#include "admin/shop_files.h"
#include "core/records.h"
#include "platform/data/datafile.h"
#include "platform/data/sqlite_station.h"
#include "platform/text/date.h"
#include "platform/text/number.h"
#include "support/fixture.h"

namespace gw::admintest {

class ShopFolder {
 public:
  // The files in a temporary folder, or in the store of the station given.
  explicit ShopFolder(std::unique_ptr<Station> station = nullptr) {
    station_ = station ? std::move(station) : std::make_unique<SqliteStation>(path());
    for (const FileDecl* f : admin::ShopFiles())
      EXPECT_EQ(testing::OpenOrCreate(*station_, *f), 0) << f->name;
  }
  ~ShopFolder() { station_.reset(); }
  ShopFolder(const ShopFolder&) = delete;
  ShopFolder& operator=(const ShopFolder&) = delete;

  const std::filesystem::path& path() const { return folder_.path(); }
  std::filesystem::path file(std::string_view name) const {
    return path() / (std::string(name) + ".gwd");
  }
  Station& station() { return *station_; }
  // Closes every file, so that the folder is as a shop leaves it at night.
  void closeAll() { station_.reset(); }

  void addCustomer(std::int32_t account, std::string_view name, std::string_view city = "Akron",
                   int zip = 44301) {
    ClearVariable(BytesOf(CUS), CUSTOMER.fields, ClearMode::Blank);
    CUS.ACCOUNTNUMBER = account;
    CUS.NAME = name;
    CUS.CITY = city;
    CUS.STATE = "OH";
    StoreDecimal(CUS.ZIP, Number(zip));
    add(CUSTOMER);
  }
  void addProduct(std::int16_t item, std::string_view description, std::int64_t cents) {
    ClearVariable(BytesOf(PRO), PRODUCT.fields, ClearMode::Blank);
    PRO.ITEMNUMBER = item;
    PRO.DESCRIPTION = description;
    StoreDecimal(PRO.UNITPRICE, Number::FromUnits(cents, 2));
    StoreDecimal(PRO.ONHAND, Number(10));
    add(PRODUCT);
  }
  void addOrder(std::int32_t number, std::int32_t account) {
    ClearVariable(BytesOf(ORD), ORDERS.fields, ClearMode::Blank);
    ORD.ORDERNUMBER = number;
    ORD.ACCOUNTNUMBER = account;
    ORD.ORDERDATE = MakeDate(3, 14, 2026);
    ORD.SHIPTO = "Ship to";
    add(ORDERS);
  }
  void addLine(std::int32_t order, std::int16_t item, std::int16_t quantity) {
    ClearVariable(BytesOf(ITM), ITEM.fields, ClearMode::Blank);
    ITM.ORDERNUMBER = order;
    ITM.ITEMNUMBER = item;
    ITM.QUANTITY = quantity;
    add(ITEM);
  }
  // Two customers, two products, two orders with three lines: sound.
  void addSoundShop() {
    addCustomer(1, "Ada Lovelace");
    addCustomer(2, "Brunel & Sons");
    addProduct(10, "Oil filter", 1250);
    addProduct(20, "Labour, one hour", 6000);
    addOrder(100, 1);
    addOrder(101, 2);
    addLine(100, 10, 1);
    addLine(100, 20, 2);
    addLine(101, 20, 1);
  }

  // Runs SQL on one file through a connection of its own, as a person with the sqlite3 tool
  // would.
  int sql(std::string_view file, const std::string& statements) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(this->file(file).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
  }

 private:
  void add(const FileDecl& file) {
    station_->AddRecord(file);
    ASSERT_EQ(station_->ErrorCode(), 0) << file.name;
  }

  testing::TempFolder folder_;
  std::unique_ptr<Station> station_;
};

// A subcommand's exit status and what it printed.
struct CommandRun {
  int status;
  std::string out;
  std::string err;
};

template <class Command>
CommandRun RunCommand(Command command, std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = command(args, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace gw::admintest
