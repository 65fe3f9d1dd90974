// The shared folder as a whole: reached by any path, and cleared of what killed stations
// left when a station finds itself alone in it.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "fixture.h"
#include "platform/data/sqlite_station.h"

namespace gw {
namespace {

using namespace datatest;

void touch(const std::filesystem::path& p) {
  std::ofstream(p) << "left over";
}

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    SqliteStation maker(dir.path());
    PartFile part;
    maker.CreateFile(part.decl);
    ASSERT_EQ(maker.ErrorCode(), 0);
  }
  TempDir dir;
};

// The copies of a cut-short rebuild go only when a station is alone; a super-journal no
// journal names goes at any station's start, unless a station is writing a file it lists (a
// live commit's super-journal is named by no journal until its station has written them all).
TEST_F(Folder, LeftOversGo) {
  const auto copy = dir.path() / "PART.gwd-rebuild-99-1";
  const auto copyJournal = dir.path() / "PART.gwd-rebuild-99-1-journal";
  const auto super = dir.path() / "GEARWICK.gwc-mj0A1B2C3D";
  enum class Other { None, Open, Writing };
  struct Case {
    const char* name;
    Other other;
    bool copiesStay, superStays;
  };
  const Case cases[] = {
      {"alone", Other::None, false, false},
      {"another station uses the folder", Other::Open, true, false},
      {"another station writes a file the super-journal lists", Other::Writing, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<SqliteStation> other;
    PartFile otherPart;
    if (c.other != Other::None) {
      other.emplace(dir.path());
      other->OpenFile(otherPart.decl, kOpenShared);
      if (c.other == Other::Writing) other->BeginTransaction(0, {&otherPart.decl});
      ASSERT_EQ(other->ErrorCode(), 0);
    }
    for (const auto& p : {copy, copyJournal}) touch(p);
    std::ofstream(super) << (dir.path() / "PART.gwd-journal").string() << '\0';
    SqliteStation s(dir.path());
    PartFile part;
    s.OpenFile(part.decl, kOpenShared);
    ASSERT_EQ(s.ErrorCode(), 0) << s.Error().text;
    for (const auto& p : {copy, copyJournal})
      EXPECT_EQ(std::filesystem::exists(p), c.copiesStay) << p.filename();
    EXPECT_EQ(std::filesystem::exists(super), c.superStays);
    if (other) other->RollbackTransaction();
  }
}

// A symbolic link resolves to the folder's own path: its stations work beside the others.
// A folder's name reaches SQLite inside a URI: characters that mean something there must not
// change which file is opened or how.
TEST(FolderNames, AnyNameOpensTheFilesInIt) {
  const char* names[] = {"with space", "what?mode=ro", "hash#part", "per%41cent", "caf\xc3\xa9"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    TempDir dir;
    const auto folder = dir.path() / name;
    std::filesystem::create_directory(folder);
    {
      SqliteStation writer(folder);
      PartFile p;
      writer.CreateFile(p.decl);
      writer.OpenFile(p.decl, kOpenShared);
      p.set(1, "brakes");
      writer.AddRecord(p.decl);
      ASSERT_EQ(0, writer.ErrorCode()) << writer.Error().text;
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "PART.gwd"));
    SqliteStation reader(folder);
    PartFile p;
    reader.OpenFile(p.decl, kOpenShared);
    p.set(1, "");
    reader.GetByKey(p.decl, kNumberKey);
    ASSERT_EQ(0, reader.ErrorCode()) << reader.Error().text;
    EXPECT_EQ("brakes  ", p.rec.NAME.view());
  }
}

TEST_F(Folder, ASymbolicLinkIsTheSamePath) {
  TempDir links;
  const auto link = links.path() / "shop";
  std::filesystem::create_directory_symlink(dir.path(), link);
  SqliteStation direct(dir.path());
  PartFile a;
  direct.OpenFile(a.decl, kOpenShared);
  ASSERT_EQ(direct.ErrorCode(), 0);
  SqliteStation linked(link);
  PartFile b;
  linked.OpenFile(b.decl, kOpenShared);
  EXPECT_EQ(linked.ErrorCode(), 0) << linked.Error().text;
}

// Another mount point of the same folder (a bind mount here) works beside the first: what a
// station writes through one path the other reads. Runs in a mount namespace of a child of
// its own.
TEST_F(Folder, ASecondMountPointWorksBesideTheFirst) {
  TempDir mounts;
  const auto second = mounts.path() / "second";
  std::filesystem::create_directory(second);
  const int status = InChild([&] {
    const bool root = ::geteuid() == 0;
    if (::unshare(CLONE_NEWNS | (root ? 0 : CLONE_NEWUSER)) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(dir.path().c_str(), second.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return 77;
    SqliteStation first(dir.path());
    PartFile a;
    first.OpenFile(a.decl, kOpenShared);
    SqliteStation other(second);
    PartFile b;
    other.OpenFile(b.decl, kOpenShared);
    if (first.ErrorCode() != 0 || other.ErrorCode() != 0) return 1;
    b.set(7, "clutch");
    other.AddRecord(b.decl);
    a.set(7, "");
    first.GetByKey(a.decl, kNumberKey);
    return other.ErrorCode() == 0 && first.ErrorCode() == 0 && a.rec.NAME.view() == "clutch  " ? 0
                                                                                               : 2;
  });
  if (status == 77) GTEST_SKIP() << "no bind mounts here";
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace gw
