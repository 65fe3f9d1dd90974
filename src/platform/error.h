// The platform's error register: after every platform operation of the program (data files,
// memory queues, transactions) it holds 0 for success or the operation's error code, with an
// English text and the name of the file concerned. There are no exceptions across the
// platform's surface; callers test ErrorCode right after the operations whose failure matters.
#pragma once

#include <string>
#include <string_view>

namespace gw {

// The error codes by name, each with its own text in StandardErrorText. One enumeration, so
// that any two compare and mix without a cast.
enum : int {
  // The codes the program acts on.
  kErrNotFound = 2,
  kErrMemory = 8,
  kErrLocked = 32,
  kErrNoRecord = 33,
  kErrDuplicate = 40,
  kErrHeld = 43,
  kErrBadKeys = 46,
  kErrBadFile = 47,
  kErrAlreadyOpen = 52,

  // Further codes the platform reports.
  kErrPathNotFound = 3,      // a folder (the station's, or one named) does not exist
  kErrTooManyFiles = 4,      // no room for another open file
  kErrAccessDenied = 5,      // no permission, or a read-only file or folder
  kErrNoMoreFiles = 18,      // a file search has given every name it found
  kErrRead = 30,             // the disk failed to read
  kErrWrite = 31,            // the disk failed to write
  kErrNoCurrent = 35,        // a change or delete without a current record
  kErrNotOpen = 37,          // the file is not open in this station
  kErrDiskFull = 39,         // the disk (or the process's file-size limit) is full
  kErrBadPosition = 48,      // ResetToPosition with text that is no position of that key
  kErrBadDeclaration = 49,   // a declaration the driver cannot use (see ErrorText)
  kErrInTransaction = 56,    // an operation a transaction does not allow, or a second Begin
  kErrNoTransaction = 57,    // Commit or Rollback without a transaction
  kErrTransactionLost = 59,  // a failure inside the transaction undid it; only Rollback helps
  kErrFileExists = 80,       // CreateFile of a file that exists
  kErrFileSystem = 90,       // anything else the file system or SQLite reports
  kErrBadLayout = 101,       // a report layout the report engine cannot use
};

struct ErrorState {
  int code = 0;
  std::string text;      // empty: the standard text of the code
  std::string fileName;  // blank when no file is concerned
  // For a record held by another station (43): who holds it, when the store knows, as
  // "anna on bench-2 since 14:05"; otherwise empty.
  std::string holder;
};

int ErrorCode();
std::string ErrorText();  // a clear English text for the current code
std::string ErrorFileName();
std::string ErrorHolder();
const ErrorState& CurrentError();

void SetError(int code, std::string_view text = {}, std::string_view fileName = {});
void SetError(const ErrorState& state);
void ClearError();

// The standard English text of an error code.
std::string StandardErrorText(int code);

}  // namespace gw
