// Print targets: where a report or a viewed file goes when the user names a device, and what
// each kind of target receives. The report engine (report.h) and the text viewer print through
// this; nothing else here knows of reports.
//
// DEVICE NAMES. What the user types (code page 437, trailing blanks ignored):
//   name            goes to
//   ----            -------
//   LPT1 ... LPT4   GEARWICK_LPTn when set: an absolute path is a device (or a file standing
//   COM1 ... COM4   in for one), anything else the name of a CUPS destination. Unset: LPTn
//                   goes to the CUPS destination named LPTn if there is one, else LPT1 goes to
//                   the CUPS default destination. Unmapped COM ports, LPT2-4 without a
//                   destination of their name, and LPT5 and up are not ready.
//   X: (a drive)    only asked about by DeviceReady: ready when the drive's folder exists
//   anything else   a file, through the drive table (host_paths.h): created or overwritten.
//                   A folder, a name that leads nowhere, and the program's own data, lock and
//                   commit files (*.gwd, *.gwl, *.gwc and their journals) are refused.
// Port names are matched as written, in capitals, as the report frame compares them.
//
// WHAT EACH TARGET RECEIVES. Output is handed over a row at a time; a row may carry overprints
// (what the carriage-return control printed over it) and a page ends with a form feed.
//   target                  bytes          line end  form feed  overprint
//   ------                  -----          --------  ---------  ---------
//   CUPS raw queue          code page 437  CR LF     0x0C       CR, then the overprint
//   device path             code page 437  CR LF     0x0C       CR, then the overprint
//   CUPS queue with driver  UTF-8 text     LF        0x0C       merged into one line: each
//                                                               column keeps the first pass's
//                                                               character, a blank one takes
//                                                               the overprint's
//   file (and screen spool) UTF-8 text     LF        0x0C       dropped: the row as first
//                                                               printed, so rows count right
// Trailing blanks of every row are left out. A raw queue is one CUPS made without a driver
// (make and model "Local Raw Printer"); a job to any other queue is text/plain with the
// characters and lines an inch and the margins that fit 80 columns and 59 lines on the
// destination's default paper inside its printable area (text_page.h), so no line wraps and a
// page is a sheet on Letter, A4 and Legal alike. A CUPS job is gathered in an unlinked temporary
// file and sent whole when the output is finished; an output given up before that sends nothing.
//
// READINESS. DeviceReady answers for a CUPS destination from its state (not stopped) and
// whether it accepts jobs; for a device path, whether it can be written; for a drive, whether
// its folder is there; for a file name, whether the file could be created there.
//
// ERRORS. Opening, writing and finishing return a PrintResult and also set the program's error
// register (platform/error.h) with the device name as the file name:
//   3   a folder of the file's path does not exist   5   no permission
//   39  the disk is full                              31  any other write failure
//   102 the device is not ready                       103 the printer refused the job
//   104 the name is a folder or one of the program's own files
// A file whose output failed is removed, since it holds half a report; a device or queue gets
// nothing more. Nothing here throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace gw {

enum : int {
  kErrDeviceNotReady = 102,
  kErrJobRefused = 103,
  kErrNotAReportFile = 104,
};

struct [[nodiscard]] PrintResult {
  int code = 0;
  std::string text;  // what went wrong, in English; empty when code is 0
  bool ok() const { return code == 0; }
};

enum class TargetKind : std::uint8_t { Cups, Device, File, NotReady, Refused };

struct PrintTarget {
  TargetKind kind = TargetKind::NotReady;
  std::string destination;     // Cups: the destination's name ("" for the default)
  std::filesystem::path path;  // Device, File
  std::string reason;          // NotReady, Refused: why, in English
};

// Where a device name leads. The name is the program's text (code page 437); trailing blanks
// are ignored. No file is created and no job started.
PrintTarget ResolvePrintTarget(std::string_view deviceName);
// Non-zero when the named device or drive is ready (see READINESS).
int DeviceReady(std::string_view name);
// Why it is not ready, in one line that starts with the name and says what to do where there
// is something to set ("LPT3: no printer LPT3; set GEARWICK_LPT3"); empty when it is ready.
std::string NotReadyCause(std::string_view name);

// An open output on one target. Destroying it without Finish closes the device and sends no
// CUPS job; a file keeps what was written.
class PrintOutput {
 public:
  // Opens the target named by deviceName; null with `result` set on failure. The title names
  // a CUPS job.
  static std::unique_ptr<PrintOutput> Open(std::string_view deviceName, std::string_view title,
                                           PrintResult& result);
  virtual ~PrintOutput() = default;

  // One row: layers[0] as first printed, then each overprint. Code page 437, any trailing
  // blanks.
  virtual PrintResult WriteRow(std::span<const std::string> layers) = 0;
  virtual PrintResult WriteFormFeed() = 0;
  // Flushes and closes; for CUPS, sends the job. Called once.
  virtual PrintResult Finish() = 0;
};

// Plain lines to a device, as the text viewer prints a file: each line cut to 80 columns, 59
// lines a page, every page (the last too) ended with a form feed. A form feed inside a line
// ends the page there (a report's spool file carries one at each page end), without an empty
// sheet when the page has just ended anyway. Trailing blanks of a line are not printed, so a
// form feed followed only by blanks ends the page and prints no line after it.
class LinePrinter {
 public:
  static constexpr int kPageLines = 59;
  static constexpr std::size_t kColumns = 80;

  PrintResult Open(std::string_view deviceName, std::string_view title);
  PrintResult PrintLine(std::string_view cp437Line);
  PrintResult End();  // ends the last page and closes; closes only when nothing was printed
  bool IsOpen() const { return output_ != nullptr; }

 private:
  PrintResult printRow(std::string_view cp437Line);
  std::unique_ptr<PrintOutput> output_;
  int line_ = 0;
};

}  // namespace gw
