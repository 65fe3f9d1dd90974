/*
 * Checks the translation between DOS drive paths and host paths, and the file functions built on
 * it, against a small folder tree made anew for each fixture test. SetUp maps drives C and D to
 * two folders under a temporary root. Tests then query that table directly, or hand it to
 * ProgramDrivesOverride so that functions without a table argument work on the same tree. The
 * working directory belongs to the whole process, so the fixture saves it and puts it back. The
 * tests of masks, numeric texts and plain environment variables need no files.
 */
#include "platform/report/host_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "platform/error.h"
#include "support/temp_folder.h"

namespace gw {
namespace {
namespace fs = std::filesystem;

class HostPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "c" / "KorLang3");
    fs::create_directories(root_ / "d" / "spool");
    std::ofstream(root_ / "c" / "KorLang3" / "korlang.sty") << "x";
    // Slots run from A at 0, so 2 is C and 3 is D. The paths left empty stand for drives that do
    // not exist, which is why E: is refused.
    std::array<fs::path, 26> roots;
    roots[2] = root_ / "c";
    roots[3] = root_ / "d";
    table_.emplace(roots);
    previous_ = fs::current_path();
  }
  void TearDown() override {
    // TearDown runs before the members are destroyed, so the process has already left the
    // temporary tree when folder_ goes.
    fs::current_path(previous_);
  }
  void Touch(const fs::path& rel, std::string_view content = "x") {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << content;
  }
  testing::TempFolder folder_;
  // Must stay below folder_: members are initialised in declaration order, and this one reads it.
  fs::path root_ = folder_.path();
  fs::path previous_;
  std::optional<DriveTable> table_;
};

TEST_F(HostPathsTest, DosPathsFindHostFilesIgnoringCase) {
  Touch("d/Caf\xc3\xa9.txt");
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
      {"D:\\CAF\x82.TXT", "d/Caf\xc3\xa9.txt"},  // code page 437 e-acute is the host's UTF-8
  };
  for (const auto& c : cases) {
    auto host = table_->ToHost(c.dos);
    ASSERT_TRUE(host.has_value()) << c.dos;
    EXPECT_EQ(*host, root_ / c.expected) << c.dos;
  }
}

TEST_F(HostPathsTest, NamesThatDifferOnlyInCaseOpenOnlyWhenExact) {
  Touch("d/a.txt", "small");
  // Needs a host file system that tells case apart; elsewhere this would overwrite a.txt instead
  // of adding a second file.
  Touch("d/A.TXT", "capital");
  EXPECT_EQ(table_->ToHost("D:\\a.txt"), root_ / "d" / "a.txt");
  EXPECT_EQ(table_->ToHost("D:\\A.TXT"), root_ / "d" / "A.TXT");
  // Ignoring case, A.txt fits both files and is the exact name of neither. The path returned names
  // no file, so a caller meets a missing file rather than the wrong one.
  auto ambiguous = table_->ToHost("D:\\A.txt");
  ASSERT_TRUE(ambiguous.has_value());
  EXPECT_FALSE(fs::exists(*ambiguous));  // neither of the two
}

TEST_F(HostPathsTest, UnknownDrivesAreRefused) {
  EXPECT_FALSE(table_->ToHost("E:\\X").has_value());
  EXPECT_FALSE(table_->DrivePresent(5));
  EXPECT_TRUE(table_->DrivePresent(3));
  EXPECT_FALSE(table_->DrivePresent(0));
  // 27 is beyond the 26 roots however the letters are counted, so the number has to be checked
  // before it picks a slot.
  EXPECT_FALSE(table_->DrivePresent(27));
}

