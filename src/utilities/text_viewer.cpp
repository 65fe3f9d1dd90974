// The text viewer (PreviewReport, ViewTextFile): the file is read line by line into a compact
// memory queue under a full-screen list, the first page shown as soon as it is read and keys
// handled while the rest loads; then the list is scrolled (sideways past column 80 too), the
// screen switched between 25 and 50 rows, and the lines printed to a port.
//
// The bottom row pair is shared: "Print to:" and the status line lie on the same row and one of
// them is enabled at a time. "Print to:" is not drawn while disabled, and the status line is
// blanked while "Print to:" is up, so each reads cleanly in the other's place.
//
// Keys are looked for while loading and printing at most every 20 ms, since each look presents
// the screen; the first page is presented the moment it is read.
#include "utilities/text_viewer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/message_box.h"
#include "core/records.h"
#include "core/window_look.h"
#include "platform/data/text_file.h"
#include "platform/error.h"
#include "platform/report/host_paths.h"
#include "platform/report/printer.h"
#include "platform/screen/keys.h"
#include "platform/screen/screen.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

namespace L = layout;
namespace W = window_look;

constexpr int kListField = 1;
constexpr int kPortField = 2;
constexpr int kStatusField = 3;
constexpr int kModeField = 4;
constexpr int kPrintField = 5;
constexpr int kExitField = 6;

constexpr std::size_t kLongestLine = 250;
constexpr int kProgressEvery = 100;  // lines
constexpr int kProgressWidth = 50;
constexpr std::uint8_t kOpenMode = 0x42;
constexpr auto kPollInterval = std::chrono::milliseconds(20);

constexpr std::array<std::string_view, 7> kPortNames = {"", "LPT1", "LPT2", "LPT3",
                                                         "LPT4", "COM1", "COM2"};

constexpr Colour kText = 0x07;
constexpr Colour kHighlight = 0x70;

constexpr std::array<L::Radio, 6> Ports(int row) {
  return {{{row, 17, "LPT1", 1},
           {row, 27, "LPT2", 2},
           {row, 37, "LPT3", 3},
           {row, 47, "LPT4", 4},
           {row, 57, "COM1", 5},
           {row, 67, "COM2", 6}}};
}
constexpr auto kPorts25 = Ports(23);
constexpr auto kPorts50 = Ports(48);

constexpr L::Button ViewerButton(int row, int column, std::string_view text, KeyCode key = 0) {
  return {row, column, text, key, W::kButtonNormal, W::kButtonSelected, W::kButtonDimmed,
          W::kButtonHot, W::kButtonHotSelected};
}

// The layout for a screen of `rows` rows: the list above the two bottom rows of the 25-row
// layout, which move down with the screen's last rows.
constexpr std::array<L::Element, 7> ViewerElements(int rows, std::span<const L::Radio> ports) {
  const int bottom = rows - 2;  // the row of "Print to:" and the status line
  return {{
      L::Attribute{W::kBackground},
      L::ListBox{.row = 1,
                 .column = 1,
                 .rows = bottom - 1,
                 .width = 80,
                 .sideways = true,
                 .pageRules = true,
                 .normal = kText,
                 .selected = kHighlight,
                 .unfocused = kHighlight,
                 .dimmed = kText},
      L::OptionGroup{bottom, 7, "Print to:", ports, L::BoundByte(), W::kBackground, 0x1F,
                     W::kBackground, true},
      L::Entry{bottom, 1, L::BoundText(80), "s80", true, W::kBackground, W::kBackground,
               W::kBackground},
      ViewerButton(bottom + 1, 4, " 25/50 &Mode |"),
      ViewerButton(bottom + 1, 37, " &Print "),
      ViewerButton(bottom + 1, 70, " E&xit |", key::Esc),
  }};
}
constexpr auto kViewer25Elements = ViewerElements(25, kPorts25);
constexpr auto kViewer50Elements = ViewerElements(50, kPorts50);
constexpr L::Screen kViewer25{{25, 80, 1, 1, L::Placement::Absolute, L::Frame::None, W::kBackground},
                              kViewer25Elements};
constexpr L::Screen kViewer50{{50, 80, 1, 1, L::Placement::Absolute, L::Frame::None, W::kBackground},
                              kViewer50Elements};

constexpr L::Screen kBlank25{{25, 80, 1, 1, L::Placement::Absolute, L::Frame::None, kText}, {}};
constexpr L::Screen kBlank50{{50, 80, 1, 1, L::Placement::Absolute, L::Frame::None, kText}, {}};

