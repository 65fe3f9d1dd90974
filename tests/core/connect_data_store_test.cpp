// The program reaches its store at start-up; a server it cannot use ends the program with the
// messages of a data file that cannot be used, before any menu is shown.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/open_data_file.h"
#include "support/headless_fixture.h"

namespace gw {
namespace {

using testing::HeadlessTest;

// Writes the screen to stderr, where a death test's pattern can find the messages.
KeyScript dumpScreen() {
  return Checkpoint([](HeadlessBackend& s) { std::fprintf(stderr, "%s", s.ScreenText().c_str()); });
}

using ConnectDataStoreTest = HeadlessTest;
using ConnectDataStoreDeathTest = HeadlessTest;

TEST_F(ConnectDataStoreTest, TheFolderStoreNeedsNothingAndShowsNothing) {
  ConnectDataStore();
  EXPECT_EQ(0, ErrorCode());
  EXPECT_EQ(std::string::npos, screen().ScreenText().find("Database server"));
}

// A server that cannot be reached gets the messages and exit code of a file that cannot be
// accessed; a connection string holding a password, those of any other open error.
TEST_F(ConnectDataStoreDeathTest, AServerItCannotUseEndsTheProgramWithTheOpenMessages) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* connection;
    int exitCode;
    const char* shown;
  };
  const Case cases[] = {
      {"host=/nonexistent-gearwick-server port=5432", 47,
       "Error accessing: Database server(.|\n)*Code: 47 Database server(.|\n)*unreachable(.|\n)*"
       "Press OK to return to DOS"},
      {"host=/nonexistent password=Sesame-77", 0,
       "Cause: Database server File could not be opened(.|\n)*Error: 5 - Access denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connection);
    EXPECT_EXIT(
        {
          auto server = ServerStation(c.connection, "shop");
          ProgramStationOverride use(*server);
          Feed(dumpScreen() + key::Enter);
          ConnectDataStore();
        },
        ::testing::ExitedWithCode(c.exitCode), c.shown);
  }
}

}  // namespace
}  // namespace gw