TEST_F(HostPathsTest, HostPathsShowWithTheirDrive) {
  EXPECT_EQ(table_->ToDos(root_ / "c" / "KorLang3"), "C:\\KorLang3");
  // A drive's root keeps its backslash, while other folders are shown without one at the end.
  EXPECT_EQ(table_->ToDos(root_ / "d"), "D:\\");
  EXPECT_FALSE(table_->ToDos("/").has_value());  // no drive holds the host's root here
  EXPECT_TRUE(table_->IsDriveRoot(root_ / "d"));
  EXPECT_FALSE(table_->IsDriveRoot(root_ / "d" / "spool"));
}

TEST_F(HostPathsTest, CurrentDirectoryFollowsChangeDirectoryInDosForm) {
  ProgramDrivesOverride drives(*table_);
  fs::create_directories(root_ / "c" / "KorLang3" / "Sub");
  struct Step {
    const char* to;
    bool ok;
    const char* current;
  };
  // The order matters: each step starts where the one before it ended. A refused step must leave
  // the current directory alone, so the last three still show D:\spool.
  const Step steps[] = {
      {"C:\\korlang3", true, "C:\\KorLang3"},
      {"sub", true, "C:\\KorLang3\\Sub"},  // relative to the current directory
      {"..", true, "C:\\KorLang3"},
      {"D:", true, "D:\\"},
      {"..", true, "D:\\"},  // not above the drive's root
      {"D:\\SPOOL", true, "D:\\spool"},
      {"E:", false, "D:\\spool"},
      {"C:\\KORLANG3\\KORLANG.STY", false, "D:\\spool"},  // a file is no folder
      {"C:\\NOWHERE", false, "D:\\spool"},
  };
  for (const auto& s : steps) {
    // Without this, the 3 left by one refused step could pass for the result of the next.
    ClearError();
    EXPECT_EQ(ChangeDirectory(s.to), s.ok) << s.to;
    EXPECT_EQ(ErrorCode(), s.ok ? 0 : 3) << s.to;
    EXPECT_EQ(CurrentDirectory(), s.current) << s.to;
  }
}

TEST_F(HostPathsTest, TestFileAccessAndRemoveFile) {
  ProgramDrivesOverride drives(*table_);
  Touch("d/old.txt");
  EXPECT_EQ(TestFileAccess("D:\\OLD.TXT", 0), 0);
  EXPECT_EQ(TestFileAccess("D:\\OLD.TXT", 6), 0);
  EXPECT_EQ(TestFileAccess("D:\\SPOOL", 0), 0);  // folders exist too
  // A missing file on a known drive gives 2 and an unknown drive gives 3, the DOS codes for file
  // not found and path not found.
  EXPECT_EQ(TestFileAccess("D:\\NONE.TXT", 0), 2);
  EXPECT_EQ(TestFileAccess("Q:\\OLD.TXT", 0), 3);

  EXPECT_EQ(RemoveFile("D:\\SPOOL"), 5);  // never a folder
  EXPECT_TRUE(fs::exists(root_ / "d" / "spool"));
  // The error keeps the DOS name as the caller typed it, not the host path it was turned into.
  EXPECT_EQ(ErrorFileName(), "D:\\SPOOL");
  EXPECT_EQ(RemoveFile("D:\\old.txt"), 0);
  // The refused folder left an error behind, so 0 here shows that a successful removal does not
  // leave the old one standing.
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_FALSE(fs::exists(root_ / "d" / "old.txt"));
  EXPECT_EQ(RemoveFile("D:\\old.txt"), 2);
  EXPECT_EQ(ErrorCode(), 2);
}

TEST(MaskTest, MasksMatchAsDosDoes) {
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  };
  // In R*T.* the star takes "epor" from report.txt, then T and the dot match. In rap.txt no t
  // stands before the dot, so it fails. A mask ending in a dot, such as *., takes only names
  // without one.
  const Case cases[] = {
      {"*.*", "README", true},  // no dot still matches
      {"*.*", "a.b.c", true},
      {"*.TXT", "a.txt", true},
      {"*.TXT", "a.txt.bak", false},
      {"*.txt", "NOTES.TXT", true},
      {"A*.*", "ABC", true},
      {"A*.*", "BAC", false},
      {"?.C", "x.c", true},
      {"?.C", "xy.c", false},
      {"*.", "MAKEFILE", true},
      {"*.", "a.c", false},
      {"*", "a.c", true},
      {"R*T.*", "report.txt", true},
      {"R*T.*", "rap.txt", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MaskMatches(c.mask, c.name), c.matches) << c.mask << " " << c.name;
}

