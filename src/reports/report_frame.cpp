// The report frame: SelectDestination, the resolution of TEXT_FILE_NAME into a destination, the
// spool file, and RunReport, which holds a report run together from the dialog to the cleanup.
//
// The dialog's radio buttons take effect when the group is completed (Tab, a click elsewhere)
// and also when Ok is pressed with a choice not yet taken, so Enter on a chosen button works as
// the user means it: a port or SCREEN closes the dialog, FILE moves to the file name. Esc is
// Cancel everywhere but in the file name, where it only abandons the typing.
//
// Ok with no choice made while TEXT_FILE_NAME is blank, or holds the path of a spool file this
// program deleted, keeps the dialog open with a hint: the report would go nowhere or into a
// hidden file. "CANCEL" and a file name from an earlier run are taken as they stand.
#include "reports/report_frame.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/message_box.h"
#include "core/window_look.h"
#include "platform/error.h"
#include "platform/report/host_paths.h"
#include "platform/report/printer.h"
#include "platform/screen/keys.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

namespace L = layout;
namespace W = window_look;

constexpr std::uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0,
                       kBottomRight = 0xD9, kHorizontal = 0xC4, kVertical = 0xB3;

// The destination dialog.
constexpr int kChoiceField = 1;
constexpr int kFileNameField = 2;
constexpr int kOkField = 3;
constexpr int kCancelField = 4;

constexpr Byte kFileChoice = 9;
constexpr Byte kScreenChoice = 10;
constexpr std::array<std::string_view, 11> kChoiceNames = {
    "", "LPT1", "LPT2", "LPT3", "LPT4", "COM1", "COM2", "COM3", "COM4", "FILE", "SCREEN"};

constexpr L::Radio kDestinations[] = {
    {4, 6, "LPT1", 1},  {4, 16, "LPT2", 2}, {4, 26, "LPT3", 3},   {4, 36, "LPT4", 4},
    {5, 6, "COM1", 5},  {5, 16, "COM2", 6}, {5, 26, "COM3", 7},   {5, 36, "COM4", 8},
    {6, 6, "FILE", kFileChoice}, {6, 16, "SCREEN", kScreenChoice},
};

constexpr L::Button DialogButton(int row, int column, std::string_view text, KeyCode key) {
  return {row, column, text, key, W::kButtonNormal, W::kButtonSelected, W::kButtonDimmed,
          W::kButtonHot, W::kButtonHotSelected};
}

constexpr L::Element kDestinationElements[] = {
    L::Attribute{W::kBackground},
    // The group box around the radio buttons, its title in the top line.
    L::Paint{3, 3, 1, 1, kTopLeft},
    L::Paint{3, 4, 1, 1, kHorizontal},
    L::Paint{3, 17, 1, 29, kHorizontal},
    L::Paint{3, 46, 1, 1, kTopRight},
    L::Paint{4, 3, 3, 1, kVertical},
    L::Paint{4, 46, 3, 1, kVertical},
    L::Paint{7, 3, 1, 1, kBottomLeft},
    L::Paint{7, 4, 1, 42, kHorizontal},
    L::Paint{7, 46, 1, 1, kBottomRight},
    L::OptionGroup{3, 5, "Destination:", kDestinations, L::BoundByte(), W::kBackground, 0x1F,
                   W::kBackground},
    L::StaticText{9, 4, "Filename:"},
    L::Entry{9, 14, L::BoundText(64), "s32", false, 0x1F, 0x4F, 0x78, true},
    DialogButton(11, 13, "  &Ok  |", key::Enter),
    DialogButton(11, 26, "  &Cancel  |", 0),
};
constexpr L::Screen kDestinationDialog{
    {13, 48, 1, 1, L::Placement::Centred, L::Frame::Blocks, W::kBackground, W::kFrame},
    kDestinationElements};

