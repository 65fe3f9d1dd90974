// The check that both sides of a comparison wrote the same file: its bytes, and a line that
// says whether they are equal, with the first line where they part when they are not.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace gw::bench {

inline std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Prints "the two files are equal (N bytes)" or where they differ; true when equal.
inline bool PrintSameBytes(const std::string& report, const std::string& raw) {
  const bool same = !report.empty() && report == raw;
  std::printf("  the two files are %s (%zu and %zu bytes)\n", same ? "equal" : "NOT EQUAL",
              report.size(), raw.size());
  if (same || report.empty()) return same;
  const auto at = static_cast<std::size_t>(
      std::mismatch(report.begin(), report.end(), raw.begin(), raw.end()).first - report.begin());
  // The bytes around it, control characters escaped, so a missing form feed shows too.
  auto around = [at](const std::string& s) {
    std::string out;
    for (std::size_t i = at < 24 ? 0 : at - 24; i < std::min(s.size(), at + 24); ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += c < 0x20 ? std::string(hex) : std::string(1, static_cast<char>(c));
    }
    return out;
  };
  std::printf("  first difference at byte %zu:\n    report: \"%s\"\n    raw:    \"%s\"\n", at,
              around(report).c_str(), around(raw).c_str());
  return false;
}

}  // namespace gw::bench
