/*
 * Takes report text in code page 437 to a CUPS printer, a device or a text file.
 * ResolvePrintTarget decides from the device name which it is, and PrintOutput::Open makes the
 * output that fits. EncodingOutput encodes rows into a buffer and hands it to the sink of
 * FdOutput, which writes at once, or of CupsOutput, which gathers the job and sends it in Finish.
 * LinePrinter sits above these and counts lines to place the form feeds. Failures go to the error
 * register as well as into the result, and Finish clears the register on success.
 */
#include "platform/report/printer.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/error.h"
#include "platform/report/host_paths.h"
#include "platform/text/cp437.h"

namespace gw {
namespace fs = std::filesystem;

namespace {

// The level at which EncodingOutput empties its buffer, and the size of the blocks a job is sent
// in.
constexpr std::size_t kFlushBytes = 1 << 16;

std::string_view trimmed(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
  return s.substr(0, n);
}

// "LPT" or "COM" and a number from 1, as written.
struct Port {
  // The other two fields mean something only when this is true.
  bool isPort = false;
  bool lpt = false;
  int number = 0;
};

// "LPT2" gives number 2. "LPT", "LPT0", "LPT1.TXT" and the lower-case "lpt1" are no ports and are
// treated as file names.
Port parsePort(std::string_view name) {
  Port p;
  if (name.size() < 4 || (name.substr(0, 3) != "LPT" && name.substr(0, 3) != "COM")) return p;
  int n = 0;
  for (char c : name.substr(3)) {
    // The bound is tested before each further digit, so n cannot pass 10009 and a long row of
    // digits cannot overflow it.
    if (c < '0' || c > '9' || n > 1000) return p;
    n = n * 10 + (c - '0');
  }
  if (n < 1) return p;
  p.isPort = true;
  p.lpt = name[0] == 'L';
  p.number = n;
  return p;
}

// The data files, their lock files, the commit file and SQLite's journals beside them.
bool isProgramFile(const fs::path& path) {
  std::string name = path.filename().string();
  // Lowered first, so that the endings are recognised in any case.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto endsWith = [&](std::string_view s) {
    return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
  };
  // The endings catch the files themselves. The searches with a dash catch names that carry on
  // after the ending, such as "stock.gwd-wal".
  return endsWith(".gwd") || endsWith(".gwl") || endsWith(".gwc") ||
         name.find(".gwd-") != std::string::npos || name.find(".gwc-") != std::string::npos;
}

// Owns one destination as CUPS gave it, freed with the object; copying is off because two owners
// would free it twice. dest is null when there is no such printer.
struct CupsDest {
  cups_dest_t* dest = nullptr;
  CupsDest() = default;
  explicit CupsDest(const std::string& name)
      : dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.empty() ? nullptr : name.c_str(), nullptr)) {}
  ~CupsDest() {
    if (dest) cupsFreeDests(1, dest);
  }
  CupsDest(const CupsDest&) = delete;
  CupsDest& operator=(const CupsDest&) = delete;
  std::string option(const char* name) const {
    const char* v = dest ? cupsGetOption(name, dest->num_options, dest->options) : nullptr;
    // An option the printer does not report reads as empty, which ready and raw then treat as no
    // objection and not raw.
    return v ? v : "";
  }
  bool ready() const {
    // State 5 is "stopped" in IPP. An idle or busy printer is ready, as a job can wait in its
    // queue.
    return dest && option("printer-state") != "5" && option("printer-is-accepting-jobs") != "false";
  }
  // The model CUPS gives a queue without a driver, which passes the bytes on unchanged.
  bool raw() const { return option("printer-make-and-model") == "Local Raw Printer"; }
};

bool cupsHas(const std::string& name) {
  return CupsDest(name).dest != nullptr;
}

PrintTarget notReady(std::string reason) {
  return {TargetKind::NotReady, {}, {}, std::move(reason)};
}

// The environment comes first and holds for any port number: GEARWICK_COM1=/dev/ttyS0 gives a
// device, GEARWICK_LPT2=office the CUPS printer "office". Without it a COM port is not connected,
// and LPT1 to LPT4 go to a CUPS printer of the same name if there is one. LPT1 alone falls back to
// the default printer.
PrintTarget portTarget(const Port& port, std::string_view name) {
  std::string var = "GEARWICK_" + std::string(name);
  if (const char* v = std::getenv(var.c_str()); v != nullptr && *v != '\0') {
    if (v[0] == '/') return {TargetKind::Device, {}, v, {}};
    return {TargetKind::Cups, v, {}, {}};
  }
  if (!port.lpt) return notReady(std::string(name) + " is not connected (set " + var + ")");
  if (port.number > 4) return notReady(std::string(name) + " is no printer port");
  if (cupsHas(std::string(name))) return {TargetKind::Cups, std::string(name), {}, {}};
  // The empty destination stands for the default printer in CupsDest.
  if (port.number == 1) return {TargetKind::Cups, "", {}, {}};
  return notReady(std::string(name) + " is not connected (set " + var + ")");
}

