// The platform's error register: after every platform operation of the program (data files,
// memory queues, transactions) it holds 0 for success or the operation's error code, with an
// English text and the name of the file concerned. There are no exceptions across the
// platform's surface; callers test ErrorCode right after the operations whose failure matters.
#pragma once

#include <string>
#include <string_view>

namespace gw {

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
