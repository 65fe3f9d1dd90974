// What the report tests share: the customer and product fixture (a folder of their own, the
// program's station, a headless screen), the keys of the destination dialog, a preview that
// records what it was shown, and whole-file goldens with today's date put in their place.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/records.h"
#include "lists/customer_product_fixture.h"
#include "platform/screen/headless_backend.h"
#include "platform/text/date.h"
#include "platform/text/picture.h"

namespace gw::testing {

// The destination dialog's radio buttons in order: Right from none chooses the first.
enum class Choice { LPT1 = 1, LPT2, LPT3, LPT4, COM1, COM2, COM3, COM4, File, Screen };

// Chooses a radio button and presses Ok (Enter).
inline KeyScript Choose(Choice choice) {
  KeyScript keys;
  for (int i = 0; i < static_cast<int>(choice); ++i) keys += KeyScript(key::Right);
  return keys + key::Enter;
}
// FILE, the name typed, Ok.
inline KeyScript ToFile(std::string_view name) {
  return Choose(Choice::File) + Keys(name) + key::Enter;
}

// What the preview was shown: the name it got and the file's bytes at that moment.
struct PreviewSeen {
  int calls = 0;
  std::string name;
  std::string bytes;
};
inline PreviewSeen gPreview;
inline void RecordingPreview() {
  ++gPreview.calls;
  gPreview.name = Clip(TEXT_FILE_NAME.view());
  auto host = std::filesystem::current_path() / gPreview.name;
  std::ifstream in(host, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  gPreview.bytes = s.str();
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares report output with the golden file, today's date ("d1") standing as "##/##/##"
// there. An empty string when equal; GEARWICK_UPDATE_GOLDENS=1 writes the golden instead.
inline std::string CompareReportGolden(std::string output, const std::string& name) {
  const std::string today = FormatLong(Today(), "d1");
  for (std::size_t at; (at = output.find(today)) != std::string::npos;)
    output.replace(at, today.size(), "##/##/##");
  const std::string path = std::string(GOLDEN_DIR) + "/" + name;
  if (const char* update = std::getenv("GEARWICK_UPDATE_GOLDENS"); update && *update == '1') {
    std::ofstream(path, std::ios::binary) << output;
    return {};
  }
  const std::string expected = ReadFile(path);
  if (expected == output) return {};
  std::istringstream a(expected), b(output);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool ga = static_cast<bool>(std::getline(a, la));
    const bool gb = static_cast<bool>(std::getline(b, lb));
    if (!ga && !gb) return "outputs differ in their line ends";
    if (la != lb || ga != gb)
      return "line " + std::to_string(line) + ":\n  golden: " + (ga ? la : "(none)") +
             "\n  output: " + (gb ? lb : "(none)");
  }
}

class ReportTest : public CustomerProductTest {
 protected:
  ReportTest() {
    gPreview = {};
    ::unsetenv("KORTMP");
  }
  // Runs a report procedure with the keys, which must be used up.
  void Run(void (*report)(void (*)()), const KeyScript& keys) {
    Feed(keys);
    report(RecordingPreview);
    EXPECT_TRUE(screen().ScriptDone());
  }
  bool Shows(std::string_view text) { return screen().Find(text).has_value(); }
  KeyScript Expect(std::function<void(HeadlessBackend&)> check) { return Checkpoint(check); }
};

}  // namespace gw::testing
