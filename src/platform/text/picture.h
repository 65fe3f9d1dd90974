// Pictures: how a value is shown in a field, a list line or a report, and how typed text is
// read back. The pictures in use:
//   sN / SN        text of N characters
//   nW, n_W        integer right-aligned in W columns; the underscore shows zero as blanks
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

// The text of the value in exactly PictureWidth columns; "" for an unknown picture. Numbers
// are right-aligned with a leading minus when negative ("-$12.50" with a dollar sign), and
// rounded half away from zero to the picture's decimals. The underscore option ("n_5") and a
// pattern's final B show zero as blanks. A date picture shows day 0 as blanks, "d1" as
// MM/DD/YY and "D4" as "December 22, 2026" left-aligned in 21 columns. Text pictures show
// a number as its plain decimal text, left-aligned.
std::string FormatPicture(const Number& value, std::string_view picture);
std::string FormatLong(std::int32_t value, std::string_view picture);
// A text cut or blank-padded to the picture's width.
std::string FormatText(std::string_view text, std::string_view picture);

struct Deformatted {
  bool ok = false;
  Number value;       // a day number for date pictures
  std::string error;  // short English hint when !ok, e.g. "Not a valid date"
};

// Reads what a person typed into a field with this picture: blanks read as 0; "12.5",
// "$12.50", "1,234.50", "-3" and pattern text such as "(555)" or "555-1234" are accepted;
// dates as 12/22/26 or 12/22/2026 (see date_text.h for the forms and the two-digit window).
// Anything else is refused with a hint, never guessed: letters, a second point, commas out
// of their places, more decimals than the picture has (integer pictures take no fraction),
// an impossible date, and a value the picture could not show. An accepted value formats
// back into the field without '#', and reading that text again gives the same text (and the
// same value, given that value as the date held, for a "d1" date outside the two-digit
// window). nearDay: for date pictures, the day number the field held (0: none), near which
// a two-digit year is read.
Deformatted DeformatNumber(std::string_view text, std::string_view picture,
                           std::int32_t nearDay = 0);

}  // namespace gw
