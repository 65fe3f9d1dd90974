/*
 * Finds the mount a folder lies on and decides from its type and options whether locks taken there
 * stay on this machine. LocklessFolder drives it: it resolves the folder to a real path, reads the
 * mount table as one text, has MountOf pick the line and LocklessBecause judge it. An empty string
 * means no objection at every stage, so a folder that cannot be resolved or matched to a mount is
 * accepted. Nothing is kept between calls.
 */
#include "platform/data/mount_locks.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace gw::data {
namespace {

// FUSE file systems that reach their files over a network and leave locks to the kernel of
// each client.
constexpr std::string_view kLocklessFuse[] = {
    "sshfs",  "rclone",    "s3fs",     "gcsfuse",  "goofys",    "davfs",
    "davfs2", "curlftpfs", "smbnetfs", "blobfuse", "blobfuse2", "httpdirfs",
};

// The parts are views into the text, which must outlive them. Empty parts are kept: "a,,b" gives
// three, and an empty text gives one.
std::vector<std::string_view> split(std::string_view text, char by) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(by, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// mountinfo writes space, tab, newline and backslash in paths as \ and three octal digits.
std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A first digit of at most 3 keeps the value within a byte (\377 is 255); a backslash without
    // three such digits is copied as it is.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' &&
        text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
      // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a space.
      out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                               (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool hasOption(std::string_view options, std::string_view wanted) {
  for (std::string_view o : split(options, ','))
    if (o == wanted) return true;
  return false;
}

// Whether `point` is `path` or a folder above it.
bool above(std::string_view point, std::string_view path) {
  if (point == "/") return !path.empty() && path[0] == '/';
  // The character after the prefix must end a path component: /mnt/a is above /mnt/a/b but not
  // /mnt/ab.
  return path.substr(0, point.size()) == point &&
         (path.size() == point.size() || path[point.size()] == '/');
}

}  // namespace

// ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPEROPTIONS
std::optional<MountEntry> ParseMountLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  std::vector<std::string_view> fields;
  for (std::string_view f : split(line, ' '))
    if (!f.empty()) fields.push_back(f);
  // The optional fields vary in number, so the type is found from the dash and not by a fixed
  // index.
  std::size_t dash = 6;
  while (dash < fields.size() && fields[dash] != "-") ++dash;
  if (fields.size() < 6 || dash + 3 > fields.size()) return std::nullopt;
  MountEntry m;
  // Unescaped only after the split, or a space in the path would shift the later fields.
  m.mountPoint = unescape(fields[4]);
  m.fsType = std::string(fields[dash + 1]);
  m.options = std::string(fields[5]) + "," + std::string(fields[dash + 3]);
  return m;
}

std::optional<MountEntry> MountOf(std::string_view mountinfo, std::string_view realPath) {
  std::optional<MountEntry> best;
  for (std::string_view line : split(mountinfo, '\n')) {
    std::optional<MountEntry> m = ParseMountLine(line);
    if (!m || !above(m->mountPoint, realPath)) continue;
    // Each candidate is a prefix of the same path, so equal lengths mean the same mount point.
    if (!best || m->mountPoint.size() >= best->mountPoint.size()) best = std::move(m);
  }
  return best;
}

std::string LocklessBecause(const MountEntry& mount) {
  const std::string& type = mount.fsType;
  if (type.rfind("fuse.", 0) == 0) {
    const std::string_view sub = std::string_view(type).substr(5);
    for (std::string_view lockless : kLocklessFuse)
      if (sub == lockless) return type;
    // A FUSE type not in the list is accepted.
    return {};
  }
  if (type == "nfs" || type == "nfs4") {
    for (std::string_view option : {"nolock", "local_lock=posix", "local_lock=all"})
      if (hasOption(mount.options, option)) return type + " mounted with " + std::string(option);
  }
  if ((type == "cifs" || type == "smb3") && hasOption(mount.options, "nobrl"))
    return type + " mounted with nobrl";
  return {};
}

std::string LocklessFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  // Mount points are compared as text, so a symbolic link left in the path could match the wrong
  // mount.
  const std::string real = std::filesystem::canonical(folder, ec).string();
  if (ec) return {};
  std::ifstream in("/proc/self/mountinfo");
  const std::string mountinfo{std::istreambuf_iterator<char>(in), {}};
  const std::optional<MountEntry> mount = MountOf(mountinfo, real);
  if (!mount) return {};
  const std::string because = LocklessBecause(*mount);
  if (because.empty()) return {};
  // Short, the path first: the error report has room for about two lines.
  return real + " is on " + because +
         ", whose locks do not reach other machines. Use a local disk, NFS with locks, SMB "
         "with byte-range locks, or a server (GEARWICK_DATABASE)";
}

}  // namespace gw::data
