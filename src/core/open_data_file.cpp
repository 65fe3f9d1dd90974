#include "core/open_data_file.h"

#include <string>

#include "core/message_box.h"
#include "core/records.h"
#include "platform/halt.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

std::string codeAndText() {
  return std::to_string(ErrorCode()) + " - " + ErrorText();
}

// An error line too long for the box: what fits, cut at a blank, and the rest, which goes on
// the box's detail row, so the driver's whole explanation is read.
struct SplitLine {
  std::string line, rest;
};
// The search starts at index 45, so a word that ends exactly at the width stays whole. A text of
// 50 characters whose last blank is at index 40 gives a line of 40 and a rest of 9. Without a
// usable blank the cut falls at 45, inside the word.
SplitLine splitForBox(const std::string& text) {
  constexpr std::size_t kWidth = 45;
  if (text.size() <= kWidth) return {text, {}};
  std::size_t cut = text.rfind(' ', kWidth);
  if (cut == std::string::npos || cut == 0) cut = kWidth;
  const std::size_t restStart = text.find_first_not_of(' ', cut);
  return {text.substr(0, cut), restStart == std::string::npos ? "" : text.substr(restStart)};
}

// A file or store that cannot be used at all: the message, then the end of the program. Returns
// only when the error report was not shown.
void reportUnusable(const std::string& name, int code) {
  if (code == kErrBadFile) {
    const SplitLine error = splitForBox("Code: " + std::to_string(code) + " " + ErrorText());
    PopString(MESSAGE_LINE1, Concat("Error accessing: ", name));
    PopString(MESSAGE_LINE2, error.line);
    PopString(MESSAGE_LINE3, "Press OK to return to DOS");
    MessageBox(error.rest);
    HaltProgram(kErrBadFile);
  }
  if (ReportFileError(Concat(name, " File could not be opened"))) HaltProgram(0);
}

}  // namespace

void ConnectDataStore() {
  ConnectStation();
  if (ErrorCode() != 0) reportUnusable("Database server", ErrorCode());
}

bool OpenDataFile(const FileDecl& file) {
  OpenFile(file, kOpenShared);
  const int code = ErrorCode();
  if (code == 0) return true;
  if (code == kErrAlreadyOpen) return false;
  const std::string name = FileName(file);

  if (code == kErrNotFound) {
    CreateFile(file);
    if (ErrorCode() != 0) {
      PopString(MESSAGE_LINE1, Concat("The creation of ", name));
      PopString(MESSAGE_LINE2, "failed.  The error received was:");
      const SplitLine error = splitForBox(codeAndText());
      PopString(MESSAGE_LINE3, error.line);
      MessageBox(error.rest);
    }
    OpenFile(file, kOpenShared);
    if (ErrorCode() == 0) return true;
    HaltProgram(ErrorCode());
  }

  if (code == kErrBadKeys) {
    PopString(MESSAGE_LINE1, Concat(name, " Key file is invalid"));
    PopString(MESSAGE_LINE3, "Press OK to rebuild keyfile");
    MessageBox();
    OpenFile(file, kOpenExclusive);
    BuildKeys(file);
    if (ErrorCode() != 0) {
      PopString(MESSAGE_LINE1, Concat(name, " The file cannot be repaired"));
      PopString(MESSAGE_LINE2, "while other stations are using it");
      PopString(MESSAGE_LINE3, "Press OK to return to DOS");
      MessageBox();
      HaltProgram(kErrBadKeys);
    }
    CloseFile(file);
    OpenFile(file, kOpenShared);
    return true;
  }

  reportUnusable(name, code);
  return false;
}

}  // namespace gw
