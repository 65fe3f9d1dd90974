// The PostgreSQL server of a test program. Under ctest one server serves every test of the
// program (a fixture starts it and sets GEARWICK_TEST_SERVER to its folder); run by hand, the
// program starts one at its first use and stops it when it ends. Each test takes a schema of
// its own, so tests running at once never meet.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace gw::testsupport {

class TestServer {
 public:
  static TestServer& Get() {
    static TestServer server;
    return server;
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Empty when no server could be started; why() says why.
  const std::string& connection() const { return connection_; }
  const std::string& why() const { return why_; }

  // A schema name no other test of any program uses.
  static std::string FreshSchema() {
    static std::atomic<int> serial{0};
    // Appended in steps: GCC 12 at -O3 warns falsely of "literal" + std::string.
    std::string name = "t";
    name += std::to_string(::getpid());
    name += '_';
    name += std::to_string(++serial);
    return name;
  }

 private:
  TestServer() {
    namespace fs = std::filesystem;
    const char* given = std::getenv("GEARWICK_TEST_SERVER");
    fs::path dir;
    if (given && *given) {
      dir = given;
    } else {
      char pattern[] = "/tmp/gwtest-XXXXXX";
      if (!::mkdtemp(pattern)) {
        why_ = "cannot make a folder for the test server";
        return;
      }
      dir = pattern;
      owned_ = dir;
      const std::string command = script() + " start " + dir.string();
      if (std::system(command.c_str()) != 0) {
        why_ = "the test server did not start (see the messages above)";
        return;
      }
    }
    std::ifstream in(dir / "connection");
    std::getline(in, connection_);
    if (connection_.empty()) why_ = "no test server runs in " + dir.string();
  }
  ~TestServer() {
    if (owned_.empty()) return;
    const std::string command = script() + " stop " + owned_.string();
    if (std::system(command.c_str()) != 0) std::fputs("test server: stop failed\n", stderr);
    std::error_code ec;
    std::filesystem::remove_all(owned_, ec);
  }
  static std::string script() {
    // Beside this header; the build names sources by their full paths.
    return (std::filesystem::path(__FILE__).parent_path() / "test_server.sh").string();
  }

  std::string connection_;
  std::string why_;
  std::filesystem::path owned_;
};

}  // namespace gw::testsupport
