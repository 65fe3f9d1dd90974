// Dates as people read and type them. The short form is MM/DD/YY, always 8 columns; the long
// form is "December 22, 2026", at most 18 characters. A four-digit year is taken as typed. A
// two-digit year is read as the year nearest the date the field held, so changing only the
// day or month of a date in any century keeps its year; with no date held it is read in the
// window 1950 to 2049. Typed dates run from 1801 to 2099, the years the day numbers and the
// calendar serve.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gw {

// The 8 characters of a day number in the valid range (callers show 0 and bad numbers).
void WriteShortDate(std::int32_t day, char* out);
std::string LongDateText(std::int32_t day);

struct DateReading {
  bool ok = false;
  std::int32_t day = 0;    // 0 for a blank text: no date
  std::string_view error;  // short English hint when !ok
};

// Accepts, after leading and trailing blanks: nothing (no date); M/D/YY or M/D/YYYY with one
// or two digits for month and day and "/", "-" or "." as the separator; and the long form
// with the month's name or its first three letters or more ("Dec 22, 2026", "december 22 26").
// Years run from 1801 to 2099. An impossible date (02/30/2026) is refused, never moved on.
// near: the day number the field held (0: none), which a two-digit year is read close to.
DateReading ReadDate(std::string_view text, std::int32_t near = 0);

inline constexpr int kFirstTypedYear = 1801;
inline constexpr int kLastTypedYear = 2099;

inline constexpr std::string_view kBadDateHint = "Not a valid date";
inline constexpr std::string_view kDateShapeHint = "Type the date as MM/DD/YY";
inline constexpr std::string_view kDateRangeHint = "Dates run from 1801 to 2099";

}  // namespace gw
