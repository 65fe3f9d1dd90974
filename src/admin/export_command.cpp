#include "admin/export_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "admin/interrupts.h"
#include "admin/shop_files.h"
#include "platform/text/cp437.h"
#include "platform/text/date.h"
#include "platform/text/number.h"

namespace gw::admin {

const char* const kExportHelp =
    "Usage: gearwick export DIR\n"
    "Writes one CSV file per data file into DIR (made when missing; files of the same names\n"
    "are replaced): COMPANY.csv, CUSTOMER.csv, ORDERS.csv, ITEM.csv, PRODUCT.csv, STATE.csv.\n"
    "RFC 4180, UTF-8 with a byte-order mark (so that spreadsheets take it for UTF-8), a header\n"
    "row of field names, amounts as decimal numbers with a point, dates as YYYY-MM-DD, ZIP\n"
    "codes and phone numbers as text with their leading zeros; an empty ZIP, phone or date is\n"
    "an empty field. Each file is read as it stands while stations keep working; to export one\n"
    "moment of all files, export a backup (gearwick backup, then export in its folder).\n"
    "\n"
    "  --help     display this help and exit\n"
    "\n"
    "Exit status: 0 every file written, 1 written but some values could not be read (each is\n"
    "named on standard error and left empty), 2 nothing written.\n"
    "Reads the files of the current directory, or of the server GEARWICK_DATABASE names.\n";

namespace {

// Fields shown as digits with leading zeros, and how many digits they have.
struct DigitField {
  std::string_view name;
  int digits;
};
constexpr DigitField kDigitFields[] = {
    {"COM:ZIP", 5},       {"CUS:ZIP", 5},         {"ORD:SHIPZIP", 5},       {"PRO:ZIP", 5},
    {"COM:PHONEAREA", 3}, {"CUS:PHONEAREA", 3},   {"COM:PHONENUMBER", 7},   {"CUS:PHONENUMBER", 7},
    {"PRO:PHONE", 10},    {"PRO:PHONE2", 10},
};
constexpr std::string_view kDateFields[] = {"ORD:ORDERDATE"};

int digitsOf(std::string_view name) {
  for (const DigitField& d : kDigitFields) {
    if (d.name == name) return d.digits;
  }
  return 0;
}

bool isDate(std::string_view name) {
  for (std::string_view d : kDateFields) {
    if (d == name) return true;
  }
  return false;
}

std::int64_t integerAt(std::span<const unsigned char> bytes, FieldType type) {
  switch (type) {
    case FieldType::Byte:
      return bytes[0];
    case FieldType::Short:
      return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
    default: {
      std::uint32_t u = 0;
      for (int i = 3; i >= 0; --i) u = u << 8 | bytes[static_cast<std::size_t>(i)];
      return static_cast<std::int32_t>(u);
    }
  }
}

// Code page 437 text as UTF-8. Tabs and line breaks stay what they are (the screen shows
// them as glyphs); a NUL shows as a blank.
std::string textOf(std::span<const unsigned char> bytes) {
  std::size_t end = bytes.size();
  while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == 0)) --end;
  std::string out;
  for (std::size_t i = 0; i < end; ++i) {
    const unsigned char c = bytes[i];
    if (c == '\t' || c == '\n' || c == '\r') {
      out += static_cast<char>(c);
    } else {
      const char one = static_cast<char>(c);
      out += Cp437ToUtf8(std::string_view(&one, 1));
    }
  }
  return out;
}

