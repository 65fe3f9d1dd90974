// The look the list windows share: the colours of their frames, list boxes, display fields and
// buttons, and the code page 437 characters their frames and lines are drawn with, so that
// each layout lists only its positions and texts.
//
// What stays true: the buttons look and behave like the forms' buttons (core/window_look.h),
// so a list and the form it calls read as one program.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/window_look.h"
#include "platform/screen/keys.h"
#include "platform/screen/layout.h"

namespace gw::list_look {

inline constexpr Colour kBackground = window_look::kBackground;
inline constexpr Colour kFrame = window_look::kFrame;
inline constexpr Colour kLines = 0x71;  // a box drawn with line characters around a list
inline constexpr Colour kListNormal = 0x70;
inline constexpr Colour kListSelected = 0x1F;
inline constexpr Colour kListUnfocused = 0x7F;
inline constexpr Colour kListDimmed = 0x78;
inline constexpr Colour kListHeading = 0x71;

// Characters of code page 437 for frames painted by hand and boxes around a list.
inline constexpr std::uint8_t kFullBlock = 0xDB;
inline constexpr std::uint8_t kLowerHalf = 0xDC;
inline constexpr std::uint8_t kUpperHalf = 0xDF;
inline constexpr std::uint8_t kHorizontal = 0xC4;
inline constexpr std::uint8_t kVertical = 0xB3;
// The vertical line between the columns of a list line.
inline constexpr std::string_view kBar = "\xB3";

// A window placed by the screen services (centred), framed by solid blocks.
constexpr layout::Window Window(int rows, int columns, std::string_view title = {},
                                int titleColumn = 0) {
  return layout::Window{.rows = rows,
                        .columns = columns,
                        .placement = layout::Placement::Centred,
                        .frame = layout::Frame::Blocks,
                        .background = kBackground,
                        .frameColour = kFrame,
                        .title = title,
                        .titleColumn = titleColumn};
}

constexpr layout::ListBox ListBox(int row, int column, int rows, int width, int length,
                                  int headingRows = 0, bool sideways = false) {
  return layout::ListBox{.row = row,
                         .column = column,
                         .rows = rows,
                         .width = width,
                         .offset = 0,
                         .length = length,
                         .headingRows = headingRows,
                         .sideways = sideways,
                         .normal = kListNormal,
                         .selected = kListSelected,
                         .unfocused = kListUnfocused,
                         .dimmed = kListDimmed,
                         .heading = kListHeading};
}

// A display-only field beside the list, on the window's own colour.
constexpr layout::Entry Shown(int row, int column, layout::Bound bound, std::string_view picture) {
  return layout::Entry{.row = row,
                       .column = column,
                       .bound = bound,
                       .picture = picture,
                       .displayOnly = true,
                       .normal = kBackground,
                       .selected = kBackground,
                       .dimmed = kBackground};
}

// Lists give Insert and Delete the keys Ins and Del, so those act from any field of the window,
// a button with the focus included.
constexpr layout::Button Button(int row, int column, std::string_view text, KeyCode key = 0) {
  return layout::Button{.row = row,
                        .column = column,
                        .text = text,
                        .key = key,
                        .normal = window_look::kButtonNormal,
                        .selected = window_look::kButtonSelected,
                        .dimmed = window_look::kButtonDimmed,
                        .hot = window_look::kButtonHot,
                        .hotSelected = window_look::kButtonHotSelected};
}

}  // namespace gw::list_look