PrintResult failure(int code, std::string text, std::string_view device) {
  // Has to run before the text is moved into the result.
  SetError(code, text, device);
  return {code, std::move(text)};
}

PrintResult fromErrno(int e, std::string_view device) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      return failure(kErrPathNotFound, "The folder does not exist", device);
    case EACCES:
    case EPERM:
    case EROFS:
      return failure(kErrAccessDenied, "Access denied", device);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return failure(kErrDiskFull, "The disk is full", device);
    // What opening a FIFO for writing without blocking gives when nobody reads it.
    case ENXIO:
      return failure(kErrDeviceNotReady, "The device is not ready", device);
    default:
      return failure(kErrWrite, std::string("Write error: ") + std::strerror(e), device);
  }
}

PrintResult success() {
  // Clears what an earlier failure left in the register, so that it agrees with the good result.
  ClearError();
  return {};
}

// PrinterCp437 passes the bytes through and ends lines with CR LF. The other two give UTF-8 and
// LF, and differ in overprints: a printer gets the later layers, a file does not.
enum class Encoding : std::uint8_t { PrinterCp437, PrinterUtf8, FileUtf8 };

// Text for a UTF-8 target: the code page's graphics as their characters, but tab, form feed
// and the line controls as themselves, so pagers and printers act on them.
void appendText(std::string& out, std::string_view cp437, Encoding enc) {
  if (enc == Encoding::PrinterCp437) {
    out.append(cp437);
    return;
  }
  for (char ch : cp437) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else if (c == '\t' || c == '\f' || c == '\r' || c == '\n') {
      out += ch;
    } else {
      // Reached by the other control codes, 0x7F and everything above it, which are graphics in
      // the code page.
      AppendUtf8(out, Cp437ToUnicode(c));
    }
  }
}

// Encodes rows into a buffer and hands full buffers to a sink.
class EncodingOutput : public PrintOutput {
 public:
  EncodingOutput(Encoding enc, std::string device) : enc_(enc), device_(std::move(device)) {
    // The buffer is emptied only after a row is in it, so it may pass the limit by that row; the
    // extra room saves most such rows a reallocation.
    buffer_.reserve(kFlushBytes + 512);
  }
  PrintResult WriteRow(std::span<const std::string> layers) override {
    for (std::size_t i = 0; i < layers.size(); ++i) {
      if (i > 0) {
        // A file keeps just the row as first printed, since a reader would not see text struck
        // over it.
        if (enc_ == Encoding::FileUtf8) break;
        // Brings the carriage back without feeding the line, so the next layer prints over the
        // same row.
        buffer_ += '\r';
      }
      appendText(buffer_, trimmed(layers[i]), enc_);
    }
    buffer_ += enc_ == Encoding::PrinterCp437 ? "\r\n" : "\n";
    return maybeFlush();
  }
  PrintResult WriteFormFeed() override {
    buffer_ += '\f';
    return maybeFlush();
  }

 protected:
  // Takes the whole buffer or fails; what is left over after a failure is not offered again.
  virtual PrintResult sink(std::string_view bytes) = 0;
  PrintResult flush() {
    // Returned without setting the register, which therefore keeps the cause of the first failure.
    if (failed_) return {kErrWrite, "Output already failed"};
    PrintResult r = buffer_.empty() ? PrintResult{} : sink(buffer_);
    // Emptied on failure too, as part of it may already have been written and would come out
    // twice.
    buffer_.clear();
    if (!r.ok()) failed_ = true;
    return r;
  }
  const std::string& device() const { return device_; }

 private:
  PrintResult maybeFlush() {
    if (failed_) return {kErrWrite, "Output already failed"};
    if (buffer_.size() < kFlushBytes) return {};
    return flush();
  }
  Encoding enc_;
  std::string device_;
  std::string buffer_;
  bool failed_ = false;
};

