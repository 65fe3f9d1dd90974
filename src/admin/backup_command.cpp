/*
 * Copies the shop's data files into a work folder beside DEST, checks that copy, packs it with tar
 * when an archive is wanted, and renames the result to DEST. BackupCommand judges the arguments
 * and passes the current directory to BackupFolder, which does the work. The snapshot of the
 * shop's files is held only while they are copied; the check and tar read the copy. In
 * BackupFolder a failure returns 2 through one lambda, and the WorkFolder destructor then clears
 * what was made so far. Interrupts are looked for between the steps, up to the rename.
 */
#include "admin/backup_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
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
    "Copies the data files of the current directory (those made so far), all as they stood at\n"
    "one moment, while stations keep working, into DEST: a new folder, or a compressed archive\n"
    "when DEST ends in .tar.gz or .tgz (it holds one folder named like the archive). The copy is\n"
    "checked as gearwick check does before the backup counts as made. Work folders\n"
    "DEST.partial-PID that killed backups left are removed.\n"
    "\n"
    "  --help     display this help and exit\n"
    "\n"
    "To restore, while no station runs the program, delete the .gwd and .gwd-journal files of\n"
    "the shop's folder (also those of a file made after the backup, which the program then\n"
    "makes again, empty) and copy the backup's .gwd files in.\n"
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
  // shop.tar.gz loses its last 7 characters and becomes shop.
  for (const char* ext : {".tar.gz", ".tgz"}) {
    if (name.ends_with(ext)) {
      name.resize(name.size() - std::strlen(ext));
      break;
    }
  }
  // A DEST named just .tgz leaves nothing here, and the folder in the archive still needs a name.
  return name.empty() ? "gearwick-backup" : name;
}

