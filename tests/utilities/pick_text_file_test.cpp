#include "utilities/pick_text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/records.h"
#include "platform/report/host_paths.h"
#include "platform/screen/keys.h"
#include "platform/text/strings.h"
#include "support/golden.h"
#include "support/headless_fixture.h"
#include "utilities/text_viewer.h"

namespace gw {
namespace {
namespace fs = std::filesystem;

// What the stand-in viewer was asked to show, and what it found there.
struct Viewed {
  std::string name;     // TEXT_FILE_NAME, clipped
  std::string content;  // of the file that name leads to
  fs::path current;     // the current directory while viewing
};
std::vector<Viewed> gViewed;

void RecordingViewer() {
  Viewed v;
  v.name = Clip(TEXT_FILE_NAME.view());
  if (auto host = DosToHost(v.name)) {
    std::ifstream in(*host);
    std::stringstream s;
    s << in.rdbuf();
    v.content = s.str();
  }
  v.current = fs::current_path();
  gViewed.push_back(v);
}

// The picker window, 16 by 50, centred: its row r is screen row 4 + r, column c is 15 + c.
constexpr int kTop = 4;
constexpr int kLeft = 15;

class PickTextFileTest : public testing::HeadlessTest {
 protected:
  PickTextFileTest() {
    fs::create_directories(folder() / "c");
    fs::create_directories(folder() / "d");
    std::array<fs::path, 26> roots;
    roots[2] = folder() / "c";
    roots[3] = folder() / "d";
    roots[4] = folder() / "e-missing";  // a drive that is never ready
    drives_.emplace(DriveTable(roots));
    gViewed.clear();
  }

  void Make(const fs::path& rel, const std::string& content = {}) {
    fs::create_directories((folder() / rel).parent_path());
    std::ofstream(folder() / rel) << (content.empty() ? rel.string() : content);
  }
  void Folder(const fs::path& rel) { fs::create_directories(folder() / rel); }

  std::string Cells(int row, int column, int width) {
    std::string s;
    for (int i = 0; i < width; ++i)
      s += static_cast<char>(screen().CharAt(kTop + row, kLeft + column + i));
    return Clip(s);
  }
  std::vector<std::string> List(int column) {
    std::vector<std::string> rows;
    for (int r = 8; r < 16; ++r)
      if (auto s = Cells(r, column, 14); !s.empty()) rows.push_back(s);
    return rows;
  }
  std::vector<std::string> Files() { return List(4); }
  std::vector<std::string> Directories() { return List(20); }
  std::string Directory() { return Cells(5, 14, 30); }
  // The highlighted row of a list shows in the focused colour only while the list has the focus.
  bool Focused(int column) {
    for (int r = 8; r < 16; ++r)
      if (screen().AttributeAt(kTop + r, kLeft + column) == 0x1F) return true;
    return false;
  }

  // Runs the picker from the host folder `start` on the keys, which must leave it.
  void Run(const fs::path& start, const KeyScript& keys) {
    fs::current_path(folder() / start);
    Feed(keys);
    PickTextFileWith(RecordingViewer);
    EXPECT_TRUE(screen().ScriptDone());
  }
  KeyScript Look(std::function<void()> check) {
    return Checkpoint([check](HeadlessBackend&) { check(); });
  }

