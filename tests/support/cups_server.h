// A private CUPS server for the tests of one test program, started by cups_server.py on a
// temporary folder and socket of its own and pointed to by CUPS_SERVER, so libcups in this
// process talks to it and never to the machine's printers. Queues: RAWQ (raw, to a socket
// listener that keeps each job's bytes), TEXTQ (text through the PDF driver to a PostScript
// file whose pages can be counted) and DRIVERQ (a printer with a driver on Letter or A4, whose
// pages land as a PDF that DriverText reads back). Start it once per test program
// (WithPrivateCups does), since libcups reads CUPS_SERVER once. A test using it defines
// GW_CUPS_HELPER as the path of cups_server.py (see tests/platform/report/CMakeLists.txt).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef GW_CUPS_HELPER
#error "GW_CUPS_HELPER must name tests/support/cups_server.py"
#endif

namespace gw::testing {

// Sets an environment variable (a port's mapping, say) for as long as it lives.
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class PrivateCups {
 public:
  PrivateCups() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gwcups-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      error_ = "cannot make a folder for cupsd";
      return;
    }
    root_ = pattern;
    std::string out = run(helper("start"));
    const std::string key = "CUPS_SERVER=";
    if (auto at = out.find(key); status_ == 0 && at != std::string::npos) {
      socket_ = out.substr(at + key.size());
      socket_ = socket_.substr(0, socket_.find('\n'));
      ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    } else {
      error_ = "the private CUPS server did not start: " + out;
    }
  }
  ~PrivateCups() {
    if (!root_.empty()) {
      run(helper("stop"));
      std::error_code ec;
      std::filesystem::remove_all(root_, ec);
    }
  }
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  // Empty when this machine has what DRIVERQ needs (cupsd and CUPS's text-to-PDF filter);
  // else what is missing, for a test to skip with.
  static std::string DriverMissing() {
    for (const char* program : {"/usr/sbin/cupsd", "/usr/lib/cups/filter/texttopdf"})
      if (::access(program, X_OK) != 0)
        return std::string(program) + " is missing (cups-daemon, cups-filters; scripts/deps.sh)";
    return {};
  }

  // Empty when the server runs; else why not (cupsd missing, ...), for a clear failure.
  const std::string& error() const { return error_; }
  const std::filesystem::path& root() const { return root_; }

  // Runs a CUPS command line (cupsdisable RAWQ, lpadmin -d TEXTQ, ...) against this server.
  bool Command(const std::string& command) {
    run("CUPS_SERVER=" + socket_ + " " + command + " 2>&1");
    return status_ == 0;
  }

  // The bytes of raw job n (from 1, counted since ForgetRawJobs), waiting up to `wait` for it to
  // arrive; nullopt if not.
  std::optional<std::string> RawJob(int n, std::chrono::seconds wait = std::chrono::seconds(30)) {
    auto path = root_ / "out" / ("raw-" + std::to_string(rawSeen_ + n) + ".bin");
    if (!waitFor([&] { return std::filesystem::exists(path); }, wait)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The next raw job to arrive becomes job 1, so each test counts its own jobs on the one server.
  void ForgetRawJobs() {
    std::error_code ec;
    while (std::filesystem::exists(root_ / "out" / ("raw-" + std::to_string(rawSeen_ + 1) + ".bin"),
                                   ec))
      ++rawSeen_;
  }

  // The number of pages of the last job of TEXTQ once every job there is done; -1 on timeout.
  int TextPages(std::chrono::seconds wait = std::chrono::seconds(60)) {
    const auto path = jobsDone("TEXTQ", "textq.ps", wait);
    if (!path) return -1;
    std::ifstream in(*path, std::ios::binary);
    int pages = 0;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("%%Page:", 0) == 0) ++pages;
    return pages;
  }
  // Forgets the last text and driver jobs' output, so the next TextPages or DriverPdf waits
  // for a new one.
  void ClearTextOutput() {
    std::error_code ec;
    std::filesystem::remove(root_ / "out" / "textq.ps", ec);
    std::filesystem::remove(root_ / "out" / "driverq.pdf", ec);
  }

  // The PDF of the last job of DRIVERQ once every job there is done; nullopt on timeout.
  std::optional<std::filesystem::path> DriverPdf(
      std::chrono::seconds wait = std::chrono::seconds(60)) {
    return jobsDone("DRIVERQ", "driverq.pdf", wait);
  }
  // The text of that PDF as printed (tests/support/pdf_text.py): pages apart by form feeds,
  // each line in its columns; charWidth is the pitch in points. Empty when it cannot be read.
  std::string DriverText(const std::filesystem::path& pdf, double charWidth) {
    const std::string helper =
        std::filesystem::path(GW_CUPS_HELPER).replace_filename("pdf_text.py");
    const std::string text =
        run("python3 '" + helper + "' '" + pdf.string() + "' " + std::to_string(charWidth));
    return status_ == 0 ? text : std::string();
  }

 private:
  // The queue's output file once the queue has no job left and the file holds something.
  std::optional<std::filesystem::path> jobsDone(const std::string& queue, const char* file,
                                                std::chrono::seconds wait) {
    const auto path = root_ / "out" / file;
    const bool done = waitFor(
        [&] {
          run("CUPS_SERVER=" + socket_ + " lpstat -o " + queue + " 2>/dev/null");
          std::error_code ec;
          return out_.empty() && std::filesystem::file_size(path, ec) > 0 && !ec;
        },
        wait);
    if (!done) return std::nullopt;
    return path;
  }
  std::string helper(const char* verb) const {
    // The server stops by itself should this process end without its destructor.
    const std::string owner = std::string(verb) == "start" ? " " + std::to_string(::getpid()) : "";
    return std::string("python3 '") + GW_CUPS_HELPER + "' " + verb + " '" + root_.string() + "'" +
           owner + " 2>&1";
  }
  template <typename F>
  static bool waitFor(F done, std::chrono::seconds wait) {
    auto until = std::chrono::steady_clock::now() + wait;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  const std::string& run(const std::string& command) {
    out_.clear();
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
      status_ = -1;
      return out_;
    }
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out_.append(buf, n);
    status_ = ::pclose(p);
    return out_;
  }

  std::filesystem::path root_;
  std::string socket_;
  std::string error_;
  std::string out_;
  int status_ = 0;
  int rawSeen_ = 0;
};

// A test suite whose tests print through the private server, on any fixture (a headless screen,
// say). The server starts with the first such suite of the test program and stops when the
// program ends; a test fails with a clear message when it could not start.
// One server for the whole program, whatever the fixtures: libcups keeps the first one it met.
inline std::unique_ptr<PrivateCups>& sharedCups() {
  static std::unique_ptr<PrivateCups> cups;
  return cups;
}

template <class Fixture>
class WithPrivateCups : public Fixture {
 protected:
  static void SetUpTestSuite() {
    if (!sharedCups()) sharedCups() = std::make_unique<PrivateCups>();
  }
  void SetUp() override {
    Fixture::SetUp();
    ASSERT_EQ(cups().error(), "") << "these tests need cupsd (scripts/deps.sh installs it)";
    cups().ForgetRawJobs();
  }
  static PrivateCups& cups() { return *sharedCups(); }
};
using PrivateCupsTest = WithPrivateCups<::testing::Test>;

}  // namespace gw::testing
