// The outcome of a data operation inside gw_data, as both back ends make it; a station's
// Error() reports the last one.
#pragma once

#include <string>
#include <utility>

namespace gw::data {

// A driver outcome: code 0 is success; text empty means the code's standard text.
struct Status {
  Status() = default;
  Status(int c, std::string t = {}, std::string f = {})  // NOLINT: {code, text} reads well
      : code(c), text(std::move(t)), file(std::move(f)) {}

  int code = 0;
  std::string text;
  std::string file;    // the file concerned, when the operation does not name one itself
  std::string holder;  // 43: who holds the record (ErrorState::holder)
  bool ok() const { return code == 0; }
  static Status Ok() { return {}; }
};

}  // namespace gw::data
