// A test's own screen and folder: a headless terminal with a key script, a screen session over
// it, and a fresh temporary directory made current for the test's data files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/data/datafile.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"

namespace gw::testing {

class TempDirectory {
 public:
  TempDirectory() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("gw_") + (info ? info->test_suite_name() : "t") + "_" +
                       (info ? info->name() : "t") + "_" + std::to_string(::getpid());
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempDirectory() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// The program's station on the test's own folder, for as long as the test runs.
class TestStation {
 public:
  TestStation() : station_(std::filesystem::current_path()), override_(station_) {}
  Station& station() { return station_; }

 private:
  Station station_;
  ProgramStationOverride override_;
};

class HeadlessTest : public ::testing::Test {
 protected:
  HeadlessTest() : session_(backend_) {}
  HeadlessBackend& screen() { return backend_; }
  void Feed(const KeyScript& script) { backend_.Feed(script); }
  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  TempDirectory folder_;
  TestStation station_;
  HeadlessBackend backend_;
  ScreenSession session_;
};

}  // namespace gw::testing