// The driver hands over the name as the program holds it (code page 437), which is what the
// drive table takes.
std::optional<std::filesystem::path> ResolveTextFileName(std::string_view name) {
  return DosToHost(name);
}

class TextViewer {
 public:
  explicit TextViewer(const ViewerKind& kind)
      : kind_(kind), file_({TEXT_FILE_NAME.bytes, record_.bytes, ResolveTextFileName}) {}

  void Run() {
    ClearVariable(record_);
    ClearVariable(status_);
    port_ = 0;
    progressBar_ = std::string(kProgressWidth, static_cast<char>(kind_.progressCharacter));
    lines_.MakeCompact(ViewerMemoryCeiling());
    if (Clip(TEXT_FILE_NAME.view()).empty()) return;
    file_.OpenFile(kOpenMode);
    if (ErrorCode() != 0) {
      ReportFileError("Cannot Locate Selected File");
      return;
    }
    if (file_.FileBytes() > kind_.largeFileBytes) {
      SetMessageLines("This is a large file and may take a while",
                      "to load.  You may press the Esc key", "while the file is loading to exit.");
      MessageBox();
    }
    file_.SendDriverOption("QUICKSCAN=ON");
    blank_ = CreateScreen(ScreenRows() >= 50 ? kBlank50 : kBlank25);
    OpenScreen(blank_);
    if (DisplayCapability(1) == 'Z') {
      savedRows_ = ScreenRows();
      savedColumns_ = ScreenColumns();
    }
    openViewer(ScreenRows() >= 50 ? kViewer50 : kViewer25);
    firstPage_ = true;
    file_.SetFileStart();
    if (load()) view();
    leave();
  }

 private:
  void openViewer(const L::Screen& layout) {
    viewer_ = CreateScreen(layout);
    BindScreen(viewer_, lines_, port_, status_);
    OpenScreen(viewer_);
    if (DisplayCapability(1) != 'Z') DisableFields(kModeField);
    DisableFields(kPortField);
    EnableFields(kStatusField);
  }

  // Reads the lines; false when the file is refused and nothing is to be shown.
  bool load() {
    auto lastPoll = std::chrono::steady_clock::now();
    for (;;) {
      file_.NextRecord();
      if (ErrorCode() == kErrNoRecord) return true;
      if (ErrorCode() != 0) {
        ReportFileError("Cannot read the selected file");
        return true;  // what was read is shown
      }
      const auto length = static_cast<std::size_t>(file_.FileBytes());
      if (length > kLongestLine) {
        SetMessageLines("The line length is greater than 250.",
                        "The selected file is not an ASCII file.",
                        "No view on this file is available.");
        MessageBox();
        return false;
      }
      if (file_.RecordPointer() % kProgressEvery == 0) showProgress();
      lines_.QueueAppendUsed(length);  // the record is the queue's buffer
      if (ErrorCode() != 0) {
        SetMessageLines("Error: " + ErrorText(), "This file is too large to be read into memory.",
                        "The entire file will not be displayed.");
        MessageBox();
        return true;
      }
      bool poll = false;
      if (firstPage_ && lines_.QueueCount() == static_cast<std::size_t>(ScreenRows())) {
        firstPage_ = false;
        DisplayFields(kListField, kListField);
        poll = true;  // presents the first page now
      }
      if (!poll && (lines_.QueueCount() & 63) == 0) {
        auto now = std::chrono::steady_clock::now();
        poll = now - lastPoll >= kPollInterval;
      }
      if (!poll) continue;
      lastPoll = std::chrono::steady_clock::now();
      while (KeyWaiting()) {
        DisplayFields(kListField, kListField);
        SelectField(kListField);
        AcceptEvent();
        if (LastKey() == key::Esc) return true;
      }
    }
  }

  void showProgress() {
    ++progressCount_;
    if (progressCount_ >= kProgressWidth) {
      progressCount_ = 1;
      status_ = "Reading File:";
    } else {
      status_ = "Reading File:  " + std::string(progressBar_.view().substr(0, progressCount_));
    }
    DisplayFields(kStatusField, kStatusField);
  }

  void showViewing() {
    status_ = "Viewing: " + Clip(TEXT_FILE_NAME.view());
    DisplayFields();
  }