TEST_F(HostPathsTest, SearchListsRegularFilesAndFoldersOnly) {
  ProgramDrivesOverride drives(*table_);
  const std::string longName = "A quarterly report with a long name.txt";
  Touch("d/work/" + longName, "12345");
  Touch("d/work/Notes.TXT");
  Touch("d/work/.hidden");
  Touch("d/work/README");
  fs::create_directories(root_ / "d" / "work" / "Letters");
  // The pipe's name fits *.TXT, so only its type can keep it out of the results below.
  ASSERT_EQ(::mkfifo((root_ / "d" / "work" / "pipe.txt").c_str(), 0600), 0);
  // The target is relative to the link's own folder, so this link reaches Notes.TXT and is listed
  // as a file. The next one leads nowhere and is left out.
  fs::create_symlink("Notes.TXT", root_ / "d" / "work" / "link.txt");
  fs::create_symlink("gone", root_ / "d" / "work" / "broken.txt");

  // Gathers host names into a set, so the order of the search does not matter, and marks folders
  // with a slash. Any code but 0 ends the loop, so a failed search looks like an empty one; the
  // codes themselves are checked further down.
  auto names = [](std::string_view pattern, int attributes) {
    std::set<std::string> found;
    FileSearch search;
    for (int rc = FindFirstFile(pattern, search, attributes); rc == 0; rc = FindNextFile(search))
      found.insert(search.HostName() + (search.IsDirectory() ? "/" : ""));
    return found;
  };
  using Names = std::set<std::string>;
  EXPECT_EQ(names("D:\\WORK\\*.*", 0), (Names{longName, "Notes.TXT", "README", "link.txt"}));
  // 16 adds folders to the regular files; it does not limit the search to folders.
  EXPECT_EQ(names("D:\\WORK\\*.*", 16),
            (Names{"./", "../", "Letters/", longName, "Notes.TXT", "README", "link.txt"}));
  EXPECT_EQ(names("D:\\WORK\\*.TXT", 0), (Names{longName, "Notes.TXT", "link.txt"}));
  // Names starting with a dot are left out of *.* and turn up only when the mask starts with a dot
  // too.
  EXPECT_EQ(names("D:\\WORK\\.*", 0), (Names{".hidden"}));
  EXPECT_EQ(names("D:\\*.*", 16), (Names{"spool/", "work/"}));  // a root has no "." or ".."

  FileSearch search;
  // 18 means the folder was there but nothing matched; 3 means the folder or drive itself was not
  // found.
  EXPECT_EQ(FindFirstFile("D:\\WORK\\*.Z", search, 0), 18);
  EXPECT_EQ(FindFirstFile("D:\\NONE\\*.*", search, 16), 3);
  EXPECT_EQ(FindFirstFile("Q:\\*.*", search, 16), 3);
}

