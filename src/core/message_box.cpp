/*
 * Shows short messages in a box and puts file errors into words. SetMessageLines spreads a message
 * over three shared lines, and MessageBox shows these lines and then clears them, so they have to
 * be set again before each box. ReportFileError takes another path: it collects cause, file and
 * error in ERROR_REPORT_TEXT and passes that to ShowErrorReport.
 */
#include "core/message_box.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <span>
#include <string>

#include "core/records.h"
#include "platform/error.h"
#include "platform/screen/screen.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

constexpr std::uint8_t kFullBlock = 219;
constexpr std::uint8_t kLowerHalf = 220;

namespace L = layout;

constexpr L::Element kMessageBoxElements[] = {
    L::Attribute{0x70},
    L::Paint{1, 1, 1, 53, kFullBlock},
    L::Attribute{0x74},
    L::Paint{2, 1, 7, 1, kFullBlock},
    L::Paint{2, 53, 7, 1, kFullBlock},
    L::Paint{9, 1, 1, 53, kLowerHalf},
    L::Paint{9, 1, 1, 1, kFullBlock},
    L::Paint{9, 53, 1, 1, kFullBlock},
    L::Entry{3, 5, L::BoundText(45), "s45", true, 0x70, 0x70, 0x70},
    L::Entry{4, 5, L::BoundText(45), "s45", true, 0x70, 0x70, 0x70},
    L::Entry{5, 5, L::BoundText(45), "s45", true, 0x70, 0x70, 0x70},
    L::Button{7, 24, "  &Ok  |", 0, 0x17, 0x47, 0x18, 0x1F, 0x4F},
    // With a detail: its line, on the row between the message and the button.
    L::Entry{6, 5, L::BoundText(45), "s45", true, 0x70, 0x70, 0x70},
};
// The plain box takes all elements but the last, so the detail entry has to stay at the end of the
// array.
constexpr std::size_t kDetailElements = std::size(kMessageBoxElements);
constexpr L::Screen kMessageBox{
    L::Window{9, 53, 1, 1, L::Placement::Centred, L::Frame::None, 0x70},
    std::span<const L::Element>(kMessageBoxElements, kDetailElements - 1)};
constexpr L::Screen kMessageBoxWithDetail{
    L::Window{9, 53, 1, 1, L::Placement::Centred, L::Frame::None, 0x70}, kMessageBoxElements};

void centreLine(Text<45>& line) {
  AssignString(line, Center(line.view(), 45));
}

}  // namespace

void MessageBox() {
  MessageBox(std::string_view());
}

void MessageBox(std::string_view detail) {
  Text<45> detailLine;
  // Cut to 45 characters before it is centred, so a long detail keeps its beginning.
  AssignString(detailLine, Center(Clip(detail.substr(0, std::min<std::size_t>(detail.size(), 45))), 45));
  ScreenHandle box = CreateScreen(detail.empty() ? kMessageBox : kMessageBoxWithDetail);
  // Must make the same choice as the line above: the plain layout has three entries to bind, the
  // one with a detail four.
  if (detail.empty()) {
    BindScreen(box, MESSAGE_LINE1, MESSAGE_LINE2, MESSAGE_LINE3);
  } else {
    BindScreen(box, MESSAGE_LINE1, MESSAGE_LINE2, MESSAGE_LINE3, detailLine);
  }
  // The box looks the same whatever style file is loaded.
  const std::string savedStyle = StyleName();
  LoadStyle("");
  // Centring changes the shared lines themselves, and has to be done before DisplayFields shows
  // them.
  centreLine(MESSAGE_LINE1);
  centreLine(MESSAGE_LINE2);
  centreLine(MESSAGE_LINE3);
  OpenScreen(box);
  DisplayFields();
  // There is no loop here: the first event closes the box, whichever key caused it.
  AcceptEvent();
  // Otherwise a later message that sets fewer lines would show these again.
  ClearVariable(MESSAGE_LINE1);
  ClearVariable(MESSAGE_LINE2);
  ClearVariable(MESSAGE_LINE3);
  RestoreStyle(savedStyle);
  CloseScreen(box);
  FreeScreen(box);
}

// No holder gives an empty string, for which MessageBox picks the box without a detail line.
std::string HolderLine(std::string_view holder) {
  return holder.empty() ? std::string() : "Held by " + std::string(holder);
}

void SetMessageLines(std::string_view line1, std::string_view line2, std::string_view line3) {
  std::array<std::string, 3> lines{std::string(line1), std::string(line2), std::string(line3)};
  constexpr std::size_t kWidth = 45;
  // A line too long for the box hands whole words to a neighbour that has room: its first
  // words to the line above, or its last words to the line below.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Each pass takes a word or blanks off this line, so the loop comes to an end.
    while (lines[i].size() > kWidth) {
      std::string& line = lines[i];
      auto firstBlank = line.find(' ');
      auto lastBlank = line.rfind(' ');
      // A single word longer than the box cannot be shared out.
      if (firstBlank == std::string::npos) break;
      std::string head = line.substr(0, firstBlank);
      std::string tail = line.substr(lastBlank + 1);
      // The line above is tried first. The 1 is the blank between: 40 characters there can take a
      // word of 4, which makes 45, but not one of 5.
      if (i > 0 && Clip(lines[i - 1]).size() + 1 + head.size() <= kWidth) {
        lines[i - 1] = Clip(lines[i - 1]) + " " + head;
        line.erase(0, line.find_first_not_of(' ', firstBlank));
      } else if (i + 1 < lines.size() && tail.size() + 1 + lines[i + 1].size() <= kWidth) {
        // The word goes in front of what the line below holds, which keeps the message in reading
        // order.
        lines[i + 1] = lines[i + 1].empty() ? tail : tail + " " + lines[i + 1];
        line = Clip(line.substr(0, lastBlank));
      } else {
        break;  // nowhere to go: the box cuts it
      }
    }
  }
  PopString(MESSAGE_LINE1, lines[0]);
  PopString(MESSAGE_LINE2, lines[1]);
  PopString(MESSAGE_LINE3, lines[2]);
}

// Tells whether there was an error, so a caller can test the last file operation and report it in
// one call; without an error nothing is shown or changed.
bool ReportFileError(std::string_view cause) {
  if (ErrorCode() == 0) return false;
  static constexpr std::string_view kLineEnd = "\n\r";
  const auto append = [](std::string_view more) {
    // Clipped first, so that the addition follows the text directly and not the blanks that may
    // pad it.
    PopString(ERROR_REPORT_TEXT, Concat(Clip(ERROR_REPORT_TEXT.view()), more));
  };
  PopString(ERROR_REPORT_TEXT, Concat(Concat("Cause: ", cause), kLineEnd));
  // An error that concerns no file has a blank name, and its report leaves this line out.
  if (const std::string file = ErrorFileName(); !Clip(file).empty())
    append(Concat(Concat("File : ", file), kLineEnd));
  append("Error: " + std::to_string(ErrorCode()) + " - " + ErrorText() + std::string(kLineEnd));
  ShowErrorReport(ERROR_REPORT_TEXT.view());
  return true;
}

}  // namespace gw
