// gearwick check: whether a folder's data files are sound, and with --repair the keys of the
// damaged ones rebuilt as start-up rebuilds them.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "platform/data/datafile.h"

namespace gw::admin {

struct CheckReport {
  bool ran = false;            // false: the folder could not be checked (why says why)
  std::string why;
  std::vector<std::string> findings;  // "CUSTOMER: record 7: ..."
  std::vector<std::string> notes;     // what is worth knowing but not wrong
  std::vector<std::string> filesWithDamage;  // names of files whose own structure is damaged
  int filesChecked = 0;
  long long records = 0;
};

// Checks every data file of `folder` as it stands at one moment: each file on its own, then
// the references between them (an order's customer, a line's order and product).
CheckReport CheckFolder(const std::filesystem::path& folder);

// The same through a station's driver, for data on a server: every record read whole in
// pointer order, and the references between the files. The store keeps its own pages sound.
CheckReport CheckStation(Station& station);

// Prints the findings, the notes and the summary line.
void PrintCheckReport(const CheckReport& report, std::ostream& out);

// Exit status of a report: 0 sound, 1 findings, 2 could not run.
int CheckStatus(const CheckReport& report);

// The subcommand: gearwick check [--repair] [FOLDER].
int CheckCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

extern const char* const kCheckHelp;

}  // namespace gw::admin
