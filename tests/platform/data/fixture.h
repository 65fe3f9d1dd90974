// Small data files of the tests' own, a temporary folder for them, and helpers that several
// data-file tests share. Each Station in a test gets its own copy of a file (its own buffer).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/data/datafile.h"
#include "platform/data/sqlite_station.h"
#include "platform/text/fields.h"
#include "platform/text/number.h"
#include "support/fixture.h"
#include "support/test_server.h"

namespace gw::datatest {

using TempDir = testing::TempFolder;

// The two stores a station works on: the SQLite files of a folder, or a PostgreSQL server.
enum class Store { Folder, Server };

inline void PrintTo(Store s, std::ostream* os) {
  *os << (s == Store::Folder ? "Folder" : "Server");
}

inline std::string StoreName(const ::testing::TestParamInfo<Store>& info) {
  return info.param == Store::Folder ? "Folder" : "Server";
}

// Where one test's files live: a temporary folder, or a schema of its own on the test server.
// Every station made from it sees the same files.
class StorePlace {
 public:
  explicit StorePlace(Store store)
      : store_(store),
        schema_(store == Store::Server ? testsupport::TestServer::FreshSchema() : std::string()) {}

  // Empty when the place can be used, or why not.
  std::string unusable() const {
    if (store_ == Store::Folder) return {};
    return testsupport::TestServer::Get().why();
  }
  std::unique_ptr<Station> station() const {
    if (store_ == Store::Folder) return std::make_unique<SqliteStation>(dir_.path());
    const std::string& c = testsupport::TestServer::Get().connection();
    return ServerStation(c.empty() ? "host=/nonexistent" : c, schema_);
  }
  // What Error().fileName names for a file of this place.
  std::string fileName(const std::string& name) const {
    if (store_ == Store::Folder) return (dir_.path() / (name + ".gwd")).string();
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return schema_ + "." + lower;
  }
  Store store() const { return store_; }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  Store store_;
  TempDir dir_;
  std::string schema_;
};

#define GW_BOTH_STORES(Suite)                                                              \
  INSTANTIATE_TEST_SUITE_P(Stores, Suite, ::testing::Values(Store::Folder, Store::Server), \
                           StoreName)

// PART: a number (unique), a name (duplicates, no case), a quantity (duplicates) and a flag
// with a price (duplicates, two components).
struct PartRecord {
  Long NUMBER;
  Text<8> NAME;
  Short QTY;
  Byte FLAG;
  Packed<3, 1> PRICE;
};
static_assert(sizeof(PartRecord) == 18);

inline constexpr FieldDesc kPartFields[] = {
    {"PAR:NUMBER", 0, FieldType::Long, 4, 0},   {"PAR:NAME", 4, FieldType::Text, 8, 0},
    {"PAR:QTY", 12, FieldType::Short, 2, 0},    {"PAR:FLAG", 14, FieldType::Byte, 1, 0},
    {"PAR:PRICE", 15, FieldType::Packed, 3, 1},
};
inline constexpr std::uint16_t kPartNumber[] = {0};
inline constexpr std::uint16_t kPartName[] = {1};
inline constexpr std::uint16_t kPartQty[] = {2};
inline constexpr std::uint16_t kPartFlagPrice[] = {3, 4};
inline constexpr KeyDesc kPartKeys[] = {
    {"PAR:NUMBERKEY", 6, kPartNumber},
    {"PAR:NAMEKEY", 7, kPartName},
    {"PAR:QTYKEY", 5, kPartQty},
    {"PAR:PRICEKEY", 5, kPartFlagPrice},
};
inline const KeyDesc& kNumberKey = kPartKeys[0];
inline const KeyDesc& kNameKey = kPartKeys[1];
inline const KeyDesc& kQtyKey = kPartKeys[2];
inline const KeyDesc& kPriceKey = kPartKeys[3];

struct PartFile {
  PartRecord rec{};
  FileDecl decl{"PART", sizeof(PartRecord), kPartFields, kPartKeys,
                std::span<unsigned char>(reinterpret_cast<unsigned char*>(&rec), sizeof rec)};
  PartFile() { clear(); }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  void clear(ClearMode mode = ClearMode::Blank) { ClearVariable(decl.buffer, decl.fields, mode); }
  void set(std::int32_t number, std::string_view name, std::int16_t qty = 0,
           std::int64_t priceTenths = 0, Byte flag = 0) {
    clear();
    rec.NUMBER = number;
    rec.NAME = name;
    rec.QTY = qty;
    rec.FLAG = flag;
    StoreDecimal(rec.PRICE, Number::FromUnits(priceTenths, 1));
  }
};

// HEAD and LINE: an order-like parent that counts its lines, and its lines.
struct HeadRecord {
  Long NUMBER;
  Long LINES;  // how many LINE records carry this NUMBER
};
struct LineRecord {
  Long HEAD;
  Short SEQ;
  Short QTY;
};
inline constexpr FieldDesc kHeadFields[] = {
    {"HED:NUMBER", 0, FieldType::Long, 4, 0},
    {"HED:LINES", 4, FieldType::Long, 4, 0},
};
inline constexpr FieldDesc kLineFields[] = {
    {"LIN:HEAD", 0, FieldType::Long, 4, 0},
    {"LIN:SEQ", 4, FieldType::Short, 2, 0},
    {"LIN:QTY", 6, FieldType::Short, 2, 0},
};
inline constexpr std::uint16_t kHeadNumber[] = {0};
inline constexpr std::uint16_t kLineHeadSeq[] = {0, 1};
inline constexpr KeyDesc kHeadKeys[] = {{"HED:NUMBERKEY", 6, kHeadNumber}};
inline constexpr KeyDesc kLineKeys[] = {{"LIN:HEADKEY", 7, kLineHeadSeq}};

struct HeadFile {
  HeadRecord rec{};
  FileDecl decl{"HEAD", sizeof(HeadRecord), kHeadFields, kHeadKeys,
                std::span<unsigned char>(reinterpret_cast<unsigned char*>(&rec), sizeof rec)};
  HeadFile() = default;
  HeadFile(const HeadFile&) = delete;
  HeadFile& operator=(const HeadFile&) = delete;
};
struct LineFile {
  LineRecord rec{};
  FileDecl decl{"LINE", sizeof(LineRecord), kLineFields, kLineKeys,
                std::span<unsigned char>(reinterpret_cast<unsigned char*>(&rec), sizeof rec)};
  LineFile() = default;
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;
};

// PRAGMA integrity_check of a data file through a connection of its own: "ok" when the
// indexes agree with the rows.
inline std::string IntegrityCheck(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK) {
      result.clear();
      while (sqlite3_step(s) == SQLITE_ROW) {
        if (!result.empty()) result += "; ";
        result += reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      }
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return result;
}

// Runs SQL on a file through a connection of its own, as a person with the sqlite3 tool would.
inline int ExecuteOn(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc;
}

// Runs `body` in a forked child and returns its exit status (-1 when it did not exit).
template <class Body>
int InChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int code = body();
    std::_Exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The super-journals (GEARWICK.gwc-mj...) in `dir` that no journal there names.
inline std::vector<std::string> UnnamedSuperJournals(const std::filesystem::path& dir) {
  std::string journals;
  std::vector<std::string> supers, unnamed;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("GEARWICK.gwc-mj", 0) == 0) supers.push_back(name);
    if (name.find(".gwd-journal") != std::string::npos) {
      std::ifstream in(entry.path(), std::ios::binary);
      journals.append(std::istreambuf_iterator<char>(in), {});
    }
  }
  for (const std::string& super : supers)
    if (journals.find(super) == std::string::npos) unnamed.push_back(super);
  return unnamed;
}

// In a worker child of KillAfterReady: commits the transaction of `s` (its process ends when
// a write of it `failed` or the commit fails), then after its first commit tells `ready`.
inline void CommitOrEnd(Station& s, bool failed, int& ready) {
  if (failed) std::_Exit(5);
  s.CommitTransaction();
  if (s.ErrorCode() != 0) std::_Exit(6);
  if (ready >= 0) {
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1) std::_Exit(7);
    ::close(ready);
    ready = -1;
  }
}

// Starts `work(ready)` in a child, which writes a byte to `ready` once its first piece of work
// is done, and kills it after that, `pause` later. Empty when the child was killed, or why
// not. (However slowly a loaded machine starts the child, the kill falls among its work.)
template <class Work>
std::string KillAfterReady(Work work, std::chrono::microseconds pause) {
  int ready[2];
  if (::pipe(ready) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    work(ready[1]);
    std::_Exit(1);
  }
  ::close(ready[1]);
  // A child that ends before it is ready closes the pipe: read returns 0.
  char byte = 0;
  while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(ready[0]);
  std::this_thread::sleep_for(pause);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return {};
  return "the child stopped by itself with " + std::to_string(WEXITSTATUS(status));
}

}  // namespace gw::datatest
