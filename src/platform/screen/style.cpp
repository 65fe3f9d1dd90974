#include "platform/screen/style.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace gw {

namespace {

// The colour values the program's layouts use, in the built-in look: menus black on light
// grey with a green highlight and red hot letters; buttons light grey on blue, red when
// selected.
constexpr std::pair<std::uint8_t, std::uint8_t> kBuiltIn[] = {
    // menu bar: normal, selected, hot, dimmed, hot selected
    {0x2C, 0x70},
    {0x2D, 0x20},
    {0x2E, 0x74},
    {0x31, 0x78},
    {0x34, 0x24},
    // pull-down menus: normal, selected, dimmed, hot, hot selected
    {0x2F, 0x70},
    {0x30, 0x20},
    {0x32, 0x74},
    {0x33, 0x24},
    // buttons: normal, selected, dimmed, hot, hot selected
    {0x29, 0x17},
    {0x12, 0x47},
    {0x27, 0x18},
    {0x13, 0x1F},
    {0x14, 0x4F},
};

std::optional<int> hexByte(std::string_view s) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  if (s.empty() || s.size() > 2) return std::nullopt;
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

Style BuiltInStyle() {
  Style style;
  style.map.fill(-1);
  for (auto [value, attr] : kBuiltIn) style.map[value] = attr;
  return style;
}

Style ParseStyle(std::string_view text) {
  Style style = BuiltInStyle();
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string first, second;
    if (!(words >> first) || first[0] == '#') continue;
    if (first == "name") continue;
    if (!(words >> second)) continue;
    if (first == "default") {
      if (auto v = hexByte(second)) style.defaultText = static_cast<std::uint8_t>(*v);
    } else if (first == "shadow") {
      if (second == "on") style.shadows = true;
      if (second == "off") style.shadows = false;
    } else if (auto value = hexByte(first)) {
      if (auto attr = hexByte(second)) style.map[*value] = static_cast<std::int16_t>(*attr);
    }
  }
  return style;
}

std::optional<Style> ReadStyleFile(const std::string& fileName) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) return std::nullopt;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  Style style = ParseStyle(text.str());
  style.fileName = fileName;
  return style;
}

}  // namespace gw