// A device may take fewer bytes than offered, so what it took is cut off the front and the rest
// tried again.
PrintResult writeAll(int fd, std::string_view bytes, std::string_view device) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fromErrno(errno, device);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// A file or a device: written as it goes.
class FdOutput : public EncodingOutput {
 public:
  // Takes over the descriptor. removeOnFailure is the file to delete when writing fails, and empty
  // for anything that must stay.
  FdOutput(Encoding enc, std::string device, int fd, fs::path removeOnFailure)
      : EncodingOutput(enc, std::move(device)),
        fd_(fd),
        removeOnFailure_(std::move(removeOnFailure)) {}
  // Given up before Finish: what was printed is written, then the device is closed.
  ~FdOutput() override {
    // Finish has already closed it. The flush has to happen in this destructor and not in the
    // base's, where sink is no longer there to be called.
    if (fd_ < 0) return;
    (void)flush();
    ::close(fd_);
  }
  PrintResult Finish() override {
    PrintResult r = flush();
    if (r.ok() && ::close(fd_) != 0) r = fromErrno(errno, device());
    if (!r.ok() && fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // After a failed sink the file is already gone and this second discard finds the path empty.
    if (!r.ok()) return discard(r);
    return success();
  }

 protected:
  PrintResult sink(std::string_view bytes) override {
    PrintResult r = writeAll(fd_, bytes, device());
    return r.ok() ? r : discard(r);
  }

 private:
  PrintResult discard(PrintResult r) {
    // Removes a half-written file so that it is not taken for a whole report, and forgets the path
    // so that it happens once. The result passes through unchanged.
    if (!removeOnFailure_.empty()) {
      std::error_code ec;
      fs::remove(removeOnFailure_, ec);
      removeOnFailure_.clear();
    }
    return r;
  }
  int fd_;
  fs::path removeOnFailure_;
};

// A CUPS destination: the job is gathered in an unlinked temporary file and sent at Finish.
class CupsOutput : public EncodingOutput {
 public:
  // Takes over the descriptor of the temporary file. The encoding also tells whether the job is
  // raw.
  CupsOutput(Encoding enc, std::string device, std::string dest, std::string title, int fd)
      : EncodingOutput(enc, std::move(device)),
        dest_(std::move(dest)),
        title_(std::move(title)),
        fd_(fd),
        raw_(enc == Encoding::PrinterCp437) {}
  ~CupsOutput() override {
    // An output given up before Finish has sent nothing, so the job just vanishes with its file.
    if (fd_ >= 0) ::close(fd_);
  }
  PrintResult Finish() override {
    PrintResult r = flush();
    // Sent only when all of it reached the temporary file, so a full disk does not lead to a
    // shortened print.
    if (r.ok()) r = send();
    ::close(fd_);
    fd_ = -1;
    return r.ok() ? success() : r;
  }

 protected:
  PrintResult sink(std::string_view bytes) override { return writeAll(fd_, bytes, device()); }

 private:
  PrintResult send() {
    // Writing left the position at the end; sendOn reads from the start.
    if (::lseek(fd_, 0, SEEK_SET) < 0) return fromErrno(errno, device());
    // Asked for again, because the printer may have been stopped or removed since Open.
    CupsDest dest(dest_);
    if (!dest.dest) return failure(kErrDeviceNotReady, "The printer is not there", device());
    if (!dest.ready()) return failure(kErrDeviceNotReady, "The printer is not ready", device());
    // A connection of the job's own, so nothing else the program asks CUPS meanwhile can
    // come between the parts of the request.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                30000, nullptr);
    if (!http) return refused("cannot reach the print server");
    PrintResult r = sendOn(http);
    httpClose(http);
    return r;
  }

