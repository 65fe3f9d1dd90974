/*
 * Holds one ErrorState for the whole process and lets callers set, clear and read it. Reading
 * changes nothing, so an error stays until the next SetError or ClearError.
 */
#include "platform/error.h"

namespace gw {
namespace {
// Built at first use, so code that runs before main can already set an error.
ErrorState& state() {
  static ErrorState s;
  return s;
}
}  // namespace

int ErrorCode() {
  return state().code;
}
std::string ErrorText() {
  const auto& s = state();
  // Code 33 set without a text reads "Record not available".
  return s.text.empty() ? StandardErrorText(s.code) : s.text;
}
std::string ErrorFileName() {
  return state().fileName;
}
std::string ErrorHolder() {
  return state().holder;
}
// A view of the live register: copy it to keep an error past the next operation.
const ErrorState& CurrentError() {
  return state();
}

void SetError(int code, std::string_view text, std::string_view fileName) {
  // The new state is complete before the old one goes, so text may even be a view of the
  // register's own string. The holder becomes empty; the other SetError can give one.
  state() = ErrorState{code, std::string(text), std::string(fileName), {}};
}
void SetError(const ErrorState& s) {
  state() = s;
}
void ClearError() {
  // Called after nearly every operation: the strings keep their room instead of being freed.
  ErrorState& s = state();
  s.code = 0;
  s.text.clear();
  s.fileName.clear();
}

std::string StandardErrorText(int code) {
  switch (code) {
    case 0:
      return "No error";
    case 2:
      return "File not found";
    case 3:
      return "Path not found";
    case 4:
      return "Too many open files";
    case 5:
      return "Access denied";
    case 8:
      return "Not enough memory";
    case 30:
      return "Read error";
    case 31:
      return "Write error";
    case 32:
      return "File is locked by another station";
    case 33:
      return "Record not available";
    case 35:
      return "No record is current";
    case 37:
      return "File not open";
    case 39:
      return "Disk full";
    case 40:
      return "Creates duplicate key";
    case 43:
      return "Record is already held";
    case 46:
      return "Invalid key file";
    case 47:
      return "Invalid data file";
    case 48:
      return "Invalid key position";
    case 49:
      return "Invalid file declaration";
    case 52:
      return "File already open";
    case 56:
      return "Not possible inside a transaction";
    case 57:
      return "No transaction is active";
    case 59:
      return "Transaction undone after an error";
    case 80:
      return "File already exists";
    case 90:
      return "File system error";
    default:
      return "Error " + std::to_string(code);
  }
}

}  // namespace gw
