// gearwick backup DEST: a copy of the shop's data files, all from one moment, taken while
// stations keep working, into a new folder or a .tar.gz, and checked before it counts.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>

namespace gw::admin {

// The subcommand: gearwick backup DEST (the files of the current directory).
int BackupCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// The same from a given folder.
int BackupFolder(const std::filesystem::path& from, const std::filesystem::path& dest,
                 std::ostream& out, std::ostream& err);

extern const char* const kBackupHelp;

}  // namespace gw::admin