  PrintResult sendOn(http_t* http) {
    cups_option_t* options = nullptr;
    int n = 0;
    // Layout options are for the text that CUPS sets itself. On Letter the side margins leave 612
    // - 36 = 576 points, which is 80 characters of 7.2 points at 10 to the inch. Raw bytes go out
    // as they are.
    if (!raw_) {
      n = cupsAddOption("cpi", "10", n, &options);
      n = cupsAddOption("lpi", "6", n, &options);
      n = cupsAddOption("page-top", "36", n, &options);
      n = cupsAddOption("page-bottom", "36", n, &options);
      n = cupsAddOption("page-left", "18", n, &options);
      n = cupsAddOption("page-right", "18", n, &options);
    }
    const int job = cupsCreateJob(http, dest_.c_str(), title_.c_str(), n, options);
    cupsFreeOptions(n, options);
    // CUPS gives 0 when it could not create the job.
    if (job <= 0) return refused(cupsLastErrorString());
    if (cupsStartDocument(http, dest_.c_str(), job, title_.c_str(),
                          raw_ ? CUPS_FORMAT_RAW : CUPS_FORMAT_TEXT, 1) != HTTP_STATUS_CONTINUE)
      return refused(cupsLastErrorString());
    PrintResult r;
    std::string block(kFlushBytes, '\0');
    for (;;) {
      ssize_t got = ::read(fd_, block.data(), block.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) r = fromErrno(errno, device());
      // Leaves the loop at the end of the file and after a read error, whose result is already in
      // r.
      if (got <= 0) break;
      if (cupsWriteRequestData(http, block.data(), static_cast<std::size_t>(got)) !=
          HTTP_STATUS_CONTINUE) {
        r = refused(cupsLastErrorString());
        break;
      }
    }
    // Called after a failure as well, to end the request that was begun on this connection.
    const ipp_status_t done = cupsFinishDocument(http, dest_.c_str());
    // Codes up to this one are IPP's successes. An earlier failure is kept, being nearer to the
    // cause.
    if (r.ok() && done > IPP_STATUS_OK_EVENTS_COMPLETE) r = refused(cupsLastErrorString());
    // Cancels the job so that a part of the report is not printed. This goes over the default
    // connection, not the one the document was sent on.
    if (!r.ok()) cupsCancelJob2(CUPS_HTTP_DEFAULT, dest_.c_str(), job, 0);
    return r;
  }

  PrintResult refused(std::string_view why) {
    return failure(kErrJobRefused, "The printer refused the job: " + std::string(why), device());
  }

  std::string dest_;
  std::string title_;
  int fd_;
  bool raw_;
};

int openTemporary() {
  std::string pattern = (fs::temp_directory_path() / "gearwick-job-XXXXXX").string();
  // mkostemp puts the real name into the pattern, so the string must be writable and is then the
  // name to unlink. With the name gone, the file lasts until its descriptor is closed, even if the
  // program dies.
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(pattern.c_str());
  return fd;
}

}  // namespace

PrintTarget ResolvePrintTarget(std::string_view deviceName) {
  std::string_view name = trimmed(deviceName);
  if (name.empty()) return {TargetKind::Refused, {}, {}, "No device or file was named"};
  // Ports are tried before paths, so "LPT1" never becomes a file of that name.
  if (Port port = parsePort(name); port.isPort) return portTarget(port, name);

  std::optional<fs::path> host = DosToHost(name);  // converts the name to UTF-8 itself
  if (!host) return {TargetKind::Refused, {}, {}, "That drive does not exist"};
  std::error_code ec;
  // Follows links and "..", so that a link to a data file is seen for what it is. The last parts
  // of the path need not exist yet.
  fs::path real = fs::weakly_canonical(fs::absolute(*host, ec), ec);
  // When the path cannot be resolved, the checks go on with it as converted.
  if (ec) real = *host;
  if (fs::is_directory(real, ec)) return {TargetKind::Refused, {}, {}, "That is a folder"};
  if (isProgramFile(real) || isProgramFile(*host))
    return {TargetKind::Refused, {}, {}, "That is one of the program's own files"};
  return {TargetKind::File, {}, real, {}};
}

int DeviceReady(std::string_view name) {
  name = trimmed(name);
  // A bare drive such as "A:" is asked about as a folder: ready when it has a root and the root is
  // there.
  if (name.size() == 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    auto root = ProgramDrives().Root(name[0]);
    std::error_code ec;
    return root && fs::is_directory(*root, ec) ? 1 : 0;
  }
  PrintTarget t = ResolvePrintTarget(name);
  switch (t.kind) {
    case TargetKind::Cups:
      return CupsDest(t.destination).ready() ? 1 : 0;
    case TargetKind::Device:
    case TargetKind::File: {
      std::error_code ec;
      // An existing target must itself be writable. For a new one it is the folder that counts, as
      // the file will be created there.
      if (fs::exists(t.path, ec)) return ::access(t.path.c_str(), W_OK) == 0 ? 1 : 0;
      fs::path dir = t.path.parent_path();
      return fs::is_directory(dir, ec) && ::access(dir.c_str(), W_OK) == 0 ? 1 : 0;
    }
    case TargetKind::NotReady:
    case TargetKind::Refused:
      return 0;
  }
  return 0;
}