  void view() {
    showViewing();
    port_ = 0;
    SelectField(kListField);
    for (;;) {
      AcceptEvent();
      switch (CurrentField()) {
        case kPortField:
          DisableFields(kPortField);
          EnableFields(kStatusField);
          showViewing();
          if (LastKey() == key::Esc) {
            port_ = 0;
            SelectField(kExitField);
          } else {
            SelectField(kPrintField);
            PressKey(key::Enter);
          }
          break;
        case kModeField:
          switchMode();
          break;
        case kPrintField:
          print();
          break;
        case kExitField:
          return;
        default:
          break;
      }
    }
  }

  void switchMode() {
    const int choice = ListChoice(kListField);
    const int top = ListTop(kListField);
    viewer_.reset();
    const bool to50 = ScreenRows() == 25;
    SetScreenSize(to50 ? 50 : 25, 80);
    openViewer(to50 ? kViewer50 : kViewer25);
    SetListChoice(kListField, choice);
    SetListTop(kListField, top);
    showViewing();
    port_ = 0;
    SelectField(kModeField);
  }

  void print() {
    if (port_ == 0) {
      status_ = "";
      DisplayFields(kStatusField, kStatusField);
      DisableFields(kStatusField);
      EnableFields(kPortField);
      SelectField(kPortField);
      return;
    }
    const std::string port(kPortNames[port_]);
    if (DeviceReady(port) == 0) {
      SetMessageLines(port + " is not ready.", "Be sure the Printer is online and attached to",
                      "the specified device and try again.");
      MessageBox();
      port_ = 0;
      return;
    }
    status_ = "Printing: " + Clip(TEXT_FILE_NAME.view());
    DisplayFields(kStatusField, kStatusField);
    LinePrinter printer;
    PrintResult result = printer.Open(port, Clip(TEXT_FILE_NAME.view()));
    auto lastPoll = std::chrono::steady_clock::time_point{};
    for (std::size_t n = 1; result.ok() && n <= lines_.QueueCount(); ++n) {
      lines_.QueueGet(n);
      if (ErrorCode() != 0) break;
      result = printer.PrintLine(line_.view());
      if (!result.ok()) break;
      const auto now = std::chrono::steady_clock::now();
      if (now - lastPoll < kPollInterval) continue;
      lastPoll = now;
      if (KeyWaiting()) {
        AcceptEvent();
        if (LastKey() == key::Esc) break;
      }
    }
    if (printer.IsOpen()) {
      PrintResult ended = printer.End();
      if (result.ok()) result = ended;
    }
    if (!result.ok()) {
      SetMessageLines("The file could not be printed on " + port + ":", result.text, "");
      MessageBox();
    }
    showViewing();
    port_ = 0;
    SelectField(kPrintField);
  }

  void leave() {
    lines_.QueueFree();
    file_.CloseFile();
    // The windows go before the size changes back, so each restores what lay under it.
    viewer_.reset();
    blank_.reset();
    if (savedRows_ != 0 && (ScreenRows() != savedRows_ || ScreenColumns() != savedColumns_))
      SetScreenSize(savedRows_, savedColumns_);
  }

  const ViewerKind& kind_;
  // The text file's record is the queue's buffer too: each line read is appended as it stands,
  // and a line printed is read back into it once the file is read.
  Text<kTextRecordLength> record_{};
  Text<kTextRecordLength>& line_ = record_;
  MemoryQueue lines_{record_};
  TextFile file_;
  Text<80> status_{};
  Byte port_ = 0;  // 0 blank, else the index of kPortNames
  Text<kProgressWidth> progressBar_{};
  int progressCount_ = 0;
  bool firstPage_ = true;
  int savedRows_ = 0;
  int savedColumns_ = 0;
  ScreenHandle blank_;
  ScreenHandle viewer_;
};

}  // namespace

std::size_t ViewerMemoryCeiling() {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::string set = GetEnvironment("GEARWICK_VIEW_MEMORY_MB");
  if (!set.empty()) {
    char* end = nullptr;
    unsigned long long mib = std::strtoull(set.c_str(), &end, 10);
    if (end != set.c_str() && *end == '\0')
      return static_cast<std::size_t>(std::clamp<unsigned long long>(mib, 1, 1ull << 20)) * kMiB;
  }
  std::size_t ceiling = 1024 * kMiB;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0)
    ceiling = std::min(ceiling, static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(pageSize));
  return ceiling;
}

void RunTextViewer(const ViewerKind& kind) {
  TextViewer viewer(kind);
  viewer.Run();
}

void PreviewReport() {
  RunTextViewer(kPreviewViewer);
}

void ViewTextFile() {
  RunTextViewer(kFileViewer);
}

}  // namespace gw
