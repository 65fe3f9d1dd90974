// DOS paths on a Linux host, and the host services the reports, the viewer and the file picker
// call on. The program speaks of drives and backslashes ("C:\KORLANG3\KORLANG.STY"); this one
// drive table turns them into host paths and back. It serves the style file, the report spool
// folder, the print files and the file picker alike.
//
// Drives. C: is the host's root unless GEARWICK_DRIVE_C names another folder; any other drive X:
// exists only when the environment variable GEARWICK_DRIVE_X names a folder. When no drive holds
// the folder the program was started in, that folder becomes the first free letter from D: on,
// so the current directory always has a DOS form. ".." never climbs above a drive's root.
//
// Names. Program text is code page 437 and host names are UTF-8: each component of a DOS path is
// converted, then matched against the folder's entries, exactly first, then ignoring letter
// case. A component that matches several entries only when case is ignored ("a.txt" beside
// "A.TXT", both asked for as "A.Txt") resolves to none of them, so an ambiguous name never opens
// the wrong file.
//
// Directory search. FindFirstFile and FindNextFile fill SearchRecord in its 43-byte layout. The
// record holds 12 characters of name at most; FileSearch keeps the whole host name of the entry
// beside it, and only that name may be opened (a cut name is for showing). Only regular files
// and folders are listed (a symbolic link counts as what it points to); FIFOs, sockets and
// devices never are. Names starting with a dot are left out unless the mask starts with one;
// "." and ".." are listed in every folder but a drive's root when folders are asked for.
//
// Masks match without regard to case: "*" any run of characters, "?" any one; a mask ending in
// ".*" also matches names without a dot ("*.*" matches every name), one ending in a lone "."
// matches only names without a dot.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/fields.h"

namespace gw {

class DriveTable {
 public:
  // The table of the process environment (and of the current directory, see above).
  static DriveTable FromEnvironment();
  // A table of explicit roots, for tests: roots[0] is A:, roots[25] is Z:; empty = no drive.
  explicit DriveTable(std::array<std::filesystem::path, 26> roots);

  std::optional<std::filesystem::path> Root(char letter) const;
  bool DrivePresent(int number) const;  // 1 for A: to 26 for Z:
  // True when the host folder is the root of one of the drives.
  bool IsDriveRoot(const std::filesystem::path& hostPath) const;

  // The host path of a DOS path; nullopt when it names a drive that does not exist.
  std::optional<std::filesystem::path> ToHost(std::string_view dosPath) const;
  // The DOS form of a host path: the drive whose root holds it (the deepest such root), then
  // the rest with backslashes, in code page 437; nullopt when no drive holds it.
  std::optional<std::string> ToDos(const std::filesystem::path& hostPath) const;

 private:
  std::array<std::filesystem::path, 26> roots_;
  std::array<std::filesystem::path, 26> canonical_;  // the roots as the host resolves them
};

// The program's table, read from the environment at first use.
const DriveTable& ProgramDrives();

// Makes another table the program's for as long as it lives (tests: drives of their own).
class ProgramDrivesOverride {
 public:
  explicit ProgramDrivesOverride(DriveTable table);
  ~ProgramDrivesOverride();
  ProgramDrivesOverride(const ProgramDrivesOverride&) = delete;
  ProgramDrivesOverride& operator=(const ProgramDrivesOverride&) = delete;

 private:
  DriveTable table_;
  const DriveTable* previous_;
};

std::optional<std::filesystem::path> DosToHost(std::string_view dosPath);

// --- Environment and directories ------------------------------------------------------------

// The variable's value; blank when it is unset.
std::string GetEnvironment(std::string_view name);
// The current drive and directory in DOS form: "C:\" at a root, "C:\home\shop" below it (no
// final backslash). Blank only when something outside the program moved to a folder that no
// drive holds.
std::string CurrentDirectory();
// Makes the directory current; a drive alone ("D:") goes to that drive's root. False (with
// ErrorCode 3 and the name) when it is no folder or names no drive.
bool ChangeDirectory(std::string_view dosPath);
bool DrivePresent(int number);
// True when the drive ("C", "c:") exists and its folder can be listed now.
bool DriveReady(std::string_view drive);
// Makes a host folder current, for a folder found by a directory search (its whole host name,
// which a DOS name may not reach). False (with ErrorCode 3) when it is no folder or no drive
// holds it.
bool ChangeHostDirectory(const std::filesystem::path& folder);

// --- Files -----------------------------------------------------------------------------------

// DOS access modes: 0 exists, 2 writable, 4 readable, 6 both. 0 when the name allows that
// access, otherwise the error code (2 not found, 5 access denied), also left in ErrorCode.
int TestFileAccess(std::string_view dosName, int mode = 0);
// Deletes a file (never a folder). 0 when deleted, otherwise the error code (2 not found,
// 5 access denied or a folder), also left in ErrorCode with the name for ReportFileError.
int RemoveFile(std::string_view dosName);

// --- Directory search ------------------------------------------------------------------------

inline constexpr std::uint8_t kAttributeReadOnly = 0x01;
inline constexpr std::uint8_t kAttributeDirectory = 0x10;
inline constexpr std::uint8_t kAttributeArchive = 0x20;

// The disk transfer area of the DOS find-first and find-next functions.
struct SearchRecord {
  unsigned char reserved[21];
  Byte attribute;  // kAttributeDirectory for a folder
  Short time;      // hours << 11 | minutes << 5 | seconds / 2, local time
  Short date;      // (year - 1980) << 9 | month << 5 | day; clamped to 1980-2107
  Long size;       // bytes; 0xFFFFFFFF for files of 4 GiB and more
  char name[13];   // code page 437, zero-terminated, at most 12 characters
};
static_assert(sizeof(SearchRecord) == 43);

// One search in progress: the record of the entry found last and its whole host name.
class FileSearch {
 public:
  SearchRecord record{};

  // The entry's whole name on the host (UTF-8, as the folder holds it) and its full host path.
  const std::string& HostName() const { return hostName_; }
  const std::filesystem::path& HostPath() const { return hostPath_; }
  // The whole name in code page 437, for showing; it may be longer than record.name.
  const std::string& DisplayName() const { return displayName_; }
  bool IsDirectory() const { return (record.attribute & kAttributeDirectory) != 0; }

 private:
  friend int FindFirstFile(std::string_view, FileSearch&, int);
  friend int FindNextFile(FileSearch&);
  struct Entry {
    std::string hostName;
    bool directory;
  };
  void fill(const Entry& e);

  std::filesystem::path folder_;
  std::vector<Entry> entries_;
  std::size_t next_ = 0;
  std::string hostName_;
  std::filesystem::path hostPath_;
  std::string displayName_;
};

// Searches the folder of a DOS pattern ("C:\DOCS\*.TXT"; a pattern without a folder searches
// the current one) for names matching its last component. Attribute mask 16 lists folders
// too, 0 regular files only. 0 when an entry was found and the record filled, 3 when the
// folder does not exist, 18 when nothing matches.
int FindFirstFile(std::string_view pattern, FileSearch& search, int attributes);
// 0 when another entry was found, 18 when there are no more.
int FindNextFile(FileSearch& search);

// True when the code page 437 name matches the mask (rules above).
bool MaskMatches(std::string_view mask, std::string_view name);

// --- Other -----------------------------------------------------------------------------------

// True when the text, blanks around it aside, is a number: an optional sign, digits, and at
// most one decimal point among them.
bool IsNumericText(std::string_view text);

}  // namespace gw
