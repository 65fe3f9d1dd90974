// The look that all update forms share, so that each form's layout lists only its positions,
// pictures and texts: a centred window framed by solid blocks, the banner in field 1, entry
// fields, prompts and the OK and Cancel buttons. The colours it shares with the lists are in
// core/window_look.h.
//
// What stays true: the OK button is the default button, pressed from any field by Ctrl+Enter
// (Enter itself completes the field it is in, and some fields act on it); its hot letter and
// Cancel's work as on every button.
#pragma once

#include <string_view>

#include "core/window_look.h"
#include "platform/screen/keys.h"
#include "platform/screen/layout.h"

namespace gw::form_layout {

// The window and button colours every window shares (form_layout::kBackground and so on).
using namespace window_look;

inline constexpr Colour kBannerColour = 0x71;
inline constexpr Colour kEntryNormal = 0x07;
inline constexpr Colour kEntrySelected = 0x1F;
inline constexpr Colour kEntryDimmed = 0x78;
inline constexpr Colour kPromptHot = 0x74;

constexpr layout::Window Window(int rows, int columns) {
  return layout::Window{
      rows, columns, 1, 1, layout::Placement::Centred, layout::Frame::Blocks, kBackground, kFrame};
}

// Field 1 of every form: the request banner, 30 characters, display only.
constexpr layout::Entry Banner(int row, int column) {
  return layout::Entry{row,  column,        layout::BoundText(30), "s30",
                       true, kBannerColour, kBannerColour,         kBannerColour};
}

constexpr layout::Entry Field(int row, int column, layout::Bound bound, std::string_view picture,
                              bool displayOnly = false) {
  return layout::Entry{row,         column,       bound,          picture,
                       displayOnly, kEntryNormal, kEntrySelected, kEntryDimmed};
}

constexpr layout::Prompt Prompt(int row, int column, std::string_view text) {
  return layout::Prompt{row, column, text, kPromptHot};
}

constexpr layout::Button OkButton(int row, int column, std::string_view text) {
  return layout::Button{row,
                        column,
                        text,
                        kDefaultButtonKey,
                        kButtonNormal,
                        kButtonSelected,
                        kButtonDimmed,
                        kButtonHot,
                        kButtonHotSelected};
}

constexpr layout::Button CancelButton(int row, int column, std::string_view text) {
  return layout::Button{row,
                        column,
                        text,
                        0,
                        kButtonNormal,
                        kButtonSelected,
                        kButtonDimmed,
                        kButtonHot,
                        kButtonHotSelected,
                        true};
}

}  // namespace gw::form_layout
