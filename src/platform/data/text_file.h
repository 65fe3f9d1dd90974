// The text-file driver: any text file read line by line into a 255-character record, for the
// file viewer and the report preview. The program never writes a text file through it.
//
// WHAT IS READ. The file named by the declaration's name variable at OpenFile time, its
// trailing blanks removed and handed as it stands (code page 437) to the declaration's path
// resolver, such as the drive table's DosToHost; without one the name, turned into UTF-8, is a
// host path, relative to the current directory.
// Only regular files open. A FIFO, device, socket or folder is refused at once, without waiting
// for a writer: the open itself never blocks.
//
// LINES.
//   line end            LF, or CR LF; a final line without a line end is still a line, and a
//                       file ending in a line end has no empty line after it
//   characters          a line that is valid UTF-8 is decoded into code page 437 (a
//                       character without a cell there becomes '?'); any other line is taken
//                       as code page 437 bytes as it stands. ASCII, control bytes and form
//                       feeds pass unchanged either way
//   record              the line, blank-padded to 255; a longer line is cut at 255 characters
//                       and LineCut() says so until the next read
//   FileBytes           right after OpenFile, the size of the file in bytes; after a
//                       NextRecord, the length of the line just read in characters, counted
//                       before any cut (so a caller can refuse long lines whatever their
//                       length); past 1024 bytes only the bytes are counted, since no more of
//                       such a line is kept
//   RecordPointer       the number of the line just read, from 1; 0 before the first
//
// OPEN MODES. Any mode the program passes (0x42) opens the file read-only: read-only files
// open, and other stations may read or write the file meanwhile; the lines read are those on
// disk at the moment each block is read.
//
// ERRORS. Every operation sets the program's error register (platform/error.h): 0, or
//   2   the file does not exist, or the    3   a folder of its path does not exist
//       name is blank                      4   no descriptor left for another open file
//   5   no permission to read it           47  it is not a regular file (FIFO, device, folder)
//   30  the disk failed to read            33  NextRecord at the end of the file
//   37  an operation on a file not open    52  OpenFile of a file already open
//   49  SendDriverOption with an option the driver does not know
// with the name as the program gave it as the error's file name, for ReportFileError. No
// operation throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gw {

inline constexpr std::size_t kTextRecordLength = 255;

// Turns a program file name (code page 437, trailing blanks removed) into a host path; nullopt
// when it names nothing reachable (reported as 3, path not found).
using TextPathResolver = std::function<std::optional<std::filesystem::path>(std::string_view)>;

struct TextFileDecl {
  std::span<const char> name;  // the name variable, read at OpenFile time (TEXT_FILE_NAME)
  std::span<char, kTextRecordLength> record;
  TextPathResolver resolve;  // empty: the name is a host path (in UTF-8)
};

class TextFile {
 public:
  explicit TextFile(TextFileDecl decl);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  void OpenFile(std::uint8_t mode);
  void CloseFile();
  // "QUICKSCAN=ON" and "QUICKSCAN=OFF" are accepted and change nothing: lines are always read
  // in large blocks. The reply is the option's value.
  std::string SendDriverOption(std::string_view option);
  std::int32_t FileBytes();
  void SetFileStart();
  void NextRecord();
  std::int32_t RecordPointer();

  bool IsOpen() const { return fd_ >= 0; }
  // Whether the line just read was longer than the record and was cut.
  bool LineCut() const { return cut_; }

 private:
  bool requireOpen();
  bool fill();  // reads the next block; false at end of file or on error (error set)
  void fail(int code, std::string_view text = {});
  void keep(const char* bytes, std::size_t n);  // part of a line that spans blocks
  void storeLine(std::string_view raw, std::size_t totalBytes);

  TextFileDecl decl_;
  std::string shownName_;  // the name as the program gave it, for the error register
  int fd_ = -1;
  std::int64_t size_ = 0;
  std::int32_t lastLength_ = -1;  // -1: no line read since open or SetFileStart
  std::int32_t line_ = 0;
  bool cut_ = false;
  std::vector<char> block_;
  std::size_t start_ = 0;         // first unread byte of block_
  std::size_t end_ = 0;           // end of the bytes read into block_
  std::string pending_;           // the start of a line that spans blocks, at most kKeptBytes of it
  std::size_t pendingBytes_ = 0;  // the whole length of that line so far
  bool pendingEndsInCr_ = false;
};

}  // namespace gw
