/*
 * Draws a report's rows onto PDF pages through cairo and brings the finished file into place with
 * a rename. Open finds the font, creates and locks the temporary file and sizes the grid; WriteRow
 * then gathers rows in memory, and endPage draws them when the sheet is full, a form feed comes or
 * Finish needs a last page. Cairo hands its bytes to Impl::write, which keeps the errno that check
 * and Finish turn into a result. The first failure sticks, and later writes give it again. The
 * target appears only through Finish: destroying the output earlier removes the temporary file.
 */
#include "platform/report/pdf_device.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <paper.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/error.h"
#include "platform/text/cp437.h"

namespace gw {
namespace fs = std::filesystem;

namespace {

constexpr double kMargin = 36;        // half an inch
constexpr double kWidestColumn = 6;   // points: 12 characters an inch at most
constexpr double kLargestPitch = 12;  // points: 6 lines an inch at most
constexpr double kRuleWidth = 0.6;
// Asked of fontconfig and also compared with the family it answers, so it has to be the exact
// family name.
constexpr const char* kFontFamily = "DejaVu Sans Mono";

// The codes printer.h gives its write failures.
constexpr int kFolderMissing = kErrPathNotFound, kNoPermission = kErrAccessDenied,
              kWriteFailed = kErrWrite, kDiskFull = kErrDiskFull;

// Code page 437's single and double horizontal lines, and the underscore. In a later layer of a
// row drawRow turns them into drawn lines; in the first layer they stay text.
constexpr unsigned char kSingleRule = 0xC4, kDoubleRule = 0xCD, kUnderscore = '_';

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because tolower is undefined for the negative values that
  // bytes from 0x80 up have where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Gives a view into the caller's bytes, so it must not outlive them. Blanks and NULs are cut at
// the end only; a string of nothing else becomes empty.
std::string_view trimmed(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
  return s.substr(0, n);
}

PrintResult failure(int code, std::string text, const fs::path& target) {
  // Must come before the move below, which gives the text away.
  SetError(code, text, target.string());
  return {code, std::move(text)};
}

// A read-only file system counts as no permission, and a quota or file size limit as a full disk,
// so those cases get the plain messages of writeFailure.
int codeOfErrno(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      return kFolderMissing;
    case EACCES:
    case EPERM:
    case EROFS:
      return kNoPermission;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    default:
      return kWriteFailed;
  }
}

// The message names the target and not the temporary file, whose name means nothing to the user.
// Only the codes without a message of their own quote the system's text.
PrintResult writeFailure(int e, const fs::path& target) {
  const int code = codeOfErrno(e);
  std::string what = code == kFolderMissing  ? "The folder does not exist"
                     : code == kNoPermission ? "No permission to write"
                     : code == kDiskFull     ? "The disk is full"
                                             : std::string("Cannot write: ") + std::strerror(e);
  return failure(code, what + ": " + target.string(), target);
}

// The monospaced face, found once per process; null when fontconfig has none with the
// box-drawing characters.
cairo_font_face_t* monospacedFace(std::string& why) {
  static std::once_flag once;
  static cairo_font_face_t* face = nullptr;
  static std::string problem;
  // Runs once even when it fails, so a font installed later is not seen until the process starts
  // again. The face is shared by all outputs and never destroyed.
  std::call_once(once, [] {
    if (!FcInit()) {
      problem = "fontconfig cannot be initialised";
      return;
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFontFamily));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* family = nullptr;
    FcCharSet* chars = nullptr;
    // FcFontMatch answers with the nearest face it has, not with an error, so the family is
    // compared and two characters the reports draw with are looked up. The family and the
    // character set belong to the match, which is why it is destroyed only afterwards.
    const bool found = match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
                       std::string_view(reinterpret_cast<const char*>(family)) == kFontFamily &&
                       FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch &&
                       FcCharSetHasChar(chars, 0x2500) && FcCharSetHasChar(chars, 0x2580);
    if (!found) {
      problem = std::string("The font ") + kFontFamily + " is not installed (fonts-dejavu-core)";
      if (match) FcPatternDestroy(match);
      return;
    }
    face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
  });
  why = problem;
  return face;
}

// One row of a page: its first printing and what was struck over it.
struct PageRow {
  std::vector<std::string> layers;
};

}  // namespace

