/*
 * Writes small files byte by byte into a temporary folder, reads them back through TextFile and
 * checks each record, its length and the error left behind. Reader holds the padded name and the
 * record buffer that a TextFile works on, and Line captures what one read produced so that whole
 * files compare in one step. Errors are read from ErrorCode after a call, so a check has to come
 * before the next call that may change it.
 */
#include "platform/data/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/data/datafile.h"
#include "platform/error.h"

namespace gw {
namespace {

using datatest::TempDir;

struct Line {
  std::string text;  // the record with its padding removed
  // Counts the whole line in decoded characters without its line end, even when the record holds
  // only the first 255.
  int bytes;         // FileBytes after the read
  bool cut;
};

// A text file declaration over a name and record of the test's own.
class Reader {
 public:
  // The name is padded with blanks to 64 characters; a longer one replaces all the blanks and the
  // string grows to fit it.
  explicit Reader(const std::string& name) : name_(64, ' ') {
    name_.replace(0, name.size(), name);
    // Filled with 'x' so that a read which fails to pad the record with blanks shows up as stray
    // letters in the text.
    record_.fill('x');
  }
  TextFile& file() { return file_; }
  std::string record() const {
    std::string r(record_.data(), record_.size());
    // For an all-blank record find_last_not_of gives npos, and adding 1 wraps to 0, so the result
    // is an empty string. Blanks ending the line itself are lost too.
    return r.substr(0, r.find_last_not_of(' ') + 1);
  }
  // Reads until any error and leaves that code set, so the caller must check for kErrNoRecord to
  // tell the end of the file from a failure. Call it only at the file start, since record numbers
  // are compared with the count of lines gathered here.
  std::vector<Line> readAll() {
    std::vector<Line> lines;
    for (;;) {
      file_.NextRecord();
      if (ErrorCode() != 0) break;
      lines.push_back({record(), file_.FileBytes(), file_.LineCut()});
      EXPECT_EQ(file_.RecordPointer(), static_cast<std::int32_t>(lines.size()));
    }
    return lines;
  }

