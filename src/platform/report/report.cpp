/*
 * Turns the bands of a layout into pages of rows on a print output. Prepare parses the layout and
 * works out the room on a page, Bind needs that layout and keeps pointers to the caller's
 * variables, Open needs both, and PrintBand and End need the open output. A band is rendered from
 * the variables into row buffers, which are then written row by row while a running line count
 * decides where a page ends. The first write failure of a run is kept and returned by further
 * bands and by End.
 */
#include "platform/report/report.h"

#include <algorithm>
#include <cstring>

#include "platform/error.h"
#include "platform/text/number.h"
#include "platform/text/picture.h"

namespace gw {
namespace {

constexpr const char* kJobTitle = "Gearwick report";

bool isTextPicture(std::string_view picture) {
  return !picture.empty() && (picture[0] == 's' || picture[0] == 'S');
}

// Strips NUL bytes as well as blanks. The result is a view into the caller's bytes, empty when
// nothing else is there.
std::string_view trimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

Number numberOf(const ReportVar& v) {
  switch (v.type) {
    case VarType::Byte:
      return Number(v.at[0]);
    case VarType::Short:
      // The low byte comes first, and the step through int16_t restores the sign: bytes FE FF make
      // 0xFFFE, which is -2.
      return Number(static_cast<std::int16_t>(static_cast<std::uint16_t>(v.at[0] | v.at[1] << 8)));
    case VarType::Long: {
      std::uint32_t u = std::uint32_t(v.at[0]) | std::uint32_t(v.at[1]) << 8 |
                        std::uint32_t(v.at[2]) << 16 | std::uint32_t(v.at[3]) << 24;
      return Number(static_cast<std::int32_t>(u));
    }
    case VarType::Decimal:
      // Packed bytes that LoadDecimal cannot read give a default Number instead of an error.
      return LoadDecimal(std::span<const unsigned char>(v.at, v.size), v.decimals)
          .value_or(Number());
    case VarType::Text:
      break;
  }
  return Number();
}

// The field's text in exactly its width.
void formatField(const ParsedItem& f, const ReportVar& v, std::string& out) {
  bool number = true;
  if (v.type == VarType::Text) {
    std::string_view text(reinterpret_cast<const char*>(v.at), v.size);
    if (f.picture.empty() || isTextPicture(f.picture)) {
      number = false;
      out.assign(text);
    } else {
      // A number kept as text, shown through a number picture.
      Deformatted d = DeformatNumber(trimRight(text), f.picture);
      // Text that does not parse under the picture is shown as it stands, but still counts as a
      // number below: right-aligned, or all '#' when too wide.
      out = d.ok ? FormatPicture(d.value, f.picture) : std::string(text);
    }
  } else if (f.picture.empty()) {
    out = numberOf(v).ToText();
  } else {
    out = FormatPicture(numberOf(v), f.picture);
    number = !isTextPicture(f.picture);
  }
  const std::size_t w = f.width;
  // In a width of 5, the number 42 becomes three blanks and "42" and 123456 becomes "#####", while
  // the text "ABCDEFG" is cut to "ABCDE".
  if (out.size() > w) {
    if (number)
      out.assign(w, '#');
    else
      out.resize(w);
  } else if (out.size() < w) {
    if (number)
      out.insert(0, w - out.size(), ' ');
    else
      out.append(w - out.size(), ' ');
  }
}

// One printed line, kept between bands so that its strings are reused. Layers from count onward
// are always empty, which is why reset clears only those in use and carriageReturn can take an old
// one as it is.
struct Row {
  std::vector<std::string> layers{1};
  std::size_t count = 1;  // layers in use: the first printing, then one per carriage return
  bool formFeed = false;

