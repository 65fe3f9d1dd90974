/*
 * Reads a text file in large blocks through a plain descriptor and hands out one line at a time in
 * the caller's record. NextRecord looks for a line feed between start_ and end_ in block_; a line
 * that crosses a block's end is gathered in pending_ by keep. Both ways end in storeLine, which
 * decodes, pads and counts the line and empties the gathering state. fill may overwrite block_
 * only once NextRecord has used up or kept its bytes.
 */
#include "platform/data/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/data/datafile.h"
#include "platform/error.h"
#include "platform/text/cp437.h"

namespace gw {
namespace {

constexpr std::size_t kBlockBytes = 1 << 16;
// Enough for 255 characters of four UTF-8 bytes each: a longer line is cut anyway.
constexpr std::size_t kKeptBytes = 1024;

bool allAscii(std::string_view s) {
  // Eight bytes at a time: every line read passes through here.
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    // The mask holds the top bit of each byte, so one test covers eight bytes whatever their
    // order.
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

// Whether s is well-formed UTF-8. With `truncated`, s is the kept start of a longer line, and
// a sequence cut off at its end counts as well-formed.
bool validUtf8(std::string_view s, bool truncated) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t more;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    // 0xC0 and 0xC1 are left out: they could only begin overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      more = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      more = 2;
      // The narrowed ranges shut out overlong forms (0xE0, 0xF0), surrogates (0xED) and values
      // above U+10FFFF (0xF4).
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      more = 3;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= more; ++k) {
      if (i + k >= s.size()) return truncated;
      const auto b = static_cast<unsigned char>(s[i + k]);
      if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return false;
    }
    i += more + 1;
  }
  return true;
}

std::string_view trimmedName(std::span<const char> name) {
  std::size_t n = name.size();
  while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\0')) --n;
  return {name.data(), n};
}

}  // namespace

TextFile::TextFile(TextFileDecl decl) : decl_(std::move(decl)) {}

TextFile::~TextFile() {
  if (fd_ >= 0) ::close(fd_);
}

void TextFile::fail(int code, std::string_view text) {
  SetError(code, text, shownName_);
}

bool TextFile::requireOpen() {
  if (fd_ >= 0) return true;
  fail(kErrNotOpen);
  return false;
}

