/*
 * Translates paths between DOS and host form through a table of 26 drive roots, and builds
 * directory, file access and file search services on that translation. A DOS path is resolved
 * component by component against the folders on disk; the reverse direction picks the drive whose
 * root lies deepest above the host path. The free functions share one program-wide table, which an
 * override can replace for its lifetime. A search reads and sorts the matching entries of a folder
 * at once, then hands them out one by one.
 */
#include "platform/report/host_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "platform/error.h"
#include "platform/text/cp437.h"

namespace gw {
namespace fs = std::filesystem;

namespace {

// Gives 0 for A to 25 for Z in either case, and -1 for anything else. The cast to unsigned char is
// needed because toupper is undefined for negative values, which code page 437 characters above
// 127 can have as plain char.
int driveIndex(char letter) {
  char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  return (up >= 'A' && up <= 'Z') ? up - 'A' : -1;
}

// Folds A to Z alone, so accented code page 437 letters must match exactly and the result does not
// depend on the locale.
char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

// An empty root stays empty, since that is how the table marks a drive that does not exist. The
// weak form accepts a path whose last parts are not on disk yet.
fs::path canonicalRoot(const fs::path& root) {
  if (root.empty()) return {};
  std::error_code ec;
  return fs::weakly_canonical(fs::absolute(root, ec), ec);
}

// The entry of `dir` asked for as `name` (code page 437): the exact name when it exists, else
// the one entry that matches ignoring case, else the name as given (a file about to be created,
// or an ambiguous name that must open nothing).
fs::path matchComponent(const fs::path& dir, std::string_view name) {
  std::error_code ec;
  fs::path exact = dir / Cp437ToUtf8(name);
  // The link itself is tested, not its target, so a dangling link still counts as an exact match.
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  std::vector<std::string> candidates;
  // An empty dir stands for the current directory, which the iterator must be given as ".". A
  // folder that cannot be read yields no candidates, and the name is then returned as given.
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (equalNoCase(Utf8ToCp437(entry), name)) candidates.push_back(std::move(entry));
  }
  if (candidates.size() == 1) return dir / candidates.front();
  return exact;
}

// Returns a reference to the pointer itself, so the override class can both read and replace it.
// Null means that no override is active.
const DriveTable*& installedDrives() {
  static const DriveTable* installed = nullptr;
  return installed;
}

}  // namespace

// Both forms are kept: roots_ as given, to build results from, and canonical_ for comparisons, so
// that links and relative spellings of one folder compare equal. The canonical forms are worked
// out once, here, so a relative root is tied to the directory current at that moment.
DriveTable::DriveTable(std::array<fs::path, 26> roots) : roots_(std::move(roots)) {
  for (int i = 0; i < 26; ++i) canonical_[i] = canonicalRoot(roots_[i]);
}

DriveTable DriveTable::FromEnvironment() {
  std::array<fs::path, 26> roots;
  // Index 2 is C:. The loop below includes C, so its environment variable can replace this
  // default.
  roots[2] = "/";
  for (char c = 'A'; c <= 'Z'; ++c) {
    std::string var = std::string("GEARWICK_DRIVE_") + c;
    // A variable that is set but empty counts as unset.
    if (const char* v = std::getenv(var.c_str()); v != nullptr && *v != '\0') roots[c - 'A'] = v;
  }
  // Built from a copy of roots, because the array is still needed below if a letter must be added
  // for the current directory.
  DriveTable table(roots);
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  if (!ec && !table.ToDos(here)) {
    // Starts at 3, which is D:, and takes the first letter without a root. When D: is taken and E:
    // is free, the current directory becomes E:. With no free letter the table is returned without
    // one.
    for (int i = 3; i < 26; ++i)
      if (roots[i].empty()) {
        roots[i] = here;
        return DriveTable(std::move(roots));
      }
  }
  return table;
}

std::optional<fs::path> DriveTable::Root(char letter) const {
  int i = driveIndex(letter);
  if (i < 0 || roots_[i].empty()) return std::nullopt;
  return roots_[i];
}

bool DriveTable::DrivePresent(int number) const {
  return number >= 1 && number <= 26 && !roots_[number - 1].empty();
}

bool DriveTable::IsDriveRoot(const fs::path& hostPath) const {
  fs::path p = canonicalRoot(hostPath);
  // Absent drives are skipped explicitly, or an empty host path would equal their empty entries.
  return std::any_of(canonical_.begin(), canonical_.end(),
                     [&](const fs::path& r) { return !r.empty() && r == p; });
}

