// Screen styles: how the layouts' style colour values (Styled(0x2C)) become PC attributes, the
// default text attribute, and whether windows cast shadows.
//
// A style file is plain text, one setting a line; blank lines and lines starting with '#'
// are ignored, and so is a line that cannot be read (the rest of the file still counts):
//
//   name Workshop blue      a name for people; not used by the program
//   default 07              the default text attribute (hex), SetTextAttribute(0xFFFF)
//   shadow on               windows with the shadow option cast one ("off": none)
//   2C 70                   style colour value (hex) -> attribute (hex)
//
// Values not mapped by the file keep their built-in mapping; a value mapped nowhere is shown
// as the attribute of the same number. A file that is missing or cannot be read leaves the
// built-in style in force.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screen/layout.h"

namespace gw {

struct Style {
  std::string fileName;                 // empty: the built-in style
  std::array<std::int16_t, 256> map{};  // -1: not mapped
  std::uint8_t defaultText = 0x07;
  bool shadows = true;

  std::uint8_t resolve(Colour colour) const {
    if (!IsStyled(colour)) return static_cast<std::uint8_t>(colour & 0xFF);
    const std::int16_t a = map[colour & 0xFF];
    return a < 0 ? static_cast<std::uint8_t>(colour & 0xFF) : static_cast<std::uint8_t>(a);
  }
};

Style BuiltInStyle();
// The built-in style with the file's settings over it; nullopt when the file cannot be read.
std::optional<Style> ReadStyleFile(const std::string& fileName);
// The same from text already read (for tests).
Style ParseStyle(std::string_view text);

}  // namespace gw