void TextFile::OpenFile(std::uint8_t /*mode: always read-only*/) {
  if (fd_ >= 0) {
    fail(kErrAlreadyOpen);
    return;
  }
  std::string_view name = trimmedName(decl_.name);
  shownName_ = std::string(name);
  if (name.empty()) {
    fail(kErrNotFound);
    return;
  }
  std::optional<std::filesystem::path> path =
      decl_.resolve ? decl_.resolve(name) : std::optional<std::filesystem::path>(Cp437ToUtf8(name));
  if (!path) {
    fail(kErrPathNotFound);
    return;
  }

  // Look before opening, so that no device is opened at all, and check again what was opened.
  struct stat st {};
  auto notRegular = [&] { fail(kErrBadFile, "Not a text file (a device, pipe or folder)"); };
  if (::stat(path->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return notRegular();
  // O_NONBLOCK covers a FIFO put in place after the stat, whose open would otherwise wait for a
  // writer.
  int fd = ::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    std::error_code ec;
    // ENOENT is the same for a missing file and a missing folder, so the parent folder decides
    // between the two codes.
    if (e == ENOENT) {
      bool folderThere =
          !path->has_parent_path() || std::filesystem::is_directory(path->parent_path(), ec);
      fail(folderThere ? int{kErrNotFound} : int{kErrPathNotFound});
    } else if (e == ENOTDIR) {
      fail(kErrPathNotFound);
    } else if (e == EACCES || e == EPERM) {
      fail(kErrAccessDenied);
    } else if (e == EMFILE || e == ENFILE) {
      fail(kErrTooManyFiles);
    } else {
      fail(kErrFileSystem, std::strerror(e));
    }
    return;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return notRegular();
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // Set only after every check, so a refused file leaves the object closed; SetFileStart below
  // needs it.
  fd_ = fd;
  size_ = st.st_size;
  block_.resize(kBlockBytes);
  SetFileStart();
}

void TextFile::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  block_.clear();
  block_.shrink_to_fit();
  pending_.clear();
  ClearError();
}

std::string TextFile::SendDriverOption(std::string_view option) {
  if (option == "QUICKSCAN=ON" || option == "QUICKSCAN=OFF") {
    ClearError();
    return std::string(option.substr(option.find('=') + 1));
  }
  fail(kErrBadDeclaration, "Unknown text-file driver option");
  return {};
}

std::int32_t TextFile::FileBytes() {
  if (!requireOpen()) return 0;
  ClearError();
  // After a NextRecord at the end of the file this is 0, not the file's size.
  if (lastLength_ >= 0) return lastLength_;
  return static_cast<std::int32_t>(std::min<std::int64_t>(size_, INT32_MAX));
}

std::int32_t TextFile::RecordPointer() {
  if (!requireOpen()) return 0;
  ClearError();
  return line_;
}

void TextFile::SetFileStart() {
  if (!requireOpen()) return;
  if (::lseek(fd_, 0, SEEK_SET) < 0) return fail(kErrRead, std::strerror(errno));
  // The buffered block is dropped too, so the next line comes fresh from the file.
  start_ = end_ = 0;
  pending_.clear();
  pendingBytes_ = 0;
  pendingEndsInCr_ = false;
  line_ = 0;
  lastLength_ = -1;
  cut_ = false;
  ClearError();
}

bool TextFile::fill() {
  for (;;) {
    ssize_t n = ::read(fd_, block_.data(), block_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fail(kErrRead, std::strerror(errno));
      return false;
    }
    start_ = 0;
    end_ = static_cast<std::size_t>(n);
    // With the register cleared, NextRecord can tell the end of the file from a failed read.
    ClearError();
    return n > 0;
  }
}

void TextFile::keep(const char* bytes, std::size_t n) {
  // An empty piece must not touch pendingEndsInCr_: with CR last in one block and LF first in the
  // next, the CR still has to be removed.
  if (n == 0) return;
  if (pending_.size() < kKeptBytes)
    pending_.append(bytes, std::min(n, kKeptBytes - pending_.size()));
  // Counted and noted even past the kept 1024 bytes, since storeLine needs the true length and the
  // true last byte.
  pendingBytes_ += n;
  pendingEndsInCr_ = bytes[n - 1] == '\r';
}

void TextFile::NextRecord() {
  if (!requireOpen()) return;
  for (;;) {
    const char* p = block_.data() + start_;
    const std::size_t n = end_ - start_;
    if (const void* nl = n > 0 ? std::memchr(p, '\n', n) : nullptr) {
      const auto len = static_cast<std::size_t>(static_cast<const char*>(nl) - p);
      // A line inside one block goes over as a view, without a copy.
      if (pendingBytes_ == 0) {
        storeLine({p, len}, len);
      } else {
        keep(p, len);
        storeLine(pending_, pendingBytes_);
      }
      start_ += len + 1;
      ClearError();
      return;
    }
    keep(p, n);
    start_ = end_;
    if (!fill()) {
      if (ErrorCode() != 0) return;
      if (pendingBytes_ > 0) {  // a last line without a line end
        storeLine(pending_, pendingBytes_);
        ClearError();
        return;
      }
      lastLength_ = 0;
      cut_ = false;
      fail(kErrNoRecord);
      return;
    }
  }
}

void TextFile::storeLine(std::string_view raw, std::size_t totalBytes) {
  const bool whole = totalBytes == raw.size();
  // In a cut line the last byte of raw is not the line's last, so the CR noted by keep counts.
  const bool crEnd = whole ? (!raw.empty() && raw.back() == '\r') : pendingEndsInCr_;
  if (crEnd) {
    if (whole) raw.remove_suffix(1);
    --totalBytes;
  }
  std::string decoded;
  std::string_view text = raw;
  std::size_t length = totalBytes;
  if (!allAscii(raw) && validUtf8(raw, !whole)) {
    // Only a cut line loses up to three bytes here. Its 1024 kept bytes become 1021, which hold
    // 255 whole characters even at four bytes each (1020), so a sequence split at the end lies
    // beyond the record.
    decoded =
        Utf8ToCp437(whole ? raw : raw.substr(0, raw.size() - std::min<std::size_t>(3, raw.size())));
    text = decoded;
    // Characters, not bytes: ten letters of two bytes each count as 10. A cut line keeps its byte
    // count.
    if (whole) length = decoded.size();
  }
  const std::size_t n = std::min(text.size(), kTextRecordLength);
  // The whole record blanked at its fixed size first: far cheaper than a fill of varying size.
  std::memset(decl_.record.data(), ' ', kTextRecordLength);
  std::memcpy(decl_.record.data(), text.data(), n);
  // Only now: raw may be a view of pending_.
  pending_.clear();
  pendingBytes_ = 0;
  pendingEndsInCr_ = false;
  cut_ = length > kTextRecordLength;
  lastLength_ = static_cast<std::int32_t>(std::min<std::size_t>(length, INT32_MAX));
  ++line_;
}

}  // namespace gw