// The progress window.
constexpr L::Element kProgressElements[] = {
    L::Attribute{W::kBackground},
    L::StaticText{2, 4, "Generating Report"},
    L::StaticText{4, 5, "Page:"},
    L::Entry{4, 10, L::BoundShort(), "n6", true, W::kBackground, W::kBackground, W::kBackground},
    L::StaticText{5, 5, "Line:"},
    L::Entry{5, 13, L::BoundByte(), "n3", true, W::kBackground, W::kBackground, W::kBackground},
};
constexpr L::Screen kProgressWindow{
    {6, 22, 1, 1, L::Placement::Centred, L::Frame::Blocks, W::kBackground, W::kFrame},
    kProgressElements};

constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr int kLastSpoolNumber = 99999;

// The spool file this program deleted last: Ok must not send a report into it again unasked.
std::string& LastSpoolPath() {
  static std::string path;
  return path;
}

bool IsSpoolName(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (name.size() != 12 || name.substr(0, 3) != "RPT" || name.substr(8) != ".$$$") return false;
  for (char c : name.substr(3, 5))
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

class DestinationDialog {
 public:
  void Run() {
    ClearVariable(fileName_);
    choice_ = 0;
    ScreenHandle dialog = CreateScreen(kDestinationDialog);
    BindScreen(dialog, choice_, fileName_);
    OpenScreen(dialog);
    DisableFields(kFileNameField);
    SelectField(kChoiceField);
    for (;;) {
      AcceptEvent();
      const int field = CurrentField();
      const bool esc = LastKey() == key::Esc;
      if (field == kFileNameField) {
        // Esc abandons only the typing.
        if (!esc) {
          TEXT_FILE_NAME = Clip(fileName_.view());
          chosen_ = true;
        }
        continue;
      }
      if (esc || field == kCancelField) {
        TEXT_FILE_NAME = "CANCEL";
        return;
      }
      if (field == kChoiceField) {
        takeChoice();
      } else if (field == kOkField) {
        if (choice_ != taken_) {
          takeChoice();
          if (choice_ == kFileChoice) continue;
        }
        if (goesSomewhere()) return;
        SetMessageLines("Choose where the report is to go:", "a port, FILE with a file name,",
                        "or SCREEN to see it first.");
        MessageBox();
        SelectField(kChoiceField);
      }
    }
  }

 private:
  void takeChoice() {
    taken_ = choice_;
    if (choice_ == 0) return;
    if (choice_ == kFileChoice) {
      EnableFields(kFileNameField);
      SelectField(kFileNameField);
      return;
    }
    DisableFields(kFileNameField);
    TEXT_FILE_NAME = kChoiceNames[choice_];
    chosen_ = true;
  }

  bool goesSomewhere() const {
    const std::string name = Clip(TEXT_FILE_NAME.view());
    if (name.empty()) return false;
    if (chosen_) return true;
    return name != LastSpoolPath() && !IsSpoolName(name);
  }

  Byte choice_ = 0;
  Byte taken_ = 0;
  Text<64> fileName_{};
  bool chosen_ = false;
};

// Deletes a spool file when it goes out of scope, unless kept.
class SpoolFile {
 public:
  explicit SpoolFile(std::string path) : path_(std::move(path)) {}
  ~SpoolFile() {
    if (!path_.empty()) RemoveFile(path_);
  }
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

void Tell(std::string_view line1, std::string_view line2, std::string_view line3) {
  SetMessageLines(line1, line2, line3);
  MessageBox();
}

std::string SpoolName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "RPT%05d.$$$", number);
  return name;
}

}  // namespace

void SelectDestination() {
  DestinationDialog().Run();
}

std::optional<std::string> CreateSpoolFile() {
  const std::string folder = Clip(GetEnvironment("KORTMP"));
  const std::string where = folder.empty() ? std::string("the current directory") : folder;
  for (int number = 1; number <= kLastSpoolNumber; ++number) {
    std::string path = SpoolName(number);
    if (!folder.empty()) {
      // A host folder ("/srv/shop/spool") takes a slash, so the path has one separator style.
      const bool host =
          folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos;
      const char last = folder.back();
      if (last != '\\' && last != '/') path.insert(0, 1, host ? '/' : '\\');
      path = folder + path;
    }
    if (path.size() > TEXT_FILE_NAME.kSize) {
      Tell("The spool folder's name is too long:", where, "Set KORTMP to a shorter folder.");
      return std::nullopt;
    }
    const auto host = DosToHost(path);
    const int fd = host ? ::open(host->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666) : -1;
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (host && errno == EEXIST) continue;
    Tell("The report's spool file cannot be made in", where,
         host ? std::string(std::strerror(errno)) : std::string("No such drive"));
    return std::nullopt;
  }
  Tell("Every spool file name is taken:", "RPT00001.$$$ to RPT99999.$$$ in", where);
  return std::nullopt;
}

