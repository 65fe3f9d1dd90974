// Files that cannot be used, folders that cannot be written and disks that fill up: each
// gives a code with a text of its own, and no file is damaged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

#include "fixture.h"
#include "platform/data/sqlite_station.h"
#include "support/fault_vfs.h"

namespace gw {
namespace {

using namespace datatest;

// Binary mode keeps each byte as stored, so two readings can be compared for equality. A file that
// cannot be opened reads as empty.
std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The search is tied to position 0, so a text counts as its own unless it begins with "Error ";
// the word further on does no harm.
bool hasOwnText(int code) {
  return StandardErrorText(code).rfind("Error ", 0) != 0;
}

// Each test starts with a HEAD file that holds record 7 and is open in the fixture's station. The
// tests then spoil something beside it and use expectHeadsIntact to show that the trouble did not
// spread.
class BadFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    station.SetLockWait(std::chrono::milliseconds(100));
    station.CreateFile(heads.decl);
    station.OpenFile(heads.decl, kOpenShared);
    heads.rec.NUMBER = 7;
    station.AddRecord(heads.decl);
    ASSERT_EQ(0, station.ErrorCode());
  }

  // The HEAD file still opens and still holds its one record.
  void expectHeadsIntact(Station& s, HeadFile& h) {
    s.OpenFile(h.decl, kOpenShared);
    // SetUp leaves HEAD open in the fixture's station, so a second open there gives
    // kErrAlreadyOpen; a fresh station, or one that closed HEAD first, gives 0.
    EXPECT_TRUE(s.ErrorCode() == 0 || s.ErrorCode() == kErrAlreadyOpen);
    h.rec.NUMBER = 7;
    s.GetByKey(h.decl, kHeadKeys[0]);
    EXPECT_EQ(0, s.ErrorCode());
    EXPECT_EQ(1, s.RecordCount(h.decl));
    EXPECT_EQ("ok", IntegrityCheck(dir.path() / "HEAD.gwd"));
  }

  // Declared before the station, so it is destroyed after it and the folder outlives the station
  // working in it.
  TempDir dir;
  SqliteStation station{dir.path()};
  HeadFile heads;
  PartFile part;
};