bool PaperByName(std::string_view name, PaperSize& paper) {
  const std::string wanted = lower(trimmed(name));
  if (wanted.empty()) return false;
  paperinit();
  const struct paper* p = paperinfo(wanted.c_str());
  // Copied out before paperdone, as the name and sizes come from libpaper's own data. An unknown
  // name leaves the caller's paper as it was.
  if (p) paper = {papername(p), paperpswidth(p), paperpsheight(p)};
  paperdone();
  return p != nullptr;
}

bool ShopPaper(PaperSize& paper, std::string& why) {
  if (const char* own = std::getenv("GEARWICK_PAPER"); own && *own) {
    if (PaperByName(own, paper)) return true;
    why = std::string("GEARWICK_PAPER names no paper size: ") + own + " (try a4, letter or legal)";
    return false;
  }
  paperinit();
  char* system = systempapername();
  std::string name = system ? system : "";
  // systempapername allocates its answer, so it is freed here once copied. Null has become an
  // empty name, which PaperByName turns down, leading to Letter.
  std::free(system);
  paperdone();
  if (PaperByName(name, paper)) return true;
  return PaperByName("letter", paper);
}

bool IsPdfName(std::string_view deviceName) {
  const std::string_view name = trimmed(deviceName);
  // Longer than four characters, so a bare ".pdf" is no file name; "A.PDF" followed by blanks is
  // one.
  return name.size() > 4 && lower(name.substr(name.size() - 4)) == ".pdf";
}

// Owns the cairo objects, the descriptor and the temporary file. Cairo holds a raw pointer to it
// for the write callback, so it must stay at one address while the surface lives.
struct PdfOutput::Impl {
  // partial is empty when there is no temporary file to remove: after a failed open and after the
  // rename.
  fs::path target, partial;
  int fd = -1;
  // Cairo reports just a general write error, so the errno is kept here for the message. Once set,
  // it also stops further writes.
  int writeErrno = 0;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  cairo_scaled_font_t* font = nullptr;

  double fontSize = 10;
  double pitch = kLargestPitch;
  double advance = 0;  // one column
  double ascent = 0;
  // A whole number of columns, so that the text stands on a grid counted from the sheet's edge.
  double left = kMargin;
  double width = 0;

  std::vector<std::string> letterhead;  // code page 437
  bool letterheadHere = false;
  // Held until the page ends, since LetterheadOnThisPage can still move them down by marking the
  // page after rows have come.
  std::vector<PageRow> rows;
  int pages = 0;
  PrintResult firstFailure;  // every later call gives it again
  std::string utf8;

  // The surface goes before the descriptor and the file, because destroying it makes cairo call
  // write once more. After a successful Finish there is nothing left to do here.
  ~Impl() {
    if (font) cairo_scaled_font_destroy(font);
    if (cr) cairo_destroy(cr);
    if (surface) {
      // Given up: let cairo finish into a closed stream, then drop the file.
      writeErrno = writeErrno ? writeErrno : EPIPE;
      cairo_surface_destroy(surface);
    }
    if (fd >= 0) ::close(fd);
    if (!partial.empty()) ::unlink(partial.c_str());
  }

  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
    Impl& m = *static_cast<Impl*>(closure);
    if (m.writeErrno != 0) return CAIRO_STATUS_WRITE_ERROR;
    // A write may take fewer bytes than asked, so the rest is offered again; an interrupted one is
    // simply repeated.
    while (length > 0) {
      const ssize_t n = ::write(m.fd, data, length);
      if (n < 0) {
        if (errno == EINTR) continue;
        m.writeErrno = errno;
        return CAIRO_STATUS_WRITE_ERROR;
      }
      data += n;
      length -= static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
  }

  cairo_scaled_font_t* scaledFont(cairo_font_face_t* face, double size) {
    cairo_matrix_t matrix, identity;
    cairo_matrix_init_scale(&matrix, size, size);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    // Without this cairo may round the metrics to whole units, and those measured at size 1 would
    // not scale up to the real size.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_scaled_font_t* f = cairo_scaled_font_create(face, &matrix, &identity, options);
    cairo_font_options_destroy(options);
    return f;
  }

