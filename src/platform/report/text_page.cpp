#include "platform/report/text_page.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace gw {
namespace {

constexpr double kPoints = 72;
constexpr double kLeastMargin = 12;
constexpr double kSpare = 0.1;  // of a column or a line
constexpr double kPitches[] = {10, 12, 15, 17, 20};
constexpr double kSpacings[] = {6, 8};

// Whole-point margins for `used` points of text in `size` points of paper, each at least its
// least (the printer's margin or kLeastMargin), the rest shared; false when the text does not
// fit with its spare.
bool placeText(double size, double least1, double least2, double used, double spare, int& m1,
               int& m2) {
  const double a = std::ceil(std::max(least1, kLeastMargin));
  const double b = std::ceil(std::max(least2, kLeastMargin));
  const double left = size - a - b - used - spare;
  if (left < 0) return false;
  const double share = std::floor(left / 2);
  m1 = static_cast<int>(a + share);
  m2 = static_cast<int>(b + share);
  return true;
}

// The first of the steps (characters or lines an inch) that sets `count` of them in `size`
// points between the margins, which it fills in; 0 when none does.
template <std::size_t N>
double firstFit(const double (&perInch)[N], double size, double least1, double least2, int count,
                int& m1, int& m2) {
  for (double step : perInch) {
    const double one = kPoints / step;
    if (placeText(size, least1, least2, count * one, kSpare * one, m1, m2)) return step;
  }
  return 0;
}

}  // namespace

PaperArea UnknownPaper() {
  constexpr double kA4Width = 595.28;
  constexpr double kLetterLength = 792;
  constexpr double kQuarterInch = 18;
  return {kA4Width, kLetterLength, kQuarterInch, kQuarterInch, kQuarterInch, kQuarterInch};
}

int FilterColumns(const PaperArea& paper, const TextPageSetting& s) {
  return static_cast<int>(
      std::floor((paper.width - s.left - s.right) / kPoints * s.charactersPerInch));
}

int FilterLines(const PaperArea& paper, const TextPageSetting& s) {
  return static_cast<int>(std::floor((paper.length - s.top - s.bottom) / kPoints * s.linesPerInch));
}

std::optional<TextPageSetting> FitTextPage(const PaperArea& paper, int columns, int lines) {
  TextPageSetting s;
  s.charactersPerInch =
      firstFit(kPitches, paper.width, paper.left, paper.right, columns, s.left, s.right);
  const double lpi =
      firstFit(kSpacings, paper.length, paper.top, paper.bottom, lines, s.top, s.bottom);
  if (s.charactersPerInch == 0 || lpi == 0) return std::nullopt;
  s.linesPerInch = static_cast<int>(lpi);
  return s;
}

}  // namespace gw
