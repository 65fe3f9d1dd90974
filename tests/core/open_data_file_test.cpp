#include "core/open_data_file.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "core/records.h"
#include "platform/data/sqlite_station.h"
#include "support/fault_vfs.h"
#include "support/headless_fixture.h"

namespace gw {
namespace {

using testing::HeadlessTest;

// A file whose name is long enough to overflow a message line.
struct LongRecord {
  Long NUMBER;
};
constexpr FieldDesc kLongFields[] = {{"LNG:NUMBER", 0, FieldType::Long, 4, 0}};
// Key components are indexes into the field list, so 0 means LNG:NUMBER.
constexpr std::uint16_t kLongKeyParts[] = {0};
constexpr KeyDesc kLongKeys[] = {{"LNG:NUMBERKEY", 6, kLongKeyParts}};
LongRecord LNG;
// The name has 32 letters. With ".gwd" it takes 36, and " Key file" brings it to exactly 45, so
// "is invalid" no longer fits on the message line.
const FileDecl LONGNAMED{"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF", sizeof(LongRecord), kLongFields,
                         kLongKeys, BytesOf(LNG)};

// Makes a file's keys invalid the way a damaged or foreign index would.
void dropFirstIndex(const std::string& dataFile) {
  // Goes straight to sqlite, past the data layer, so the layer finds out about the lost index only
  // at its next open. The data file must exist already: sqlite3_open would make an empty one, and
  // the DROP would then fail.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dataFile.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  ASSERT_EQ(sqlite3_exec(db, "DROP INDEX key1", nullptr, nullptr, &err), SQLITE_OK)
      << (err ? err : "");
  sqlite3_close(db);
}

// Writes the screen to stderr, where a death test's pattern can find the messages.
KeyScript dumpScreen() {
  return Checkpoint([](HeadlessBackend& s) { std::fprintf(stderr, "%s", s.ScreenText().c_str()); });
}

class OpenDataFileTest : public HeadlessTest {};

TEST_F(OpenDataFileTest, MissingFilesAreCreatedSilently) {
  // No keys in the script: any message box would end the test.
  for (const FileDecl* f : {&COMPANY, &CUSTOMER, &ORDERS, &ITEM, &PRODUCT, &STATE}) {
    EXPECT_TRUE(OpenDataFile(*f)) << f->name;
    EXPECT_EQ(RecordCount(*f), 0) << f->name;
    CloseFile(*f);
  }
  // Nothing was presented, so no box came up even briefly.
  EXPECT_EQ(screen().presentCount(), 0);
}

TEST_F(OpenDataFileTest, NestedOpenLeavesTheOuterFileOpen) {
  ASSERT_TRUE(OpenDataFile(STATE));
  {
    OpenedFile inner(STATE);
    // The guard found the file open already, so it does not own the opening and must leave the
    // file alone when it goes out of scope.
    EXPECT_FALSE(inner.openedHere());
  }
  // This count is the probe: on a closed file it would leave an error code for the next line to
  // find.
  EXPECT_EQ(RecordCount(STATE), 0);
  EXPECT_EQ(ErrorCode(), 0) << "the inner procedure closed the outer one's file";
  CloseFile(STATE);
}

TEST_F(OpenDataFileTest, DamagedKeysAreRebuiltWhenNoOtherStationUsesTheFile) {
  ASSERT_TRUE(OpenDataFile(STATE));
  STA.STATECODE = "OH";
  AddRecord(STATE);
  // Closed before the index is dropped, so that nobody uses the file when OpenDataFile wants to
  // rebuild its keys.
  CloseFile(STATE);
  dropFirstIndex("STATE.gwd");
  std::string first;
  Feed(Checkpoint([&](HeadlessBackend& s) { first = s.ScreenText(); }) + key::Enter);
  EXPECT_TRUE(OpenDataFile(STATE));
  EXPECT_NE(first.find("STATE.gwd Key file is invalid"), std::string::npos) << first;
  EXPECT_NE(first.find("Press OK to rebuild keyfile"), std::string::npos);
  // GetByKey looks for the value in the record buffer, so the code is set again. Finding it shows
  // that the rebuilt key covers records added before the damage.
  STA.STATECODE = "OH";
  GetByKey(STATE, STA_STATEKEY);
  EXPECT_EQ(ErrorCode(), 0);
  CloseFile(STATE);
}

TEST_F(OpenDataFileTest, CreationFailureThenASuccessfulOpenProceeds) {
  std::string message;
  ArmWriteFault(1, WriteFault::DiskFull);
  Feed(Checkpoint([&](HeadlessBackend& s) {
         message = s.ScreenText();
         // Meanwhile another station creates the file.
         DisarmWriteFault();
         SqliteStation other(folder());
         other.CreateFile(STATE);
       }) +
       key::Enter);
  EXPECT_TRUE(OpenDataFile(STATE));
  DisarmWriteFault();
  EXPECT_NE(message.find("The creation of STATE.gwd"), std::string::npos) << message;
  EXPECT_NE(message.find("failed.  The error received was:"), std::string::npos);
  CloseFile(STATE);
}

using OpenDataFileDeathTest = OpenDataFileTest;

TEST_F(OpenDataFileDeathTest, DamagedKeysInUseElsewhereEndTheProgramWith46) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(OpenDataFile(STATE));
  CloseFile(STATE);
  EXPECT_EXIT(
      {
        StateRecord theirBuffer;
        const FileDecl theirs = WithBuffer(STATE, BytesOf(theirBuffer));
        SqliteStation other(folder());
        other.OpenFile(theirs, kOpenShared);
        dropFirstIndex("STATE.gwd");
        Feed(dumpScreen() + key::Enter + dumpScreen() + key::Enter);
        OpenDataFile(STATE);
      },
      ::testing::ExitedWithCode(46),
      "STATE.gwd Key file is invalid(.|\n)*The file cannot be repaired(.|\n)*while other stations "
      "are using it(.|\n)*Press OK to return to DOS");
}

TEST_F(OpenDataFileDeathTest, LongNamesAreCutAtFortyFiveInMessages) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(OpenDataFile(LONGNAMED));
  CloseFile(LONGNAMED);
  EXPECT_EXIT(
      {
        LongRecord theirBuffer;
        const FileDecl theirs = WithBuffer(LONGNAMED, BytesOf(theirBuffer));
        SqliteStation other(folder());
        other.OpenFile(theirs, kOpenShared);
        dropFirstIndex(std::string(LONGNAMED.name) + ".gwd");
        Feed(dumpScreen() + key::Enter + key::Enter);
        OpenDataFile(LONGNAMED);
      },
      ::testing::ExitedWithCode(46), "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF.gwd Key file +█");
}