  void reset() {
    for (std::size_t i = 0; i < count; ++i) layers[i].clear();
    count = 1;
    formFeed = false;
  }
  // Columns count from 1. Putting "AB" at column 5 of an empty layer makes it 6 long, with four
  // blanks in front. A later item overwrites an earlier one in the same layer, and a layer never
  // gets shorter.
  void put(std::size_t column, std::string_view s) {
    std::string& l = layers[count - 1];
    const std::size_t at = column - 1;
    if (l.size() < at + s.size()) l.resize(at + s.size(), ' ');
    std::memcpy(l.data() + at, s.data(), s.size());
  }
  void carriageReturn() {
    if (layers.size() == count) layers.emplace_back();
    ++count;
  }
  // A row holding nothing but a form feed ends the page without printing a line.
  bool printsLine() const {
    // Without a form feed even an empty row prints, as a blank line.
    if (!formFeed) return true;
    for (std::size_t i = 0; i < count; ++i)
      if (!layers[i].empty()) return true;
    return false;
  }
};

PrintResult fail(int code, std::string text, std::string_view device = {}) {
  SetError(code, text, device);
  return {code, std::move(text)};
}

}  // namespace

struct Report::Impl {
  bool prepared = false;
  bool bound = false;
  ParsedLayout layout;
  int header = -1;  // band indexes, -1 none
  int footer = -1;
  // Compared with line, which also counts the header's lines, so the room for body rows is
  // capacity less headerLines.
  int capacity = 0;     // body lines a page holds
  int headerLines = 0;  // the lines the header prints, 0 without one

  Short* pageVar = nullptr;
  Byte* lineVar = nullptr;
  // The device name and the variables stay in the caller's memory. The name must live until Open
  // has copied it, the variables until End, since the last footer reads them too.
  std::span<const char> device;
  std::vector<ReportVar> vars;

  std::unique_ptr<PrintOutput> output;
  std::string deviceName;
  PrintResult failure;  // the first failure of this run
  int page = 0;
  int line = 0;
  bool pageOpen = false;

  // Two buffers, because a split band prints a footer and a header while its own remaining rows
  // are still waiting in bodyRows.
  std::vector<Row> bodyRows, pageRows;
  std::string scratch;

  // Keeps the first failure and puts it back in the error register, whatever later call reports
  // it.
  PrintResult failed(PrintResult r) {
    if (failure.ok()) failure = r;
    SetError(failure.code, failure.text, deviceName);
    return failure;
  }

  // The caller's counters stop at 32767 and 255 instead of wrapping; page and line themselves
  // count on.
  void setCounters() {
    if (pageVar) *pageVar = static_cast<std::int16_t>(std::min(page, 32767));
    if (lineVar) *lineVar = static_cast<Byte>(std::min(line, 255));
  }

  void render(const ParsedBand& band, std::vector<Row>& rows) {
    // The buffer only grows, so rows past the band's height may hold an earlier band's text and
    // must not be printed.
    if (rows.size() < static_cast<std::size_t>(band.height)) rows.resize(band.height);
    for (int i = 0; i < band.height; ++i) rows[i].reset();
    for (const ParsedItem& it : band.items) {
      Row& row = rows[it.row - 1];
      switch (it.kind) {
        case LayoutItem::Kind::Text:
          row.put(it.column, it.text);
          break;
        case LayoutItem::Kind::Control:
          // Item order matters here: what follows a carriage return in the same row lands in the
          // next layer. Any other control is taken as a form feed.
          if (it.text == kCarriageReturn)
            row.carriageReturn();
          else
            row.formFeed = true;
          break;
        case LayoutItem::Kind::Field:
          formatField(it, vars[it.slot], scratch);
          row.put(it.column, scratch);
          break;
        case LayoutItem::Kind::Row:
          break;
      }
    }
  }

  // The form feed goes out after the row's text, and not at all if writing the text failed.
  PrintResult emit(const Row& row) {
    PrintResult r;
    if (row.printsLine())
      r = output->WriteRow(std::span<const std::string>(row.layers.data(), row.count));
    if (r.ok() && row.formFeed) r = output->WriteFormFeed();
    return r;
  }

  // Prints a header or footer band: never split, counted in the page's lines.
  PrintResult printPageBand(int index) {
    if (index < 0) return {};
    const ParsedBand& band = layout.bands[index];
    render(band, pageRows);
    for (int i = 0; i < band.height; ++i) {
      if (PrintResult r = emit(pageRows[i]); !r.ok()) return r;
      if (pageRows[i].printsLine()) ++line;
    }
    return {};
  }

  PrintResult startPage() {
    ++page;
    line = 0;
    pageOpen = true;
    // Must come before the header is rendered, so that a header field bound to the page counter
    // shows the new page.
    setCounters();
    return printPageBand(header);
  }

