/*
 * Runs the check command on shop folders put into a known state and compares its exit status and
 * its printed findings. Status 0 means sound or fully repaired, 1 that something is wrong with the
 * data, and 2 that no check could be made. The folder tests fill a shop through its station, close
 * it, and where damage is wanted change the files behind the station's back before running the
 * command. The last test runs the same reference checks on a database server instead of a folder.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>

#include "admin/check_command.h"
#include "admin/shop_fixture.h"
#include "platform/data/sqlite_station.h"
#include "support/test_server.h"

namespace gw::admintest {
namespace {

using admin::CheckCommand;

TEST(CheckTest, SoundFilesPassWithStatusZero) {
  ShopFolder shop;
  shop.addSoundShop();
  const CommandRun run = RunCommand(CheckCommand, {shop.path().string()});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("6 data files, 9 records: sound"), std::string::npos) << run.out;
}

// Each damage a shop's files can suffer, done as a person (or a failing disk) would, and the
// finding check must print for it.
struct Damage {
  // Shown by the test runner as part of the test's name, so it must stay distinct after its
  // punctuation is turned into underscores.
  const char* name;
  const char* file;
  const char* sql;  // run on the file with the sqlite3 library
  // Searched for as a part of the output, so a damage may cause further findings without failing
  // the test.
  const char* finding;
};

// The ptr in the SQL is the record number the finding prints. The first five damages are found
// within the damaged file; the last three delete a record that another file refers to, so the
// finding names that other file: deleting CUSTOMER's record 2 is reported against ORDERS, record
// 2.
const Damage kDamages[] = {
    // Sorts away from its record: no read through the key ever meets it again, so the
    // Customers list would leave Brunel out without a word.
    {"key entry sorted away", "CUSTOMER", "UPDATE records SET k2 = x'00' WHERE ptr = 2",
     "CUSTOMER: record 2: its CUS:NAMEKEY entry does not match the record"},
    {"unique key entry changed", "PRODUCT", "UPDATE records SET k1 = x'8063' WHERE ptr = 1",
     "PRODUCT: record 1: its PRO:ITEMKEY entry does not match the record"},
    {"index dropped", "ORDERS", "DROP INDEX key2",
     "ORDERS: the index of ORD:DATEKEY is missing or not the program's"},
    {"keys marked damaged", "ITEM", "UPDATE meta SET value = 'damaged' WHERE name = 'state'",
     "ITEM: is marked as having damaged keys"},
    {"record of the wrong length", "CUSTOMER",
     "PRAGMA ignore_check_constraints = 1; "
     "UPDATE records SET data = substr(data, 1, 100) WHERE ptr = 1",
     "CUSTOMER: record 1 is 100 bytes long, not 167"},
    {"order without its customer", "CUSTOMER", "DELETE FROM records WHERE ptr = 2",
     "ORDERS: record 2: order 101 names customer 2, who is not in CUSTOMER"},
    {"line without its order", "ORDERS", "DELETE FROM records WHERE ptr = 1",
     "ITEM: record 1: a line of order 100, which is not in ORDERS"},
    {"line without its product", "PRODUCT", "DELETE FROM records WHERE ptr = 1",
     "ITEM: record 1: a line of order 100 names product 10, which is not in PRODUCT"},
};

class CheckDamageTest : public ::testing::TestWithParam<Damage> {};

TEST_P(CheckDamageTest, IsFoundWithStatusOne) {
  const Damage& d = GetParam();
  ShopFolder shop;
  shop.addSoundShop();
  shop.closeAll();
  // A statement that matches no row also returns SQLITE_OK; the status and finding expected below
  // are what show that the damage was really done.
  ASSERT_EQ(shop.sql(d.file, d.sql), SQLITE_OK);
  const CommandRun run = RunCommand(CheckCommand, {shop.path().string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find(d.finding), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Damages, CheckDamageTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in a
                           // parameter's name, so "index dropped" becomes "index_dropped".
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(CheckTest, TruncatedFileIsFound) {
  ShopFolder shop;
  shop.addSoundShop();
  // Accounts 3 to 399 make the file large enough that cutting it in half loses records and not
  // just a little free space.
  for (int i = 3; i < 400; ++i) shop.addCustomer(i, "Customer " + std::to_string(i));
  shop.closeAll();
  const auto file = shop.file("CUSTOMER");
  std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
  const CommandRun run = RunCommand(CheckCommand, {shop.path().string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("CUSTOMER: "), std::string::npos) << run.out;
  // The orders of a customer file that cannot be read whole prove nothing.
  EXPECT_EQ(run.out.find("who is not in CUSTOMER"), std::string::npos) << run.out;
}

TEST(CheckTest, FolderThatCannotBeCheckedGivesStatusTwo) {
  ShopFolder shop;
  shop.closeAll();
  const auto plainFile = shop.path() / "not-a-folder";
  std::ofstream(plainFile) << "x";
  for (const std::string& folder : {plainFile.string(), (shop.path() / "missing").string()}) {
    const CommandRun run = RunCommand(CheckCommand, {folder});
    EXPECT_EQ(run.status, 2) << folder;
    EXPECT_NE(run.err.find("cannot check"), std::string::npos) << run.err;
  }
  // A folder without data files gets status 2 too, so it can't pass as a sound shop of 0 records.
  const auto empty = shop.path() / "empty";
  std::filesystem::create_directory(empty);
  EXPECT_EQ(RunCommand(CheckCommand, {empty.string()}).status, 2);
  if (::geteuid() != 0) {  // root reads every folder
    const auto locked = shop.path() / "locked";
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(RunCommand(CheckCommand, {locked.string()}).status, 2);
  }
  EXPECT_EQ(RunCommand(CheckCommand, {"--bogus"}).status, 2);
}

TEST(CheckTest, RepairRebuildsKeysButNotWhileAnotherStationUsesTheFile) {
  ShopFolder shop;
  shop.addSoundShop();
  shop.closeAll();

  {
    // Opened before the damage, which an open would find.
    SqliteStation other(shop.path());
    other.OpenFile(CUSTOMER, kOpenShared);
    ASSERT_EQ(other.ErrorCode(), 0);
    ASSERT_EQ(shop.sql("CUSTOMER", "UPDATE records SET k2 = x'00' WHERE ptr = 2"), SQLITE_OK);
    // The other station still has CUSTOMER open here, so the repair is refused, yet the damage is
    // still reported and the status stays 1.
    const CommandRun refused = RunCommand(CheckCommand, {"--repair", shop.path().string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("CUSTOMER: not repaired: another station is using the file"),
              std::string::npos)
        << refused.out;
    EXPECT_NE(refused.out.find("its CUS:NAMEKEY entry does not match"), std::string::npos);
  }

  // The block's end has closed the other station. Status 0 here describes the files after the
  // repair: all 9 records are still there.
  const CommandRun repaired = RunCommand(CheckCommand, {"--repair", shop.path().string()});
  EXPECT_EQ(repaired.status, 0) << repaired.out;
  EXPECT_NE(repaired.out.find("CUSTOMER: keys rebuilt"), std::string::npos) << repaired.out;
  EXPECT_NE(repaired.out.find("9 records: sound"), std::string::npos) << repaired.out;
}

TEST(CheckTest, AJournalLeftByAStoppedStationIsReportedAndOnlyAStationPlaysItBack) {
  ShopFolder shop;
  shop.addSoundShop();
  for (int i = 3; i < 400; ++i) shop.addCustomer(i, "Customer " + std::to_string(i));
  // Closed before the fork because an open SQLite connection must not be carried into a child
  // process; the child opens its own.
  shop.closeAll();
  // A writer that stops in the middle of its transaction, after some of its changes reached
  // the file: its journal stays beside the file, needed to undo them.
  const pid_t writer = ::fork();
  if (writer == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(shop.file("CUSTOMER").c_str(), &db);
    // A cache of two pages makes SQLite write changed pages to the file before any commit. With
    // the default cache the deletions could stay in memory, leaving nothing in the file to undo.
    sqlite3_exec(db, "PRAGMA cache_size = 2; BEGIN IMMEDIATE; DELETE FROM records", nullptr,
                 nullptr, nullptr);
    // Leaves without closing the database, since sqlite3_close would roll the transaction back and
    // remove the journal.
    std::_Exit(0);
  }
  int status = 0;
  ::waitpid(writer, &status, 0);
  const auto journal = shop.path() / "CUSTOMER.gwd-journal";
  ASSERT_TRUE(std::filesystem::exists(journal));

  const CommandRun run = RunCommand(CheckCommand, {shop.path().string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("CUSTOMER: cannot be read as a data file: a station that stopped"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(std::filesystem::exists(journal));  // left for a station

  // Repair opens the file as a station does, which plays the journal back and undoes the
  // deletions: the 9 records of the sound shop and the 397 added customers make 406.
  const CommandRun repaired = RunCommand(CheckCommand, {"--repair", shop.path().string()});
  EXPECT_EQ(repaired.status, 0) << repaired.out;
  EXPECT_NE(repaired.out.find("406 records: sound"), std::string::npos) << repaired.out;
}

TEST(CheckTest, RepairNeverDeletesARecord) {
  ShopFolder shop;
  shop.addSoundShop();
  shop.closeAll();
  ASSERT_EQ(shop.sql("CUSTOMER",
                     "PRAGMA ignore_check_constraints = 1; "
                     "UPDATE records SET data = substr(data, 1, 100) WHERE ptr = 1"),
            SQLITE_OK);
  // Rebuilding keys can't bring back a record's missing bytes, so the file is reported as not
  // repaired and the short record is still named.
  const CommandRun run = RunCommand(CheckCommand, {"--repair", shop.path().string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("CUSTOMER: not repaired"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("record 1 is 100 bytes long"), std::string::npos) << run.out;
}

TEST(CheckServerTest, ReferencesAreCheckedThroughTheDriver) {
  auto& server = testsupport::TestServer::Get();
  // Without a server to connect to, the test is skipped with the reason, not failed.
  if (server.connection().empty()) GTEST_SKIP() << server.why();
  const std::string schema = testsupport::TestServer::FreshSchema();
  ShopFolder shop(ServerStation(server.connection(), schema));
  shop.addSoundShop();
  // Two broken references, one finding each: customer 9 doesn't exist, and neither does order 103.
  // Product 10 does, so the line gives no second finding. The two records bring the sound shop's 9
  // to 11.
  shop.addOrder(102, 9);
  shop.addLine(103, 10, 1);
  shop.closeAll();
  auto station = ServerStation(server.connection(), schema);
  const admin::CheckReport report = admin::CheckStation(*station);
  ASSERT_TRUE(report.ran) << report.why;
  EXPECT_EQ(report.filesChecked, 6);
  EXPECT_EQ(report.records, 11);
  // The findings are matched in any order, but there must be exactly these two.
  EXPECT_THAT(report.findings,
              ::testing::UnorderedElementsAre(
                  ::testing::HasSubstr("order 102 names customer 9, who is not in CUSTOMER"),
                  ::testing::HasSubstr("a line of order 103, which is not in ORDERS")));
}

}  // namespace
}  // namespace gw::admintest
