/*
 * Writes each of the shop's data files as a CSV file, reading through a station's driver, so a
 * folder and a server are handled alike. ExportFiles walks the files and their records, FieldText
 * turns one field into text, and quoted makes it a CSV value. Output goes to partial files in the
 * target folder, and these get their final names only after every one is complete. A failure
 * before that point leaves the earlier exports as they were, because the OutputFile destructors
 * remove the partials.
 */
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

// Returns 0 for a field not in the table, which callers read as "no fixed width".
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

// Reads little-endian bytes the same way on any machine: 0x39 0x30 gives 0x3039, which is 12345.
// The span must hold 1, 2 or 4 bytes for Byte, Short and the rest.
std::int64_t integerAt(std::span<const unsigned char> bytes, FieldType type) {
  switch (type) {
    case FieldType::Byte:
      return bytes[0];
    case FieldType::Short:
      // The cast to a signed type restores negative values: 0xFF 0xFF is 65535 unsigned and comes
      // out as -1.
      return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
    default: {
      std::uint32_t u = 0;
      // Starts at the highest byte, so each shift makes room for the next lower one.
      for (int i = 3; i >= 0; --i) u = u << 8 | bytes[static_cast<std::size_t>(i)];
      return static_cast<std::int32_t>(u);
    }
  }
}