  std::optional<ProgramDrivesOverride> drives_;
};

using Lines = std::vector<std::string>;

TEST_F(PickTextFileTest, DirectoriesSortedThenDrivesAndTheParentBelowARoot) {
  Folder("c/zeta");
  Folder("c/Alpha");
  Folder("c/beta");
  Folder("c/.hidden");
  Make("c/notes.txt");
  Make("c/beta/inner.txt");
  Lines atRoot, inBeta, backAtRoot;
  std::string shownAtRoot, shownInBeta, shownBack;
  Run("c", Look([&] {
             atRoot = Directories();
             shownAtRoot = Directory();
           }) +
               key::Tab + key::Tab + key::Down + key::Enter + Look([&] {
                 inBeta = Directories();
                 shownInBeta = Directory();
               }) +
               key::Enter + Look([&] {
                 backAtRoot = Directories();
                 shownBack = Directory();
               }) +
               key::Esc);
  EXPECT_EQ(shownAtRoot, "C:\\");
  EXPECT_EQ(atRoot, (Lines{"Alpha", "beta", "zeta", "[-C-]", "[-D-]", "[-E-]"}));
  EXPECT_EQ(shownInBeta, "C:\\beta\\");
  EXPECT_EQ(inBeta, (Lines{"..\\", "[-C-]", "[-D-]", "[-E-]"}));
  EXPECT_EQ(shownBack, "C:\\");
  EXPECT_EQ(backAtRoot, atRoot);
}

TEST_F(PickTextFileTest, TheMaskChoosesTheFilesListed) {
  Make("c/work/a.txt");
  Make("c/work/B.TXT");
  Make("c/work/c.doc");
  Make("c/work/README");
  Make("c/work/.profile");
  Folder("c/work/sub.txt");
  struct Case {
    const char* typed;
    const char* mask;  // as the field keeps it
    Lines files;
  };
  const Case cases[] = {
      {"", "*.*", {"a.txt", "B.TXT", "c.doc", "README"}},
      {"*.TXT", "*.TXT", {"a.txt", "B.TXT"}},
      {"*.", "*.", {"README"}},
      {".*", ".*", {".profile"}},
      {"*.xyz", "*.xyz", {"  NO MATCH"}},
      {"ABCDEFGH", "ABCDE", {"  NO MATCH"}},  // five characters at most
      {"..\\*", "..\\*", {"  NO MATCH"}},     // a mask lists this folder only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Lines files;
    std::string mask;
    KeyScript typing = *c.typed ? Keys(c.typed) + key::Tab : KeyScript();
    Run("c/work", typing + Look([&] {
                    files = Files();
                    mask = Cells(3, 14, 5);
                  }) +
                      key::Esc);
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(files, c.files);
  }
}

TEST_F(PickTextFileTest, OkOnNoMatchGoesToTheDirectoryList) {
  Make("c/work/a.txt");
  bool directoriesFocused = false;
  Run("c/work", Keys("*.xyz") + key::Tab + key::Tab + key::Tab + key::Enter +
                    Look([&] { directoriesFocused = Focused(20); }) + key::Esc);
  EXPECT_TRUE(directoriesFocused);
  EXPECT_TRUE(gViewed.empty());
}

TEST_F(PickTextFileTest, ViewingComesBackToTheSameFolderWithTheFileListFocused) {
  Make("c/shop/jobs/van.txt", "the van");
  Make("c/shop/jobs/car.txt", "the car");
  std::string shown;
  bool filesFocused = false;
  Lines files;
  // Into jobs, then Enter on the second file, then Ok on the first.
  Run("c/shop", KeyScript(key::Tab) + key::Tab + key::Down + key::Enter + key::ShiftTab +
                    key::Down + key::Enter + Look([&] {
                      shown = Directory();
                      filesFocused = Focused(4);
                      files = Files();
                    }) +
                    key::Up + Keys("\t\t") + key::Enter + key::Esc);
  ASSERT_EQ(gViewed.size(), 2u);
  EXPECT_EQ(gViewed[0].name, "C:\\shop\\jobs\\van.txt");
  EXPECT_EQ(gViewed[0].content, "the van");
  EXPECT_EQ(gViewed[0].current, folder() / "c" / "shop");  // the start folder while viewing
  EXPECT_EQ(gViewed[1].content, "the car");
  EXPECT_EQ(shown, "C:\\shop\\jobs\\");
  EXPECT_TRUE(filesFocused);
  EXPECT_EQ(files, (Lines{"car.txt", "van.txt"}));
  EXPECT_EQ(gViewed[1].name, "C:\\shop\\jobs\\car.txt");
}

TEST_F(PickTextFileTest, CancelRestoresTheStartFolderAfterDrivesAndFolders) {
  Make("c/shop/a.txt");
  Folder("d/spool/old");
  struct Case {
    const char* start;
    KeyScript keys;
  };
  // In the directory list at C:\shop: "..\", then the drives C, D, E.
  const KeyScript toDirectories = KeyScript(key::Tab) + key::Tab;
  const Case cases[] = {
      {"c/shop", toDirectories + key::Down + key::Down + key::Enter + key::Down + key::Enter +
                     key::Esc},  // D:, then D:\spool, then Cancel
      {"c", toDirectories + key::Enter + key::Esc},  // from a drive's root into shop
      {"c/shop", toDirectories + key::Enter + key::Tab + key::Tab +
                     key::Enter},  // to C:\ and Cancel pressed by Enter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    TEXT_FILE_NAME = "C:\\OLD.TXT";
    Run(c.start, c.keys);
    EXPECT_EQ(fs::current_path(), folder() / c.start);
    EXPECT_EQ(Clip(TEXT_FILE_NAME.view()), "");
  }
}

TEST_F(PickTextFileTest, ADriveNotReadyIsIgnored) {
  Make("c/shop/a.txt");
  std::string shown;
  Lines files;
  Run("c/shop", KeyScript(key::Tab) + key::Tab + key::End + key::Enter + Look([&] {
                  shown = Directory();
                  files = Files();
                }) +
                    key::Esc);
  EXPECT_EQ(shown, "C:\\shop\\");
  EXPECT_EQ(files, (Lines{"a.txt"}));
}

TEST_F(PickTextFileTest, AFolderThatListsNothingClosesThePickerAndRestoresTheFolder) {
  Make("c/a.txt");
  // D: is an empty drive: its root lists nothing at all, not even "." and "..".
  Run("c", KeyScript(key::Tab) + key::Tab + key::Down + key::Enter);  // [-D-]
  EXPECT_EQ(fs::current_path(), folder() / "c");
}

TEST_F(PickTextFileTest, LongMixedCaseAndSimilarNamesEachOpenThemselves) {
  const std::vector<std::string> names = {
      "A.TXT",  // beside a.txt: only the exact name leads to each
      "a.txt",
      "Brake job estimate for the blue van (final).txt",
      "Brake job estimate for the blue van (first).txt",
      "caf\xc3\xa9 menu.txt",
      "notes",
  };
  for (const auto& n : names) Make("c/mix/" + n, "content of " + n);
  std::string firstRow, scrolledRow;
  KeyScript keys = key::Tab;
  // The list is sorted ignoring case; view each entry in turn.
  for (std::size_t i = 0; i < names.size(); ++i) {
    keys += key::Home;
    for (std::size_t d = 0; d < i; ++d) keys += key::Down;
    keys += key::Enter;
  }
  keys += KeyScript(key::Home) + key::Down + key::Down + Look([&] {
            firstRow = Cells(10, 4, 14);
          }) +
          key::Right + key::Right + Look([&] { scrolledRow = Cells(10, 4, 14); }) + key::Esc;
  Run("c/mix", keys);
  ASSERT_EQ(gViewed.size(), names.size());
  std::vector<std::string> contents;
  for (const auto& v : gViewed) contents.push_back(v.content);
  std::vector<std::string> expected;
  for (const auto& n : names) expected.push_back("content of " + n);
  std::sort(expected.begin(), expected.end());
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, expected);
  EXPECT_EQ(firstRow, "Brake job est\xAF");  // cut with a mark
  EXPECT_EQ(scrolledRow, "\xAE" "ke job estim\xAF");
}

TEST_F(PickTextFileTest, ADoubleClickOpensAFolderAndViewsAFile) {
  Make("c/shop/jobs/van.txt", "the van");
  std::string shown;
  // The second row of the directory list is "jobs"; then the first row of the file list.
  Run("c/shop", DoubleClickAt(kTop + 9, kLeft + 22) + Look([&] { shown = Directory(); }) +
                    DoubleClickAt(kTop + 8, kLeft + 6) + key::Esc);
  EXPECT_EQ(shown, "C:\\shop\\jobs\\");
  ASSERT_EQ(gViewed.size(), 1u);
  EXPECT_EQ(gViewed[0].content, "the van");
}

TEST_F(PickTextFileTest, ANameThatCannotLeadBackToItsFileIsRefusedNotOpenedElsewhere) {
  // A backslash is an ordinary character in a host name; as a DOS name it would name a file
  // "b.txt" in a folder "a", which exists here too.
  Make("c/odd/a\\b.txt", "the odd one");
  Make("c/odd/a/b.txt", "another file");
  bool refused = false;
  Run("c/odd", KeyScript(key::Tab) + key::Enter + Look([&] {
                 refused = screen().Find("cannot be passed to the").has_value();
               }) +
                   key::Enter + key::Esc);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(gViewed.empty());
}

TEST_F(PickTextFileTest, TheTextViewerShowsAFileWhoseNameGoesBeyondAscii) {
  Make("c/menu/caf\xc3\xa9 menu.txt", "soup of the day\n");
  bool shown = false;
  fs::current_path(folder() / "c" / "menu");
  Feed(KeyScript(key::Tab) + key::Enter +
       Look([&] { shown = screen().Find("soup of the day").has_value(); }) + key::Esc + key::Esc);
  PickTextFileWith(ViewTextFile);
  EXPECT_TRUE(screen().ScriptDone());
  EXPECT_TRUE(shown);
}

TEST_F(PickTextFileTest, GoldenScreenOfAFolderWithLongNames) {
  Make("c/shop/Brake job estimate for the blue van.txt");
  Make("c/shop/notes.txt");
  Make("c/shop/README");
  Folder("c/shop/Letters");
  Folder("c/shop/archive");
  std::string diff = "not shown";
  Run("c/shop", KeyScript(key::Tab) + Checkpoint([&](HeadlessBackend& b) {
                  diff = testing::CompareGolden(b.Shown(),
                                                std::string(GOLDEN_DIR "/") + "pick_text_file.txt");
                }) +
                    key::Esc);
  EXPECT_EQ(diff, "");
}

TEST_F(PickTextFileTest, FifosAndOtherSpecialFilesAreNeverListed) {
  Make("c/spool/a.txt");
  ASSERT_EQ(::mkfifo((folder() / "c" / "spool" / "pipe.txt").c_str(), 0600), 0);
  Lines files;
  Run("c/spool", Look([&] { files = Files(); }) + key::Esc);
  EXPECT_EQ(files, (Lines{"a.txt"}));
}

}  // namespace
}  // namespace gw
