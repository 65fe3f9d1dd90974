#include "platform/report/host_paths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace gw {
namespace {
namespace fs = std::filesystem;

class HostPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("gw_paths_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "c" / "KorLang3");
    fs::create_directories(root_ / "d" / "spool");
    std::ofstream(root_ / "c" / "KorLang3" / "korlang.sty") << "x";
    std::array<fs::path, 26> roots;
    roots[2] = root_ / "c";
    roots[3] = root_ / "d";
    table_.emplace(roots);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
  std::optional<DriveTable> table_;
};

TEST_F(HostPathsTest, DosPathsFindHostFilesIgnoringCase) {
  struct Case {
    const char* dos;
    fs::path expected;  // relative to root_
  };
  const Case cases[] = {
      {"C:\\KORLANG3\\KORLANG.STY", "c/KorLang3/korlang.sty"},
      {"c:\\korlang3\\KORLANG.sty", "c/KorLang3/korlang.sty"},
      {"D:\\SPOOL\\RPT00001.$$$", "d/spool/RPT00001.$$$"},  // not there yet: kept as typed
      {"D:", "d"},
      {"C:\\KORLANG3\\..\\..\\..\\KORLANG3", "c/KorLang3"},  // ".." stops at the drive's root
  };
  for (const auto& c : cases) {
    auto host = table_->ToHost(c.dos);
    ASSERT_TRUE(host.has_value()) << c.dos;
    EXPECT_EQ(*host, root_ / c.expected) << c.dos;
  }
}

TEST_F(HostPathsTest, UnknownDrivesAreRefused) {
  EXPECT_FALSE(table_->ToHost("E:\\X").has_value());
  EXPECT_FALSE(table_->DrivePresent(5));
  EXPECT_TRUE(table_->DrivePresent(3));
  EXPECT_FALSE(table_->DrivePresent(0));
  EXPECT_FALSE(table_->DrivePresent(27));
}

TEST_F(HostPathsTest, HostPathsShowWithTheirDrive) {
  EXPECT_EQ(table_->ToDos(root_ / "c" / "KorLang3"), "C:\\KorLang3");
  EXPECT_EQ(table_->ToDos(root_ / "d"), "D:\\");
  EXPECT_FALSE(table_->ToDos("/").has_value());  // no drive holds the host's root here
}

TEST(ProgramDrivesTest, DriveCIsTheHostRootByDefault) {
  if (std::getenv("GEARWICK_DRIVE_C") != nullptr) GTEST_SKIP();
  EXPECT_EQ(DosToHost("C:\\"), fs::path("/"));
  EXPECT_EQ(CurrentDirectory().substr(0, 3), "C:\\");
}

}  // namespace
}  // namespace gw
