// Checks a form's window on the shown screen against its layout: where the window lies is
// found from one text at a known window position, then its size (by the block frame) and the
// other texts are checked at their window positions, counted from 1 as the layouts count.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/screen/headless_backend.h"

namespace gw::testing {

struct WindowText {
  int row = 0;  // in the window, from 1
  int column = 0;
  std::string_view text;  // code page 437, compared cell by cell
};

// texts[0] must be unique on the screen: it places the window.
inline void ExpectWindow(const HeadlessBackend& shown, int rows, int columns,
                         std::span<const WindowText> texts) {
  const auto anchor = shown.Find(texts[0].text);
  ASSERT_TRUE(anchor) << "no \"" << texts[0].text << "\" on\n" << shown.ScreenText();
  const int top = anchor->first - texts[0].row + 1;
  const int left = anchor->second - texts[0].column + 1;
  constexpr std::uint8_t kFullBlock = 0xDB;
  constexpr std::uint8_t kLowerHalf = 0xDC;
  EXPECT_EQ(shown.CharAt(top, left), kFullBlock);
  EXPECT_EQ(shown.CharAt(top, left + columns - 1), kFullBlock);
  EXPECT_EQ(shown.CharAt(top + rows - 1, left + 1), kLowerHalf);
  EXPECT_NE(shown.CharAt(top, left + columns), kFullBlock) << "window wider than " << columns;
  EXPECT_NE(shown.CharAt(top + rows, left + 1), kLowerHalf) << "window taller than " << rows;
  for (const WindowText& t : texts) {
    std::string at;
    for (std::size_t i = 0; i < t.text.size(); ++i)
      at += static_cast<char>(shown.CharAt(top + t.row - 1, left + t.column - 1 + int(i)));
    EXPECT_EQ(at, t.text) << "at window row " << t.row << ", column " << t.column;
  }
}

}  // namespace gw::testing
