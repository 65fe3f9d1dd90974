// The error window that shows ReportFileError's report: the cause, the file concerned and the
// error, one per line, wrapped to the window's width.
#include <array>
#include <string>
#include <vector>

#include "core/message_box.h"
#include "platform/screen/screen.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

// Has to match the number of line() entries in the layout and of variables bound in
// ShowErrorReport.
constexpr int kLines = 7;
constexpr int kWidth = 64;

namespace L = layout;

// The picture s64 repeats kWidth, so both change together. From column 4 the text ends in column
// 67, inside the window's 70.
constexpr L::Entry line(int row) {
  return L::Entry{row, 4, L::BoundText(kWidth), "s64", true, 0x4F, 0x4F, 0x4F};
}

constexpr L::Element kErrorWindowElements[] = {
    L::Attribute{0x4E},
    L::StaticText{2, 4, "A file operation failed"},
    line(4),
    line(5),
    line(6),
    line(7),
    line(8),
    line(9),
    line(10),
    L::Button{12, 31, "  &Ok  |", key::Enter, 0x70, 0x0F, 0x78, 0x74, 0x0E},
};
constexpr L::Screen kErrorWindow{L::Window{13, 70, 1, 1, L::Placement::Centred, L::Frame::Double,
                                           0x4F, 0x4F, " Error ", 0, true},
                                 kErrorWindowElements};

// Splits at the line ends, then wraps each line at blanks within the width.
std::vector<std::string> wrap(std::string_view report) {
  std::vector<std::string> out;
  std::string text(report);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string piece =
        Clip(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? text.size() : end + 1;
    // ReportFileError ends its lines with \n\r, so the carriage return comes after the line feed
    // and would otherwise start the next line.
    if (start < text.size() && text[start] == '\r') ++start;
    // Empty lines are dropped to save the few rows there are.
    if (piece.empty()) continue;
    while (piece.size() > static_cast<std::size_t>(kWidth)) {
      // The search starts at index 64, one past the width, so a blank right after 64 full
      // characters still allows a line of 64.
      std::size_t cut = piece.rfind(' ', kWidth);
      // A word longer than the line is cut at 64. A blank at index 0 is no use either, as it would
      // give an empty line.
      if (cut == std::string::npos || cut == 0) cut = kWidth;
      out.push_back(piece.substr(0, cut));
      // Removes the blanks at the cut too, so the next line starts with a word.
      piece.erase(0, piece.find_first_not_of(' ', cut));
    }
    out.push_back(piece);
  }
  return out;
}

}  // namespace

void ShowErrorReport(std::string_view report) {
  std::array<Text<kWidth>, kLines> lines;
  const auto wrapped = wrap(report);
  // Unused rows are emptied, and whatever wraps beyond the seventh line is not shown.
  for (std::size_t i = 0; i < lines.size(); ++i)
    AssignString(lines[i], i < wrapped.size() ? wrapped[i] : std::string());
  ScreenHandle window = CreateScreen(kErrorWindow);
  BindScreen(window, lines[0], lines[1], lines[2], lines[3], lines[4], lines[5], lines[6]);
  OpenScreen(window);
  DisplayFields();
  do {
    AcceptEvent();
  } while (CurrentField() != LastField() && LastKey() != key::Esc);
  CloseScreen(window);
  FreeScreen(window);
}

}  // namespace gw
