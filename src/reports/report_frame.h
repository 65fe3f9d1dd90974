// The frame every report runs in: the destination dialog, the printer check, the spool file of a
// report sent to the screen, the progress window, Esc between records, the preview, and the
// cleanup. A report procedure supplies only its layout, its band variables and its body, the
// loop that reads records and prints bands:
//
//   RunReport({kLayout, &page, &line, {printDate, page, CUS.NAME, ...}, [&](ReportRun& run) {
//     OpenedFile customers(CUSTOMER);
//     if (!run.Open()) return;
//     ... for each record: if (!run.PrintBand(2) || run.Abandoned()) return;
//     run.Finish();
//   }, PreviewReport});
//
// What stays true:
//   - TEXT_FILE_NAME after a run: "CANCEL" after Cancel; blank after a port; the file name after
//     a file; the spool file's path after a screen report (the file itself deleted).
//   - A spool file is RPTnnnnn.$$$ in the folder KORTMP names (a DOS path or a host folder),
//     or the current directory when it is unset, with one backslash between. It is created
//     exclusively when chosen, so two stations never share one; the current directory never
//     changes. A spool file is deleted on every way out: after its preview, and when the run is
//     abandoned or fails.
//   - A failure of the report engine (no such folder, a full disk, a queue refusing the job) is
//     shown and ends the run; it is never reported as a finished report.
//   - Keys are looked at between records at most every 20 ms, since each look presents the
//     screen; the progress window is redrawn once per band.
//   - A file name ending in ".pdf" (any case) gets a PDF (platform/report/pdf_device.h)
//     instead of text: the same pages, and the report's letterhead above each page on which
//     its letterhead band starts. Nothing else changes with the target: text files,
//     ports and queues get the report exactly as laid out.
//   - WriteReport runs the same body without the screen, for the shell: no dialog, progress
//     window or preview, and a file that was not written whole is not left behind.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "platform/report/report.h"
#include "platform/screen/screen.h"

namespace gw {

// The destination dialog. Its result is TEXT_FILE_NAME when it returns.
void SelectDestination();

// Where a report goes once TEXT_FILE_NAME is resolved.
struct Destination {
  enum class Kind { Cancelled, Refused, Port, File, Pdf, Screen };
  Kind kind = Kind::Cancelled;
  std::string device;     // what the engine writes to
  std::string spoolPath;  // Screen: the spool file, created empty
};

// Resolves TEXT_FILE_NAME as the destination dialog left it (and changes it as described
// above). Refused: the printer is off line or no spool file could be made; the user was told.
Destination ResolveDestination();

// Creates the next free spool file; its path, or nullopt after telling the user why not.
std::optional<std::string> CreateSpoolFile();

// The length every report layout gives its device name: that of TEXT_FILE_NAME.
inline constexpr std::uint16_t kReportDeviceLength =
    static_cast<std::uint16_t>(sizeof(TEXT_FILE_NAME));

class ReportRun;
using ReportBody = std::function<void(ReportRun&)>;

// The page and line counters belong to the report procedure, since its page header prints the
// page counter as a field too.
struct ReportDefinition {
  std::span<const unsigned char> layout;
  Short* page = nullptr;
  Byte* line = nullptr;
  std::vector<ReportVar> bandVariables;  // in slot order, after the counters and device name
  ReportBody body;
  void (*preview)() = nullptr;  // shows the spool file named by TEXT_FILE_NAME (PreviewReport)
  // A PDF has no preprinted stationery: the lines `letterhead` gives (code page 437; none when
  // it gives none) stand above the page on which each band `letterheadBand` starts. It returns
  // false when the lines could not be read (the user was told); the PDF is then not made.
  int letterheadBand = 0;
  std::function<bool(std::vector<std::string>& lines)> letterhead = {};
};

// Runs a report from the destination dialog to the cleanup.
void RunReport(const ReportDefinition& report);

// Runs a report straight into the file at the host path `file` (a name ending in .pdf makes a
// PDF), without the screen. `stop` is asked between records as Esc would be. False with `why`
// set when the report was not written whole; the file is then removed.
bool WriteReport(const ReportDefinition& report, const std::filesystem::path& file,
                 std::string& why, const std::function<bool()>& stop = {});

// What the body of a report works with.
class ReportRun {
 public:
  // How a run opens its report on the destination.
  using Opener = std::function<PrintResult(Report&)>;

  // Opens the report on its device and the progress window. False when it could not be
  // opened (the user was told); the body then returns.
  bool Open();
  // Prints band n (from 1, as the layout counts them) and redraws the progress window. False
  // when printing failed (the user was told).
  bool PrintBand(int band);
  // After each record: true when the user pressed Esc; other keys are dropped.
  bool Abandoned();
  // Ends the report after the last band: the last page footer, the device closed.
  bool Finish();

  bool finished() const { return finished_; }
  // What the report engine said when the run failed; empty when it did not.
  const std::string& failure() const { return failure_; }

 private:
  friend void RunReport(const ReportDefinition& report);
  friend bool WriteReport(const ReportDefinition& report, const std::filesystem::path& file,
                          std::string& why, const std::function<bool()>& stop);
  // progress null: no screen (WriteReport).
  ReportRun(Report& report, ScreenHandle* progress, Opener open, std::function<bool()> stop)
      : report_(report), progress_(progress), open_(std::move(open)), stop_(stop) {}
  bool failed(const PrintResult& result);

  Report& report_;
  ScreenHandle* progress_;
  Opener open_;
  std::function<bool()> stop_;
  bool finished_ = false;
  std::string failure_;
  std::chrono::steady_clock::time_point lastPoll_{};
};

}  // namespace gw