TEST_F(OpenDataFileDeathTest, AFileThatIsNoDataFileEndsTheProgramWith47) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::FILE* f = std::fopen("STATE.gwd", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("this is not a data file, just some text that happens to be here\n", f);
  std::fclose(f);
  EXPECT_EXIT(
      {
        Feed(dumpScreen() + key::Enter);
        OpenDataFile(STATE);
      },
      ::testing::ExitedWithCode(47),
      "Error accessing: (.|\n)*Code: 47(.|\n)*Press OK to return to DOS");
}

// An empty file (a sqlite3 session opened on a name not made yet leaves one): the driver's
// whole explanation is shown, the part past the line on the row under the message.
TEST_F(OpenDataFileDeathTest, AnEmptyFileEndsTheProgramWith47AndSaysWhyInFull) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::FILE* f = std::fopen("STATE.gwd", "wb");
  ASSERT_NE(f, nullptr);
  // Closing without a write leaves a file of length zero. It exists, so it is not created anew,
  // and sqlite itself would take it for an empty database.
  std::fclose(f);
  // The code line is 43 characters up to "not a data file"; " of" would make it 46, one too many,
  // so the explanation goes on at "of this program" below the "Press OK" line.
  EXPECT_EXIT(
      {
        Feed(dumpScreen() + key::Enter);
        OpenDataFile(STATE);
      },
      ::testing::ExitedWithCode(47),
      "Error accessing: STATE.gwd(.|\n)*Code: 47 Invalid data file: not a data file +█(.|\n)*"
      "Press OK to return to DOS(.|\n)*of this program");
}

TEST_F(OpenDataFileDeathTest, AnyOtherOpenErrorIsReportedAndEndsTheProgramWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The folder is removed inside the statement, so only the child loses it. Error 3 is not the
  // "not found" that leads to creating the file, so the general report appears instead.
  EXPECT_EXIT(
      {
        // The station's folder has gone: the open fails with "path not found".
        std::filesystem::remove_all(folder());
        Feed(dumpScreen() + key::Enter);
        OpenDataFile(STATE);
      },
      ::testing::ExitedWithCode(0),
      "Cause: STATE.gwd File could not be opened(.|\n)*File :(.|\n)*Error: 3 - Path not found");
}

}  // namespace
}  // namespace gw