// RFC 4180: quoted when it holds a comma, a quote or a line break, and always for digits that
// must stay text.
std::string quoted(const std::string& value, bool always) {
  if (!always && value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// A CSV file written under another name until every file of the export is complete; removed
// on every way out unless it took its name.
class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& final)
      : final_(final), partial_(final.string() + ".partial-" + std::to_string(::getpid())) {}
  ~OutputFile() {
    if (f_) std::fclose(f_);
    if (!partial_.empty()) ::unlink(partial_.c_str());
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::filesystem::path& final() const { return final_; }
  bool open() { return (f_ = std::fopen(partial_.c_str(), "wb")) != nullptr; }
  bool write(const std::string& line) {
    return std::fwrite(line.data(), 1, line.size(), f_) == line.size();
  }
  // On the disk, under its work name.
  bool finish() {
    const bool ok = std::fflush(f_) == 0 && ::fsync(fileno(f_)) == 0;
    const bool closed = std::fclose(f_) == 0;
    f_ = nullptr;
    return ok && closed;
  }
  bool takeName() {
    if (std::rename(partial_.c_str(), final_.c_str()) != 0) return false;
    partial_.clear();
    return true;
  }
  std::string partialName() const { return partial_.string(); }

 private:
  std::filesystem::path final_, partial_;
  FILE* f_ = nullptr;
};

// Every shop file opened for the export (each with its own record buffer) before anything is
// written, so that one that cannot be read is reported first; those this export opened are
// closed again however it ends. A file the station had open already (a caller's) is read and
// left open.
class SourceFiles {
 public:
  struct Source {
    const FileDecl* decl;
    std::vector<unsigned char> buffer;
    FileDecl file;
    int open = 0;  // the open's code: 0, kErrAlreadyOpen or kErrNotFound
  };

  explicit SourceFiles(Station& station) : station_(station) {}
  ~SourceFiles() {
    for (Source& s : sources_) {
      if (s.open == 0) station_.CloseFile(s.file);
    }
  }
  SourceFiles(const SourceFiles&) = delete;
  SourceFiles& operator=(const SourceFiles&) = delete;

  // False, with the file's name, when one cannot be opened for reading.
  bool openAll(std::string& failed) {
    sources_.reserve(ShopFiles().size());
    for (const FileDecl* decl : ShopFiles()) {
      Source& s = sources_.emplace_back();
      s.decl = decl;
      s.buffer.assign(decl->recordLength, 0);
      s.file = WithBuffer(*decl, s.buffer);
      station_.OpenFile(s.file, kOpenShared);
      s.open = station_.ErrorCode();
      if (s.open != 0 && s.open != kErrNotFound && s.open != kErrAlreadyOpen) {
        failed = std::string(decl->name);
        s.open = kErrNotFound;  // nothing to close
        return false;
      }
    }
    return true;
  }
  bool anyExists() const {
    for (const Source& s : sources_) {
      if (s.open != kErrNotFound) return true;
    }
    return false;
  }
  std::vector<Source>& all() { return sources_; }

 private:
  Station& station_;
  std::vector<Source> sources_;
};

std::string headerLine(const FileDecl& decl) {
  std::string line = "\xEF\xBB\xBF";  // byte-order mark
  for (std::size_t i = 0; i < decl.fields.size(); ++i) {
    if (i) line += ',';
    line += quoted(std::string(decl.fields[i].name), false);
  }
  return line + "\r\n";
}

// One record as a CSV line; each field whose bytes hold no value of its type is named on
// `err`, counted in `unreadable` and left empty.
std::string recordLine(const FileDecl& decl, std::span<const unsigned char> record,
                       std::int32_t pointer, std::ostream& err, int& unreadable) {
  std::string line, value;
  for (std::size_t i = 0; i < decl.fields.size(); ++i) {
    const FieldDesc& field = decl.fields[i];
    if (!FieldText(field, record, value)) {
      ++unreadable;
      err << decl.name << ": record " << pointer << ": " << field.name
          << " holds no value of its type; left empty\n";
    }
    if (i) line += ',';
    line += quoted(value, digitsOf(field.name) > 0 && !value.empty());
  }
  return line + "\r\n";
}

std::string errorText(const Station& station) {
  const ErrorState& e = station.Error();
  return e.text.empty() ? StandardErrorText(e.code) : e.text;
}

// Writes one file's records, in the order of its first key (customers by account, orders by
// number, lines by order and item), and puts the file on the disk. The count of records, or
// -1 once the reason is on `err`.
long long writeRecords(Station& station, SourceFiles::Source& source, OutputFile& output,
                       std::ostream& err, int& unreadable) {
  const std::string name(source.decl->name);
  bool ok = output.write(headerLine(*source.decl));
  long long records = 0;
  if (source.open != kErrNotFound) station.SetKeyOrder(source.file, source.decl->keys[0]);
  while (source.open != kErrNotFound && ok) {
    station.NextRecord(source.file);
    const int code = station.ErrorCode();
    if (code == kErrNoRecord) break;
    if (code != 0) {
      err << "gearwick export: " << name << ": " << errorText(station) << "; nothing written\n";
      return -1;
    }
    if (InterruptGuard::Interrupted()) {
      err << "gearwick export: interrupted; nothing written\n";
      return -1;
    }
    ok = output.write(recordLine(*source.decl, source.buffer, station.RecordPointer(source.file),
                                 err, unreadable));
    ++records;
  }
  if (!output.finish() || !ok) {
    err << "gearwick export: cannot write " << output.final().string() << ": "
        << std::strerror(errno) << "; nothing written\n";
    return -1;
  }
  return records;
}

}  // namespace

