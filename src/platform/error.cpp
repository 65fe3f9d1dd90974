/*
 * Keeps the outcome of the latest reported operation in one process-wide record that the setters
 * overwrite and the getters read. Nothing is queued, so a caller must read the code, text and file
 * name before another operation replaces them. The text may be left empty when an error is set,
 * and is then derived from the code when it is asked for.
 */
#include "platform/error.h"

namespace gw {
namespace {
// A local static is built at the first call, so code that runs during static initialisation can
// already report an error.
ErrorState& state() {
  static ErrorState s;
  return s;
}
}  // namespace

int ErrorCode() {
  return state().code;
}
// A text given with the error wins over the standard one: code 33 with an empty text reads "Record
// not available".
std::string ErrorText() {
  const auto& s = state();
  return s.text.empty() ? StandardErrorText(s.code) : s.text;
}
std::string ErrorFileName() {
  return state().fileName;
}
std::string ErrorHolder() {
  return state().holder;
}
// The reference is to the live register, so a caller that wants to keep an error across further
// operations must copy it.
const ErrorState& CurrentError() {
  return state();
}

// The new strings are built before the register is overwritten, so the views passed in may point
// into the register's own strings.
void SetError(int code, std::string_view text, std::string_view fileName) {
  state() = ErrorState{code, std::string(text), std::string(fileName), {}};
}
// Replaces the whole state, including the holder, which the other overload leaves empty.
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
    case kErrNotFound:
      return "File not found";
    case kErrPathNotFound:
      return "Path not found";
    case kErrTooManyFiles:
      return "Too many open files";
    case kErrAccessDenied:
      return "Access denied";
    case kErrNoMoreFiles:
      return "No more files";
    case kErrMemory:
      return "Not enough memory";
    case kErrRead:
      return "Read error";
    case kErrWrite:
      return "Write error";
    case kErrLocked:
      return "File is locked by another station";
    case kErrNoRecord:
      return "Record not available";
    case kErrNoCurrent:
      return "No record is current";
    case kErrNotOpen:
      return "File not open";
    case kErrDiskFull:
      return "Disk full";
    case kErrDuplicate:
      return "Creates duplicate key";
    case kErrHeld:
      return "Record is already held";
    case kErrBadKeys:
      return "Invalid key file";
    case kErrBadFile:
      return "Invalid data file";
    case kErrBadPosition:
      return "Invalid key position";
    case kErrBadDeclaration:
      return "Invalid file declaration";
    case kErrAlreadyOpen:
      return "File already open";
    case kErrInTransaction:
      return "Not possible inside a transaction";
    case kErrNoTransaction:
      return "No transaction is active";
    case kErrTransactionLost:
      return "Transaction undone after an error";
    case kErrFileExists:
      return "File already exists";
    case kErrFileSystem:
      return "File system error";
    case kErrBadLayout:
      return "Invalid report layout";
    // A code without a text of its own still gives a readable result: 77 becomes "Error 77".
    default:
      return "Error " + std::to_string(code);
  }
}

}  // namespace gw