// Splits the path at either kind of slash and resolves each component against the result so far,
// so the case of each folder is settled before its contents are looked at. With D: at /srv/d,
// "D:\DOCS\..\A.TXT" goes to /srv/d/DOCS, back to /srv/d, then to A.TXT there. Components that do
// not exist are kept as given, so the result need not exist.
std::optional<fs::path> DriveTable::ToHost(std::string_view dos) const {
  fs::path base;   // where the path starts
  fs::path floor;  // what ".." never climbs above: the drive's root
  if (dos.size() >= 2 && dos[1] == ':' && driveIndex(dos[0]) >= 0) {
    auto root = Root(dos[0]);
    if (!root) return std::nullopt;
    dos.remove_prefix(2);
    // "D:NAME" is relative to the drive's root here: drives keep no current directory of their own.
    base = floor = *root;
  } else if (!dos.empty() && (dos[0] == '\\' || dos[0] == '/')) {
    auto root = Root('C');
    if (!root) return std::nullopt;
    base = floor = *root;
  } else {
    std::error_code ec;
    base = floor = fs::current_path(ec);
    // A relative path starts at the current directory but may climb with ".." as far as the root
    // of the drive holding it. If no drive holds it, the floor stays at the current directory
    // itself.
    if (auto dos = ToDos(base)) floor = *Root((*dos)[0]);
  }
  std::string part;
  fs::path result = base;
  auto flush = [&] {
    // Empty parts come from leading, trailing or doubled separators and change nothing.
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      // Compared in canonical form, since the root and the path reached may be spelled
      // differently. At the floor, ".." is ignored rather than reported.
      if (canonicalRoot(result) != canonicalRoot(floor)) result = result.parent_path();
    } else {
      result = matchComponent(result, part);
    }
    part.clear();
  };
  for (char c : dos) {
    if (c == '\\' || c == '/')
      flush();
    else
      part += c;
  }
  // The last component has no separator after it to trigger the flush.
  flush();
  return result;
}

std::optional<std::string> DriveTable::ToDos(const fs::path& host) const {
  std::error_code ec;
  fs::path abs = fs::weakly_canonical(fs::absolute(host, ec), ec);
  int best = -1;
  std::size_t bestLen = 0;
  for (int i = 0; i < 26; ++i) {
    if (canonical_[i].empty()) continue;
    auto rel = abs.lexically_relative(canonical_[i]);
    // The comparison goes by whole components: /home/shop2 against the root /home/shop gives
    // "../shop2" and is rejected, although the strings share a prefix.
    if (rel.empty() || *rel.begin() == "..") continue;
    std::size_t len = canonical_[i].string().size();
    // The longest root wins: with C: at / and D: at /home/shop, the folder /home/shop/docs becomes
    // "D:\docs", not "C:\home\shop\docs". For equal roots the earlier letter is kept.
    if (best < 0 || len > bestLen) best = i, bestLen = len;
  }
  if (best < 0) return std::nullopt;
  std::string out(1, static_cast<char>('A' + best));
  out += ":\\";
  bool first = true;
  for (const auto& p : abs.lexically_relative(canonical_[best])) {
    // The root itself is relative to itself as ".", which is dropped to leave just "C:\".
    if (p == "." || p.empty()) continue;
    if (!first) out += '\\';
    out += Utf8ToCp437(p.string());
    first = false;
  }
  return out;
}

// The environment is read once, so later changes to it or to the current directory do not move the
// drive letters.
const DriveTable& ProgramDrives() {
  if (const DriveTable* t = installedDrives()) return *t;
  static const DriveTable table = DriveTable::FromEnvironment();
  return table;
}

// The previous table is remembered before this one is installed, so overrides can nest. They must
// end in reverse order of creation, or the pointer is set back to a table that no longer exists.
ProgramDrivesOverride::ProgramDrivesOverride(DriveTable table)
    : table_(std::move(table)), previous_(installedDrives()) {
  installedDrives() = &table_;
}

ProgramDrivesOverride::~ProgramDrivesOverride() {
  installedDrives() = previous_;
}

std::optional<fs::path> DosToHost(std::string_view dosPath) {
  return ProgramDrives().ToHost(dosPath);
}

std::string GetEnvironment(std::string_view name) {
  // The view need not end in a zero byte, so it is copied into a string for getenv.
  const char* v = std::getenv(std::string(name).c_str());
  return v ? std::string(v) : std::string();
}

std::string CurrentDirectory() {
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  if (ec) return {};
  return ProgramDrives().ToDos(here).value_or(std::string());
}

