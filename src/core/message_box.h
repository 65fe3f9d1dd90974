// How the program tells the user about problems: the three-line message box, and the longer
// error report for a data-file operation that failed unexpectedly.
#pragma once

#include <string>
#include <string_view>

namespace gw {

// Shows MESSAGE_LINE1..3 centred in a small framed window with an Ok button, waits for one
// event, then blanks the three lines.
void MessageBox();

// The same box with a fourth line of its own under the three, for what explains the message
// (who holds a record, for one); cut at 45 characters. Empty, the box is MessageBox's.
void MessageBox(std::string_view detail);

// The detail line of a refusal because another station holds a record: "Held by " and who,
// as the data layer knows it (ErrorHolder), or empty when it does not.
std::string HolderLine(std::string_view holder);

// When ErrorCode is not 0: builds ERROR_REPORT_TEXT from the cause, the file concerned and the
// error, shows it and returns true. Shows nothing and returns false when ErrorCode is 0.
bool ReportFileError(std::string_view cause);

// Shows a report of lines ended by line feed and carriage return in the error window, and
// waits for the user to acknowledge it.
void ShowErrorReport(std::string_view report);

// Fills MESSAGE_LINE1..3. A text longer than a line hands whole words to a neighbouring line
// that has room, so a message a little too long for the box is shown whole.
void SetMessageLines(std::string_view line1, std::string_view line2, std::string_view line3);

}  // namespace gw
