// The subcommands for running a shop's installation from the shell (gearwick check, ...),
// beside the screens. Each is one file; this table is what main dispatches through.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace gw::admin {

struct Subcommand {
  std::string_view name;
  std::string_view summary;  // one line for gearwick --help
  int (*run)(std::span<const std::string> args, std::ostream& out, std::ostream& err);
};

std::span<const Subcommand> Subcommands();

// The subcommand of that name, or null.
const Subcommand* FindSubcommand(std::string_view name);

}  // namespace gw::admin
