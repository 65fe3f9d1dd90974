// The readable view of a data file as the sqlite3 command line shows it: text as UTF-8 while
// the record keeps its code page 437 bytes, also in a file made before the view did so.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdio.h>

#include <array>
#include <string>

#include "fixture.h"
#include "platform/data/sqlite_station.h"

namespace gw {
namespace {

using namespace datatest;

// What the sqlite3 tool prints for a query on a file; "<no sqlite3>" when it cannot run.
std::string sqliteTool(const std::filesystem::path& file, const std::string& query) {
  const std::string command = "sqlite3 '" + file.string() + "' \"" + query + "\" 2>&1";
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return "<no sqlite3>";
  std::string text;
  std::array<char, 256> chunk{};
  while (std::fgets(chunk.data(), chunk.size(), out) != nullptr) text += chunk.data();
  return ::pclose(out) == 0 ? text : "<no sqlite3>" + text;
}

void execute(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

class ReadableView : public ::testing::Test {
 protected:
  void SetUp() override {
    station.CreateFile(part.decl);
    station.OpenFile(part.decl, kOpenShared);
    // "Café Mü" in code page 437, and the graphics characters of bytes 1 and 0xDB.
    part.set(1, "Caf\x82 M\x81", 3, 125);
    station.AddRecord(part.decl);
    part.set(2, "\x01\xDB", 4);
    station.AddRecord(part.decl);
    ASSERT_EQ(station.ErrorCode(), 0);
    station.CloseFile(part.decl);
  }
  std::filesystem::path file() const { return dir.path() / "PART.gwd"; }

  TempDir dir;
  SqliteStation station{dir.path()};
  PartFile part;
};

TEST_F(ReadableView, ShowsTextAsUtf8AndKeepsTheRecordBytes) {
  EXPECT_EQ(sqliteTool(file(), "SELECT NUMBER, NAME, QTY, PRICE FROM fields ORDER BY NUMBER"),
            "1|Café Mü|3|12.5\n2|☺█|4|0.0\n");
  EXPECT_EQ(sqliteTool(file(), "SELECT hex(substr(data,5,8)) FROM records WHERE ptr=1"),
            "43616682204D8120\n");
}

// A file whose view still shows the bytes as they are gets the UTF-8 view at its next open.
TEST_F(ReadableView, AnOlderViewIsBroughtUpToDateAtOpen) {
  execute(file(),
          "DROP TABLE cp437; DROP VIEW fields; DELETE FROM meta WHERE name='view';"
          "CREATE VIEW fields AS SELECT ptr AS pointer, CAST(substr(data,5,8) AS TEXT) AS NAME "
          "FROM records");
  station.OpenFile(part.decl, kOpenShared);
  ASSERT_EQ(station.ErrorCode(), 0) << station.Error().text;
  station.CloseFile(part.decl);
  EXPECT_EQ(sqliteTool(file(), "SELECT NAME FROM fields WHERE NUMBER=1"), "Café Mü\n");
  EXPECT_EQ(sqliteTool(file(), "SELECT value FROM meta WHERE name='view'"), "2\n");
  EXPECT_EQ(IntegrityCheck(file()), "ok");
}

}  // namespace
}  // namespace gw
