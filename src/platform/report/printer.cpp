#include "platform/report/printer.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/error.h"
#include "platform/report/host_paths.h"
#include "platform/report/text_page.h"
#include "platform/text/cp437.h"

namespace gw {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFlushBytes = 1 << 16;

std::string_view trimmed(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
  return s.substr(0, n);
}

// "LPT" or "COM" and a number from 1, as written.
struct Port {
  bool isPort = false;
  bool lpt = false;
  int number = 0;
};

Port parsePort(std::string_view name) {
  Port p;
  if (name.size() < 4 || (name.substr(0, 3) != "LPT" && name.substr(0, 3) != "COM")) return p;
  int n = 0;
  for (char c : name.substr(3)) {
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
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto endsWith = [&](std::string_view s) {
    return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
  };
  return endsWith(".gwd") || endsWith(".gwl") || endsWith(".gwc") ||
         name.find(".gwd-") != std::string::npos || name.find(".gwc-") != std::string::npos;
}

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
    return v ? v : "";
  }
  // The destination's state option holds the IPP printer state as a number.
  bool stopped() const { return option("printer-state") == std::to_string(IPP_PSTATE_STOPPED); }
  bool refusing() const { return option("printer-is-accepting-jobs") == "false"; }
  bool ready() const { return dest && !stopped() && !refusing(); }
  bool raw() const { return option("printer-make-and-model") == "Local Raw Printer"; }
};

bool cupsHas(const std::string& name) {
  return CupsDest(name).dest != nullptr;
}

PrintTarget notReady(std::string reason) {
  return {TargetKind::NotReady, {}, {}, std::move(reason)};
}

PrintTarget portTarget(const Port& port, std::string_view name) {
  const std::string portName(name);
  const std::string var = "GEARWICK_" + portName;
  if (const char* v = std::getenv(var.c_str()); v != nullptr && *v != '\0') {
    if (v[0] == '/') return {TargetKind::Device, {}, v, {}};
    return {TargetKind::Cups, v, {}, {}};
  }
  if (!port.lpt) return notReady(portName + ": not connected; set " + var);
  if (port.number > 4) return notReady(portName + ": no such printer port");
  if (cupsHas(portName)) return {TargetKind::Cups, portName, {}, {}};
  if (port.number == 1) return {TargetKind::Cups, "", {}, {}};
  return notReady(portName + ": no printer " + portName + "; set " + var);
}

// Why a CUPS destination cannot take a job now; empty when it can.
std::string cupsNotReady(std::string_view device, const std::string& destination) {
  const std::string port(device);
  const CupsDest dest(destination);
  if (!dest.dest) {
    if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
      return port + ": the print server is not running";
    if (destination.empty()) return port + ": no default printer; set GEARWICK_" + port;
    if (destination == port) return port + ": no printer " + port + "; set GEARWICK_" + port;
    return port + ": no printer " + destination + " (GEARWICK_" + port + ")";
  }
  const std::string name = dest.dest->name;
  if (dest.stopped()) return port + ": printer " + name + " is stopped";
  if (dest.refusing()) return port + ": printer " + name + " refuses jobs";
  return {};
}

PrintResult failure(int code, std::string text, std::string_view device) {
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
    case ENXIO:
      return failure(kErrDeviceNotReady, "The device is not ready", device);
    default:
      return failure(kErrWrite, std::string("Write error: ") + std::strerror(e), device);
  }
}

PrintResult success() {
  ClearError();
  return {};
}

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
      AppendUtf8(out, Cp437ToUnicode(c));
    }
  }
}

// One line of a row and its overprints, for a printer whose driver sets text rather than
// striking twice: each column keeps the first pass's character, and a blank one takes the
// later pass's, so nothing printed is lost.
std::string mergedRow(std::span<const std::string> layers) {
  std::string line(trimmed(layers[0]));
  for (const std::string& layer : layers.subspan(1)) {
    const std::string_view over = trimmed(layer);
    if (line.size() < over.size()) line.resize(over.size(), ' ');
    for (std::size_t c = 0; c < over.size(); ++c)
      if (line[c] == ' ' || line[c] == '\0') line[c] = over[c];
  }
  return line;
}

