// The look every window of the program shares, forms and lists alike: the window's own colour,
// its frame of solid blocks, and the buttons. The forms' layouts (forms/form_layout.h) and the
// lists' (lists/list_window_look.h) build on it, so a list and the form it calls read as one
// program.
//
// What stays true: the OK button of a form is the default button, pressed from any field by
// Ctrl+Enter; every button's hot letter works the same in a form and in a list.
#pragma once

#include "platform/screen/keys.h"
#include "platform/screen/layout.h"

namespace gw::window_look {

inline constexpr Colour kBackground = 0x70;  // black on light grey
inline constexpr Colour kFrame = 0x71;       // blue blocks
inline constexpr Colour kButtonNormal = 0x17;
inline constexpr Colour kButtonSelected = 0x47;
inline constexpr Colour kButtonDimmed = 0x18;
inline constexpr Colour kButtonHot = 0x1F;
inline constexpr Colour kButtonHotSelected = 0x4F;
inline constexpr KeyCode kDefaultButtonKey = key::CtrlEnter;

}  // namespace gw::window_look
