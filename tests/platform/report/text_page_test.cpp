#include "platform/report/text_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace gw {
namespace {

constexpr double kMm = 72 / 25.4;

// Each sheet with the margins printers of it report: none (a PDF printer), an inkjet's 5 mm,
// a laser's quarter inch. The report's 80 columns and 59 lines must fit within them, with the
// filter's own arithmetic, in single and double precision alike.
TEST(TextPageTest, EightyColumnsAndFiftyNineLinesFitEverySheetWithinItsMargins) {
  struct Case {
    const char* sheet;
    double width, length, margin;
    double cpi;  // 0: nothing fits
    int lpi;
  };
  const Case cases[] = {
      {"Letter", 612, 792, 0, 10, 6},
      {"Letter", 612, 792, 14, 10, 6},
      {"Letter", 612, 792, 18, 12, 6},
      {"A4", 210 * kMm, 297 * kMm, 0, 12, 6},
      {"A4", 210 * kMm, 297 * kMm, 5 * kMm, 12, 6},
      {"A4", 210 * kMm, 297 * kMm, 18, 12, 6},
      {"Legal", 612, 1008, 18, 12, 6},
      {"Legal", 612, 1008, 14, 10, 6},
      {"A5", 148 * kMm, 210 * kMm, 5 * kMm, 15, 8},
      {"4x6 label", 288, 432, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sheet) + ", margins " + std::to_string(c.margin));
    const PaperArea paper{c.width, c.length, c.margin, c.margin, c.margin, c.margin};
    const auto fit = FitTextPage(paper, 80, 59);
    if (c.cpi == 0) {
      EXPECT_FALSE(fit.has_value());
      continue;
    }
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->charactersPerInch, c.cpi);
    EXPECT_EQ(fit->linesPerInch, c.lpi);
    EXPECT_GE(FilterColumns(paper, *fit), 80);
    EXPECT_GE(FilterLines(paper, *fit), 59);
    const float width = static_cast<float>(paper.width - fit->left - fit->right);
    const float length = static_cast<float>(paper.length - fit->top - fit->bottom);
    EXPECT_GE(static_cast<int>(width / 72.0f * static_cast<float>(fit->charactersPerInch)), 80);
    EXPECT_GE(static_cast<int>(length / 72.0f * static_cast<float>(fit->linesPerInch)), 59);
    for (int m : {fit->left, fit->right, fit->top, fit->bottom}) {
      EXPECT_GE(m, std::max(c.margin, 12.0));
    }
    // Centred: the two sides differ only by what the printer's margins make them.
    EXPECT_LE(std::abs(fit->left - fit->right), 1);
  }
}

// A destination that does not say its paper: what is set fits Letter and A4 alike.
TEST(TextPageTest, TheUnknownPaperFitsLetterAndA4) {
  const auto fit = FitTextPage(UnknownPaper(), 80, 59);
  ASSERT_TRUE(fit.has_value());
  for (const PaperArea& sheet : {PaperArea{612, 792}, PaperArea{210 * kMm, 297 * kMm}}) {
    EXPECT_GE(FilterColumns(sheet, *fit), 80);
    EXPECT_GE(FilterLines(sheet, *fit), 59);
  }
}

}  // namespace
}  // namespace gw