TEST_F(BadFiles, WhatIsNoDataFileIsRefusedAndLeftAsItWas) {
  const auto path = dir.path() / "PART.gwd";
  struct Case {
    const char* what;
    std::function<void()> make;
    int code;
  };
  const Case cases[] = {
      {"garbage",
       [&] { std::ofstream(path, std::ios::binary) << std::string(5000, '\x5A') << "tail"; },
       kErrBadFile},
      {"empty file", [&] { std::ofstream(path, std::ios::binary); }, kErrBadFile},
      {"another program's database",
       [&] {
         // This is a sound SQLite database with none of the tables a data file has, so being
         // readable by SQLite is not enough to be accepted.
         ExecuteOn(path, "CREATE TABLE customers(id, name); INSERT INTO customers VALUES(1,'x')");
       },
       kErrBadFile},
      {"a folder", [&] { std::filesystem::create_directory(path); }, kErrBadFile},
      {"records of another length",
       [&] {
         SqliteStation other{dir.path()};
         unsigned char longer[20] = {};
         // A copy, so part.decl keeps its true length for the open that must fail. Length and
         // buffer are changed together to the same 20 bytes.
         FileDecl wrong = part.decl;
         wrong.recordLength = sizeof longer;
         wrong.buffer = longer;
         other.CreateFile(wrong);
       },
       kErrBadFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one path, and one of them makes a folder there, so whatever the last case
    // left is cleared first.
    std::filesystem::remove_all(path);
    c.make();
    const bool isFile = std::filesystem::is_regular_file(path);
    // A folder has no bytes to compare, so for that case only the codes are checked.
    const std::string before = isFile ? readAll(path) : "";
    station.OpenFile(part.decl, kOpenShared);
    EXPECT_EQ(c.code, station.ErrorCode());
    EXPECT_FALSE(station.Error().text.empty() && !hasOwnText(station.ErrorCode()));
    EXPECT_EQ(path, station.Error().fileName);
    // A refused open must not leave the file half open: a read after it gets kErrNotOpen.
    station.NextRecord(part.decl);
    EXPECT_EQ(kErrNotOpen, station.ErrorCode());
    if (isFile) {
      EXPECT_EQ(before, readAll(path));
    }
    // Nor does CreateFile replace it.
    station.CreateFile(part.decl);
    EXPECT_EQ(kErrFileExists, station.ErrorCode());
    expectHeadsIntact(station, heads);
  }
}

TEST_F(BadFiles, AMissingFileOrFolderIsNotFound) {
  station.OpenFile(part.decl, kOpenShared);
  EXPECT_EQ(kErrNotFound, station.ErrorCode());
  SqliteStation elsewhere{dir.path() / "no such folder"};
  elsewhere.OpenFile(part.decl, kOpenShared);
  EXPECT_EQ(kErrPathNotFound, elsewhere.ErrorCode());
  elsewhere.CreateFile(part.decl);
  EXPECT_EQ(kErrPathNotFound, elsewhere.ErrorCode());
}

// Permissions do not bind root, so the child that checks them gives root up first.
TEST_F(BadFiles, FilesAndFoldersWithoutPermission) {
  station.CreateFile(part.decl);
  // SQLite connections must not be carried into a child process, so HEAD is closed here and the
  // child opens stations of its own.
  station.CloseFile(heads.decl);
  const auto d = dir.path();
  // Variables set in the child do not reach this process, so its codes come back as text through a
  // pipe.
  int results[2];
  ASSERT_EQ(0, ::pipe(results));
  const int exitCode = InChild([&] {
    ::close(results[0]);
    if (::geteuid() == 0) {
      for (const auto& e : std::filesystem::directory_iterator(d)) {
        if (::chown(e.path().c_str(), 65534, 65534) != 0) return 2;
      }
      // The group is given up before the user: once setuid has dropped root, setgid would be
      // refused. The files and folder change owner first for the same reason.
      if (::chown(d.c_str(), 65534, 65534) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
        return 2;
      }
    }
    std::ostringstream out;
    // Each line is a name and a code parted by a blank. The names hold no blanks because the
    // parent splits the text on them.
    auto note = [&](const char* what, Station& s) { out << what << ' ' << s.ErrorCode() << '\n'; };
    {
      SqliteStation s{d};
      HeadFile h;
      PartFile p;
      s.OpenFile(h.decl, kOpenShared);
      note("open-before", s);
      ::chmod(d.c_str(), 0555);  // the folder turns read-only under an open file
      // HEAD was opened while the folder was still writable, so this shows that an open file gives
      // no way round the folder's mode.
      h.rec.NUMBER = 8;
      s.AddRecord(h.decl);
      note("add-in-read-only-folder", s);
      s.OpenFile(p.decl, kOpenShared);
      note("open-in-read-only-folder", s);
      // A new name is needed because PART exists, and CreateFile would answer kErrFileExists
      // instead of a permission code.
      FileDecl fresh = p.decl;
      fresh.name = "FRESH";
      s.CreateFile(fresh);
      note("create-in-read-only-folder", s);
      ::chmod(d.c_str(), 0755);
      ::chmod((d / "PART.gwd").c_str(), 0444);
      // The folder is writable again by now, so only the file's own mode can cause the refusal.
      s.OpenFile(p.decl, kOpenShared);
      note("open-read-only-file", s);
      ::chmod((d / "PART.gwd").c_str(), 0000);
      s.OpenFile(p.decl, kOpenShared);
      note("open-unreadable-file", s);
      ::chmod((d / "PART.gwd").c_str(), 0644);
    }
    ::chmod(d.c_str(), 0000);
    {
      // A new station, since this case is about one that starts on a folder it may not enter.
      SqliteStation s{d};
      PartFile p;
      s.OpenFile(p.decl, kOpenShared);
      note("open-in-closed-folder", s);
    }
    ::chmod(d.c_str(), 0755);
    // Seven short lines fit in the pipe's buffer, so the child can write them and end before the
    // parent reads.
    const std::string text = out.str();
    (void)!::write(results[1], text.data(), text.size());
    return 0;
  });
  ::close(results[1]);
  std::string text;
  char buf[256];
  // The loop ends when read returns 0, which happens only once every write end is closed; that is
  // why the parent closed its own above.
  for (ssize_t n; (n = ::read(results[0], buf, sizeof buf)) > 0;) text.append(buf, n);
  ::close(results[0]);
  ASSERT_EQ(0, exitCode) << "could not give up root";
  std::map<std::string, int> codes;
  std::istringstream in(text);
  // A case missing from the report would later read as 0 through the map and so fail the
  // kErrAccessDenied check.
  for (std::string what; in >> what;) in >> codes[what];
  EXPECT_EQ(0, codes["open-before"]);
  for (const char* what :
       {"add-in-read-only-folder", "open-in-read-only-folder", "create-in-read-only-folder",
        "open-read-only-file", "open-unreadable-file", "open-in-closed-folder"}) {
    SCOPED_TRACE(what);
    EXPECT_EQ(kErrAccessDenied, codes[what]);
  }
  SqliteStation s{d};
  HeadFile h;
  expectHeadsIntact(s, h);
  EXPECT_FALSE(std::filesystem::exists(d / "FRESH.gwd"));
}

TEST_F(BadFiles, AFileSizeLimitStopsWritesCleanly) {
  station.CloseFile(heads.decl);
  station.CreateFile(part.decl);
  int results[2];
  ASSERT_EQ(0, ::pipe(results));
  // Passing the size limit raises SIGXFSZ, which ends a process by default. With the signal
  // ignored, the write fails with an error that the station can report.
  const int exitCode = InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    SqliteStation s{dir.path()};
    PartFile p;
    s.OpenFile(p.decl, kOpenShared);
    const auto size = std::filesystem::file_size(dir.path() / "PART.gwd");
    // The file may grow by 8192 bytes: one of 16384 bytes may reach 24576. That leaves room for
    // some adds before one is refused.
    const rlimit limit{size + 8192, size + 8192};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::int32_t added = 0;
    // The upper bound ends the loop even if the limit never takes hold.
    while (added < 100000) {
      p.set(added + 1, "filler", 1, 1);
      s.AddRecord(p.decl);
      if (s.ErrorCode() != 0) break;
      // Counted only after a successful add, so this is the number of records the file must hold
      // afterwards.
      ++added;
    }
    const std::int32_t report[2] = {s.ErrorCode(), added};
    (void)!::write(results[1], report, sizeof report);
    return 0;
  });
  ::close(results[1]);
  std::int32_t report[2] = {-1, -1};
  // The -1 values stand if the child sent nothing, and the full eight bytes are required before
  // either number is used.
  ASSERT_EQ(static_cast<ssize_t>(sizeof report), ::read(results[0], report, sizeof report));
  ::close(results[0]);
  ASSERT_EQ(0, exitCode);
  EXPECT_EQ(kErrDiskFull, report[0]);
  EXPECT_GT(report[1], 0);
  EXPECT_EQ("ok", IntegrityCheck(dir.path() / "PART.gwd"));
  station.OpenFile(part.decl, kOpenShared);
  ASSERT_EQ(0, station.ErrorCode());
  // Every add that reported success is there, and the one that failed left nothing behind.
  EXPECT_EQ(report[1], station.RecordCount(part.decl));
  expectHeadsIntact(station, heads);
}

