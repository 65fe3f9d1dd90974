/*
 * Prints through LinePrinter and the lower-level PrintOutput to a private CUPS server, to device
 * paths and to plain files, then compares the bytes or pages that arrive. A device name is first
 * resolved to a CUPS destination, a file or "not ready"; most port tests steer that choice with a
 * GEARWICK_ variable named after the port. Failures come back in a PrintResult, and some tests
 * also check that the program's error code agrees.
 */
#include "platform/report/printer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/error.h"
#include "support/cups_server.h"
#include "support/temp_folder.h"

namespace gw {
namespace {
namespace fs = std::filesystem;

using testing::EnvVar;

// Reads in binary so that CR LF and code page bytes compare exactly as stored. A file that cannot
// be opened gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PrinterTest : public testing::PrivateCupsTest {
 protected:
  // Prints `lines` through a LinePrinter on the device; the result of End.
  static PrintResult printLines(std::string_view device, const std::vector<std::string>& lines) {
    LinePrinter p;
    PrintResult r = p.Open(device, "test");
    // After a failure End is not called, and p goes out of scope with its output unfinished.
    if (!r.ok()) return r;
    for (const auto& l : lines)
      if (r = p.PrintLine(l); !r.ok()) return r;
    return p.End();
  }

  testing::TempFolder folder_;
  fs::path dir_ = folder_.path();
};

std::vector<std::string> numberedLines(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back("Line " + std::to_string(i));
  return lines;
}

TEST_F(PrinterTest, RawQueueReceivesCodePageBytesWithPagesOf59Lines) {
  EnvVar map("GEARWICK_LPT2", "RAWQ");
  std::vector<std::string> lines = numberedLines(60);
  lines[0] = "\xDA\xC4\xBF box " + std::string(90, 'x');  // code page graphics, and too long
  ASSERT_TRUE(printLines("LPT2", lines).ok()) << ErrorText();
  auto job = cups().RawJob(1);
  ASSERT_TRUE(job);
  // Three graphics bytes and the five characters of " box " use 8 of the 80 columns, so 72 of the
  // 90 x's are left.
  std::string want = "\xDA\xC4\xBF box " + std::string(80 - 8, 'x') + "\r\n";
  for (int i = 2; i <= 59; ++i) want += "Line " + std::to_string(i) + "\r\n";
  want += "\fLine 60\r\n\f";
  EXPECT_EQ(*job, want);
}

TEST_F(PrinterTest, TextQueuePrintsOneSheetPerPage) {
  EnvVar map("GEARWICK_LPT3", "TEXTQ");
  // Drops the output of earlier jobs, so that only this report's sheets are counted.
  cups().ClearTextOutput();
  ASSERT_TRUE(printLines("LPT3", numberedLines(130)).ok()) << ErrorText();
  EXPECT_EQ(cups().TextPages(), 3);  // 59 + 59 + 12 lines
}

TEST_F(PrinterTest, QueuesThatCannotTakeAJobAreNotReady) {
  ASSERT_TRUE(cups().Command("lpadmin -p STOPQ -E -v socket://127.0.0.1:9 -m raw"));
  ASSERT_TRUE(cups().Command("lpadmin -p REJECTQ -E -v socket://127.0.0.1:9 -m raw"));
  // STOPQ still accepts jobs but does not print them, REJECTQ runs but accepts none, and NOSUCHQ
  // was never added. A caller must see the same error for all three.
  ASSERT_TRUE(cups().Command("cupsdisable STOPQ"));
  ASSERT_TRUE(cups().Command("cupsreject REJECTQ"));
  for (const char* queue : {"STOPQ", "REJECTQ", "NOSUCHQ"}) {
    SCOPED_TRACE(queue);
    EnvVar map("GEARWICK_LPT4", queue);
    EXPECT_EQ(DeviceReady("LPT4"), 0);
    PrintResult r;
    EXPECT_EQ(PrintOutput::Open("LPT4", "t", r), nullptr);
    EXPECT_EQ(r.code, kErrDeviceNotReady);
    EXPECT_EQ(ErrorCode(), kErrDeviceNotReady);
  }
  // The same port with a working queue is ready, so the refusals above came from the queues and
  // not from the port's name.
  EnvVar map("GEARWICK_LPT4", "RAWQ");
  EXPECT_NE(DeviceReady("LPT4"), 0);
}

TEST_F(PrinterTest, UnmappedPorts) {
  // LPTn goes to a destination of its own name; LPT1 falls back to the default destination.
  ASSERT_TRUE(cups().Command("lpadmin -p LPT3 -E -v socket://127.0.0.1:9 -m raw"));
  EXPECT_EQ(ResolvePrintTarget("LPT3").kind, TargetKind::Cups);
  EXPECT_EQ(ResolvePrintTarget("LPT3").destination, "LPT3");
  // Trailing blanks, as a fixed-length text would have, are not part of the port name. The empty
  // destination below stands for the default one.
  PrintTarget lpt1 = ResolvePrintTarget("LPT1   ");
  EXPECT_EQ(lpt1.kind, TargetKind::Cups);
  EXPECT_EQ(lpt1.destination, "");
  EXPECT_EQ(DeviceReady("LPT1"), 0);  // no default destination yet
  ASSERT_TRUE(cups().Command("lpadmin -d RAWQ"));
  EXPECT_NE(DeviceReady("LPT1"), 0);
  // These look like ports but have neither a mapping nor a queue of their own name. They must not
  // become files called LPT2 or COM9.
  for (const char* port : {"LPT2", "LPT5", "COM1", "COM4", "COM9"}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(ResolvePrintTarget(port).kind, TargetKind::NotReady);
    EXPECT_EQ(DeviceReady(port), 0);
  }
  // Not port names: files of that name.
  for (const char* name : {"LPTX", "lpt1", "LPT", "COM0"})
    EXPECT_EQ(ResolvePrintTarget(name).kind, TargetKind::File) << name;
}

TEST_F(PrinterTest, PortMappedToADevicePathGetsPrinterBytes) {
  fs::path dev = dir_ / "lpt1.out";
  EnvVar map("GEARWICK_COM2", dev.string());
  // The file does not exist yet, and the port is ready all the same.
  EXPECT_NE(DeviceReady("COM2"), 0);
  ASSERT_TRUE(printLines("COM2", {"caf\x82", "two"}).ok());
  ASSERT_TRUE(printLines("COM2", {"again"}).ok());  // a port takes job after job
  // The second job is added after the first, each closed by its own form feed. Byte 82 arrives
  // unchanged, where a plain file would get UTF-8.
  EXPECT_EQ(slurp(dev), "caf\x82\r\ntwo\r\n\fagain\r\n\f");
}

TEST_F(PrinterTest, FormFeedsInLinesEndPagesWithoutEmptySheets) {
  // A report's spool read back: 59 lines, then each page starting with its form feed, and the
  // file's last form feed alone on the last line.
  fs::path dev = dir_ / "lpt.out";
  EnvVar map("GEARWICK_LPT3", dev.string());
  std::vector<std::string> lines = numberedLines(59);
  lines.push_back("\fPage 2");
  lines.push_back("short page\f");
  lines.push_back("\fPage 3");
  lines.push_back("\f");
  ASSERT_TRUE(printLines("LPT3", lines).ok());
  // Six reasons to end a page give three form feeds: the full page 1 and the one before "Page 2"
  // make one, the one after "short page" and the one before "Page 3" another, and the lone last
  // line and End the third.
  std::string want;
  for (int i = 1; i <= 59; ++i) want += "Line " + std::to_string(i) + "\r\n";
  want += "\fPage 2\r\nshort page\r\n\fPage 3\r\n\f";
  EXPECT_EQ(slurp(dev), want);
}

TEST_F(PrinterTest, FilesGetUtf8WithFormFeedsAndOverprintsDropped) {
  fs::path file = dir_ / "out.txt";
  // Longer than the new text, so anything left of it would show up in the comparison.
  std::ofstream(file) << "old content that is longer than the new one\n";
  PrintResult r;
  auto out = PrintOutput::Open(file.string(), "t", r);
  ASSERT_TRUE(out) << r.text;
  // The second string is an overprint of the same row, which a file leaves out; the blanks after
  // the amount go too.
  const std::string row[] = {"Tax%   12.50   ", std::string(64, ' ') + "\xC4\xC4\xC4"};
  ASSERT_TRUE(out->WriteRow(row).ok());
  // In code page 437 byte 07 has a glyph, the bullet, so the file gets E2 80 A2 and not a control
  // character.
  const std::string box[] = {"\xDA\xC4\xBF\x07"};
  ASSERT_TRUE(out->WriteRow(box).ok());
  ASSERT_TRUE(out->WriteFormFeed().ok());
  ASSERT_TRUE(out->Finish().ok());
  EXPECT_EQ(slurp(file), "Tax%   12.50\n\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\xE2\x80\xA2\n\f");
}

TEST_F(PrinterTest, RefusedAndFailingFiles) {
  fs::create_directory(dir_ / "folder");
  std::ofstream(dir_ / "CUSTOMER.gwd") << "data";
  struct Case {
    std::string name;
    int code;
  };
  // Only folder and CUSTOMER.gwd exist here, so the other data file names are refused by their
  // ending alone, in either case. The missing folder gives 3 instead.
  const Case cases[] = {
      {(dir_ / "folder").string(), kErrNotAReportFile},
      {(dir_ / "CUSTOMER.gwd").string(), kErrNotAReportFile},
      {(dir_ / "customer.GWL").string(), kErrNotAReportFile},
      {(dir_ / "GEARWICK.gwc").string(), kErrNotAReportFile},
      {(dir_ / "ORDERS.gwd-journal").string(), kErrNotAReportFile},
      {(dir_ / "missing" / "r.txt").string(), 3},
      {"", kErrNotAReportFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DeviceReady(c.name), 0);
    PrintResult r;
    EXPECT_EQ(PrintOutput::Open(c.name, "t", r), nullptr);
    EXPECT_EQ(r.code, c.code) << r.text;
    EXPECT_FALSE(r.text.empty());
  }
  // The refusal has to come before the file is opened for writing, or its content would be gone.
  EXPECT_EQ(slurp(dir_ / "CUSTOMER.gwd"), "data");
  // A link to a data file is refused as the file itself.
  fs::create_symlink(dir_ / "CUSTOMER.gwd", dir_ / "innocent.txt");
  PrintResult r;
  // Judged by its own name the link would pass, and the report would be written over the data it
  // points to.
  EXPECT_EQ(PrintOutput::Open((dir_ / "innocent.txt").string(), "t", r), nullptr);
  EXPECT_EQ(r.code, kErrNotAReportFile);
}

TEST_F(PrinterTest, FullDiskIsReportedAndTheHalfFileRemoved) {
  // A device that is always full.
  EXPECT_EQ(printLines("/dev/full", numberedLines(3)).code, 39);

  // A file that meets the end of the disk (the process's file-size limit) part way.
  fs::path file = dir_ / "big.txt";
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with an
  // error the printer code can report.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, because an ordinary process could not raise the hard limit
  // again.
  small.rlim_cur = 100000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // At seven bytes or more a line, 50000 lines come to at least 350000 bytes, well past the limit
  // of 100000.
  PrintResult r = printLines(file.string(), numberedLines(50000));
  ::setrlimit(RLIMIT_FSIZE, &old);
  // Restored after the limit, so the default action never meets the small one, and before the
  // checks, which may write output themselves.
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(r.code, 39) << r.text;
  EXPECT_EQ(ErrorCode(), 39);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(PrinterTest, AFileNameBeyondAsciiNamesThatFile) {
  std::ofstream(dir_ / "caf\xc3\xa9.txt") << "old";
  PrintTarget t = ResolvePrintTarget(dir_.string() + "/caf\x82.txt");  // e-acute, code page 437
  EXPECT_EQ(t.kind, TargetKind::File);
  // Taken byte for byte, the name would make a second file beside the existing one.
  EXPECT_EQ(t.path, dir_ / "caf\xc3\xa9.txt");
}

TEST_F(PrinterTest, DrivesAreReadyWhenTheirFolderIs) {
  EXPECT_NE(DeviceReady("C:"), 0);
  EXPECT_EQ(DeviceReady("Q:"), 0);  // no GEARWICK_DRIVE_Q in the tests
}

}  // namespace
}  // namespace gw