  // Writes no form feed of its own; one goes out only where a footer row carries the control. The
  // page number stays until startPage raises it.
  PrintResult endPage() {
    pageOpen = false;
    return printPageBand(footer);
  }

  PrintResult printBody(const ParsedBand& band) {
    if (!pageOpen)
      if (PrintResult r = startPage(); !r.ok()) return r;
    if (line + band.height > capacity && line > headerLines) {
      if (PrintResult r = endPage(); !r.ok()) return r;
      if (PrintResult r = startPage(); !r.ok()) return r;
    }
    // Rendered after any page break, so fields bound to the counters show the new page. It happens
    // once, so a split band's later rows keep these values.
    render(band, bodyRows);
    for (int i = 0; i < band.height; ++i) {
      // Splits a band taller than a page: with capacity 57 and a 4-line header, 60 rows print as
      // 53 and then 7. Testing before each row means no page is started after the last one.
      if (line >= capacity && line > headerLines) {
        if (PrintResult r = endPage(); !r.ok()) return r;
        if (PrintResult r = startPage(); !r.ok()) return r;
      }
      if (PrintResult r = emit(bodyRows[i]); !r.ok()) return r;
      if (bodyRows[i].printsLine()) ++line;
    }
    return {};
  }

  // Counts from the layout's items rather than rendered rows, because Prepare needs the number
  // before any variable is bound.
  int linesOf(int index) const {
    if (index < 0) return 0;
    const ParsedBand& band = layout.bands[index];
    std::vector<bool> onlyFormFeed(band.height, false), other(band.height, false);
    for (const ParsedItem& it : band.items) {
      if (it.kind == LayoutItem::Kind::Control && it.text == kFormFeed)
        onlyFormFeed[it.row - 1] = true;
      else if (it.kind != LayoutItem::Kind::Row)
        other[it.row - 1] = true;
    }
    int n = 0;
    for (int i = 0; i < band.height; ++i) n += (onlyFormFeed[i] && !other[i]) ? 0 : 1;
    return n;
  }
};

Report::Report() : impl_(std::make_unique<Impl>()) {}
Report::~Report() {
  Release();
}

PrintResult Report::Prepare(std::span<const unsigned char> bytes) {
  // Drops any open output and old binding first, so a layout that is then refused leaves the
  // report unprepared.
  Release();
  Impl& m = *impl_;
  std::string error;
  if (!ParseReportLayout(bytes, m.layout, error))
    return fail(kErrBadLayout, "Damaged report layout: " + error);
  m.header = m.footer = -1;
  for (std::size_t i = 0; i < m.layout.bands.size(); ++i) {
    if (m.layout.bands[i].kind == BandKind::PageHeader && m.header < 0)
      m.header = static_cast<int>(i);
    if (m.layout.bands[i].kind == BandKind::PageFooter && m.footer < 0)
      m.footer = static_cast<int>(i);
  }
  m.headerLines = m.linesOf(m.header);
  m.capacity = m.layout.pageLength - m.linesOf(m.footer);
  // Guarantees at least one body line on every page.
  if (m.capacity <= m.headerLines)
    return fail(kErrBadLayout, "Damaged report layout: header and footer fill the page");
  m.prepared = true;
  ClearError();
  return {};
}

PrintResult Report::Bind(Short* pageCounter, Byte* lineCounter, std::span<const char> deviceName,
                         std::initializer_list<ReportVar> fields) {
  // The span points into the list's own array, which is enough because the other Bind copies the
  // entries before it returns.
  return Bind(pageCounter, lineCounter, deviceName,
              std::span<const ReportVar>(fields.begin(), fields.size()));
}

PrintResult Report::Bind(Short* pageCounter, Byte* lineCounter, std::span<const char> deviceName,
                         std::span<const ReportVar> fields) {
  Impl& m = *impl_;
  // A refused binding leaves the report unbound, so Open fails until a Bind succeeds.
  m.bound = false;
  if (!m.prepared) return fail(kErrBadLayout, "The report has no layout");
  const ParsedLayout& l = m.layout;
  if ((pageCounter != nullptr) != (l.pageCounter != CounterType::None) ||
      (lineCounter != nullptr) != (l.lineCounter != CounterType::None))
    return fail(kErrBadLayout, "The counters bound do not match the layout");
  if (deviceName.size() != static_cast<std::size_t>(l.deviceLength))
    return fail(kErrBadLayout, "The device name is not as long as the layout says");
  if (fields.size() != l.fields.size())
    return fail(kErrBadLayout, "The layout has " + std::to_string(l.fields.size()) + " fields, " +
                                   std::to_string(fields.size()) + " were bound");
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const ParsedItem& f = l.fields[i];
    const ReportVar& v = fields[i];
    // Formatting later reads the bytes by type and size without checking again, so a mismatch has
    // to be caught here.
    if (v.type != f.type || v.size != f.size ||
        (f.type == VarType::Decimal && v.decimals != f.decimals))
      return fail(kErrBadLayout,
                  "Field " + std::to_string(i + 1) + " is bound to a variable of another type");
  }
  m.pageVar = pageCounter;
  m.lineVar = lineCounter;
  m.device = deviceName;
  m.vars.assign(fields.begin(), fields.end());
  m.bound = true;
  ClearError();
  return {};
}