bool FieldText(const FieldDesc& field, std::span<const unsigned char> record, std::string& text) {
  text.clear();
  const auto bytes = record.subspan(field.offset, field.size);
  if (field.type == FieldType::Text) {
    text = textOf(bytes);
    return true;
  }
  if (field.type == FieldType::Packed) {
    const auto value = LoadDecimal(bytes, field.decimals);
    if (!value) return false;
    if (const int digits = digitsOf(field.name); digits > 0) {
      if (value->IsZero()) return true;
      if (value->IsNegative()) return false;
      text = value->ToText();
      if (text.size() < static_cast<std::size_t>(digits)) {
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
      }
      return true;
    }
    text = value->ToText();
    return true;
  }
  const std::int64_t n = integerAt(bytes, field.type);
  if (isDate(field.name)) {
    if (n == 0) return true;
    if (n < 1 || n > kLastDay) return false;
    const CivilDate d = DateParts(static_cast<std::int32_t>(n));
    char iso[16];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", d.year, d.month, d.day);
    text = iso;
    return true;
  }
  text = std::to_string(n);
  return true;
}

int ExportFiles(Station& station, const std::filesystem::path& dir, std::ostream& out,
                std::ostream& err, std::string_view source) {
  SourceFiles sources(station);
  if (std::string failed; !sources.openAll(failed)) {
    err << "gearwick export: " << failed << ": " << errorText(station)
        << (station.ErrorCode() == kErrBadKeys ? " (gearwick check --repair rebuilds the keys)"
                                               : "")
        << "; nothing written\n";
    return 2;
  }
  if (!sources.anyExists()) {
    err << "gearwick export: no data files" << (source.empty() ? "" : " ") << source
        << "; nothing written\n";
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir, ec)) {
    err << "gearwick export: cannot make the folder " << dir.string() << "; nothing written\n";
    return 2;
  }
  InterruptGuard interrupts;
  std::vector<std::unique_ptr<OutputFile>> outputs;
  std::vector<long long> counts;
  int unreadable = 0;
  for (SourceFiles::Source& s : sources.all()) {
    auto& output = outputs.emplace_back(
        std::make_unique<OutputFile>(dir / (std::string(s.decl->name) + ".csv")));
    if (!output->open()) {
      err << "gearwick export: cannot write " << output->partialName() << ": "
          << std::strerror(errno) << "; nothing written\n";
      return 2;
    }
    const long long records = writeRecords(station, s, *output, err, unreadable);
    if (records < 0) return 2;
    counts.push_back(records);
  }
  for (auto& output : outputs) {
    if (!output->takeName()) {
      err << "gearwick export: cannot name " << output->final().string() << ": "
          << std::strerror(errno) << '\n';
      return 2;
    }
  }
  long long total = 0;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    out << outputs[i]->final().string() << ": " << Grouped(counts[i])
        << (counts[i] == 1 ? " record\n" : " records\n");
    total += counts[i];
  }
  out << "Exported " << Grouped(total) << (total == 1 ? " record" : " records") << " to "
      << dir.string() << '\n';
  return unreadable > 0 ? 1 : 0;
}

int ExportShop(const std::filesystem::path& folder, const std::filesystem::path& dir,
               std::ostream& out, std::ostream& err) {
  if (OnServer()) {
    auto station = StationFromEnvironment(folder);
    return ExportFiles(*station, dir, out, err, "on the server");
  }
  // Looked for before a station joins the folder, which would leave its own files there.
  bool any = false;
  std::error_code ec;
  for (const FileDecl* file : ShopFiles()) {
    any = any ||
          std::filesystem::symlink_status(folder / (std::string(file->name) + ".gwd"), ec).type() !=
              std::filesystem::file_type::not_found;
  }
  if (!any) {
    err << "gearwick export: no data files in " << folder.string() << "; nothing written\n";
    return 2;
  }
  const auto station = FolderStation(folder);
  return ExportFiles(*station, dir, out, err, "in " + folder.string());
}

int ExportCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  for (const auto& a : args) {
    if (a == "--help") {
      out << kExportHelp;
      return 0;
    }
  }
  if (args.size() != 1 || args[0].empty() || args[0].starts_with("-")) {
    err << "Usage: gearwick export DIR\n"
        << "Try 'gearwick export --help' for more information.\n";
    return 2;
  }
  return ExportShop(std::filesystem::current_path(), args[0], out, err);
}

}  // namespace gw::admin
