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

}  // namespace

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
      PopString(MESSAGE_LINE3, codeAndText());
      MessageBox();
    }
    OpenFile(file, kOpenShared);
    if (ErrorCode() == 0) return true;
    HaltProgram(ErrorCode());
  }

  if (code == kErrBadFile) {
    const std::string detail = "Code: " + std::to_string(code) + " " + ErrorText();
    PopString(MESSAGE_LINE1, Concat("Error accessing: ", name));
    PopString(MESSAGE_LINE2, detail);
    PopString(MESSAGE_LINE3, "Press OK to return to DOS");
    MessageBox();
    HaltProgram(kErrBadFile);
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

  if (ReportFileError(Concat(name, " File could not be opened"))) HaltProgram(0);
  return false;
}

}  // namespace gw