// The nth write of a transaction over two files fails, for every n until it succeeds; every
// time the files are either as before or (at last) as after, never in between.
TEST_F(BadFiles, AFailingWriteLeavesATransactionWholeOrUndone) {
  LineFile lines;
  station.CreateFile(lines.decl);
  station.OpenFile(lines.decl, kOpenShared);
  lines.rec.HEAD = 7;
  lines.rec.QTY = 1;
  station.AddRecord(lines.decl);
  ASSERT_EQ(0, station.ErrorCode());

  // A second station sees only what was committed, so its reads tell whether a transaction took
  // effect.
  SqliteStation observer{dir.path()};
  HeadFile h2;
  LineFile l2;
  observer.OpenFile(h2.decl, kOpenShared);
  observer.OpenFile(l2.decl, kOpenShared);
  // (head LINES, line QTY) as another station reads them.
  auto seen = [&] {
    h2.rec.NUMBER = 7;
    observer.GetByKey(h2.decl, kHeadKeys[0]);
    l2.rec.HEAD = 7;
    l2.rec.SEQ = 0;
    observer.GetByKey(l2.decl, kLineKeys[0]);
    observer.EndReadBurst();
    return std::pair<int, int>(h2.rec.LINES, l2.rec.QTY);
  };

  for (WriteFault kind : {WriteFault::DiskFull, WriteFault::IoError}) {
    const int expected = kind == WriteFault::DiskFull ? kErrDiskFull : kErrWrite;
    int failures = 0;
    bool done = false;
    // The fault moves one write later each round. If a transaction makes 6 writes, n = 1 to 6 fail
    // and n = 7 goes through and ends the loop.
    for (int n = 1; n < 100 && !done; ++n) {
      SCOPED_TRACE("write " + std::to_string(n));
      const auto before = seen();
      // Armed before the transaction begins, so writes made by BeginTransaction are counted too.
      ArmWriteFault(n, kind);
      int code = 0;
      station.BeginTransaction(0, {&heads.decl, &lines.decl});
      if ((code = station.ErrorCode()) == 0) {
        heads.rec.NUMBER = 7;
        // The record is read again each round because after a rollback the buffer still holds the
        // raised LINES. Adding to that would count a failed round.
        station.GetByKey(heads.decl, kHeadKeys[0]);
        heads.rec.LINES = heads.rec.LINES + 1;
        station.PutRecord(heads.decl);
        if ((code = station.ErrorCode()) == 0) {
          lines.rec.HEAD = 7;
          lines.rec.SEQ = 0;
          station.GetByKey(lines.decl, kLineKeys[0]);
          lines.rec.QTY = lines.rec.QTY + 1;
          station.PutRecord(lines.decl);
          code = station.ErrorCode();
        }
        if (code == 0) {
          station.CommitTransaction();
          // A failed commit gets no rollback call here, so the commit itself has to leave both
          // files as before.
          code = station.ErrorCode();
        } else {
          station.RollbackTransaction();
        }
      }
      // The fault is removed before the observer reads and the files are checked, so neither can
      // run into it.
      DisarmWriteFault();
      const auto after = seen();
      if (code == 0) {
        // Both numbers rise by one together; a pair where only one rose would be half a
        // transaction.
        EXPECT_EQ(std::make_pair(before.first + 1, before.second + 1), after);
        done = true;
      } else {
        ++failures;
        EXPECT_EQ(expected, code) << station.Error().text;
        EXPECT_TRUE(hasOwnText(code));
        EXPECT_EQ(before, after);
      }
      EXPECT_EQ("ok", IntegrityCheck(dir.path() / "HEAD.gwd"));
      EXPECT_EQ("ok", IntegrityCheck(dir.path() / "LINE.gwd"));
    }
    EXPECT_TRUE(done);
    // More than three failures show that the fault struck at several different points, not just at
    // the first write.
    EXPECT_GT(failures, 3);
  }
}

}  // namespace
}  // namespace gw
