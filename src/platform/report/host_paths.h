// DOS paths on a Linux host. The program speaks of drives and backslashes
// ("C:\KORLANG3\KORLANG.STY"); this one drive table turns them into host paths and back. It serves
// the style file, the report spool folder and the file picker alike.
//
// Drive C: is the host's root unless GEARWICK_DRIVE_C names another folder; any other drive X:
// exists only when the environment variable GEARWICK_DRIVE_X names a folder. A path without a
// drive is relative to the current directory. Host names are case-sensitive and DOS names are
// not: each component of a DOS path is matched against the folder's entries, exactly first,
// then ignoring letter case.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace gw {

class DriveTable {
 public:
  // The table of the process environment.
  static DriveTable FromEnvironment();
  // A table of explicit roots, for tests: roots[0] is A:, roots[25] is Z:; empty = no drive.
  explicit DriveTable(std::array<std::filesystem::path, 26> roots) : roots_(std::move(roots)) {}

  std::optional<std::filesystem::path> Root(char letter) const;
  bool DrivePresent(int number) const;  // 1 for A: to 26 for Z:

  // The host path of a DOS path; nullopt when it names a drive that does not exist.
  std::optional<std::filesystem::path> ToHost(std::string_view dosPath) const;
  // The DOS form of a host path: the drive whose root holds it (the deepest such root), then
  // the rest with backslashes; nullopt when no drive holds it.
  std::optional<std::string> ToDos(const std::filesystem::path& hostPath) const;

 private:
  std::array<std::filesystem::path, 26> roots_;
};

// The program's table, read from the environment once.
const DriveTable& ProgramDrives();

std::optional<std::filesystem::path> DosToHost(std::string_view dosPath);
// The current drive and directory, such as "C:\HOME\SHOP" is shown: "C:\home\shop".
std::string CurrentDirectory();
// Makes the directory current; a drive alone ("D:") goes to that drive's root. False on failure.
bool ChangeDirectory(std::string_view dosPath);
bool DrivePresent(int number);

}  // namespace gw