TEST_F(HostPathsTest, SearchRecordKeepsItsLayoutAndTheWholeName) {
  ProgramDrivesOverride drives(*table_);
  const std::string longName = "Estimate for the blue van.txt";
  Touch("d/" + longName, "12345");
  fs::last_write_time(root_ / "d" / longName,
                      fs::file_time_type::clock::now());  // a date the DOS format can hold
  FileSearch search;
  ASSERT_EQ(FindFirstFile("D:\\EST*.TXT", search, 0), 0);
  // Reads the record by byte offset, so a moved field or added padding fails here even if every
  // member still works by name.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&search.record);
  EXPECT_EQ(bytes[21], kAttributeArchive);
  // The size is stored low byte first: 5, 0, 0, 0 for the five bytes of "12345".
  EXPECT_EQ(bytes[26] | bytes[27] << 8 | bytes[28] << 16 | bytes[29] << 24, 5);
  EXPECT_EQ(std::string(search.record.name), "Estimate for");  // 12 characters and a zero
  EXPECT_EQ(search.HostName(), longName);
  EXPECT_EQ(search.HostPath(), root_ / "d" / longName);
  EXPECT_EQ(search.DisplayName(), longName);
  // The year fills the top seven bits, counted from 1980. From 2044 on (64 << 9 = 32768) the top
  // bit is set, and without the unsigned cast the shift would give a negative number.
  int year = 1980 + (static_cast<std::uint16_t>(std::int16_t(search.record.date)) >> 9);
  EXPECT_GE(year, 2020);
  EXPECT_EQ(FindNextFile(search), 18);

  fs::create_directories(root_ / "d" / "Sub");
  // The same FileSearch is used again, so bytes still points at its record and sees the new
  // result.
  ASSERT_EQ(FindFirstFile("D:\\SUB*", search, 16), 0);
  EXPECT_EQ(bytes[21], kAttributeDirectory);
}

TEST(IsNumericTextTest, NumbersAndOtherTexts) {
  struct Case {
    const char* text;
    bool numeric;
  };
  // Blanks around a number and a missing digit before the point are accepted. A sign alone, a
  // second point or an exponent is not.
  const Case cases[] = {{"7", true},     {"0", true},  {" 12 ", true}, {"-3.5", true},
                        {"a", false},    {" ", false}, {"", false},    {"-", false},
                        {"1.2.3", false}, {"1e3", false}, {".5", true}};
  for (const auto& c : cases) EXPECT_EQ(IsNumericText(c.text), c.numeric) << '"' << c.text << '"';
}

TEST(EnvironmentTest, SetAndUnsetVariables) {
  ::setenv("GW_HOST_TEST_VAR", "C:\\TMP", 1);
  EXPECT_EQ(GetEnvironment("GW_HOST_TEST_VAR"), "C:\\TMP");
  ::unsetenv("GW_HOST_TEST_VAR");
  EXPECT_EQ(GetEnvironment("GW_HOST_TEST_VAR"), "");
}

TEST_F(HostPathsTest, StartFolderOutsideEveryDriveGetsTheFirstFreeLetter) {
  const char* old = std::getenv("GEARWICK_DRIVE_C");
  // Copied because setenv may invalidate the pointer getenv returned; afterwards old is only
  // compared with null.
  std::string saved = old ? old : "";
  ::setenv("GEARWICK_DRIVE_C", (root_ / "c").c_str(), 1);
  fs::current_path(root_ / "d");
  // The start folder d lies outside C, so the table has to give it a letter of its own.
  DriveTable table = DriveTable::FromEnvironment();
  if (old)
    ::setenv("GEARWICK_DRIVE_C", saved.c_str(), 1);
  else
    ::unsetenv("GEARWICK_DRIVE_C");
  // With D already set in the environment it is not the first free letter. The skip returns from
  // the test, so it must come after GEARWICK_DRIVE_C is restored.
  if (std::getenv("GEARWICK_DRIVE_D") != nullptr) GTEST_SKIP();
  EXPECT_EQ(table.ToDos(root_ / "d" / "spool"), "D:\\spool");
}

TEST(ProgramDrivesTest, DriveCIsTheHostRootByDefault) {
  if (std::getenv("GEARWICK_DRIVE_C") != nullptr) GTEST_SKIP();
  EXPECT_EQ(DosToHost("C:\\"), fs::path("/"));
  // The rest of the path depends on where the tests are started, so only the drive part is
  // compared.
  EXPECT_EQ(CurrentDirectory().substr(0, 3), "C:\\");
}

}  // namespace
}  // namespace gw