PrintResult Report::Open() {
  Impl& m = *impl_;
  if (!m.prepared || !m.bound) return fail(kErrBadLayout, "The report is not prepared and bound");
  // A run still open is dropped without Finish before the new one starts.
  m.output.reset();
  m.deviceName.assign(trimRight(std::string_view(m.device.data(), m.device.size())));
  m.failure = {};
  m.page = m.line = 0;
  m.pageOpen = false;
  // The caller's counters go back to 0 even if opening the device then fails.
  m.setCounters();
  PrintResult r;
  m.output = PrintOutput::Open(m.deviceName, kJobTitle, r);
  return r;
}

PrintResult Report::PrintBand(int band) {
  Impl& m = *impl_;
  if (!m.output) return fail(kErrNotOpen, "The report is not open");
  if (!m.failure.ok()) return m.failed(m.failure);
  // A wrong band number is refused without being kept as the run's failure, so a later valid band
  // still prints.
  if (band < 1 || band > static_cast<int>(m.layout.bands.size()))
    return fail(kErrBadLayout, "The layout has no band " + std::to_string(band), m.deviceName);
  PrintResult r = m.printBody(m.layout.bands[band - 1]);
  m.setCounters();
  if (!r.ok()) return m.failed(r);
  ClearError();
  return {};
}

PrintResult Report::End() {
  Impl& m = *impl_;
  if (!m.output) return fail(kErrNotOpen, "The report is not open");
  PrintResult r = m.failure;
  // With no band printed, this opens page 1 with its header and the next step adds the footer.
  // After a failure all three steps are skipped.
  if (r.ok() && m.page == 0) r = m.startPage();
  if (r.ok() && m.pageOpen) r = m.endPage();
  if (r.ok()) r = m.output->Finish();
  // The output is closed on failure too, so a new run needs another Open. The binding stays and
  // can be used again.
  m.output.reset();
  m.setCounters();
  if (!r.ok()) return m.failed(r);
  ClearError();
  return {};
}

// Can be repeated harmlessly. The parsed layout stays in memory, but clearing prepared keeps Bind
// and Open from using it.
void Report::Release() {
  Impl& m = *impl_;
  m.output.reset();
  m.prepared = m.bound = false;
  m.vars.clear();
  m.pageVar = nullptr;
  m.lineVar = nullptr;
}

bool Report::IsOpen() const {
  return impl_->output != nullptr;
}
// Keeps the last run's number after End, until the next Open sets it to 0.
int Report::Page() const {
  return impl_->page;
}

PrintResult PrepareReport(Report& report, std::span<const unsigned char> layout) {
  return report.Prepare(layout);
}
PrintResult BindReport(Report& report, Short* pageCounter, Byte* lineCounter,
                       std::span<const char> deviceName, std::initializer_list<ReportVar> fields) {
  return report.Bind(pageCounter, lineCounter, deviceName, fields);
}
PrintResult OpenReport(Report& report) {
  return report.Open();
}
PrintResult PrintBand(Report& report, int band) {
  return report.PrintBand(band);
}
PrintResult EndReport(Report& report) {
  return report.End();
}
void ReleaseReport(Report& report) {
  report.Release();
}

}  // namespace gw
