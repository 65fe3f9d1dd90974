// gearwick export DIR: one CSV file per data file, for a spreadsheet or the accountant.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "platform/data/datafile.h"

namespace gw::admin {

// The CSV text of one field of a record: text as UTF-8 without its trailing blanks, amounts
// with a decimal point, dates as ISO 8601, ZIP codes and phone numbers as digits with their
// leading zeros; not yet quoted. False when the stored bytes are no value of the field's type
// (the text is then empty).
bool FieldText(const FieldDesc& field, std::span<const unsigned char> record, std::string& text);

// Writes DIR/NAME.csv for every data file of `station`; a file not made yet gives a header
// alone. All files are written under other names first and take theirs only when every one
// is complete; what was written is reported then, and a file that cannot be read is reported
// before anything is written. With no data file at all nothing is made ("no data files"
// followed by `source`, "in /srv/shop").
int ExportFiles(Station& station, const std::filesystem::path& dir, std::ostream& out,
                std::ostream& err, std::string_view source = {});

// The export of the data of `folder`, or of the server GEARWICK_DATABASE names; a folder with
// no data file is left as it is (no station joins it).
int ExportShop(const std::filesystem::path& folder, const std::filesystem::path& dir,
               std::ostream& out, std::ostream& err);

// The subcommand: gearwick export DIR (the data of the current directory, or of the server
// GEARWICK_DATABASE names).
int ExportCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

extern const char* const kExportHelp;

}  // namespace gw::admin
