// A test's own screen and folder: a headless terminal with a key script, a screen session over
// it, and a fresh temporary folder (support/fixture.h) made current for the test's data files,
// with the program's station on it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/data/datafile.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"
#include "support/fixture.h"

namespace gw::testing {

class HeadlessTest : public ::testing::Test {
 protected:
  HeadlessTest() : session_(backend_) {}
  HeadlessBackend& screen() { return backend_; }
  void Feed(const KeyScript& script) { backend_.Feed(script); }
  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  TempFolder folder_{TempFolder::Current::Enter};
  TestStation station_;
  HeadlessBackend backend_;
  ScreenSession session_;
};

}  // namespace gw::testing
