// A screen session over the headless back end for the screen tests, with small helpers to
// run a script of keys and read what was shown.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"

namespace gw::testing {

class ScreenTest : public ::testing::Test {
 protected:
  HeadlessBackend backend{25, 80};
  ScreenSession session{backend};

  void feed(const KeyScript& script) { backend.Feed(script); }
  // The row as now drawn (not only as last presented), UTF-8, trailing blanks cut.
  std::string row(int r) {
    PresentScreen();
    return backend.Row(r);
  }
  std::uint8_t attr(int r, int c) {
    PresentScreen();
    return backend.AttributeAt(r, c);
  }
};

}  // namespace gw::testing