std::unique_ptr<PrintOutput> PrintOutput::Open(std::string_view deviceName, std::string_view title,
                                               PrintResult& result) {
  const std::string device(trimmed(deviceName));
  PrintTarget t = ResolvePrintTarget(deviceName);
  switch (t.kind) {
    case TargetKind::NotReady:
      result = failure(kErrDeviceNotReady, t.reason, device);
      return nullptr;
    case TargetKind::Refused:
      result = failure(kErrNotAReportFile, t.reason, device);
      return nullptr;
    case TargetKind::Cups: {
      CupsDest dest(t.destination);
      // Both checks are made before any row is taken, so the user hears of a missing printer
      // before the report runs.
      if (!dest.dest) {
        result = failure(kErrDeviceNotReady,
                         t.destination.empty() ? "There is no default printer"
                                               : "There is no printer " + t.destination,
                         device);
        return nullptr;
      }
      if (!dest.ready()) {
        result = failure(kErrDeviceNotReady, "The printer is not ready", device);
        return nullptr;
      }
      int fd = openTemporary();
      if (fd < 0) {
        result = fromErrno(errno, device);
        return nullptr;
      }
      result = success();
      // The name is taken from the destination found, so a job for the default printer stays with
      // that printer even if the default changes before Finish.
      return std::make_unique<CupsOutput>(
          dest.raw() ? Encoding::PrinterCp437 : Encoding::PrinterUtf8, device, dest.dest->name,
          std::string(title), fd);
    }
    case TargetKind::Device:
    case TargetKind::File: {
      const bool file = t.kind == TargetKind::File;
      // Non-blocking only for the open, so a FIFO without a reader is not ready, not a hang.
      int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
      // A file is replaced by the new report; a device is only added to.
      flags |= file ? O_TRUNC : O_APPEND;
      int fd = ::open(t.path.c_str(), flags, 0666);
      if (fd < 0) {
        result = fromErrno(errno, device);
        return nullptr;
      }
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      struct stat st {};
      // A file name can still lead to something that is no regular file, such as a FIFO, and that
      // must not be deleted when a write fails.
      const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
      result = success();
      return std::make_unique<FdOutput>(file ? Encoding::FileUtf8 : Encoding::PrinterCp437, device,
                                        fd, file && regular ? t.path : fs::path());
    }
  }
  result = failure(kErrDeviceNotReady, "Unknown device", device);
  return nullptr;
}

PrintResult LinePrinter::Open(std::string_view deviceName, std::string_view title) {
  PrintResult r;
  // Null after a failure, which PrintLine and End look for. An output still open from before is
  // destroyed by the assignment without its Finish.
  output_ = PrintOutput::Open(deviceName, title, r);
  line_ = 0;
  return r;
}

PrintResult LinePrinter::PrintLine(std::string_view cp437Line) {
  if (!output_) return failure(kErrDeviceNotReady, "The printer is not open", "");
  // A form feed in the line (a report's page end, read back from its spool file) ends the
  // page there; one that meets a page already ended adds no empty sheet.
  PrintResult r;
  // "TOTAL\fNEXT" prints TOTAL, ends the page and leaves NEXT for the last line of this function.
  // Several form feeds are taken one by one.
  for (std::size_t ff; r.ok() && (ff = cp437Line.find('\f')) != std::string_view::npos;) {
    if (ff > 0) r = printRow(cp437Line.substr(0, ff));
    // When the row just printed filled the page, printRow has ended it and line_ is 0, so no
    // second form feed is sent.
    if (r.ok() && line_ > 0) r = output_->WriteFormFeed();
    line_ = 0;
    cp437Line.remove_prefix(ff + 1);
    // A line that ends in a form feed stops here, as the row below would put a blank line at the
    // top of the new page. An empty line without one does print as a blank row.
    if (cp437Line.empty()) return r;
  }
  return r.ok() ? printRow(cp437Line) : r;
}

PrintResult LinePrinter::printRow(std::string_view cp437Line) {
  // What lies beyond the last column is cut off, not wrapped, so each call counts as exactly one
  // line of the page.
  const std::string row(cp437Line.substr(0, std::min(cp437Line.size(), kColumns)));
  PrintResult r = output_->WriteRow(std::span<const std::string>(&row, 1));
  // Counts only rows that were written, and ends the page as soon as it is full without waiting
  // for the next row.
  if (r.ok() && ++line_ == kPageLines) {
    r = output_->WriteFormFeed();
    line_ = 0;
  }
  return r;
}

PrintResult LinePrinter::End() {
  if (!output_) return success();
  // Ends a page that has been begun. At the top of a page nothing is sent, so no empty sheet
  // follows the report.
  PrintResult r = line_ > 0 ? output_->WriteFormFeed() : PrintResult{};
  // Skipped when the form feed failed; the reset below then gives the output up. Either way the
  // printer counts as closed afterwards, and a second End succeeds.
  if (r.ok()) r = output_->Finish();
  output_.reset();
  return r;
}

}  // namespace gw
