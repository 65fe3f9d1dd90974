#include "admin/backup_command.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <vector>

#include "admin/check_command.h"
#include "admin/interrupts.h"
#include "admin/shop_files.h"
#include "platform/data/folder_snapshot.h"

extern char** environ;

namespace gw::admin {

const char* const kBackupHelp =
    "Usage: gearwick backup DEST\n"
    "Copies the data files of the current directory, all as they stood at one moment, while\n"
    "stations keep working, into DEST: a new folder, or a compressed archive when DEST ends in\n"
    ".tar.gz or .tgz (it holds one folder named like the archive). The copy is checked as\n"
    "gearwick check does before the backup counts as made.\n"
    "\n"
    "  --help     display this help and exit\n"
    "\n"
    "To restore, copy the files back into the shop's folder while no station runs the program.\n"
    "Exit status: 0 the backup is made and sound, 1 it is made but the check has findings\n"
    "(the shop's own files have them too), 2 no backup was made.\n"
    "Works on the files of a folder; with GEARWICK_DATABASE set it refuses (use pg_dump).\n";

namespace {

bool isArchive(const std::filesystem::path& dest) {
  const std::string name = dest.filename().string();
  return name.ends_with(".tar.gz") || name.ends_with(".tgz");
}

// The folder name inside an archive: the archive's name without its extension.
std::string stemOf(const std::filesystem::path& dest) {
  std::string name = dest.filename().string();
  for (const char* ext : {".tar.gz", ".tgz"}) {
    if (name.ends_with(ext)) {
      name.resize(name.size() - std::strlen(ext));
      break;
    }
  }
  return name.empty() ? "gearwick-backup" : name;
}

// Removes the work folder on every way out unless kept.
class WorkFolder {
 public:
  explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) {}
  ~WorkFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// tar, run without a shell, so no name is ever taken for anything else.
bool writeArchive(const std::filesystem::path& archive, const std::filesystem::path& parent,
                  const std::string& folder, std::string& why) {
  std::vector<std::string> args = {
      "tar",         "--create",      "--gzip", "--file", archive.string(),
      "--directory", parent.string(), "--",     folder};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "tar", nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    why = "cannot run tar: " + std::string(std::strerror(rc));
    return false;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = "tar could not write the archive";
    return false;
  }
  // The archive reaches the disk before it takes its name.
  if (FILE* f = std::fopen(archive.c_str(), "rb")) {
    ::fsync(fileno(f));
    std::fclose(f);
  }
  return true;
}

}  // namespace

int BackupFolder(const std::filesystem::path& from, const std::filesystem::path& destGiven,
                 std::ostream& out, std::ostream& err) {
  const std::filesystem::path dest = std::filesystem::absolute(destGiven);
  auto fail = [&](const std::string& why) {
    err << "gearwick backup: " << why << "; no backup made\n";
    return 2;
  };
  std::error_code ec;
  if (std::filesystem::symlink_status(dest, ec).type() != std::filesystem::file_type::not_found) {
    return fail(dest.string() + " already exists (a backup goes to a new folder or file)");
  }
  if (!std::filesystem::is_directory(dest.parent_path(), ec)) {
    return fail(dest.parent_path().string() + " is not a folder");
  }
  InterruptGuard interrupts;
  const std::string stem = isArchive(dest) ? stemOf(dest) : dest.filename().string();
  WorkFolder work(dest.parent_path() /
                  (dest.filename().string() + ".partial-" + std::to_string(::getpid())));
  const std::filesystem::path copy = work.path() / stem;
  if (!std::filesystem::create_directories(copy, ec)) {
    return fail("cannot make " + copy.string() + ": " + ec.message());
  }

  int copied = 0;
  {
    std::string why;
    auto snapshot = FolderSnapshot::Open(from, ShopFiles(), why, std::chrono::seconds(10),
                                         FolderSnapshot::Gate::Close);
    if (!snapshot) return fail("cannot read " + from.string() + ": " + why);
    for (const FileDecl* file : ShopFiles()) {
      if (!snapshot->Exists(*file)) continue;
      const auto target = copy / (std::string(file->name) + ".gwd");
      if (!snapshot->CopyTo(*file, target, why, &InterruptGuard::Interrupted)) {
        return fail(std::string(file->name) + ": " + why);
      }
      ++copied;
    }
  }  // the stations' commits go on from here
  if (copied == 0) return fail("no data files in " + from.string());
  if (InterruptGuard::Interrupted()) return fail("interrupted");

  const CheckReport report = CheckFolder(copy);
  if (!report.ran) return fail("the copy cannot be checked: " + report.why);
  if (InterruptGuard::Interrupted()) return fail("interrupted");

  if (isArchive(dest)) {
    const auto partial = work.path() / dest.filename();
    std::string why;
    if (!writeArchive(partial, work.path(), stem, why)) return fail(why);
    if (InterruptGuard::Interrupted()) return fail("interrupted");
    std::filesystem::rename(partial, dest, ec);
  } else {
    std::filesystem::rename(copy, dest, ec);
  }
  if (ec) return fail("cannot put the backup at " + dest.string() + ": " + ec.message());

  PrintCheckReport(report, out);
  if (!report.findings.empty()) {
    out << "Backup written to " << dest.string()
        << ", but the check above has findings: the shop's own files have them too (see "
           "gearwick check)\n";
    return 1;
  }
  out << "Backup of " << copied << (copied == 1 ? " data file" : " data files") << " written to "
      << dest.string() << '\n';
  return 0;
}

int BackupCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  for (const auto& a : args) {
    if (a == "--help") {
      out << kBackupHelp;
      return 0;
    }
  }
  if (args.size() != 1 || args[0].empty() || args[0].starts_with("-")) {
    err << "Usage: gearwick backup DEST\n"
        << "Try 'gearwick backup --help' for more information.\n";
    return 2;
  }
  if (OnServer()) {
    err << "gearwick backup: GEARWICK_DATABASE puts the shop's data on a PostgreSQL server; "
           "this command copies the files of a folder. Back the server up with its own means "
           "(pg_dump of the shop's schema).\n";
    return 2;
  }
  return BackupFolder(std::filesystem::current_path(), args[0], out, err);
}

}  // namespace gw::admin