// Code page 437 text as UTF-8. Tabs and line breaks stay what they are (the screen shows
// them as glyphs); a NUL shows as a blank.
std::string textOf(std::span<const unsigned char> bytes) {
  // Cuts the padding at the end only; blanks at the start or inside stay, and a field of nothing
  // but blanks and NULs becomes empty.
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
  // Plain values pass unchanged, so the file stays easy to read and a number is not marked as
  // text.
  if (!always && value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string out = "\"";
  for (char c : value) {
    // A quote inside is doubled: 5" bolt is written as "5"" bolt".
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// Owns one CSV file in the making. Destroyed early, it closes and deletes the partial; a finished
// export has set f to null and emptied partial, so nothing is left to do. It must not be copied,
// since the copy's end would delete the same file.
struct OutputFile {
  std::filesystem::path partial, final;
  FILE* f = nullptr;
  ~OutputFile() {
    if (f) std::fclose(f);
    if (!partial.empty()) ::unlink(partial.c_str());
  }
};

}  // namespace

// False means the bytes hold no value of the field's type, and text is then empty. An empty text
// with true is a field that is merely blank, so the two must be told apart by the result. The
// field's offset and size must lie within record.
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
      // Zero in a ZIP or phone field stands for "not given" and becomes an empty text, not 00000.
      if (value->IsZero()) return true;
      if (value->IsNegative()) return false;
      text = value->ToText();
      // ZIP 1234 with 5 digits gets one zero in front and becomes 01234; a longer value is not
      // cut.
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
    // Day 0 is a date not entered. Numbers below 1 or past kLastDay are refused before DateParts
    // is asked.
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
                std::ostream& err) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // This test decides, not the result above, because create_directories also returns false when
  // the folder was there already.
  if (!std::filesystem::is_directory(dir, ec)) {
    err << "gearwick export: cannot make the folder " << dir.string() << "; nothing written\n";
    return 2;
  }
  InterruptGuard interrupts;
  auto errorText = [&] {
    const ErrorState& e = station.Error();
    return e.text.empty() ? StandardErrorText(e.code) : e.text;
  };
  // Holds the finished partials until the renames. Pointers are needed: a growing vector would
  // copy plain OutputFile objects and destroy the old ones, deleting their files.
  std::vector<std::unique_ptr<OutputFile>> outputs;
  int unreadable = 0;
  long long total = 0;
  for (const FileDecl* decl : ShopFiles()) {
    const std::string name(decl->name);
    auto output = std::make_unique<OutputFile>();
    output->final = dir / (name + ".csv");
    // In the same folder as the final name, so the rename stays within one file system; the
    // process number keeps two exports on one machine apart.
    output->partial = dir / (name + ".csv.partial-" + std::to_string(::getpid()));
    output->f = std::fopen(output->partial.c_str(), "wb");
    if (!output->f) {
      err << "gearwick export: cannot write " << output->partial.string() << ": "
          << std::strerror(errno) << "; nothing written\n";
      return 2;
    }
    std::string line = "\xEF\xBB\xBF";  // byte-order mark
    for (std::size_t i = 0; i < decl->fields.size(); ++i) {
      if (i) line += ',';
      line += quoted(std::string(decl->fields[i].name), false);
    }
    line += "\r\n";
    bool ok = std::fwrite(line.data(), 1, line.size(), output->f) == line.size();

    std::vector<unsigned char> buffer(decl->recordLength);
    const FileDecl file = WithBuffer(*decl, buffer);
    station.OpenFile(file, kOpenShared);
    // Kept, because later calls change ErrorCode. A file not made yet is no failure here: it skips
    // the reading and gives a CSV with the header row alone.
    const int open = station.ErrorCode();
    // A file this station has open already (a caller's) is read and left open.
    if (open != 0 && open != kErrNotFound && open != kErrAlreadyOpen) {
      err << "gearwick export: " << name << ": " << errorText()
          << (open == kErrBadKeys ? " (gearwick check --repair rebuilds the keys)" : "")
          << "; nothing written\n";
      return 2;
    }
    long long records = 0;
    std::string value;
    // In the order of the file's first key: customers by account, orders by number, lines
    // by order and item.
    if (open == 0 || open == kErrAlreadyOpen) station.SetKeyOrder(file, decl->keys[0]);
    // Ends at the last record or at the first failed write; the latter is reported below, after
    // the file is closed.
    while ((open == 0 || open == kErrAlreadyOpen) && ok) {
      station.NextRecord(file);
      const int code = station.ErrorCode();
      if (code == kErrNoRecord) break;
      if (code != 0) {
        err << "gearwick export: " << name << ": " << errorText() << "; nothing written\n";
        station.CloseFile(file);
        return 2;
      }
      if (InterruptGuard::Interrupted()) {
        err << "gearwick export: interrupted; nothing written\n";
        station.CloseFile(file);
        return 2;
      }
      line.clear();
      for (std::size_t i = 0; i < decl->fields.size(); ++i) {
        const FieldDesc& field = decl->fields[i];
        // An unreadable value does not stop the export: the column stays in place but empty, the
        // record is named on err, and the exit status becomes 1.
        if (!FieldText(field, buffer, value)) {
          ++unreadable;
          err << name << ": record " << station.RecordPointer(file) << ": " << field.name
              << " holds no value of its type; left empty\n";
        }
        if (i) line += ',';
        // Digit fields are always quoted to keep leading zeros, but an empty one is left bare so
        // that it stays an empty field.
        line += quoted(value, digitsOf(field.name) > 0 && !value.empty());
      }
      line += "\r\n";
      ok = std::fwrite(line.data(), 1, line.size(), output->f) == line.size();
      ++records;
    }
    if (open == 0) station.CloseFile(file);
    // fflush hands the buffer to the system and fsync takes it to the disk, in that order, before
    // any file gets its final name.
    ok = ok && std::fflush(output->f) == 0 && ::fsync(fileno(output->f)) == 0;
    // fclose stands first so that it runs even when ok is already false; its own failure counts
    // too.
    ok = std::fclose(output->f) == 0 && ok;
    // Keeps the destructor from closing the file a second time.
    output->f = nullptr;
    if (!ok) {
      err << "gearwick export: cannot write " << output->final.string() << ": "
          << std::strerror(errno) << "; nothing written\n";
      return 2;
    }
    out << output->final.string() << ": " << Grouped(records)
        << (records == 1 ? " record\n" : " records\n");
    total += records;
    outputs.push_back(std::move(output));
  }
  for (auto& output : outputs) {
    // Replaces an older export of the same name in one step. Reached only when all files are
    // complete.
    if (std::rename(output->partial.c_str(), output->final.c_str()) != 0) {
      err << "gearwick export: cannot name " << output->final.string() << ": "
          << std::strerror(errno) << '\n';
      return 2;
    }
    // Tells the destructor that no partial is left to remove.
    output->partial.clear();
  }
  out << "Exported " << Grouped(total) << (total == 1 ? " record" : " records") << " to "
      << dir.string() << '\n';
  return unreadable > 0 ? 1 : 0;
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
  // Made only after the arguments are accepted, so a usage error opens no data.
  auto station = StationFromEnvironment();
  return ExportFiles(*station, args[0], out, err);
}

}  // namespace gw::admin