  // The grid: the widest columns and lines up to 12 characters and 6 lines an inch that fit
  // the sheet's columns and lines, letterhead included.
  void layOut(cairo_font_face_t* face, const PaperSize& paper) {
    // Measured at size 1, so that each metric is a factor: the real ascent, for example, is
    // fe.ascent times the font size.
    cairo_scaled_font_t* unit = scaledFont(face, 1);
    cairo_font_extents_t fe;
    cairo_scaled_font_extents(unit, &fe);
    cairo_text_extents_t te;
    cairo_scaled_font_text_extents(unit, "M", &te);
    cairo_scaled_font_destroy(unit);
    const double printableHeight = paper.height - 2 * kMargin;
    advance = ColumnWidth(paper);
    // Room is kept for 59 + 7 = 66 lines. Letter gives (792 - 72) / 66 = 10.9 points a line; Legal
    // would give (1008 - 72) / 66 = 14.2 and is held to 12.
    pitch = std::min(kLargestPitch, printableHeight / (kLines + kLetterheadLines));
    // The size that fills a column or the size that fills a line, whichever is smaller. The factor
    // 1.1 lets the font's full height pass the pitch by a tenth.
    fontSize = std::min(advance / te.x_advance, pitch / (fe.ascent + fe.descent) * 1.1);
    ascent = fe.ascent * fontSize;
    width = kColumns * advance;
    left = MarginColumns(paper) * advance;
    font = scaledFont(face, fontSize);
  }

  void showText(cairo_scaled_font_t* f, double x, double y, std::string_view cp437) {
    utf8 = Cp437ToUtf8(cp437);
    cairo_set_scaled_font(cr, f);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, utf8.c_str());
  }

  void rule(double x0, double x1, double y) {
    cairo_move_to(cr, x0, y);
    cairo_line_to(cr, x1, y);
  }

  // Centred on the grid's columns, so that it reads back as text like the rows.
  void drawLetterhead(double top) {
    double baseline = top + ascent;
    // Draws at most five lines, as i + 2 < 7; the last two of the seven hold the rule and the gap
    // before the rows. Further lines are not drawn.
    for (std::size_t i = 0; i < letterhead.size() && i + 2 < kLetterheadLines; ++i) {
      const std::string& line = letterhead[i];
      const int columns = std::min(kColumns, static_cast<int>(line.size()));
      // The integer division keeps the text on whole columns: a line of 21 characters starts (80 -
      // 21) / 2 = 29 columns in. One longer than 80 starts at the first column.
      showText(font, left + ((kColumns - columns) / 2) * advance, baseline, line);
      baseline += pitch;
    }
    rule(left, left + width, top + (kLetterheadLines - 1.5) * pitch);
    cairo_set_line_width(cr, kRuleWidth);
    cairo_stroke(cr);
  }

  // Relies on the row having at least one layer, which WriteRow sees to.
  void drawRow(const PageRow& row, double baseline) {
    const std::string& first = row.layers.front();
    if (!trimmed(first).empty()) showText(font, left, baseline, trimmed(first));
    bool ruled = false;
    for (std::size_t l = 1; l < row.layers.size(); ++l) {
      const std::string& over = row.layers[l];
      for (std::size_t c = 0; c < over.size(); ++c) {
        const unsigned char ch = static_cast<unsigned char>(over[c]);
        // Blanks and NULs only move the carriage along and leave what is already in the cell.
        if (ch == ' ' || ch == 0) continue;
        const double x = left + static_cast<double>(c) * advance;
        if (ch == kSingleRule || ch == kUnderscore || ch == kDoubleRule) {
          const double under = baseline + (ascent * 0.25);
          rule(x, x + advance, under);
          // The second line of a double rule lies 0.6 * 2.5 = 1.5 points below the first.
          if (ch == kDoubleRule) rule(x, x + advance, under + kRuleWidth * 2.5);
          ruled = true;
        } else if (c >= first.size() || first[c] != over[c]) {
          showText(font, x, baseline, over.substr(c, 1));
        }
      }
    }
    // The rules were only gathered as a path so far; one stroke draws them all.
    if (ruled) {
      cairo_set_line_width(cr, kRuleWidth);
      cairo_stroke(cr);
    }
  }

  PrintResult check() {
    // The errno comes first because it tells the cause, where cairo's status would say just that
    // writing failed.
    if (writeErrno != 0) return writeFailure(writeErrno, target);
    const cairo_status_t status = cairo_status(cr);
    if (status != CAIRO_STATUS_SUCCESS)
      return failure(kWriteFailed,
                     std::string("Cannot draw the PDF: ") + cairo_status_to_string(status) + ": " +
                         target.string(),
                     target);
    return {};
  }

  // Draws what was gathered and leaves the state ready for an empty page without a letterhead. A
  // mark with no letterhead lines set takes no room.
  PrintResult endPage() {
    double top = kMargin;
    if (letterheadHere && !letterhead.empty()) {
      drawLetterhead(top);
      top += kLetterheadLines * pitch;
    }
    double baseline = top + ascent;
    for (const PageRow& row : rows) {
      drawRow(row, baseline);
      baseline += pitch;
    }
    cairo_show_page(cr);
    ++pages;
    rows.clear();
    letterheadHere = false;
    return check();
  }

  bool failed() const { return !firstFailure.ok(); }
  // Keeps the first failure, since later ones usually follow from it.
  PrintResult fail(PrintResult r) {
    if (!failed()) firstFailure = std::move(r);
    return firstFailure;
  }
};

