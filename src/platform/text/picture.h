// Pictures: how a value is shown in a field, a list line or a report, and how typed text is
// read back. The pictures in use:
//   sN / SN        text of N characters
//   nW, n_W        integer right-aligned in W columns (underscore option: see picture.cpp)
//   n0W / N0W      integer in W digits with leading zeros
//   nW.D, n$W.D    number with D decimals in W columns, optionally with a dollar sign
//   d1             short date, 8 columns (12/22/26)
//   D4             long date within 21 columns (December 22, 2026)
//   P...P, P...PB  pattern: each '#' one digit, other characters as written; final B blanks
//                  the whole pattern when the value is zero
// Upper- and lower-case picture letters mean the same. A value that does not fit its picture is
// shown as a row of '#' of the picture's width, never as a cut number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/number.h"

namespace gw {

// Width in columns of the text a picture produces; 0 for an unknown picture.
int PictureWidth(std::string_view picture);
// Whether the picture shows a date (d1, D4): its values are day numbers.
bool IsDatePicture(std::string_view picture);

std::string FormatPicture(const Number& value, std::string_view picture);
std::string FormatLong(std::int32_t value, std::string_view picture);

struct Deformatted {
  bool ok = false;
  Number value;       // a day number for date pictures
  std::string error;  // short English hint when !ok, e.g. "Not a valid date"
};

// Reads what a person typed into a field with this picture: blanks read as 0; "12.5",
// "$12.50", "1,234.50", "-3" and pattern text such as "(555)" or "555-1234" are accepted;
// dates as 12/22/26 or 12/22/2026. Anything else is refused with a hint, never guessed.
Deformatted DeformatNumber(std::string_view text, std::string_view picture);

}  // namespace gw
