// gearwick check --repair on damaged files: a repair that is refused or fails leaves the file
// byte for byte as it was, so the program opens it afterwards exactly as before; one that
// succeeds leaves it sound.
#include <fstream>
#include <iterator>
#include <optional>

#include "admin/check_command.h"
#include "admin/shop_fixture.h"
#include "platform/data/sqlite_station.h"

namespace gw::admintest {
namespace {

using admin::CheckCommand;

std::string bytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The code a station's shared open gives, as OpenDataFile meets it.
int openCode(const std::filesystem::path& folder, const FileDecl& file) {
  SqliteStation station(folder);
  station.OpenFile(file, kOpenShared);
  return station.ErrorCode();
}

struct RepairCase {
  const char* name;
  const FileDecl* file;
  const char* sql;
  bool otherStation;  // another station has the file open during the repair
  const char* said;   // what the repair prints for the file
  bool repaired;      // else the file must be left exactly as it was
};

const RepairCase kCases[] = {
    {"a record of the wrong length", &ITEM,
     "PRAGMA ignore_check_constraints = 1; "
     "UPDATE records SET data = substr(data, 1, 10) WHERE ptr = 2",
     false, "ITEM: not repaired: Invalid data file: record 2 has 10 bytes", false},
    {"a record of the wrong length in a file marked damaged", &ITEM,
     "PRAGMA ignore_check_constraints = 1; "
     "UPDATE records SET data = substr(data, 1, 10) WHERE ptr = 2; "
     "UPDATE meta SET value = 'damaged' WHERE name = 'state'",
     false, "ITEM: not repaired", false},
    {"two customers of one account number", &CUSTOMER,
     "DROP INDEX key1; "
     "UPDATE records SET data = (SELECT data FROM records WHERE ptr = 1) WHERE ptr = 2",
     false, "CUSTOMER: not repaired: Creates duplicate key", false},
    {"a key entry unlike its record, the file in use", &CUSTOMER,
     "UPDATE records SET k2 = x'00' WHERE ptr = 2", true,
     "CUSTOMER: not repaired: another station is using the file", false},
    {"a key entry unlike its record", &CUSTOMER, "UPDATE records SET k2 = x'00' WHERE ptr = 2",
     false, "CUSTOMER: keys rebuilt", true},
    {"keys marked damaged", &ORDERS, "UPDATE meta SET value = 'damaged' WHERE name = 'state'",
     false, "ORDERS: keys rebuilt", true},
};

void PrintTo(const RepairCase& c, std::ostream* os) {
  *os << c.name;
}

class RepairTest : public ::testing::TestWithParam<RepairCase> {};

TEST_P(RepairTest, LeavesTheFileAsItWasOrSound) {
  const RepairCase& c = GetParam();
  ShopFolder shop;
  shop.addSoundShop();
  shop.closeAll();
  const std::string name(c.file->name);
  // The other station is at work before the damage, as opening a file now checks its keys'
  // ends and would refuse it.
  std::optional<SqliteStation> other;
  if (c.otherStation) {
    other.emplace(shop.path());
    other->OpenFile(*c.file, kOpenShared);
    ASSERT_EQ(other->ErrorCode(), 0);
  }
  ASSERT_EQ(shop.sql(name, c.sql), SQLITE_OK);
  const int before = openCode(shop.path(), *c.file);
  const std::string bytes = bytesOf(shop.file(name));

  const CommandRun run = RunCommand(CheckCommand, {"--repair", shop.path().string()});
  other.reset();
  EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;

  if (c.repaired) {
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(openCode(shop.path(), *c.file), 0);
  } else {
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(bytesOf(shop.file(name)), bytes) << "the file was changed";
    EXPECT_EQ(openCode(shop.path(), *c.file), before);
    // Nothing of the attempt is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(shop.path())) {
      EXPECT_EQ(entry.path().string().find("rebuild"), std::string::npos) << entry.path();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, RepairTest, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n;
  for (const char* p = info.param.name; *p; ++p)
    n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
});

}  // namespace
}  // namespace gw::admintest