bool ChangeDirectory(std::string_view dosPath) {
  auto host = DosToHost(dosPath);
  std::error_code ec;
  if (host) fs::current_path(*host, ec);
  if (!host || ec) {
    SetError(kErrPathNotFound, {}, dosPath);
    return false;
  }
  return true;
}

bool DrivePresent(int number) {
  return ProgramDrives().DrivePresent(number);
}

// For text longer than one character only the colon in second place is checked, and what follows
// it is ignored. Listing a folder needs read permission, and reaching its entries needs execute
// permission, so both are tested.
bool DriveReady(std::string_view drive) {
  if (drive.empty() || (drive.size() > 1 && drive[1] != ':')) return false;
  auto root = ProgramDrives().Root(drive[0]);
  if (!root) return false;
  std::error_code ec;
  return fs::is_directory(*root, ec) && ::access(root->c_str(), R_OK | X_OK) == 0;
}

bool ChangeHostDirectory(const fs::path& folder) {
  std::error_code ec;
  // Tested before the move, so that a folder without a DOS form never becomes current through this
  // call.
  const bool held = ProgramDrives().ToDos(folder).has_value();
  if (held) fs::current_path(folder, ec);
  if (!held || ec) {
    SetError(kErrPathNotFound, {}, Utf8ToCp437(folder.string()));
    return false;
  }
  return true;
}

// --- Files -----------------------------------------------------------------------------------

namespace {

// Sets the register and returns the same code, so callers can report and return in one statement.
int fileError(int code, std::string_view dosName) {
  SetError(code, {}, dosName);
  return code;
}

// ENOTDIR means that a component used as a folder is a file, so the name cannot exist. Other
// failures are reported as access denied.
int errnoCode(int err) {
  return (err == ENOENT || err == ENOTDIR) ? kErrNotFound : kErrAccessDenied;
}

}  // namespace

int TestFileAccess(std::string_view dosName, int mode) {
  auto host = DosToHost(dosName);
  if (!host) return fileError(kErrPathNotFound, dosName);
  // F_OK is 0, so mode 0 tests existence alone; mode 6 has both bits set and asks for writing and
  // reading together.
  int how = F_OK;
  if (mode & 2) how |= W_OK;
  if (mode & 4) how |= R_OK;
  if (::access(host->c_str(), how) != 0) return fileError(errnoCode(errno), dosName);
  ClearError();
  return 0;
}

int RemoveFile(std::string_view dosName) {
  auto host = DosToHost(dosName);
  if (!host) return fileError(kErrPathNotFound, dosName);
  // unlink refuses folders, as the DOS call does.
  if (::unlink(host->c_str()) != 0) return fileError(errnoCode(errno), dosName);
  ClearError();
  return 0;
}

// --- Directory search ------------------------------------------------------------------------

namespace {

// Matches greedily and remembers just the latest star; on a mismatch that star takes in one more
// character and matching resumes behind it. For "*.TXT" and "a.b.txt" the first dot matches, "b"
// fails against "T", and the star grows to "a.b" before the rest fits.
bool globNoCase(std::string_view mask, std::string_view name) {
  std::size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || lowerAscii(mask[m]) == lowerAscii(name[n]))) {
      ++m, ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++, starN = n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1, n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Trailing stars may match nothing, but other mask characters left over mean failure: "AB?" does
  // not match "ab".
  return m == mask.size();
}

// Seconds are halved to fit five bits: 14:05:30 gives 14 << 11 | 5 << 5 | 15 = 28847.
std::uint16_t dosTime(const std::tm& t) {
  return static_cast<std::uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
}

std::uint16_t dosDate(const std::tm& t) {
  int year = std::clamp(t.tm_year + 1900, 1980, 2107);
  // A year outside the range becomes 1 January of the nearest year that fits: 1975 gives 0 << 9 |
  // 1 << 5 | 1 = 33.
  if (year != t.tm_year + 1900) return static_cast<std::uint16_t>((year - 1980) << 9 | 1 << 5 | 1);
  return static_cast<std::uint16_t>((year - 1980) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
}

}  // namespace

// Handles the two special endings first. "*.*" against "README" is reduced to "*" and matches;
// "*." is reduced the same way but rejects names with a dot. A mask made of dots alone is compared
// literally, so "." still matches the folder's own entry.
bool MaskMatches(std::string_view mask, std::string_view name) {
  bool hasDot = name.find('.') != std::string_view::npos;
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" && !hasDot)
    return globNoCase(mask.substr(0, mask.size() - 2), name);
  if (!mask.empty() && mask.back() == '.' && mask.find_first_not_of('.') != std::string_view::npos)
    return !hasDot && globNoCase(mask.substr(0, mask.size() - 1), name);
  return globNoCase(mask, name);
}

