#include "admin/invoice_files.h"

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <ostream>

#include "core/records.h"
#include "platform/error.h"
#include "platform/report/pdf_device.h"
#include "platform/text/date.h"

namespace gw::admin {
namespace fs = std::filesystem;

InvoiceFiles::InvoiceFiles() = default;

InvoiceFiles::~InvoiceFiles() {
  for (const FileDecl* file : opened_) CloseFile(*file);
}

bool InvoiceFiles::Open(const InvoiceWriter& writer, std::string& why) {
  station_ = StationFromEnvironment();
  use_.emplace(*station_);
  for (const FileDecl* file : {&CUSTOMER, &ORDERS, &ITEM, &PRODUCT, &COMPANY}) {
    OpenFile(*file, kOpenShared);
    const int code = ErrorCode();
    if (code == 0) {
      opened_.push_back(file);
      continue;
    }
    // No shop's record yet: invoices without a letterhead.
    if (code == kErrNotFound && file == &COMPANY) continue;
    why =
        std::string(file->name) + ": " +
        (code == kErrNotFound ? "not made yet (start gearwick once in this folder)" : ErrorText()) +
        (code == kErrBadKeys ? " (gearwick check --repair rebuilds the keys)" : "");
    return false;
  }
  if (opened_.back() == &COMPANY && !writer.readLetterhead(letterhead_)) {
    why = "COMPANY: " + ErrorText();
    return false;
  }
  return true;
}

std::string FolderProblem(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return "no such folder: " + folder.string();
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return "cannot write in " + folder.string() + ": " + std::strerror(errno);
  return {};
}

std::string TargetProblem(const fs::path& file, bool force) {
  std::error_code ec;
  if (std::string problem =
          FolderProblem(file.has_parent_path() ? file.parent_path() : fs::path("."));
      !problem.empty())
    return problem;
  if (fs::is_directory(file, ec)) return file.string() + " is a folder";
  if (!force && fs::symlink_status(file, ec).type() != fs::file_type::not_found)
    return file.string() + " exists (--force replaces it)";
  return {};
}

void RemoveAbandoned(const fs::path& folder, std::ostream& out) {
  for (const fs::path& file : RemoveAbandonedPdfs(folder))
    out << "Removed " << file.string() << ", left by a run that was stopped\n";
}

bool IsPdfFile(const fs::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".pdf" && file.stem() != "";
}

std::optional<std::int32_t> ParseShellDate(std::string_view text) {
  auto number = [&](std::string_view part, int& out) {
    if (part.empty() || part.size() > 4) return false;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
    return ec == std::errc() && end == part.data() + part.size();
  };
  int month = 0, day = 0, year = 0;
  bool ok = false;
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    ok = number(text.substr(0, 4), year) && number(text.substr(5, 2), month) &&
         number(text.substr(8, 2), day);
  } else if (const auto a = text.find('/'), b = text.rfind('/'); a != b && a != text.npos) {
    ok = number(text.substr(0, a), month) && number(text.substr(a + 1, b - a - 1), day) &&
         number(text.substr(b + 1), year) && text.size() - b - 1 == 4;
  }
  if (!ok || year < 1801 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(month, year))
    return std::nullopt;
  return MakeDate(month, day, year);
}

std::string ErrorLine() {
  const std::string file = ErrorFileName();
  return ErrorText() + (file.empty() ? "" : " (" + file + ")");
}

}  // namespace gw::admin