// Encodes rows into a buffer and hands full buffers to a sink.
class EncodingOutput : public PrintOutput {
 public:
  EncodingOutput(Encoding enc, std::string device) : enc_(enc), device_(std::move(device)) {
    buffer_.reserve(kFlushBytes + 512);
  }
  PrintResult WriteRow(std::span<const std::string> layers) override {
    if (enc_ == Encoding::PrinterUtf8 && layers.size() > 1) {
      appendText(buffer_, mergedRow(layers), enc_);
      buffer_ += '\n';
      return maybeFlush();
    }
    for (std::size_t i = 0; i < layers.size(); ++i) {
      if (i > 0) {
        if (enc_ == Encoding::FileUtf8) break;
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
  virtual PrintResult sink(std::string_view bytes) = 0;
  PrintResult flush() {
    if (failed_) return {kErrWrite, "Output already failed"};
    PrintResult r = buffer_.empty() ? PrintResult{} : sink(buffer_);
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
  FdOutput(Encoding enc, std::string device, int fd, fs::path removeOnFailure)
      : EncodingOutput(enc, std::move(device)),
        fd_(fd),
        removeOnFailure_(std::move(removeOnFailure)) {}
  // Given up before Finish: what was printed is written, then the device is closed.
  ~FdOutput() override {
    if (fd_ < 0) return;
    (void)flush();
    ::close(fd_);
  }
  PrintResult Finish() override {
    PrintResult r = flush();
    if (r.ok() && ::close(fd_) != 0) r = fromErrno(errno, device());
    if (!r.ok() && fd_ >= 0) ::close(fd_);
    fd_ = -1;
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
  CupsOutput(Encoding enc, std::string device, std::string dest, std::string title, int fd)
      : EncodingOutput(enc, std::move(device)),
        dest_(std::move(dest)),
        title_(std::move(title)),
        fd_(fd),
        raw_(enc == Encoding::PrinterCp437) {}
  ~CupsOutput() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PrintResult Finish() override {
    PrintResult r = flush();
    if (r.ok()) r = send();
    ::close(fd_);
    fd_ = -1;
    return r.ok() ? success() : r;
  }

 protected:
  PrintResult sink(std::string_view bytes) override { return writeAll(fd_, bytes, device()); }

 private:
  PrintResult send() {
    if (::lseek(fd_, 0, SEEK_SET) < 0) return fromErrno(errno, device());
    CupsDest dest(dest_);
    if (!dest.dest) return failure(kErrDeviceNotReady, "The printer is not there", device());
    if (!dest.ready()) return failure(kErrDeviceNotReady, "The printer is not ready", device());
    // A connection of the job's own, so nothing else the program asks CUPS meanwhile can
    // come between the parts of the request.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                30000, nullptr);
    if (!http) return refused("cannot reach the print server");
    PrintResult r = sendOn(http, dest.dest);
    httpClose(http);
    return r;
  }

  // The destination's default paper and what its printer cannot reach; the unknown paper when
  // it does not say.
  static PaperArea paperOf(http_t* http, cups_dest_t* dest) {
    cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
    if (!info) return UnknownPaper();
    cups_size_t size{};
    const bool known = cupsGetDestMediaDefault(http, dest, info, 0, &size) != 0;
    cupsFreeDestInfo(info);
    if (!known || size.width <= 0 || size.length <= 0) return UnknownPaper();
    // CUPS gives hundredths of a millimetre.
    const auto points = [](int hundredths) { return hundredths * 72.0 / 2540.0; };
    return {points(size.width), points(size.length), points(size.left),
            points(size.right), points(size.top),    points(size.bottom)};
  }

  PrintResult sendOn(http_t* http, cups_dest_t* dest) {
    cups_option_t* options = nullptr;
    int n = 0;
    if (!raw_) {
      const PaperArea paper = paperOf(http, dest);
      const std::optional<TextPageSetting> fit =
          FitTextPage(paper, static_cast<int>(LinePrinter::kColumns), LinePrinter::kPageLines);
      if (!fit)
        return refused("its paper is too small for " + std::to_string(LinePrinter::kColumns) +
                       " columns and " + std::to_string(LinePrinter::kPageLines) + " lines");
      char cpi[16];
      std::snprintf(cpi, sizeof cpi, "%g", fit->charactersPerInch);
      n = cupsAddOption("cpi", cpi, n, &options);
      n = cupsAddOption("lpi", std::to_string(fit->linesPerInch).c_str(), n, &options);
      n = cupsAddOption("page-top", std::to_string(fit->top).c_str(), n, &options);
      n = cupsAddOption("page-bottom", std::to_string(fit->bottom).c_str(), n, &options);
      n = cupsAddOption("page-left", std::to_string(fit->left).c_str(), n, &options);
      n = cupsAddOption("page-right", std::to_string(fit->right).c_str(), n, &options);
    }
    const int job = cupsCreateJob(http, dest_.c_str(), title_.c_str(), n, options);
    cupsFreeOptions(n, options);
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
      if (got <= 0) break;
      if (cupsWriteRequestData(http, block.data(), static_cast<std::size_t>(got)) !=
          HTTP_STATUS_CONTINUE) {
        r = refused(cupsLastErrorString());
        break;
      }
    }
    const ipp_status_t done = cupsFinishDocument(http, dest_.c_str());
    if (r.ok() && done > IPP_STATUS_OK_EVENTS_COMPLETE) r = refused(cupsLastErrorString());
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
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(pattern.c_str());
  return fd;
}

}  // namespace

PrintTarget ResolvePrintTarget(std::string_view deviceName) {
  std::string_view name = trimmed(deviceName);
  if (name.empty()) return {TargetKind::Refused, {}, {}, "No device or file was named"};
  if (Port port = parsePort(name); port.isPort) return portTarget(port, name);

  std::optional<fs::path> host = DosToHost(name);  // converts the name to UTF-8 itself
  if (!host) return {TargetKind::Refused, {}, {}, "That drive does not exist"};
  std::error_code ec;
  fs::path real = fs::weakly_canonical(fs::absolute(*host, ec), ec);
  if (ec) real = *host;
  if (fs::is_directory(real, ec)) return {TargetKind::Refused, {}, {}, "That is a folder"};
  if (isProgramFile(real) || isProgramFile(*host))
    return {TargetKind::Refused, {}, {}, "That is one of the program's own files"};
  return {TargetKind::File, {}, real, {}};
}

std::string NotReadyCause(std::string_view deviceName) {
  const std::string_view name = trimmed(deviceName);
  const std::string shown(name);
  if (name.size() == 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    auto root = ProgramDrives().Root(name[0]);
    std::error_code ec;
    if (!root) return shown + " no such drive";
    return fs::is_directory(*root, ec) ? "" : shown + " its folder is not there";
  }
  PrintTarget t = ResolvePrintTarget(name);
  switch (t.kind) {
    case TargetKind::Cups:
      return cupsNotReady(name, t.destination);
    case TargetKind::Device:
    case TargetKind::File: {
      std::error_code ec;
      if (fs::exists(t.path, ec)) {
        if (::access(t.path.c_str(), W_OK) == 0) return {};
        return shown + ": " + t.path.string() + " cannot be written";
      }
      fs::path dir = t.path.parent_path();
      if (fs::is_directory(dir, ec) && ::access(dir.c_str(), W_OK) == 0) return {};
      return shown + ": " + t.path.string() + " cannot be made";
    }
    case TargetKind::NotReady:
      return t.reason;
    case TargetKind::Refused:
      return shown + ": " + t.reason;
  }
  return shown + ": not ready";
}

int DeviceReady(std::string_view name) {
  return NotReadyCause(name).empty() ? 1 : 0;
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
      return std::make_unique<CupsOutput>(
          dest.raw() ? Encoding::PrinterCp437 : Encoding::PrinterUtf8, device, dest.dest->name,
          std::string(title), fd);
    }
    case TargetKind::Device:
    case TargetKind::File: {
      const bool file = t.kind == TargetKind::File;
      // Non-blocking only for the open, so a FIFO without a reader is not ready, not a hang.
      int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
      flags |= file ? O_TRUNC : O_APPEND;
      int fd = ::open(t.path.c_str(), flags, 0666);
      if (fd < 0) {
        result = fromErrno(errno, device);
        return nullptr;
      }
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      struct stat st {};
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
  output_ = PrintOutput::Open(deviceName, title, r);
  line_ = 0;
  return r;
}

PrintResult LinePrinter::PrintLine(std::string_view cp437Line) {
  if (!output_) return failure(kErrDeviceNotReady, "The printer is not open", "");
  // A line comes padded with blanks (a queue entry read back into its buffer): what follows a
  // form feed is a line of its own only when it holds more than blanks.
  cp437Line = trimmed(cp437Line);
  // A form feed in the line (a report's page end, read back from its spool file) ends the
  // page there; one that meets a page already ended adds no empty sheet.
  PrintResult r;
  for (std::size_t ff; r.ok() && (ff = cp437Line.find('\f')) != std::string_view::npos;) {
    if (ff > 0) r = printRow(cp437Line.substr(0, ff));
    if (r.ok() && line_ > 0) r = output_->WriteFormFeed();
    line_ = 0;
    cp437Line.remove_prefix(ff + 1);
    if (cp437Line.empty()) return r;
  }
  return r.ok() ? printRow(cp437Line) : r;
}

PrintResult LinePrinter::printRow(std::string_view cp437Line) {
  const std::string row(cp437Line.substr(0, std::min(cp437Line.size(), kColumns)));
  PrintResult r = output_->WriteRow(std::span<const std::string>(&row, 1));
  if (r.ok() && ++line_ == kPageLines) {
    r = output_->WriteFormFeed();
    line_ = 0;
  }
  return r;
}

PrintResult LinePrinter::End() {
  if (!output_) return success();
  PrintResult r = line_ > 0 ? output_->WriteFormFeed() : PrintResult{};
  if (r.ok()) r = output_->Finish();
  output_.reset();
  return r;
}

}  // namespace gw
