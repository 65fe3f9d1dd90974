// The PDF target: a report's rows and form feeds as a PDF file, one page of the report on one
// sheet of paper, for sending by e-mail where a printer is not at hand.
//
// PAPER. ShopPaper decides the sheet: GEARWICK_PAPER when set (a name libpaper knows: a4,
// letter, legal, ... in any case), else the system's paper through libpaper (/etc/papersize,
// PAPERSIZE), else Letter. A GEARWICK_PAPER that names no paper is refused, never guessed.
//
// PAGE. Half-inch margins. The rows are set in an embedded monospaced font (DejaVu Sans Mono,
// found through fontconfig, which also has the box-drawing characters of code page 437), in a
// fixed grid of kColumns columns by kLines lines plus room for a letterhead of up to
// kLetterheadLines lines, sized to fit the sheet: on Letter, A4 and Legal no row wraps and no
// page spills, and the columns are 12 to the inch (6 points). Every row of the report is one
// text line that `pdftotext -layout -fixed 6` reads back as written, column for column (its
// left margin aside); without -fixed, pdftotext guesses the column width and may close up
// gaps of two blanks. Trailing blanks are left out. A form feed ends the sheet; a report's last
// page gets its own form feed, so nothing follows it (a form feed with nothing printed since the
// last adds no sheet).
//
// OVERPRINTS. A row's later layers (what a carriage return printed over it) are struck on
// the same cells, nothing lost: a horizontal rule character (single, double or underscore)
// becomes a drawn line under its cell, so a rule meant to be struck over an amount underlines
// it and the amount stays readable; any other character is drawn over the cell as it stands.
// Rules are drawings, not text, so the extracted text is the row as first printed, as in a
// text file.
//
// LETTERHEAD. The owner may hand lines (code page 437) that stand above the rows of chosen
// pages: LetterheadOnThisPage marks the page the next row goes to. The lines are centred on
// the grid with a rule beneath; a page without the mark starts its rows at the top.
//
// FILES. The PDF is written under a temporary name beside the target (".NAME.partial-PID") and
// takes its own name only when Finish has written it whole and synced it; an output given up
// or failed removes the temporary file, so a half-written PDF never stands under the target's
// name. The writer holds a lock on its temporary file until it is renamed, so that one a
// killed writer left can be told and removed (RemoveAbandonedPdfs). Errors are those of
// printer.h (3 folder missing, 5 no permission, 39 disk full, 31 any other write failure,
// 102 no font) and are also set in the program's error register with the
// target as the file name.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/printer.h"

namespace gw {

enum : int { kErrNoFont = kErrDeviceNotReady };

struct PaperSize {
  std::string name;  // as libpaper calls it ("a4", "letter")
  double width = 0;  // points
  double height = 0;
};

// The sheet PDFs are made on (see PAPER); false with `why` set when GEARWICK_PAPER names no
// paper.
bool ShopPaper(PaperSize& paper, std::string& why);

// The size of a paper by name, in any case; false when libpaper knows no such paper.
bool PaperByName(std::string_view name, PaperSize& paper);

// True when a device name asks for a PDF: it ends in ".pdf" in any case.
bool IsPdfName(std::string_view deviceName);

// Removes from `folder` the temporary files of PDFs whose writers were killed (no process
// holds the lock a writer keeps on its temporary file, on this machine or another) and gives
// their paths. An empty one is left: its writer may not have taken its lock yet.
std::vector<std::filesystem::path> RemoveAbandonedPdfs(const std::filesystem::path& folder);

class PdfOutput : public PrintOutput {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kLines = 59;
  static constexpr int kLetterheadLines = 7;
  // The width of a column on a sheet (6 points unless the sheet is narrower than Letter), and
  // the columns of the left margin: what `pdftotext -fixed` needs to read the grid back.
  static double ColumnWidth(const PaperSize& paper);
  static int MarginColumns(const PaperSize& paper);

  // Opens the PDF at `path` (a host path); null with `result` set on failure. The title goes
  // into the document's information.
  static std::unique_ptr<PdfOutput> Open(const std::filesystem::path& path, const PaperSize& paper,
                                         std::string_view title, PrintResult& result);
  ~PdfOutput() override;

  void SetLetterhead(std::vector<std::string> cp437Lines);
  void LetterheadOnThisPage();

  PrintResult WriteRow(std::span<const std::string> layers) override;
  PrintResult WriteFormFeed() override;
  PrintResult Finish() override;

 private:
  struct Impl;
  explicit PdfOutput(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace gw
