/*
 * Keeps the table of shell subcommands and finds an entry by exact, case-sensitive name; a new
 * command needs one more row here.
 */
#include "admin/admin.h"

#include "admin/backup_command.h"
#include "admin/check_command.h"
#include "admin/export_command.h"

namespace gw::admin {

std::span<const Subcommand> Subcommands() {
  // Static, because the returned span and the pointers FindSubcommand hands out refer into it.
  static const Subcommand commands[] = {
      {"check", "check the data files (--repair rebuilds damaged keys)", CheckCommand},
      {"backup", "copy the data files, all from one moment, to a new folder or .tar.gz",
       BackupCommand},
      {"export", "write one CSV file per data file, for a spreadsheet", ExportCommand},
  };
  return commands;
}

const Subcommand* FindSubcommand(std::string_view name) {
  for (const Subcommand& c : Subcommands()) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

}  // namespace gw::admin
