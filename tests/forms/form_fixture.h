// What the form tests share: a fresh folder per test (made current), the program's station on
// it, a headless screen with a key script, a second station with buffers of its own that
// changes the same files between the form's keys, and screen captures taken at checkpoints.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "forms/form_layout.h"
#include "platform/data/datafile.h"
#include "platform/data/sqlite_station.h"
#include "platform/error.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"
#include "platform/text/cp437.h"
#include "support/fault_vfs.h"
#include "support/fixture.h"

namespace gw::testing {

class FormTest : public ::testing::Test {
 protected:
  FormTest()
      : program_(folder_.path()), use_(program_), other_(folder_.path()), session_(backend_) {
    ClearGlobals();
    ClearError();
  }
  ~FormTest() override { DisarmWriteFault(); }

  HeadlessBackend& screen() { return backend_; }
  Station& other() { return other_; }
  const std::filesystem::path& folder() const { return folder_.path(); }
  void Feed(const KeyScript& script) { backend_.Feed(script); }

  // Opens a file in the other station, creating it first when it does not exist yet.
  template <class Record>
  void OpenOther(OtherFile<Record>& file) {
    ASSERT_EQ(OpenOrCreate(other_, file.decl), 0) << other_.Error().text;
  }

  // A checkpoint that keeps the screen as shown at that moment.
  KeyScript Capture(std::string& into) {
    return Checkpoint([&into](HeadlessBackend& b) { into = b.ScreenBytes(); });
  }

  // A checkpoint that keeps the rows of a window centred on the screen, as UTF-8.
  static KeyScript CaptureWindow(std::string& into, int rows, int columns) {
    return Checkpoint([&into, rows, columns](HeadlessBackend& b) {
      into.clear();
      const int top = (b.Rows() - rows) / 2 + 1;
      const int left = (b.Columns() - columns) / 2 + 1;
      for (int r = top; r < top + rows; ++r) {
        std::string bytes;
        for (int c = left; c < left + columns; ++c) bytes += static_cast<char>(b.CharAt(r, c));
        into += Cp437ToUtf8(bytes) + "\n";
      }
    });
  }

  static std::string Trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    const auto last = s.find_last_not_of(' ');
    return first == std::string_view::npos ? std::string()
                                           : std::string(s.substr(first, last - first + 1));
  }
  // The three lines of the message box on a captured screen, trimmed. The box is centred: its
  // lines are on screen rows 11 to 13, 45 columns from column 18.
  static std::vector<std::string> MessageLines(const std::string& screenBytes) {
    std::vector<std::string> lines;
    for (int row = 11; row <= 13; ++row) {
      const std::size_t at = static_cast<std::size_t>(row - 1) * 81 + 17;
      lines.push_back(at < screenBytes.size() ? Trimmed(screenBytes.substr(at, 45)) : "");
    }
    return lines;
  }

  // The attribute of the cell where the field whose prompt is `prompt` starts, `offset`
  // columns after the prompt's first character.
  int AttributeAfter(std::string_view prompt, int offset) {
    const auto at = backend_.Find(prompt);
    if (!at) return -1;
    return backend_.AttributeAt(at->first, at->second + offset);
  }

 private:
  TempFolder folder_{TempFolder::Current::Enter};
  SqliteStation program_;
  ProgramStationOverride use_;
  SqliteStation other_;
  HeadlessBackend backend_;
  ScreenSession session_;
};

}  // namespace gw::testing
