// A benchmark run's own data folder, and the cold cache for its files.
//
// What stays true: every run builds its data in a new temporary folder and removes it at the
// end, so two runs (or two engineers) never share or reuse each other's files. DropCache asks
// the kernel to forget the cached pages of every file in the folder (posix_fadvise, after the
// files are synced) and checks with mincore that the data files' pages are gone; it drops only these files'
// pages, so it needs no privilege and leaves the rest of the machine warm. It returns false
// where the file system keeps them anyway (tmpfs, some network file systems): there is no
// cold run there.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace gw::bench {

class BenchFolder {
 public:
  explicit BenchFolder(const std::string& what) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("gearwick-bench-" + what + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    path_ = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

namespace detail {
// Pages of the file still in the page cache.
inline std::size_t residentPages(int fd, std::size_t bytes) {
  if (bytes == 0) return 0;
  void* map = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return 0;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((bytes + page - 1) / page);
  std::size_t resident = 0;
  if (::mincore(map, bytes, in.data()) == 0)
    for (unsigned char c : in) resident += c & 1;
  ::munmap(map, bytes);
  return resident;
}
}  // namespace detail

// False when the cache of some file ending in `checked` (the data files) could not be dropped;
// files a live station keeps mapped (its registration) may stay.
inline bool DropCache(const std::filesystem::path& folder, std::string_view checked = ".gwd") {
  bool dropped = true;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    ::fstat(fd, &st);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    const std::size_t left = detail::residentPages(fd, static_cast<std::size_t>(st.st_size));
    if (left != 0 && entry.path().string().ends_with(checked)) {
      std::fprintf(stderr, "%s: %zu pages stay cached\n", entry.path().c_str(), left);
      dropped = false;
    }
    ::close(fd);
  }
  return dropped && !ec;
}

}  // namespace gw::bench
