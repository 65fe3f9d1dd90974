#include "platform/report/host_paths.h"

#include <cctype>
#include <cstdlib>
#include <system_error>

namespace gw {
namespace fs = std::filesystem;

namespace {

int driveIndex(char letter) {
  char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  return (up >= 'A' && up <= 'Z') ? up - 'A' : -1;
}

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The entry of `dir` called `name`: the exact name when it exists, else the first entry that
// matches ignoring case, else the name as given (a file about to be created).
fs::path matchComponent(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  fs::path exact = dir / name;
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (equalNoCase(entry, name)) return dir / entry;
  }
  return exact;
}

}  // namespace

DriveTable DriveTable::FromEnvironment() {
  std::array<fs::path, 26> roots;
  roots[2] = "/";
  for (char c = 'A'; c <= 'Z'; ++c) {
    std::string var = std::string("GEARWICK_DRIVE_") + c;
    if (const char* v = std::getenv(var.c_str()); v != nullptr && *v != '\0') roots[c - 'A'] = v;
  }
  return DriveTable(std::move(roots));
}

std::optional<fs::path> DriveTable::Root(char letter) const {
  int i = driveIndex(letter);
  if (i < 0 || roots_[i].empty()) return std::nullopt;
  return roots_[i];
}

bool DriveTable::DrivePresent(int number) const {
  return number >= 1 && number <= 26 && !roots_[number - 1].empty();
}

std::optional<fs::path> DriveTable::ToHost(std::string_view dos) const {
  fs::path base;
  if (dos.size() >= 2 && dos[1] == ':' && driveIndex(dos[0]) >= 0) {
    auto root = Root(dos[0]);
    if (!root) return std::nullopt;
    dos.remove_prefix(2);
    // "D:NAME" is relative to the drive's root here: drives keep no current directory of their own.
    base = *root;
  } else if (!dos.empty() && (dos[0] == '\\' || dos[0] == '/')) {
    auto root = Root('C');
    if (!root) return std::nullopt;
    base = *root;
  } else {
    base = fs::current_path();
  }
  std::string part;
  fs::path result = base;
  auto flush = [&] {
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (result != base) result = result.parent_path();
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
  flush();
  return result;
}

std::optional<std::string> DriveTable::ToDos(const fs::path& host) const {
  std::error_code ec;
  fs::path abs = fs::weakly_canonical(fs::absolute(host, ec), ec);
  int best = -1;
  std::size_t bestLen = 0;
  for (int i = 0; i < 26; ++i) {
    if (roots_[i].empty()) continue;
    fs::path root = fs::weakly_canonical(fs::absolute(roots_[i], ec), ec);
    auto rel = abs.lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") continue;
    std::size_t len = root.string().size();
    if (best < 0 || len > bestLen) best = i, bestLen = len;
  }
  if (best < 0) return std::nullopt;
  fs::path root = fs::weakly_canonical(fs::absolute(roots_[best], ec), ec);
  std::string out(1, static_cast<char>('A' + best));
  out += ":\\";
  fs::path rel = abs.lexically_relative(root);
  bool first = true;
  for (const auto& p : rel) {
    if (p == ".") continue;
    if (!first) out += '\\';
    out += p.string();
    first = false;
  }
  return out;
}

const DriveTable& ProgramDrives() {
  static const DriveTable table = DriveTable::FromEnvironment();
  return table;
}

std::optional<fs::path> DosToHost(std::string_view dosPath) {
  return ProgramDrives().ToHost(dosPath);
}

std::string CurrentDirectory() {
  std::error_code ec;
  auto dos = ProgramDrives().ToDos(fs::current_path(ec));
  return dos.value_or(fs::current_path(ec).string());
}

bool ChangeDirectory(std::string_view dosPath) {
  auto host = DosToHost(dosPath);
  if (!host) return false;
  std::error_code ec;
  fs::current_path(*host, ec);
  return !ec;
}

bool DrivePresent(int number) {
  return ProgramDrives().DrivePresent(number);
}

}  // namespace gw