// DEST.partial-PID: where a backup works before its copy takes DEST's name. Inside, the file
// "owner" is locked for the backup's life, so that a later backup can tell a work folder whose
// backup was killed (the lock went with its process) from one still at work, on this machine
// or another. Removed on every way out.
class WorkFolder {
 public:
  // For DEST /b/shop.tgz and process 4711 the path is /b/shop.tgz.partial-4711. Lying in DEST's
  // own parent, it shares its file system, which the closing rename needs. Nothing is created
  // before make().
  explicit WorkFolder(const std::filesystem::path& dest)
      : path_(dest.parent_path() /
              (dest.filename().string() + kPartial + std::to_string(::getpid()))) {}
  // Errors of the removal go into ec, so that none is thrown out of the destructor.
  ~WorkFolder() {
    if (owner_ >= 0) ::close(owner_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would close the same descriptor and remove the same folder a second time.
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

  bool make(std::string& why) {
    std::error_code ec;
    // When the folder is there already, create_directory returns false without setting an error,
    // hence the two texts.
    if (!std::filesystem::create_directory(path_, ec)) {
      why = "cannot make " + path_.string() + ": " + (ec ? ec.message() : "it exists");
      return false;
    }
    // The lock belongs to the open file description, which a child process would share by
    // inheriting the descriptor. O_CLOEXEC keeps it out of tar, so the lock ends with this
    // process.
    owner_ = ::open((path_ / kOwner).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Zeroing matters: l_len 0 covers the file to its end, and the OFD commands require l_pid to
    // be 0.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (owner_ < 0 || ::fcntl(owner_, F_OFD_SETLK, &fl) != 0) {
      why = "cannot lock " + (path_ / kOwner).string() + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }

  // Removes the work folders of DEST that earlier backups left when they were killed, and
  // names each on `out`.
  static void removeAbandoned(const std::filesystem::path& dest, std::ostream& out) {
    const std::string prefix = dest.filename().string() + kPartial;
    std::error_code ec;
    // If the parent cannot be listed, ec makes this an empty loop: nothing is removed and the
    // backup goes on.
    for (const auto& entry : std::filesystem::directory_iterator(dest.parent_path(), ec)) {
      const std::string name = entry.path().filename().string();
      // For DEST shop the prefix is shop.partial-, so shop.partial-4711 is tried with "4711",
      // while shop.tgz.partial-4711 belongs to another DEST and is passed over.
      if (!name.starts_with(prefix) || !entry.is_directory(ec) ||
          !abandoned(entry.path(), name.substr(prefix.size()))) {
        continue;
      }
      std::filesystem::remove_all(entry.path(), ec);
      if (!ec)
        out << "Removed " << entry.path().string() << ", left by a backup that was stopped\n";
    }
  }

 private:
  static constexpr const char* kPartial = ".partial-";
  static constexpr const char* kOwner = "owner";

  // No process holds its owner lock; or, killed before it took the lock, its process is gone.
  static bool abandoned(const std::filesystem::path& folder, const std::string& pid) {
    const int fd = ::open((folder / kOwner).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      // Without an owner file only the number in the name is left to go by. A suffix that is not
      // all digits proves nothing, so that folder stays.
      if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return false;
      // Signal 0 delivers nothing and only asks whether the process exists. ESRCH alone means it
      // is gone; EPERM would mean it runs under another user.
      return ::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH;
    }
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // F_OFD_GETLK takes no lock: it turns l_type into F_UNLCK when the write lock could be had,
    // and otherwise describes the lock in the way. A failed call counts as still in use.
    const bool free = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_UNLCK;
    ::close(fd);
    return free;
  }

  std::filesystem::path path_;
  int owner_ = -1;
};

// tar, run without a shell, so no name is ever taken for anything else.
bool writeArchive(const std::filesystem::path& archive, const std::filesystem::path& parent,
                  const std::string& folder, std::string& why) {
  // The folder is named relative to parent, so the archive holds shop/... and no path of this
  // machine. The "--" keeps a folder name that begins with a dash from being read as an option.
  std::vector<std::string> args = {
      "tar",         "--create",      "--gzip", "--file", archive.string(),
      "--directory", parent.string(), "--",     folder};
  // These pointers lead into the strings of args, which must stay unchanged until the spawn; exec
  // wants the list closed by a null.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "tar", nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns the error number itself, so the text comes from rc and not from errno.
  if (rc != 0) {
    why = "cannot run tar: " + std::string(std::strerror(rc));
    return false;
  }
  int status = 0;
  // A signal can break off the wait while tar still runs; without the retry, status would be read
  // before it is set.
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

// Returns 0, 1 or 2 as the help text says. The order of steps keeps DEST from appearing before its
// contents are copied and checked.
int BackupFolder(const std::filesystem::path& from, const std::filesystem::path& destGiven,
                 std::ostream& out, std::ostream& err) {
  // A bare name such as "copy" has an empty parent path; made absolute, its parent is the current
  // directory.
  const std::filesystem::path dest = std::filesystem::absolute(destGiven);
  auto fail = [&](const std::string& why) {
    err << "gearwick backup: " << why << "; no backup made\n";
    return 2;
  };
  std::error_code ec;
  const auto parent = std::filesystem::status(dest.parent_path(), ec).type();
  if (parent == std::filesystem::file_type::not_found) {
    return fail("the folder " + dest.parent_path().string() + " does not exist");
  }
  if (parent != std::filesystem::file_type::directory) {
    return fail(dest.parent_path().string() + " is not a folder");
  }
  WorkFolder::removeAbandoned(dest, out);
  // symlink_status does not follow links, so a dangling link at DEST also counts as existing.
  if (std::filesystem::symlink_status(dest, ec).type() != std::filesystem::file_type::not_found) {
    return fail(dest.string() + " already exists (a backup goes to a new folder or file)");
  }
  // Declared before the work folder and so destroyed after it: the guard is still in place while
  // the folder is removed.
  InterruptGuard interrupts;
  const std::string stem = isArchive(dest) ? stemOf(dest) : dest.filename().string();
  WorkFolder work(dest);
  // For shop.tgz the copy is shop.tgz.partial-4711/shop, and the archive is later written next to
  // it as shop.tgz.partial-4711/shop.tgz.
  const std::filesystem::path copy = work.path() / stem;
  if (std::string why; !work.make(why)) return fail(why);
  if (!std::filesystem::create_directory(copy, ec)) {
    return fail("cannot make " + copy.string() + ": " + ec.message());
  }

  int copied = 0;
  {
    std::string why;
    auto snapshot = FolderSnapshot::Open(from, ShopFiles(), why, std::chrono::seconds(10),
                                         FolderSnapshot::Gate::Close);
    if (!snapshot) return fail("cannot read " + from.string() + ": " + why);
    for (const FileDecl* file : ShopFiles()) {
      // A file the shop has not made yet is no error; only a folder with none at all is refused
      // below.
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

  // Only a check that could not run stops the backup. Findings do not: they are printed once DEST
  // is in place and turn the status into 1.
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
  // Judges whichever rename ran; both overloads clear ec on success, so nothing from earlier calls
  // is left in it.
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
  // A DEST that begins with a dash can still be given as ./-name.
  if (args.size() != 1 || args[0].empty() || args[0].starts_with("-")) {
    err << "Usage: gearwick backup DEST\n"
        << "Try 'gearwick backup --help' for more information.\n";
    return 2;
  }
  // Tested after --help, so the help can be read with the variable set as well.
  if (OnServer()) {
    err << "gearwick backup: GEARWICK_DATABASE puts the shop's data on a PostgreSQL server; "
           "this command copies the files of a folder. Back the server up with its own means "
           "(pg_dump of the shop's schema).\n";
    return 2;
  }
  return BackupFolder(std::filesystem::current_path(), args[0], out, err);
}

}  // namespace gw::admin