// Starts from a zeroed record, so an entry deleted since the folder was read still gets its name
// and attribute, with time, date and size left at 0.
void FileSearch::fill(const Entry& e) {
  record = SearchRecord{};
  hostName_ = e.hostName;
  hostPath_ = folder_ / e.hostName;
  displayName_ = Utf8ToCp437(e.hostName);
  struct stat st {};
  if (::stat(hostPath_.c_str(), &st) == 0) {
    std::tm local{};
    ::localtime_r(&st.st_mtime, &local);
    record.time = static_cast<std::int16_t>(dosTime(local));
    record.date = static_cast<std::int16_t>(dosDate(local));
    auto size = static_cast<unsigned long long>(st.st_size);
    // Sizes above the 32-bit range are held at 0xFFFFFFFF, which reads as -1 through the signed
    // field.
    record.size = static_cast<std::int32_t>(size > 0xFFFFFFFFull ? 0xFFFFFFFFu
                                                                  : static_cast<std::uint32_t>(size));
  }
  record.attribute = e.directory ? kAttributeDirectory : kAttributeArchive;
  if (::access(hostPath_.c_str(), W_OK) != 0) record.attribute |= kAttributeReadOnly;
  std::size_t n = std::min<std::size_t>(displayName_.size(), sizeof record.name - 1);
  std::copy_n(displayName_.data(), n, record.name);
  record.name[n] = '\0';
}

// Returns its code without touching the error register. The search object is reset first, so one
// object can be used for several searches.
int FindFirstFile(std::string_view pattern, FileSearch& search, int attributes) {
  search = FileSearch{};
  std::size_t cut = pattern.find_last_of("\\/");
  std::string_view mask = pattern;
  std::optional<fs::path> folder;
  if (cut != std::string_view::npos) {
    mask = pattern.substr(cut + 1);
    // The separator stays on the folder part: for "\*.TXT" that part is "\", the root, where an
    // empty string would mean the current directory.
    folder = DosToHost(pattern.substr(0, cut + 1));
  } else if (pattern.size() >= 2 && pattern[1] == ':') {
    mask = pattern.substr(2);
    folder = DosToHost(pattern.substr(0, 2));
  } else {
    folder = DosToHost(".");
  }
  std::error_code ec;
  if (!folder || !fs::is_directory(*folder, ec)) return kErrPathNotFound;
  search.folder_ = *folder;
  bool folders = (attributes & kAttributeDirectory) != 0;
  bool dotNames = !mask.empty() && mask.front() == '.';
  for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string host = it->path().filename().string();
    if (host.front() == '.' && !dotNames) continue;
    fs::file_status st = fs::status(it->path(), ec);  // a link counts as what it points to
    if (ec) {
      // The loop stops on any error in ec, so it is cleared here to let one unreadable entry be
      // skipped without ending the listing.
      ec.clear();
      continue;
    }
    bool directory = fs::is_directory(st);
    if (!(fs::is_regular_file(st) || (directory && folders))) continue;
    if (!MaskMatches(mask, Utf8ToCp437(host))) continue;
    search.entries_.push_back({std::move(host), directory});
  }
  // Directory order is arbitrary; sorting by the bytes of the host name makes it repeatable, with
  // ASCII capitals before small letters.
  std::sort(search.entries_.begin(), search.entries_.end(),
            [](const auto& a, const auto& b) { return a.hostName < b.hostName; });
  if (folders && MaskMatches(mask, ".") && !ProgramDrives().IsDriveRoot(*folder)) {
    // The iterator does not deliver these two entries, so they are added by hand, after the sort
    // so that they come first.
    search.entries_.insert(search.entries_.begin(), {{".", true}, {"..", true}});
  }
  return FindNextFile(search);
}

int FindNextFile(FileSearch& search) {
  // At the end the record keeps the last entry found, and further calls give the same code.
  if (search.next_ >= search.entries_.size()) return kErrNoMoreFiles;
  search.fill(search.entries_[search.next_++]);
  return 0;
}

// Requires at least one digit: " -12.5 ", "5." and ".5" are accepted, while ".", "-", "1 2" and
// blank text are not. A sign must stand directly before the number.
bool IsNumericText(std::string_view text) {
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  text = text.substr(b, text.find_last_not_of(' ') - b + 1);
  if (text.front() == '-' || text.front() == '+') text.remove_prefix(1);
  bool digit = false, point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

}  // namespace gw
