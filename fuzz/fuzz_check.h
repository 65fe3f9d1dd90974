// The property both fuzz targets hold the readers to: whatever is accepted shows in its
// picture without '#', and reading that text back is accepted and shows the same again.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/picture.h"

namespace gw::fuzz {

// Bytes outside printable ASCII are shown as \xNN, so a NUL cannot hide the rest.
inline std::string printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

[[noreturn]] inline void fail(std::string_view what, std::string_view picture,
                              std::string_view text) {
  std::fprintf(stderr, "%s: picture '%s', text '%s'\n", std::string(what).c_str(),
               printable(picture).c_str(), printable(text).c_str());
  std::abort();
}

inline void checkStable(std::string_view text, std::string_view picture) {
  const Deformatted first = DeformatNumber(text, picture);
  if (!first.ok) {
    if (first.error.empty()) fail("refused without a hint", picture, text);
    if (!first.value.IsZero()) fail("refused but left a value", picture, text);
    return;
  }
  const std::string shown = FormatPicture(first.value, picture);
  if (static_cast<int>(shown.size()) != PictureWidth(picture)) fail("wrong width", picture, text);
  if (shown.find('#') != std::string::npos) fail("accepted but shown as '#'", picture, shown);
  const Deformatted again = DeformatNumber(shown, picture);
  if (!again.ok) fail("its own text refused", picture, shown);
  if (FormatPicture(again.value, picture) != shown) fail("shown differently", picture, shown);
  // Only a short date outside its two-digit window may read back as another day, and not when
  // it is read near the date it came from (as a field reads it back).
  if (picture != "d1" && !(again.value == first.value)) fail("read another value", picture, text);
  if (IsDatePicture(picture)) {
    const std::int32_t held = static_cast<std::int32_t>(first.value.ToLong().value_or(0));
    if (!(DeformatNumber(shown, picture, held).value == first.value))
      fail("read back as another day near itself", picture, shown);
  }
}

}  // namespace gw::fuzz