double PdfOutput::ColumnWidth(const PaperSize& paper) {
  // On Letter (612 - 72) / 80 = 6.75 is held to 6; a sheet 432 points wide gets 4.5.
  return std::min(kWidestColumn, (paper.width - 2 * kMargin) / kColumns);
}

int PdfOutput::MarginColumns(const PaperSize& paper) {
  // Centred, on the grid's own columns.
  const double advance = ColumnWidth(paper);
  // Adding 0.5 before the cut rounds to the nearest column. Letter has (612 - 480) / 2 / 6 = 11
  // columns; A4, 595 points wide, has 9.6 and so gets 10.
  return static_cast<int>((paper.width - kColumns * advance) / 2 / advance + 0.5);
}

PdfOutput::PdfOutput(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PdfOutput::~PdfOutput() = default;

std::unique_ptr<PdfOutput> PdfOutput::Open(const fs::path& path, const PaperSize& paper,
                                           std::string_view title, PrintResult& result) {
  auto m = std::make_unique<Impl>();
  m->target = path;
  std::string why;
  cairo_font_face_t* face = monospacedFace(why);
  // Looked for before the file is created, so a missing font leaves nothing on disk.
  if (!face) {
    result = failure(kErrNoFont, why, path);
    return nullptr;
  }
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // Built up in steps: GCC 12 at -O3 warns falsely on a literal added to a temporary string.
  std::string partial = ".";
  partial += path.filename().string();
  partial += ".partial-";
  partial += std::to_string(::getpid());
  // In the target's own folder, because rename works only within one file system.
  m->partial = folder / partial;
  m->fd = ::open(m->partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (m->fd < 0) {
    const int e = errno;
    // Nothing was opened, so the destructor must not remove a file of this name.
    m->partial.clear();
    result = writeFailure(e, path);
    return nullptr;
  }
  // Held while the file is at work, before its first byte (see RemoveAbandonedPdfs). Where the
  // file system keeps no locks the sweep cannot tell, and so removes nothing.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  (void)::fcntl(m->fd, F_OFD_SETLK, &lock);
  m->surface =
      cairo_pdf_surface_create_for_stream(&Impl::write, m.get(), paper.width, paper.height);
  const std::string titleText(title);
  cairo_pdf_surface_set_metadata(m->surface, CAIRO_PDF_METADATA_TITLE, titleText.c_str());
  cairo_pdf_surface_set_metadata(m->surface, CAIRO_PDF_METADATA_CREATOR, "Gearwick");
  m->cr = cairo_create(m->surface);
  m->layOut(face, paper);
  cairo_set_source_rgb(m->cr, 0, 0, 0);
  // A context made on a failed surface carries that surface's error, so this one check covers the
  // steps since the surface was created. Returning destroys the Impl and with it the temporary
  // file.
  if (PrintResult r = m->check(); !r.ok()) {
    result = r;
    return nullptr;
  }
  result = {};
  return std::unique_ptr<PdfOutput>(new PdfOutput(std::move(m)));
}

void PdfOutput::SetLetterhead(std::vector<std::string> cp437Lines) {
  impl_->letterhead.clear();
  for (const std::string& line : cp437Lines) impl_->letterhead.emplace_back(trimmed(line));
}

void PdfOutput::LetterheadOnThisPage() {
  Impl& m = *impl_;
  // No room left above the rows: the letterhead starts the next sheet.
  if (!m.failed() && m.rows.size() >= static_cast<std::size_t>(kLines))
    if (PrintResult r = m.endPage(); !r.ok()) (void)m.fail(r);  // given again by the next write
  // Set after endPage, which clears the mark. With 58 rows waiting the letterhead goes above them;
  // with 59 or more they are drawn first and it opens the next sheet.
  m.letterheadHere = true;
}

PrintResult PdfOutput::WriteRow(std::span<const std::string> layers) {
  Impl& m = *impl_;
  if (m.failed()) return m.firstFailure;
  PageRow row;
  row.layers.assign(layers.begin(), layers.end());
  // A row without layers is a blank line, and drawRow reads the first layer unasked.
  if (row.layers.empty()) row.layers.emplace_back();
  m.rows.push_back(std::move(row));
  // A page longer than the grid (a report of longer pages) goes on to another sheet.
  if (m.rows.size() >= static_cast<std::size_t>(kLines + (m.letterheadHere ? 0 : kLetterheadLines)))
    if (PrintResult r = m.endPage(); !r.ok()) return m.fail(r);
  return {};
}

PrintResult PdfOutput::WriteFormFeed() {
  Impl& m = *impl_;
  if (m.failed()) return m.firstFailure;
  // A page marked for a letterhead is drawn even without rows.
  if (m.rows.empty() && !m.letterheadHere) return {};
  if (PrintResult r = m.endPage(); !r.ok()) return m.fail(r);
  return {};
}

PrintResult PdfOutput::Finish() {
  Impl& m = *impl_;
  if (m.failed()) return m.firstFailure;
  // A report with nothing printed still gets one blank page. After the first page, a letterhead
  // mark alone adds none.
  if (!m.rows.empty() || m.pages == 0)
    if (PrintResult r = m.endPage(); !r.ok()) return m.fail(r);
  cairo_destroy(m.cr);
  m.cr = nullptr;
  // Writes the rest of the document through Impl::write, so errors are looked at only after it.
  // The context is released first and the status read before the surface goes.
  cairo_surface_finish(m.surface);
  const cairo_status_t status = cairo_surface_status(m.surface);
  cairo_surface_destroy(m.surface);
  m.surface = nullptr;
  if (m.writeErrno != 0) return m.fail(writeFailure(m.writeErrno, m.target));
  if (status != CAIRO_STATUS_SUCCESS)
    return m.fail(failure(kWriteFailed,
                          std::string("Cannot make the PDF: ") + cairo_status_to_string(status),
                          m.target));
  // Renamed before it is closed, so that its lock tells a sweep it is at work until it has
  // its own name.
  if (::fsync(m.fd) != 0) return m.fail(writeFailure(errno, m.target));
  // Comes after the fsync, so the name never points to contents not yet on disk. When either
  // fails, the destructor removes the temporary file.
  if (::rename(m.partial.c_str(), m.target.c_str()) != 0)
    return m.fail(writeFailure(errno, m.target));
  // The file now belongs to the target's name and is no longer the destructor's to remove.
  m.partial.clear();
  const int closed = ::close(m.fd);
  m.fd = -1;
  // A failed close can mean lost data, so the renamed file is taken away again.
  if (closed != 0) {
    const int e = errno;
    ::unlink(m.target.c_str());
    return m.fail(writeFailure(e, m.target));
  }
  return {};
}

std::vector<fs::path> RemoveAbandonedPdfs(const fs::path& folder) {
  std::vector<fs::path> removed;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    const auto at = name.rfind(".partial-");
    // For ".a.pdf.partial-77" the part between the first dot and the last ".partial-" is "a.pdf",
    // which passes. Other hidden files are passed over.
    if (name.front() != '.' || at == std::string::npos || !IsPdfName(name.substr(1, at - 1)) ||
        !entry.is_regular_file(ec) || entry.file_size(ec) == 0)
      continue;
    const int fd = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The kernel sets F_UNLCK when nothing stands against the lock asked about. Such locks belong
    // to the open file and not the process, so a writer within this same process is noticed too.
    const bool free = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
    ::close(fd);
    if (free && ::unlink(entry.path().c_str()) == 0) removed.push_back(entry.path());
  }
  return removed;
}

}  // namespace gw