Destination ResolveDestination() {
  const std::string name = Clip(TEXT_FILE_NAME.view());
  if (name == "CANCEL") return {Destination::Kind::Cancelled, {}, {}};
  if (name == "SCREEN") {
    auto spool = CreateSpoolFile();
    if (!spool) return {Destination::Kind::Refused, {}, {}};
    TEXT_FILE_NAME = *spool;
    return {Destination::Kind::Screen, *spool, *spool};
  }
  const std::string_view prefix = std::string_view(name).substr(0, 3);
  const bool port = name.size() >= 4 && (prefix == "LPT" || prefix == "COM") &&
                    std::isdigit(static_cast<unsigned char>(name[3]));
  if (!port) return {Destination::Kind::File, name, {}};
  if (prefix == "LPT") {
    // The cause goes on the middle line, cut to it, so the laid-out lines stay as they are.
    const std::string cause = NotReadyCause(name);
    if (!cause.empty()) {
      Tell("The Printer is OffLine!", std::string_view(cause).substr(0, MESSAGE_LINE2.kSize),
           "Please Correct the Situation!");
      return {Destination::Kind::Refused, {}, {}};
    }
  }
  ClearVariable(TEXT_FILE_NAME);
  return {Destination::Kind::Port, name, {}};
}

bool ReportRun::failed(const PrintResult& result) {
  if (result.ok()) return false;
  Tell("The report could not be printed:", result.text, "");
  return true;
}

bool ReportRun::Open() {
  if (failed(OpenReport(report_))) return false;
  OpenScreen(progress_);
  DisplayFields();
  return true;
}

bool ReportRun::PrintBand(int band) {
  if (failed(gw::PrintBand(report_, band))) return false;
  DisplayFields();
  return true;
}

bool ReportRun::Abandoned() {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastPoll_ < kPollInterval) return false;
  lastPoll_ = now;
  while (KeyWaiting()) {
    ReadKey();
    if (LastKey() == key::Esc) return true;
  }
  return false;
}

bool ReportRun::Finish() {
  if (failed(EndReport(report_))) return false;
  finished_ = true;
  return true;
}

void RunReport(const ReportDefinition& definition) {
  Short& page = *definition.page;
  Byte& line = *definition.line;
  page = 0;
  line = 0;
  Text<sizeof(TEXT_FILE_NAME)> device{};
  ClearVariable(device);
  ScreenHandle progress = CreateScreen(kProgressWindow);
  BindScreen(progress, page, line);
  Report report;
  PrintResult prepared = PrepareReport(report, definition.layout);
  if (prepared.ok())
    prepared = report.Bind(&page, &line, device.bytes, std::span(definition.bandVariables));
  if (!prepared.ok()) {
    Tell("The report's layout cannot be used:", prepared.text, "");
    return;
  }

  SelectDestination();
  const Destination destination = ResolveDestination();
  if (destination.kind == Destination::Kind::Cancelled ||
      destination.kind == Destination::Kind::Refused)
    return;
  device = destination.device;

  // Half a report is of no use to anyone: the spool file goes on every way out but the one that
  // deletes it after the preview, a program stop (Ctrl+C) unwinding through here included.
  SpoolFile spool(destination.spoolPath);
  ReportRun run(report, progress);
  definition.body(run);
  CloseScreen(progress);
  ReleaseReport(report);
  if (destination.spoolPath.empty() || !run.finished()) return;
  if (definition.preview) definition.preview();
  spool.Keep();
  if (RemoveFile(destination.spoolPath) != 0) {
    Tell("Could not delete temporary file", "", destination.spoolPath);
    return;
  }
  LastSpoolPath() = destination.spoolPath;
}

}  // namespace gw