 private:
  std::string name_;
  std::array<char, kTextRecordLength> record_{};
  // Must stay the last member: its initializer uses name_ and record_, and members are built in
  // order of declaration. The constructor's body writes the name only after this is built.
  TextFile file_{TextFileDecl{name_, record_, {}}};
};

void write(const std::filesystem::path& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are written out before a
  // test opens the file. Binary mode keeps CR and LF as given.
  std::ofstream(path, std::ios::binary) << bytes;
}

bool operator==(const Line& a, const Line& b) {
  return a.text == b.text && a.bytes == b.bytes && a.cut == b.cut;
}
void PrintTo(const Line& l, std::ostream* os) {
  *os << '"' << l.text << "\" bytes " << l.bytes << (l.cut ? " cut" : "");
}

TEST(TextFile, ReadsLinesOfEveryShape) {
  const std::string l300(300, 'a');
  const std::string box = "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90";  // the frame corner, line, corner
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<Line> lines;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"LF", "one\ntwo\n", {{"one", 3, false}, {"two", 3, false}}},
      {"CRLF", "one\r\ntwo\r\n", {{"one", 3, false}, {"two", 3, false}}},
      {"last line without a line end", "one\ntwo", {{"one", 3, false}, {"two", 3, false}}},
      {"empty lines kept", "\n\r\nx\n", {{"", 0, false}, {"", 0, false}, {"x", 1, false}}},
      {"a lone CR inside a line stays", "a\rb\n", {{"a\rb", 3, false}}},
      {"form feed kept", "\fPage 2\n", {{"\fPage 2", 7, false}}},
      {"UTF-8 decoded to code page 437",
       box + " caf\xC3\xA9\n",
       {{"\xDA\xC4\xBF caf\x82", 8, false}}},
      {"UTF-8 without a cell shows '?'", "\xE2\x82\xAC 5\n", {{"? 5", 3, false}}},
      {"invalid UTF-8 taken as code page bytes",
       "\xDA\xC4\xBF caf\x82\n",
       {{"\xDA\xC4\xBF caf\x82", 8, false}}},
      {"line of exactly 255", std::string(255, 'b') + "\n", {{std::string(255, 'b'), 255, false}}},
      {"over-long line cut at 255 and reported",
       l300 + "\nnext\n",
       {{std::string(255, 'a'), 300, true}, {"next", 4, false}}},
      {"over-long CRLF line", l300 + "\r\n", {{std::string(255, 'a'), 300, true}}},
      {"long UTF-8 line counted in characters",
       [] {
         std::string s;
         // 260 characters of two bytes each make 520 bytes; the expected count is 260, and the
         // record is cut after 255 characters.
         for (int i = 0; i < 260; ++i) s += "\xC3\xA9";
         return s + "\n";
       }(),
       {{std::string(255, '\x82'), 260, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write(dir.path() / "f.txt", c.bytes);
    Reader r((dir.path() / "f.txt").string());
    r.file().OpenFile(kOpenShared);
    ASSERT_EQ(ErrorCode(), 0) << ErrorText();
    // Before the first read FileBytes gives the size of the file in raw bytes; after a read it
    // gives the length of the line.
    EXPECT_EQ(r.file().FileBytes(), static_cast<std::int32_t>(c.bytes.size()));
    r.file().SetFileStart();
    EXPECT_EQ(r.readAll(), c.lines);
    EXPECT_EQ(ErrorCode(), kErrNoRecord);
    r.file().CloseFile();
  }
}

TEST(TextFile, LinesSpanningBlocksAndHugeLines) {
  TempDir dir;
  // Lines crossing the driver's 64 KiB blocks, CR and LF split between blocks, and a
  // line of 200 000 bytes that must not be held whole.
  std::string bytes;
  std::vector<Line> want;
  for (int i = 0; bytes.size() < 65536 - 5; ++i) {
    std::string t = "line " + std::to_string(i);
    bytes += t + "\r\n";
    want.push_back({t, static_cast<int>(t.size()), false});
  }
  bytes += std::string(200000, 'z') + "\r\n";
  want.push_back({std::string(255, 'z'), 200000, true});
  // Shows that reading resumes at the right place after the huge line, and that a missing line end
  // loses nothing.
  bytes += "tail";
  want.push_back({"tail", 4, false});
  write(dir.path() / "big.txt", bytes);

  Reader r((dir.path() / "big.txt").string());
  r.file().OpenFile(kOpenShared);
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(r.readAll(), want);

  // SetFileStart reads the same lines again, numbered from 1.
  r.file().SetFileStart();
  EXPECT_EQ(r.file().RecordPointer(), 0);
  r.file().NextRecord();
  EXPECT_EQ(r.record(), "line 0");
  EXPECT_EQ(r.file().RecordPointer(), 1);
}

TEST(TextFile, BinaryFileReadsWithoutHarm) {
  TempDir dir;
  std::string bytes;
  // 37 is odd, so every 256 steps run through all byte values once; the file holds each value, LF
  // included, 16 times.
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 37) & 0xFF);
  write(dir.path() / "a.bin", bytes);
  Reader r((dir.path() / "a.bin").string());
  r.file().OpenFile(kOpenShared);
  ASSERT_EQ(ErrorCode(), 0);
  std::vector<Line> lines = r.readAll();
  EXPECT_EQ(ErrorCode(), kErrNoRecord);
  EXPECT_GT(lines.size(), 1u);
}

TEST(TextFile, ReadOnlyFileOpens) {
  TempDir dir;
  auto path = dir.path() / "ro.txt";
  write(path, "kept\n");
  ::chmod(path.c_str(), 0444);
  Reader r(path.string());
  r.file().OpenFile(kOpenShared);
  ASSERT_EQ(ErrorCode(), 0) << ErrorText();
  r.file().NextRecord();
  EXPECT_EQ(r.record(), "kept");
  r.file().CloseFile();
  // Read back without TextFile to show that opening and reading left the content alone.
  std::ifstream in(path);
  std::string back;
  std::getline(in, back);
  EXPECT_EQ(back, "kept");
}

TEST(TextFile, RefusesWhatIsNoReadableFile) {
  TempDir dir;
  auto fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path() / "folder");
  write(dir.path() / "secret.txt", "x\n");
  ::chmod((dir.path() / "secret.txt").c_str(), 0);
  struct Case {
    std::string name;
    int code;
  };
  std::vector<Case> cases = {
      {fifo.string(), kErrBadFile},  // refused at once: no writer is waited for
      {"/dev/null", kErrBadFile},
      {(dir.path() / "folder").string(), kErrBadFile},
      {(dir.path() / "missing.txt").string(), kErrNotFound},
      {(dir.path() / "nofolder" / "x.txt").string(), kErrPathNotFound},
      {"", kErrNotFound},
  };
  // Root is not held back by permission bits, so this case only applies to other users.
  if (::geteuid() != 0) cases.push_back({(dir.path() / "secret.txt").string(), kErrAccessDenied});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reader r(c.name);
    r.file().OpenFile(kOpenShared);
    EXPECT_EQ(ErrorCode(), c.code) << ErrorText();
    // The name comes back without the blanks Reader added.
    EXPECT_EQ(ErrorFileName(), c.name);
    EXPECT_FALSE(r.file().IsOpen());
    // Reading after a refused open replaces the open's error, so this follows the checks above.
    r.file().NextRecord();
    EXPECT_EQ(ErrorCode(), kErrNotOpen);
  }
}

TEST(TextFile, NamesGoThroughTheResolverAndOptionsAreChecked) {
  TempDir dir;
  write(dir.path() / "REPORT.TXT", "resolved\n");
  // 13 characters and 51 blanks give the same 64 as in Reader.
  std::string name = "C:\\REPORT.TXT" + std::string(51, ' ');
  std::array<char, kTextRecordLength> record{};
  std::string asked;
  TextFile file(TextFileDecl{name, record, [&](std::string_view n) {
                               asked = n;
                               return std::optional(dir.path() / "REPORT.TXT");
                             }});
  file.OpenFile(kOpenShared);
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(asked, "C:\\REPORT.TXT");  // the name as it stood, trailing blanks removed
  // The refused second open must leave the first one working: the read further down still gets the
  // first line.
  file.OpenFile(kOpenShared);
  EXPECT_EQ(ErrorCode(), kErrAlreadyOpen);
  EXPECT_EQ(file.SendDriverOption("QUICKSCAN=ON"), "ON");
  EXPECT_EQ(ErrorCode(), 0);
  file.SendDriverOption("TURBO=1");
  EXPECT_NE(ErrorCode(), 0);
  file.NextRecord();
  EXPECT_EQ(std::string(record.data(), 8), "resolved");

  // A resolver that returns no path makes the open fail with kErrPathNotFound, and the error
  // carries the name as declared, less its blanks.
  TextFile nowhere(TextFileDecl{
      name, record, [](std::string_view) { return std::optional<std::filesystem::path>(); }});
  nowhere.OpenFile(kOpenShared);
  EXPECT_EQ(ErrorCode(), kErrPathNotFound);
  EXPECT_EQ(ErrorFileName(), "C:\\REPORT.TXT");
}

}  // namespace
}  // namespace gw
