// Whether the file system of a folder carries the stations' locks between machines.
//
// Stations exclude each other with fcntl locks on the folder's files, SQLite's and the lock
// files' alike. Local disks, NFS with its lock service and SMB with byte-range locks carry
// them to every client. Some network file systems keep them on each client instead: FUSE
// ones such as sshfs (the kernel locks the mount locally and tells the server nothing), NFS
// mounted with nolock or local_lock, SMB mounted with nobrl. Stations on two machines there
// would each see itself alone and overwrite each other's records, so a station refuses such
// a folder. statfs names only "FUSE", so the folder's mount is read from /proc/self/mountinfo.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace gw::data {

// One line of /proc/self/mountinfo, the parts that matter here.
struct MountEntry {
  std::string mountPoint;  // unescaped
  std::string fsType;      // "ext4", "fuse.sshfs", "nfs4"
  std::string options;     // the mount's options and the file system's, comma-separated
};

// nullopt for a line that is not a mountinfo line.
std::optional<MountEntry> ParseMountLine(std::string_view line);

// The mount `realPath` (absolute, symbolic links resolved) lies on, among the lines of a
// mountinfo text: the longest mount point above it, the later of equal ones (it is mounted
// over the other).
std::optional<MountEntry> MountOf(std::string_view mountinfo, std::string_view realPath);

// Why locks on that mount stay on this machine ("fuse.sshfs", "nfs mounted with nolock");
// empty when they reach the other clients.
std::string LocklessBecause(const MountEntry& mount);

// For a station's folder: the message refusing it, or empty when its file system carries
// locks (or its mount cannot be read).
std::string LocklessFolder(const std::filesystem::path& folder);

}  // namespace gw::data
