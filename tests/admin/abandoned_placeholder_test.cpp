// The blank record of a customer add whose station was killed: check names it (and does not
// count it), and the next station to start alone in the folder removes it, whichever file it
// opens; the blank record of an add still being entered is neither named nor removed.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "admin/check_command.h"
#include "admin/shop_fixture.h"
#include "platform/data/sqlite_station.h"

namespace gw::admintest {
namespace {

// A station adds the blank customer `account`, holds and notes it as a form does.
void addPlaceholder(Station& station, std::int32_t account) {
  station.OpenFile(CUSTOMER, kOpenShared);
  ClearVariable(BytesOf(CUS), CUSTOMER.fields, ClearMode::Blank);
  CUS.ACCOUNTNUMBER = account;
  station.AddRecord(CUSTOMER);
  station.HoldNext(CUSTOMER, 0);
  station.GetByKey(CUSTOMER, CUS_ACCOUNTKEY);
  station.MarkPlaceholder(CUSTOMER);
  ASSERT_EQ(station.ErrorCode(), 0);
}

// The same in a station process killed while the clerk types.
void killedAdd(const std::filesystem::path& folder, std::int32_t account) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    SqliteStation station(folder);
    addPlaceholder(station, account);
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
}

TEST(AbandonedPlaceholderTest, CheckNamesItAndTheNextStationAloneRemovesIt) {
  ShopFolder shop;
  shop.addSoundShop();
  shop.closeAll();
  auto entering = std::make_unique<SqliteStation>(shop.path());
  addPlaceholder(*entering, 4);  // still being entered
  killedAdd(shop.path(), 3);

  const CommandRun found = RunCommand(admin::CheckCommand, {shop.path().string()});
  EXPECT_EQ(found.status, 0) << found.out;
  // Records 3 and 4 are accounts 4 and 3, in the order they were added.
  EXPECT_NE(found.out.find("CUSTOMER: record 4 is the blank record of an add whose station was "
                           "stopped"),
            std::string::npos)
      << found.out;
  EXPECT_EQ(found.out.find("record 3 is"), std::string::npos) << found.out;
  EXPECT_NE(found.out.find("10 records: sound"), std::string::npos) << found.out;

  // Not alone: the blank record stays for the one that is.
  SqliteStation(shop.path()).OpenFile(STATE, kOpenShared);
  EXPECT_NE(RunCommand(admin::CheckCommand, {shop.path().string()}).out.find("record 4 is"),
            std::string::npos);
  entering.reset();  // that station stops too, its add unfinished
  {
    // A restart that opens another file only, and an exit.
    SqliteStation restarted(shop.path());
    restarted.OpenFile(STATE, kOpenShared);
    ASSERT_EQ(restarted.ErrorCode(), 0);
  }
  const CommandRun after = RunCommand(admin::CheckCommand, {shop.path().string()});
  EXPECT_EQ(after.out.find("blank record"), std::string::npos) << after.out;
  EXPECT_NE(after.out.find("9 records: sound"), std::string::npos) << after.out;
}

}  // namespace
}  // namespace gw::admintest
