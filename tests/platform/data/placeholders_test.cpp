// Placeholders of a station that dies while it holds them: removed by the next station that
// opens the file, and never a record that was written or is still held by a living station.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixture.h"
#include "platform/data/sqlite_station.h"

namespace gw {
namespace {

using namespace datatest;

class Placeholders : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    ASSERT_EQ("", place.unusable());
    auto maker = place.station();
    PartFile part;
    maker->CreateFile(part.decl);
    maker->OpenFile(part.decl, kOpenShared);
    part.set(1, "saved");
    maker->AddRecord(part.decl);
    ASSERT_EQ(maker->ErrorCode(), 0);
  }

  // A station adds record `number`, holds and notes it, then does `then`.
  static void addPlaceholder(Station& s, PartFile& part, std::int32_t number) {
    s.OpenFile(part.decl, kOpenShared);
    part.set(number, "");
    s.AddRecord(part.decl);
    s.HoldNext(part.decl, 0);
    s.GetByKey(part.decl, kNumberKey);
    ASSERT_EQ(s.ErrorCode(), 0);
    s.MarkPlaceholder(part.decl);
    ASSERT_EQ(s.ErrorCode(), 0);
  }

  // The numbers in the file, as a station that has just opened it sees them.
  std::vector<std::int32_t> numbersSeenAfterOpen() {
    auto s = place.station();
    PartFile part;
    s->OpenFile(part.decl, kOpenShared);
    std::vector<std::int32_t> numbers;
    s->SetKeyOrder(part.decl, kNumberKey);
    for (s->NextRecord(part.decl); s->ErrorCode() == 0; s->NextRecord(part.decl))
      numbers.push_back(part.rec.NUMBER);
    EXPECT_EQ(static_cast<std::int32_t>(numbers.size()), s->RecordCount(part.decl));
    return numbers;
  }

  StorePlace place{GetParam()};
  const std::filesystem::path& dir = place.dir();
};
GW_BOTH_STORES(Placeholders);

// Only the SQLite files can be older than their placeholders table here.
class OlderPlaceholders : public Placeholders {};
INSTANTIATE_TEST_SUITE_P(Folder, OlderPlaceholders, ::testing::Values(Store::Folder), StoreName);

TEST_P(Placeholders, OneOfAKilledStationIsRemovedByTheNextToOpenTheFile) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    auto own = place.station();
    Station& s = *own;
    PartFile part;
    addPlaceholder(s, part, 2);
    char done = 1;
    if (::write(ready[1], &done, 1) != 1) std::_Exit(2);
    ::pause();
    std::_Exit(0);
  }
  char done = 0;
  ASSERT_EQ(::read(ready[0], &done, 1), 1);
  // While its station lives it is held, and stays.
  EXPECT_EQ(numbersSeenAfterOpen(), (std::vector<std::int32_t>{1, 2}));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  {
    // A server lets go of the dead session's hold once its process runs its exit, which a
    // loaded machine can put off: unless this open removed it already, wait for the record
    // to be free and let it go.
    auto waiter = place.station();
    PartFile part;
    waiter->OpenFile(part.decl, kOpenShared);
    part.rec.NUMBER = 2;
    waiter->HoldNext(part.decl, 30);
    waiter->GetByKey(part.decl, kNumberKey);
    if (waiter->ErrorCode() != kErrNoRecord) {
      ASSERT_EQ(waiter->ErrorCode(), 0) << waiter->Error().text;
      waiter->ReleaseRecord(part.decl);
    }
  }
  EXPECT_EQ(numbersSeenAfterOpen(), (std::vector<std::int32_t>{1}));
  if (GetParam() == Store::Folder) {
    EXPECT_EQ(IntegrityCheck(dir / "PART.gwd"), "ok");
  }
}

TEST_P(Placeholders, OneWrittenOrDeletedBeforeItsStationEndsIsNoPlaceholderAnyMore) {
  struct Case {
    const char* name;
    void (*then)(Station&, PartFile&);
    std::vector<std::int32_t> left;
  };
  const Case cases[] = {
      {"written as it was", [](Station& s, PartFile& p) { s.PutRecord(p.decl); }, {1, 2}},
      {"written with a name",
       [](Station& s, PartFile& p) {
         p.rec.NAME = "typed";
         s.PutRecord(p.decl);
       },
       {1, 2}},
      {"written again after a write undone",
       [](Station& s, PartFile& p) {
         s.BeginTransaction(1, {&p.decl});
         p.rec.NAME = "undone";
         s.PutRecord(p.decl);
         s.RollbackTransaction();
         p.rec.NAME = "typed";
         s.PutRecord(p.decl);
       },
       {1, 2}},
      {"deleted", [](Station& s, PartFile& p) { s.DeleteRecord(p.decl); }, {1}},
      {"let go unwritten", [](Station& s, PartFile& p) { s.ReleaseRecord(p.decl); }, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto own = place.station();
      Station& s = *own;
      PartFile part;
      addPlaceholder(s, part, 2);
      c.then(s, part);
      ASSERT_EQ(s.ErrorCode(), 0);
    }  // the station ends
    EXPECT_EQ(numbersSeenAfterOpen(), c.left);
    auto own = place.station();
    Station& s = *own;
    PartFile part;
    s.OpenFile(part.decl, kOpenShared);
    part.rec.NUMBER = 2;
    s.GetByKey(part.decl, kNumberKey);
    if (s.ErrorCode() == 0) s.DeleteRecord(part.decl);
  }
}

TEST_P(Placeholders, EachOfSeveralWrittenInTurnByOneStationStays) {
  auto own = place.station();
  Station& s = *own;
  PartFile part;
  for (std::int32_t number = 2; number <= 4; ++number) {
    addPlaceholder(s, part, number);
    part.rec.NAME = "typed";
    s.PutRecord(part.decl);
    ASSERT_EQ(s.ErrorCode(), 0);
    s.CloseFile(part.decl);
  }
  EXPECT_EQ(numbersSeenAfterOpen(), (std::vector<std::int32_t>{1, 2, 3, 4}));
}

TEST_P(Placeholders, OnlyAHeldCurrentRecordIsNoted) {
  auto own = place.station();
  Station& s = *own;
  PartFile part;
  s.OpenFile(part.decl, kOpenShared);
  part.rec.NUMBER = 1;
  s.GetByKey(part.decl, kNumberKey);
  s.MarkPlaceholder(part.decl);
  EXPECT_EQ(s.ErrorCode(), kErrNoCurrent);
  s.CloseFile(part.decl);
  EXPECT_EQ(numbersSeenAfterOpen(), (std::vector<std::int32_t>{1}));
}

// A file made before placeholders were noted gets its table when opened.
TEST_P(OlderPlaceholders, AnOlderFileGetsTheTableWhenOpened) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "PART.gwd").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "DROP TRIGGER placeholder_written; DROP TRIGGER placeholder_deleted; "
                         "DROP TABLE placeholders",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const pid_t child = ::fork();
  if (child == 0) {
    SqliteStation s(dir);
    PartFile part;
    addPlaceholder(s, part, 2);
    ::kill(::getpid(), SIGKILL);
  }
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(numbersSeenAfterOpen(), (std::vector<std::int32_t>{1}));
}

}  // namespace
}  // namespace gw
