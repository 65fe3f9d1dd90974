/*
 * Turns a canvas into text and compares that text byte for byte with a stored file. CompareGolden
 * calls RenderGolden first in either mode, so a golden that is written and one that is compared
 * share the same format. Texts are split into lines for the diff alone, after the whole texts have
 * proved unequal.
 */
#include "support/golden.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/text/cp437.h"

namespace gw::testing {

namespace {

constexpr std::string_view kLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

}  // namespace

std::string RenderGolden(const Canvas& canvas) {
  // Letters in the order of the attribute values, so a new colour changes few letters.
  std::map<std::uint8_t, char> letter;
  // This pass only collects the attributes in use; the letters are given out below, once the whole
  // set is known.
  for (const Cell& c : canvas.cells()) letter[c.attr] = 0;
  std::size_t i = 0;
  std::string legend = "attributes:";
  for (auto& [attr, l] : letter) {
    // There are 62 letters. From the 63rd attribute on, cells share '?', and the rows no longer
    // tell those attributes apart.
    l = i < kLetters.size() ? kLetters[i] : '?';
    ++i;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", attr);
    legend += std::string(" ") + l + "=" + hex;
  }
  std::string out = legend + "\n";
  for (int r = 0; r < canvas.rows(); ++r) {
    std::string chars, attrs;
    for (int c = 0; c < canvas.columns(); ++c) {
      const Cell& cell = canvas.at(r, c);
      const char ch = static_cast<char>(cell.ch);
      chars += Cp437ToUtf8(std::string_view(&ch, 1));
      attrs += letter[cell.attr];
    }
    out += chars + " | " + attrs + "\n";
  }
  return out;
}

std::string CompareGolden(const Canvas& canvas, const std::string& path) {
  const std::string actual = RenderGolden(canvas);
  if (const char* update = std::getenv("GEARWICK_UPDATE_GOLDENS"); update && *update == '1') {
    std::ofstream(path, std::ios::binary) << actual;
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return "no golden file " + path +
           " (run with GEARWICK_UPDATE_GOLDENS=1 to write it); the screen is:\n" + actual;
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() == actual) return {};
  const auto want = lines(expected.str());
  const auto got = lines(actual);
  // The header keeps the result non-empty even when the texts differ just in a final line end,
  // which getline drops.
  std::string diff = "screen differs from " + path + " (GEARWICK_UPDATE_GOLDENS=1 rewrites it):\n";
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? want[i] : "<none>";
    const std::string g = i < got.size() ? got[i] : "<none>";
    if (w == g) continue;
    const std::string where = i == 0 ? "legend" : "row " + std::to_string(i);
    diff += where + "\n  want: " + w + "\n  got:  " + g + "\n";
  }
  return diff;
}

}  // namespace gw::testing
