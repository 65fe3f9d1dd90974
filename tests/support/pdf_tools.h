// Reading a PDF back as a shop's own tools would: its text through `pdftotext -layout`, and its
// first page as a grey picture through `pdftoppm`, compared with a golden picture within a
// tolerance (fonts render a shade differently from one poppler to the next). Headers only.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace gw::testing {

// The standard output of a shell command.
inline std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

inline std::string Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// How pdftotext is to read the grid: the column width in points and the columns of the left
// margin, which are taken off every line.
struct PdfGrid {
  double columnWidth = 6;
  int marginColumns = 0;
};

// The text of one page (0: every page, pages parted by a form feed line "\f"), a line each,
// without trailing blanks and without the blank lines pdftotext adds after the last row.
inline std::vector<std::string> PdfTextLines(const std::filesystem::path& pdf, PdfGrid grid,
                                             int page = 0) {
  std::string pages = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  char fixed[32];
  std::snprintf(fixed, sizeof fixed, " -fixed %.4f", grid.columnWidth);
  const std::string text = Run("pdftotext -layout" + std::string(fixed) + " -enc UTF-8" + pages +
                               " '" + pdf.string() + "' -");
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty() && line.front() == '\f') {
      while (!lines.empty() && lines.back().empty()) lines.pop_back();
      line.erase(0, 1);
      if (page == 0) lines.push_back("\f");
      if (line.empty()) continue;
    }
    const std::size_t margin =
        std::min(line.find_first_not_of(' '), std::size_t(grid.marginColumns));
    lines.push_back(line.substr(std::min(margin, line.size())));
  }
  while (!lines.empty() && (lines.back().empty() || lines.back() == "\f")) lines.pop_back();
  return lines;
}

// A grey picture: width, height and one byte a pixel (0 black, 255 white).
struct GreyPicture {
  int width = 0, height = 0;
  std::string pixels;
};

inline GreyPicture ReadPgm(const std::filesystem::path& file) {
  GreyPicture p;
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int most = 0;
  in >> magic >> p.width >> p.height >> most;
  in.get();
  if (magic != "P5" || most != 255) return {};
  p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
  in.read(p.pixels.data(), static_cast<std::streamsize>(p.pixels.size()));
  return p;
}

// The first page at `dpi` as a grey picture, written to `pgm` (which is also returned).
inline GreyPicture RenderFirstPage(const std::filesystem::path& pdf,
                                   const std::filesystem::path& pgm, int dpi = 50) {
  std::filesystem::path stem = pgm;
  stem.replace_extension();
  Run("pdftoppm -gray -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile '" + pdf.string() +
      "' '" + stem.string() + "'");
  return ReadPgm(stem.string() + ".pgm");
}

// Where a word stands on the first page, in points from the top left corner.
struct WordBox {
  std::string text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

inline std::vector<WordBox> WordsOfFirstPage(const std::filesystem::path& pdf) {
  std::istringstream in(Run("pdftotext -bbox -f 1 -l 1 '" + pdf.string() + "' -"));
  std::vector<WordBox> words;
  for (std::string line; std::getline(in, line);) {
    WordBox w;
    const auto open = line.find("<word "), close = line.find("</word>");
    if (open == line.npos || close == line.npos) continue;
    if (std::sscanf(line.c_str() + open,
                    "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &w.xMin, &w.yMin,
                    &w.xMax, &w.yMax) != 4)
      continue;
    const auto start = line.find('>', open) + 1;
    w.text = line.substr(start, close - start);
    words.push_back(w);
  }
  return words;
}

// Paints a word's box white in a picture rendered at `dpi`, so that a text that changes from
// run to run (today's date) takes no part in a comparison.
inline void BlankOut(GreyPicture& p, const WordBox& w, int dpi) {
  const double scale = dpi / 72.0;
  const int x0 = std::max(0, static_cast<int>(w.xMin * scale) - 1);
  const int y0 = std::max(0, static_cast<int>(w.yMin * scale) - 1);
  const int x1 = std::min(p.width, static_cast<int>(w.xMax * scale) + 2);
  const int y1 = std::min(p.height, static_cast<int>(w.yMax * scale) + 2);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) p.pixels[static_cast<std::size_t>(y) * p.width + x] = '\xff';
}

// How much ink the first page holds: the sum of every pixel's darkness.
inline long long InkOfFirstPage(const std::filesystem::path& pdf) {
  const GreyPicture p = RenderFirstPage(pdf, pdf.string() + ".pgm", 100);
  long long ink = 0;
  for (unsigned char c : p.pixels) ink += 255 - c;
  return ink;
}

// Empty when the pictures are the same size and at most `share` of the pixels differ by more
// than a quarter of the grey scale (a rasterizer's shading differs by less); else what
// differs. The default lets a few glyphs change, not a rule or a line of text.
inline std::string ComparePictures(const GreyPicture& got, const GreyPicture& want,
                                   double share = 0.0002) {
  if (got.width != want.width || got.height != want.height)
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", golden " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  if (got.pixels.empty()) return "no picture";
  std::size_t differ = 0;
  for (std::size_t i = 0; i < got.pixels.size(); ++i) {
    const int d =
        static_cast<unsigned char>(got.pixels[i]) - static_cast<unsigned char>(want.pixels[i]);
    if (d > 64 || d < -64) ++differ;
  }
  if (static_cast<double>(differ) <= share * static_cast<double>(got.pixels.size())) return {};
  return std::to_string(differ) + " of " + std::to_string(got.pixels.size()) + " pixels differ";
}

}  // namespace gw::testing
