// What the benchmarks that compare a report with a raw SQLite query share: dropping a file's
// pages from the cache for a cold run, and the table of min, median and max of each side, cold
// and warm, with the ratio of the medians.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace gw::bench {

// Written out first, so that dropping the pages leaves none behind.
inline void DropFromCache(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

inline double MedianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline void PrintTimes(const char* what, std::vector<double> v) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  std::printf("  %-26s min %8.1f  median %8.1f  max %8.1f ms\n", what, v.front() * 1000,
              v[v.size() / 2] * 1000, v.back() * 1000);
}

// times: seconds under "report cold", "raw cold", "report warm" and "raw warm".
inline void PrintColdAndWarm(std::map<std::string, std::vector<double>>& times,
                             const char* reportSide, const char* rawSide) {
  for (const char* kind : {"cold", "warm"}) {
    const auto& report = times[std::string("report ") + kind];
    const auto& raw = times[std::string("raw ") + kind];
    std::printf(" %s:\n", kind);
    PrintTimes(reportSide, report);
    PrintTimes(rawSide, raw);
    const double r = MedianOf(raw);
    std::printf("  %-26s %.2f (goal: at most 3)\n", "ratio of the medians",
                r > 0 ? MedianOf(report) / r : 0);
  }
}

}  // namespace gw::bench
