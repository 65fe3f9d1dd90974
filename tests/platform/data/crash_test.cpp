// A process running transactions over two files is killed at random moments, again and
// again. After every kill both files open, their indexes agree with their rows, and every
// transaction happened whole or not at all: each HEAD counts exactly the LINEs that carry its
// number, and no LINE names a missing HEAD.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "fixture.h"
#include "platform/data/sqlite_station.h"

namespace gw {

// How many kills: a few hundred in the suite, thousands in the stress program. The
// environment variable GEARWICK_CRASH_KILLS overrides either.
extern const int kCrashKills;

namespace {

using namespace datatest;

struct Files {
  explicit Files(const std::filesystem::path& dir) : station(dir) {
    station.SetLockWait(std::chrono::milliseconds(2000));
  }
  bool open() {
    station.OpenFile(heads.decl, kOpenShared);
    if (station.ErrorCode() != 0) return false;
    station.OpenFile(lines.decl, kOpenShared);
    return station.ErrorCode() == 0;
  }
  SqliteStation station;
  HeadFile heads;
  LineFile lines;
};

// The child's work, until it is killed: move a line to another head, delete a head with its
// lines, or add a head with lines, each in one transaction.
// It writes one byte to `ready` after its first commit, so the parent's random wait falls
// among the transactions that follow.
[[noreturn]] void work(const std::filesystem::path& dir, unsigned seed, int ready) {
  Files f(dir);
  if (!f.open()) std::_Exit(3);
  Station& s = f.station;
  std::mt19937 random(seed);
  for (;;) {
    // The heads there are now, by number.
    std::vector<std::int32_t> numbers;
    s.SetKeyOrder(f.heads.decl, kHeadKeys[0]);
    for (s.NextRecord(f.heads.decl); s.ErrorCode() == 0; s.NextRecord(f.heads.decl)) {
      numbers.push_back(f.heads.rec.NUMBER);
    }
    s.BeginTransaction(2, {&f.heads.decl, &f.lines.decl});
    if (s.ErrorCode() != 0) std::_Exit(4);
    const unsigned choice = numbers.size() < 4 ? 99 : random() % 100;
    bool failed = false;
    auto wrote = [&] { failed = failed || s.ErrorCode() != 0; };
    auto changeCount = [&](std::int32_t number, int by) {
      f.heads.rec.NUMBER = number;
      s.GetByKey(f.heads.decl, kHeadKeys[0]);
      f.heads.rec.LINES = f.heads.rec.LINES + by;
      s.PutRecord(f.heads.decl);
      wrote();
    };
    if (choice < 60) {
      const std::int32_t from = numbers[random() % numbers.size()];
      const std::int32_t to = numbers[random() % numbers.size()];
      f.lines.rec.HEAD = from;
      ClearVariable(f.lines.rec.SEQ, ClearMode::Lowest);
      s.SetKeyValue(f.lines.decl, kLineKeys[0]);
      s.NextRecord(f.lines.decl);
      if (s.ErrorCode() == 0 && f.lines.rec.HEAD == from && from != to) {
        f.lines.rec.HEAD = to;
        s.PutRecord(f.lines.decl);
        wrote();
        changeCount(from, -1);
        changeCount(to, +1);
      }
    } else if (choice < 80) {
      const std::int32_t gone = numbers[random() % numbers.size()];
      f.lines.rec.HEAD = gone;
      ClearVariable(f.lines.rec.SEQ, ClearMode::Lowest);
      s.SetKeyValue(f.lines.decl, kLineKeys[0]);
      for (s.NextRecord(f.lines.decl); s.ErrorCode() == 0 && f.lines.rec.HEAD == gone;
           s.NextRecord(f.lines.decl)) {
        s.DeleteRecord(f.lines.decl);
        wrote();
      }
      f.heads.rec.NUMBER = gone;
      s.GetByKey(f.heads.decl, kHeadKeys[0]);
      s.DeleteRecord(f.heads.decl);
      wrote();
    } else {
      const std::int32_t fresh = numbers.empty() ? 1 : numbers.back() + 1;
      const int count = 1 + static_cast<int>(random() % 5);
      for (int i = 0; i < count; ++i) {
        f.lines.rec.HEAD = fresh;
        f.lines.rec.SEQ = static_cast<std::int16_t>(i);
        f.lines.rec.QTY = 1;
        s.AddRecord(f.lines.decl);
        wrote();
      }
      f.heads.rec.NUMBER = fresh;
      f.heads.rec.LINES = count;
      s.AddRecord(f.heads.decl);
      wrote();
    }
    CommitOrEnd(s, failed, ready);
  }
}

// What a station sees of the two files, checked; empty text when all is well.
std::string check(const std::filesystem::path& dir, std::string& state) {
  Files f(dir);
  if (!f.open()) {
    return "open: " + std::to_string(f.station.ErrorCode()) + " " + f.station.Error().text;
  }
  Station& s = f.station;
  std::map<std::int32_t, int> counted, claimed;
  s.SetKeyOrder(f.heads.decl, kHeadKeys[0]);
  for (s.NextRecord(f.heads.decl); s.ErrorCode() == 0; s.NextRecord(f.heads.decl)) {
    claimed[f.heads.rec.NUMBER] = f.heads.rec.LINES;
  }
  if (s.ErrorCode() != kErrNoRecord) return "heads scan: " + std::to_string(s.ErrorCode());
  s.SetKeyOrder(f.lines.decl, kLineKeys[0]);
  int lines = 0;
  for (s.NextRecord(f.lines.decl); s.ErrorCode() == 0; s.NextRecord(f.lines.decl)) {
    ++counted[f.lines.rec.HEAD];
    ++lines;
  }
  if (s.ErrorCode() != kErrNoRecord) return "lines scan: " + std::to_string(s.ErrorCode());
  if (lines != s.RecordCount(f.lines.decl)) return "the line key misses records";
  for (auto [head, n] : counted) {
    if (!claimed.count(head)) return "lines of a missing head " + std::to_string(head);
  }
  for (auto [head, n] : claimed) {
    if (counted[head] != n) {
      return "head " + std::to_string(head) + " counts " + std::to_string(n) + " lines of " +
             std::to_string(counted[head]);
    }
  }
  for (const char* file : {"HEAD.gwd", "LINE.gwd"}) {
    const std::string integrity = IntegrityCheck(dir / file);
    if (integrity != "ok") return std::string(file) + ": " + integrity;
  }
  state.clear();
  for (auto [head, n] : claimed) state += std::to_string(head) + ":" + std::to_string(n) + " ";
  return {};
}

TEST(CrashSafety, KilledTransactionsAreWholeOrUndone) {
  TempDir dir;
  {
    Files f(dir.path());
    f.station.CreateFile(f.heads.decl);
    f.station.CreateFile(f.lines.decl);
    ASSERT_TRUE(f.open());
    for (std::int32_t head = 1; head <= 8; ++head) {
      for (std::int16_t seq = 0; seq < 4; ++seq) {
        f.lines.rec = {};
        f.lines.rec.HEAD = head;
        f.lines.rec.SEQ = seq;
        f.station.AddRecord(f.lines.decl);
      }
      f.heads.rec.NUMBER = head;
      f.heads.rec.LINES = 4;
      f.station.AddRecord(f.heads.decl);
      ASSERT_EQ(0, f.station.ErrorCode());
    }
  }
  int kills = kCrashKills;
  if (const char* n = std::getenv("GEARWICK_CRASH_KILLS")) kills = std::atoi(n);
  std::mt19937 random(12345);
  std::string state, previous;
  int changed = 0;
  for (int i = 0; i < kills; ++i) {
    // No station of this process is open across the fork: the child starts clean.
    ASSERT_EQ("",
              KillAfterReady([&](int ready) { work(dir.path(), static_cast<unsigned>(i), ready); },
                             std::chrono::microseconds(2000 + random() % 30000)))
        << "at kill " << i;
    const std::string problem = check(dir.path(), state);
    ASSERT_EQ("", problem) << "after kill " << i;
    // The station that checked removed every super-journal that no journal left in the folder
    // names.
    EXPECT_EQ(UnnamedSuperJournals(dir.path()), std::vector<std::string>()) << "after kill " << i;
    if (state != previous) ++changed;
    previous = state;
  }
  // The kills fell while work was being done, not only before it started.
  EXPECT_GT(changed, kills / 4);
}

}  // namespace
}  // namespace gw
