// How report text is set on the paper of a printer with a driver. A CUPS queue with a driver
// turns a text job into pages with its text filter, which fits as many columns and lines as
// the job's characters per inch, lines per inch and margins leave on the paper, and wraps a
// longer line onto the next. Reports print up to 80 columns and 59 lines a page, so the job
// must carry a setting that fits those on the destination's own paper (Letter, A4, Legal or
// any other), inside what the printer can print.
//
// THE SETTING. The pitch is the first of 10, 12, 15, 17 and 20 characters an inch, and the line
// spacing the first of 6 and 8 lines an inch, that fit the page inside its printable area and a
// margin of at least 12 points (1/6 inch) all round, with a tenth of a column and of a line to
// spare, so the filter's own rounding can never take the last column or line away.
// The text is centred in what is left. Margins are whole points, as the filter reads them.
// Paper too small for every setting has none: the job is refused rather than printed wrapped.
//
// The filter's arithmetic, which the setting satisfies with room to spare:
//   columns = floor((paper width - left - right) / 72 * cpi)
//   lines   = floor((paper length - top - bottom) / 72 * lpi)
#pragma once

#include <optional>

namespace gw {

// A sheet and the margins its printer cannot print in, in points (1/72 inch).
struct PaperArea {
  double width = 0;
  double length = 0;
  double left = 0, right = 0, top = 0, bottom = 0;
};

struct TextPageSetting {
  double charactersPerInch = 10;
  int linesPerInch = 6;
  int left = 0, right = 0, top = 0, bottom = 0;  // whole points
};

// The paper used when a destination does not say: as narrow as A4 and as short as Letter,
// with a quarter inch the printer cannot reach, so that either sheet takes what is set on it.
PaperArea UnknownPaper();

// The setting that fits `columns` by `lines` on the paper; none when nothing does.
std::optional<TextPageSetting> FitTextPage(const PaperArea& paper, int columns, int lines);

// Columns and lines the filter makes of a setting on the paper (the arithmetic above).
int FilterColumns(const PaperArea& paper, const TextPageSetting& setting);
int FilterLines(const PaperArea& paper, const TextPageSetting& setting);

}  // namespace gw
