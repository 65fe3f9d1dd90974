// What the invoice commands (gearwick invoice, gearwick invoices) share: the invoice report,
// which lives above this library and is passed in from main; the shop's files opened for
// reading on the station the environment names, as the other commands read them, while
// stations keep working; the checks on a PDF's target; and the dates they take.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/datafile.h"

namespace gw::admin {

// The invoice report's two entries (reports/letterhead.h, reports/print_invoice.h).
struct InvoiceWriter {
  // The shop's letterhead from COMPANY, open; false after a read error.
  bool (*readLetterhead)(std::vector<std::string>& lines);
  // The invoice of the order in ORD into a PDF at `file`; false with `why` when not written.
  bool (*write)(const std::filesystem::path& file, const std::vector<std::string>& letterhead,
                std::string& why, const std::function<bool()>& stop);
};

// CUSTOMER, ORDERS, ITEM, PRODUCT and (when it is there) COMPANY, open shared on the program
// station for as long as this lives; closed again on every way out.
class InvoiceFiles {
 public:
  InvoiceFiles();
  ~InvoiceFiles();
  InvoiceFiles(const InvoiceFiles&) = delete;
  InvoiceFiles& operator=(const InvoiceFiles&) = delete;

  // False with `why` when the files cannot be read; the letterhead is read too.
  bool Open(const InvoiceWriter& writer, std::string& why);
  const std::vector<std::string>& letterhead() const { return letterhead_; }

 private:
  std::unique_ptr<Station> station_;
  std::optional<ProgramStationOverride> use_;
  std::vector<const FileDecl*> opened_;
  std::vector<std::string> letterhead_;
};

// Why no PDF can be written in `folder` (empty when one can): missing, or not writable.
std::string FolderProblem(const std::filesystem::path& folder);

// Why a PDF cannot be written at `file` (empty when it can): its folder missing or not
// writable, a folder of that name, or a file that exists and `force` not given.
std::string TargetProblem(const std::filesystem::path& file, bool force);

// Removes the temporary files that killed runs left in `folder` and names each on `out`.
void RemoveAbandoned(const std::filesystem::path& folder, std::ostream& out);

// True when the file's name ends in .pdf, in any case.
bool IsPdfFile(const std::filesystem::path& file);

// A day number from MM/DD/YYYY or YYYY-MM-DD; nullopt when it is no date of the calendar.
std::optional<std::int32_t> ParseShellDate(std::string_view text);

// The program's error register as a line: the text, and the file concerned.
std::string ErrorLine();

}  // namespace gw::admin
