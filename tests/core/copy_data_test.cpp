// Moving the shop's files to a server and back: record for record, never over records, and
// never saying what a connection string holds.
#include "core/copy_data.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "core/records.h"
#include "platform/data/sqlite_station.h"
#include "support/temp_folder.h"
#include "support/test_server.h"

namespace gw {
namespace {

using testing::TempFolder;

const std::array<const FileDecl*, 6> kFiles = {&COMPANY, &CUSTOMER, &ORDERS,
                                               &ITEM,    &PRODUCT,  &STATE};

// Every record's bytes of every file, in pointer order.
std::vector<std::vector<std::string>> Contents(Station& s) {
  std::vector<std::vector<std::string>> all;
  for (const FileDecl* file : kFiles) {
    std::vector<std::string> records;
    s.OpenFile(*file, kOpenShared);
    EXPECT_EQ(0, s.ErrorCode()) << file->name << ": " << s.Error().text;
    for (s.NextRecord(*file); s.ErrorCode() == 0; s.NextRecord(*file)) {
      records.emplace_back(reinterpret_cast<const char*>(file->buffer.data()), file->recordLength);
    }
    EXPECT_EQ(kErrNoRecord, s.ErrorCode());
    s.CloseFile(*file);
    all.push_back(std::move(records));
  }
  return all;
}

class CopyDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ("", testsupport::TestServer::Get().why());
    ::setenv("GEARWICK_SCHEMA", schema.c_str(), 1);
    // Records of every file, some sharing values of keys with duplicates, one deleted between
    // them so pointers have a gap.
    SqliteStation s(folder.path());
    for (const FileDecl* file : kFiles) {
      s.CreateFile(*file);
      s.OpenFile(*file, kOpenShared);
      ASSERT_EQ(0, s.ErrorCode()) << s.Error().text;
      for (int i = 0; i < 12; ++i) {
        ClearVariable(file->buffer, file->fields, ClearMode::Blank);
        for (std::size_t b = 0; b < file->recordLength; ++b) {
          file->buffer[b] = static_cast<unsigned char>('A' + (i * 7 + b) % 5);
        }
        // The unique key leads every record: its first bytes, made distinct.
        file->buffer[0] = static_cast<unsigned char>('A' + i % 26);
        file->buffer[1] = static_cast<unsigned char>('A' + i / 26);
        s.AddRecord(*file);
        ASSERT_EQ(0, s.ErrorCode()) << file->name << ": " << s.Error().text;
        if (i == 5) s.DeleteRecord(*file);
      }
      s.CloseFile(*file);
    }
  }
  void TearDown() override { ::unsetenv("GEARWICK_SCHEMA"); }

  int copy(const std::string& from, const std::string& to) {
    out.str({});
    err.str({});
    return CopyData(from, to, out, err);
  }

  TempFolder folder, back;
  std::string schema = testsupport::TestServer::FreshSchema();
  const std::string& server = testsupport::TestServer::Get().connection();
  std::ostringstream out, err;
};

TEST_F(CopyDataTest, ToTheServerAndBackLeavesEveryRecordAsItWas) {
  ASSERT_EQ(0, copy(folder.path().string(), server)) << err.str();
  EXPECT_NE(std::string::npos, out.str().find("CUSTOMER: 11 records copied"));
  ASSERT_EQ(0, copy(server, back.path().string())) << err.str();
  SqliteStation original(folder.path()), copied(back.path());
  const auto before = Contents(original);
  EXPECT_EQ(before, Contents(copied));
  auto onServer = StationAt(server);
  EXPECT_EQ(before, Contents(*onServer));
  ASSERT_EQ(11u, before[1].size());
}

TEST_F(CopyDataTest, ATargetThatHoldsRecordsIsLeftAlone) {
  ASSERT_EQ(0, copy(folder.path().string(), server)) << err.str();
  for (const std::string& target : {server, folder.path().string()}) {
    SCOPED_TRACE(target);
    const std::string source = target == server ? back.path().string() : server;
    if (target == server) {
      ASSERT_EQ(0, copy(server, source));  // a second folder with records
    }
    EXPECT_EQ(1, copy(source, target));
    EXPECT_NE(std::string::npos, err.str().find("already holds records; nothing was copied"));
  }
  auto onServer = StationAt(server);
  SqliteStation original(folder.path());
  EXPECT_EQ(Contents(original), Contents(*onServer));
}

TEST_F(CopyDataTest, APasswordInAConnectionStringIsRefusedUnsaid) {
  for (const std::string& target :
       {server + " password=s3cret-word", std::string("postgresql://gw:s3cret-word@localhost/x")}) {
    EXPECT_EQ(1, copy(folder.path().string(), target));
    EXPECT_NE(std::string::npos, err.str().find("password file")) << err.str();
    EXPECT_EQ(std::string::npos, err.str().find("s3cret")) << err.str();
  }
}

}  // namespace
}  // namespace gw
