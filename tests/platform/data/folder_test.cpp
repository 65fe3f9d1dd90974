// The shared folder as a whole: reached by one path only, and cleared of what killed stations
// left when a station finds itself alone in it.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "fixture.h"

namespace gw {
namespace {

using namespace datatest;

void touch(const std::filesystem::path& p) {
  std::ofstream(p) << "left over";
}

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    Station maker(dir.path());
    PartFile part;
    maker.CreateFile(part.decl);
    ASSERT_EQ(maker.ErrorCode(), 0);
  }
  TempDir dir;
};

TEST_F(Folder, LeftOversGoWhenAStationIsAlone) {
  const auto copy = dir.path() / "PART.gwd-rebuild-99-1";
  const auto copyJournal = dir.path() / "PART.gwd-rebuild-99-1-journal";
  const auto super = dir.path() / "GEARWICK.gwc-mj0A1B2C3D";
  struct Case {
    const char* name;
    bool otherStationOpen;
  };
  for (const Case c : {Case{"another station uses the folder", true}, Case{"alone", false}}) {
    SCOPED_TRACE(c.name);
    std::optional<Station> other;
    PartFile otherPart;
    if (c.otherStationOpen) {
      other.emplace(dir.path());
      other->OpenFile(otherPart.decl, kOpenShared);
      ASSERT_EQ(other->ErrorCode(), 0);
    }
    for (const auto& p : {copy, copyJournal, super}) touch(p);
    Station s(dir.path());
    PartFile part;
    s.OpenFile(part.decl, kOpenShared);
    ASSERT_EQ(s.ErrorCode(), 0) << s.Error().text;
    for (const auto& p : {copy, copyJournal, super})
      EXPECT_EQ(std::filesystem::exists(p), c.otherStationOpen) << p.filename();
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
      Station writer(folder);
      PartFile p;
      writer.CreateFile(p.decl);
      writer.OpenFile(p.decl, kOpenShared);
      p.set(1, "brakes");
      writer.AddRecord(p.decl);
      ASSERT_EQ(0, writer.ErrorCode()) << writer.Error().text;
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "PART.gwd"));
    Station reader(folder);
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
  Station direct(dir.path());
  PartFile a;
  direct.OpenFile(a.decl, kOpenShared);
  ASSERT_EQ(direct.ErrorCode(), 0);
  Station linked(link);
  PartFile b;
  linked.OpenFile(b.decl, kOpenShared);
  EXPECT_EQ(linked.ErrorCode(), 0) << linked.Error().text;
}

// Another mount point of the same folder (a bind mount here) is refused while a station works
// through the first one, with a message naming both; with every station gone and no write
// left unfinished, the new path is taken. Runs in a mount namespace of a child of its own.
TEST_F(Folder, ASecondMountPointIsRefusedWhileTheFirstIsInUse) {
  TempDir mounts;
  const auto second = mounts.path() / "second";
  std::filesystem::create_directory(second);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const bool root = ::geteuid() == 0;
    if (::unshare(CLONE_NEWNS | (root ? 0 : CLONE_NEWUSER)) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(dir.path().c_str(), second.c_str(), nullptr, MS_BIND, nullptr) != 0)
      std::_Exit(77);
    std::string report;
    {
      Station first(dir.path());
      PartFile a;
      first.OpenFile(a.decl, kOpenShared);
      report += std::to_string(first.ErrorCode()) + "\n";
      Station other(second);
      PartFile b;
      other.OpenFile(b.decl, kOpenShared);
      report += std::to_string(other.ErrorCode()) + "\n" + other.Error().text + "\n";
    }
    Station later(second);
    PartFile c;
    later.OpenFile(c.decl, kOpenShared);
    report += std::to_string(later.ErrorCode()) + "\n";
    if (::write(out[1], report.data(), report.size()) < 0) std::_Exit(2);
    std::_Exit(0);
  }
  ::close(out[1]);
  std::string report;
  char chunk[512];
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) report.append(chunk, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no bind mounts here";
  const std::string canonicalFirst = std::filesystem::canonical(dir.path()).string();
  const std::string canonicalSecond = std::filesystem::canonical(second).string();
  EXPECT_EQ(report, "0\n" + std::to_string(kErrAccessDenied) + "\nThe folder is in use as " +
                        canonicalFirst + "; here it is " + canonicalSecond +
                        ". Use one path on every station\n0\n");
}

}  // namespace
}  // namespace gw
