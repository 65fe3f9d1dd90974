// The report engine: prints the bands of a report layout, page by page, to a printer port, a
// CUPS queue, a device or a file. Reports, the report frame and the text viewer print only
// through it; they never print a page header or footer themselves.
//
// LAYOUT. A layout is constant bytes in the stored format of report_layout.h (header, bands,
// string table), built at compile time from a description. PrepareReport reads and checks it;
// a layout it cannot read is refused whole, and nothing else can be done with the report.
//
// BINDING. BindReport takes the page counter (a short), the line counter (a byte), the device
// name (text) and then every field's variable in slot order (band by band, item by item).
// Counters the layout does not have are passed as null. Each variable must have the type and
// size its field names; the engine reads them when it prints a band and writes the counters.
//
// PAGES. Let L be the layout's page length (59) less the lines the page footer prints (a row
// holding only FORMFEED prints none; it ends the page).
//   - A page starts when the first band of it is printed: the page counter goes up by one and
//     the page header band is printed first. So a page never holds only a header, and the
//     report never ends on one.
//   - PrintBand n prints band n, counting every band of the layout from 1, headers and
//     footers included, at the current line. A band that does not fit in what is left of L
//     first ends the page (page footer) and goes whole to the top of the next, below its
//     header; only a band taller than a fresh page is split at the page's end.
//   - EndReport ends the last page with the page footer. A report that printed nothing still
//     gets page 1: its header and footer.
//   - The line counter holds the lines printed on the current page, after every band.
// A band's rows print blank where no item is; fields print in their width through their
// pictures (a number too wide shows the picture's overflow mark, never cut digits; text is cut
// or padded). The carriage-return control goes back to column 1 of the same row; what follows
// is an overprint, which printers receive and files drop (printer.h says what each target
// gets).
//
// TARGETS. The device name is read at OpenReport (printer.h has the whole table):
//   LPT1-4, COM1-4   a CUPS queue or a device path through GEARWICK_LPTn/COMn; a raw queue or
//                    a device gets code page 437 with CR LF, form feeds and real overprints,
//                    a queue with a driver UTF-8 text
//   anything else    a file, created or overwritten, in UTF-8 with form feeds kept and
//                    overprints dropped (the screen spool is such a file)
//
// LIFECYCLE. Prepare, Bind, then any number of Open ... PrintBand ... End runs, and Release
// (also by the destructor) on every way out. Release without End closes the device: a CUPS job
// is not sent, a file keeps what was written.
//
// ERRORS. OpenReport, PrintBand and EndReport return a PrintResult (code 0 when all went well)
// and set the program's error register; callers must check it. Codes are those of printer.h,
// and 101 for a damaged layout or a binding that does not fit it, 37 for a report not open.
// After a failure the run is over: further bands fail the same way, EndReport closes and
// reports it, and a file half written is removed.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/printer.h"
#include "platform/report/report_layout.h"
#include "platform/text/fields.h"

namespace gw {

// A variable bound to a field: where it is and what it holds.
struct ReportVar {
  VarType type;
  const unsigned char* at;
  std::uint16_t size;
  std::uint8_t decimals = 0;

  template <std::size_t N>
  ReportVar(const Text<N>& t)  // NOLINT: bound as written, like the screen's fields
      : type(VarType::Text), at(reinterpret_cast<const unsigned char*>(t.bytes)), size(N) {}
  ReportVar(const Byte& v) : type(VarType::Byte), at(&v), size(1) {}     // NOLINT
  ReportVar(const Short& v) : type(VarType::Short), at(v.b), size(2) {}  // NOLINT
  ReportVar(const Long& v) : type(VarType::Long), at(v.b), size(4) {}    // NOLINT
  template <std::size_t N, int D>
  ReportVar(const Packed<N, D>& p)  // NOLINT
      : type(VarType::Decimal), at(p.b), size(N), decimals(D) {}
  // A text variable given by its bytes (a queue entry, a record area).
  static ReportVar TextArea(std::span<const char> bytes) {
    return ReportVar(VarType::Text, reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<std::uint16_t>(bytes.size()));
  }

 private:
  ReportVar(VarType t, const unsigned char* a, std::uint16_t s) : type(t), at(a), size(s) {}
};

class Report {
 public:
  Report();
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  PrintResult Prepare(std::span<const unsigned char> layout);
  PrintResult Bind(Short* pageCounter, Byte* lineCounter, std::span<const char> deviceName,
                   std::initializer_list<ReportVar> fields);
  PrintResult Bind(Short* pageCounter, Byte* lineCounter, std::span<const char> deviceName,
                   std::span<const ReportVar> fields);
  PrintResult Open();
  PrintResult PrintBand(int band);
  PrintResult End();
  void Release();

  bool IsOpen() const;
  // The page being printed (0 before the first), as the page counter shows it.
  int Page() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The operations under the names the procedures use.
PrintResult PrepareReport(Report& report, std::span<const unsigned char> layout);
PrintResult BindReport(Report& report, Short* pageCounter, Byte* lineCounter,
                       std::span<const char> deviceName, std::initializer_list<ReportVar> fields);
PrintResult OpenReport(Report& report);
PrintResult PrintBand(Report& report, int band);
PrintResult EndReport(Report& report);
void ReleaseReport(Report& report);

}  // namespace gw
