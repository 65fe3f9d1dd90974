// gearwick invoice and gearwick invoices: what they write, every bad input with its message and
// exit status (and no PDF, whole or half, left by it), a run while another station adds an
// order, and the same run on the server.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "admin/invoice_command.h"
#include "admin/invoices_command.h"
#include "admin/shop_fixture.h"
#include "reports/letterhead.h"
#include "reports/print_invoice.h"
#include "support/cups_server.h"
#include "support/pdf_tools.h"
#include "support/test_server.h"

namespace gw::admintest {
namespace {
namespace fs = std::filesystem;

using ::testing::HasSubstr;

// The commands receive their letterhead reader and PDF writer from outside, which lets the
// progress test below put a slower writer in place of WriteInvoice.
const admin::InvoiceWriter kWriter{ReadLetterhead, WriteInvoice};

// Binds kWriter, leaving the arguments and two streams that RunCommand passes. This wrapper and
// the next have the same type, so the table tests can pick either by pointer.
int invoice(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  return admin::InvoiceCommand(args, out, err, kWriter);
}
int invoices(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  return admin::InvoicesCommand(args, out, err, kWriter);
}

// The shop's record, and orders 100 (March 14th), 101 (March 20th) and 102 (April 2nd, 2026).
void addInvoices(ShopFolder& shop) {
  shop.addSoundShop();
  shop.addLine(100, 10, 3);
  // COM is a shared buffer, so it is blanked first: the fields not assigned below would otherwise
  // carry whatever it held before.
  ClearVariable(BytesOf(COM), COMPANY.fields, ClearMode::Blank);
  COM.NAME = "Gearwick Brake & Clutch";
  COM.ADDRESS1 = "400 Industrial Way";
  shop.station().AddRecord(COMPANY);
  // Order 101 already exists in the sound shop. Its number goes into the key field, the read by
  // key brings in the record, and only then is the date changed and written back; a date set
  // before the read would be lost.
  ORD.ORDERNUMBER = 101;
  shop.station().GetByKey(ORDERS, ORD_ORDERKEY);
  ORD.ORDERDATE = MakeDate(3, 20, 2026);
  shop.station().PutRecord(ORDERS);
  // addOrder leaves the new order in ORD as the current record, so the date can be changed and put
  // back without reading it again.
  shop.addOrder(102, 1);
  ORD.ORDERDATE = MakeDate(4, 2, 2026);
  shop.station().PutRecord(ORDERS);
  shop.addLine(102, 20, 1);
  // A fatal assertion needs a function returning void, which is why this can stand here but not in
  // the fixture's constructor. It leaves this function only; the calling test goes on.
  ASSERT_EQ(shop.station().ErrorCode(), 0);
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& dir) {
  // Directory order is unspecified, so the sort is what makes comparison with a fixed list
  // possible. Names starting with a dot are included, so a leftover temporary file shows up in
  // these lists.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The program itself, its standard output and error caught in files. `asOwner`: without the
// power to write where the folder's mode forbids it, which root otherwise has.
CommandRun runProgram(const fs::path& scratch, std::vector<std::string> args, bool asOwner) {
  const fs::path out = scratch / "stdout", err = scratch / "stderr";
  const pid_t child = ::fork();
  if (child == 0) {
    // For root, a capability dropped from the bounding set is not granted again by the exec, so
    // this has to come before execv. Exit status 126 tells the caller that the drop failed, and
    // 127 that the program did not start.
    if (asOwner && ::geteuid() == 0 &&
        (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE) != 0 ||
         ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH) != 0))
      ::_exit(126);
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    // execv wants writable pointers and a null at the end. They point into args, the child's own
    // copy, which stays alive until the exec replaces the process.
    std::vector<char*> argv{const_cast<char*>("gearwick")};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(GEARWICK_PROGRAM, argv.data());
    ::_exit(127);
  }
  int status = 0;
  // A failed fork, a failed wait and a death by signal all become -1, which no exit status can
  // equal.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return {-1, {}, {}};
  // The files are read after the child has been waited for, so its output is complete.
  return {WEXITSTATUS(status), testing::Run("cat '" + out.string() + "'"),
          testing::Run("cat '" + err.string() + "'")};
}

// Gives each test a shop with three orders, an empty "out" folder beside its data, and the shop as
// the current directory. The commands thus find the shop without being told where it is, and
// relative paths such as out/order.PDF appear unchanged in the expected messages.
class InvoiceCommandTest : public ::testing::Test {
 protected:
  InvoiceCommandTest() {
    addInvoices(shop_);
    fs::create_directory(out_);
    fs::current_path(shop_.path());
  }
  // The body runs before the members are destroyed, so the process has left the shop's folder by
  // the time shop_ goes.
  ~InvoiceCommandTest() override { fs::current_path(previous_); }

  // Members are initialized in this order: the old directory is noted before the constructor's
  // body changes it, and out_ needs shop_ to exist.
  fs::path previous_ = fs::current_path();
  ShopFolder shop_;
  fs::path out_ = shop_.path() / "out";
};

// The upper-case ending shows that the check for .pdf ignores case and that the name is kept as
// typed.
TEST_F(InvoiceCommandTest, OneOrdersInvoiceWithTheLetterhead) {
  const CommandRun run = RunCommand(invoice, {"100", "out/order.PDF"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "out/order.PDF: the invoice of order 100\n");
  EXPECT_EQ(namesIn(out_), std::vector<std::string>{"order.PDF"});
  const std::string text = testing::Run("pdftotext -layout out/order.PDF -");
  EXPECT_THAT(text, HasSubstr("Gearwick Brake & Clutch"));
  EXPECT_THAT(text, HasSubstr("Oil filter"));
  // The line break in the pattern matters: without it, 10 or 12 pages would match as well.
  EXPECT_THAT(testing::Run("pdfinfo out/order.PDF"), ::testing::ContainsRegex("Pages: +1\n"));
}

// The two dates are given in the two accepted forms. Order 100 is dated on the first day of the
// range and is included; order 102, of April 2nd, is left out.
TEST_F(InvoiceCommandTest, EveryOrderDatedInTheRangeGetsItsOwnPdf) {
  const CommandRun run =
      RunCommand(invoices, {"--from", "03/14/2026", "--to", "2026-03-31", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Wrote 2 invoices to out\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(namesIn(out_), (std::vector<std::string>{"invoice-000100.pdf", "invoice-000101.pdf"}));
  EXPECT_THAT(testing::Run("pdftotext -layout out/invoice-000101.pdf -"),
              ::testing::ContainsRegex("Order Number: +101"));
  // Again: refused, until --force.
  EXPECT_EQ(RunCommand(invoices, {"--from", "03/14/2026", "--to", "2026-03-31", "out"}).status, 2);
  EXPECT_EQ(
      RunCommand(invoices, {"--force", "--from", "03/14/2026", "--to", "2026-03-31", "out"}).status,
      0);
}

TEST_F(InvoiceCommandTest, BadInputGetsAMessageAndNoPdf) {
  // Only order 101 has its file here already, so order 100 could have been written. That it is not
  // shows that all targets are checked before the first PDF is made.
  fs::create_directory(shop_.path() / "taken");
  std::ofstream(shop_.path() / "taken" / "invoice-000101.pdf") << "the accountant's copy";
  std::ofstream(shop_.path() / "taken.pdf") << "kept";
  fs::create_directory(shop_.path() / "folder.pdf");
  shop_.addOrder(103, 0);  // reserved by a station still entering it
  // `range` chooses the command, invoices or invoice. The message is compared with the start of
  // standard error.
  struct Case {
    bool range;
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  // The date cases cover a month that does not exist (13), a day that does not exist in a
  // well-formed date (February 30th) and text in neither form. The reversed range is quoted back
  // in the form it was typed.
  const Case cases[] = {
      {false, {"x1", "a.pdf"}, 2, "gearwick invoice: not an order number: 'x1'\n"},
      {false, {"0", "a.pdf"}, 2, "gearwick invoice: not an order number: '0'\n"},
      {false, {"999", "a.pdf"}, 2, "gearwick invoice: there is no order 999; nothing written\n"},
      {false,
       {"103", "a.pdf"},
       2,
       "gearwick invoice: order 103 is still being entered; nothing written\n"},
      {false,
       {"100", "missing/a.pdf"},
       2,
       "gearwick invoice: no such folder: missing; nothing written\n"},
      {false,
       {"100", "taken.pdf"},
       2,
       "gearwick invoice: taken.pdf exists (--force replaces it); nothing written\n"},
      {false,
       {"100", "folder.pdf"},
       2,
       "gearwick invoice: folder.pdf is a folder; nothing written\n"},
      {false, {"100", "a.txt"}, 2, "gearwick invoice: a.txt: the file's name must end in .pdf\n"},
      {false, {"100"}, 2, "Usage: gearwick invoice [--force] N FILE.pdf\n"},
      {false, {"--fast", "100", "a.pdf"}, 2, "gearwick invoice: unrecognized argument '--fast'\n"},
      {true,
       {"--from", "13/01/2026", "--to", "2026-03-31", "out"},
       2,
       "gearwick invoices: not a date: '13/01/2026' (MM/DD/YYYY or YYYY-MM-DD)\n"},
      {true,
       {"--from", "03/01/2026", "--to", "2026-02-30", "out"},
       2,
       "gearwick invoices: not a date: '2026-02-30' (MM/DD/YYYY or YYYY-MM-DD)\n"},
      {true,
       {"--from", "March 1", "--to", "2026-03-31", "out"},
       2,
       "gearwick invoices: not a date: 'March 1' (MM/DD/YYYY or YYYY-MM-DD)\n"},
      {true,
       {"--from", "04/01/2026", "--to", "03/01/2026", "out"},
       2,
       "gearwick invoices: the range ends (03/01/2026) before it starts (04/01/2026)\n"},
      {true,
       {"--from", "01/01/2025", "--to", "01/31/2025", "out"},
       2,
       "gearwick invoices: no orders dated 01/01/2025 to 01/31/2025; nothing written\n"},
      {true,
       {"--from", "03/01/2026", "--to", "03/31/2026", "missing"},
       2,
       "gearwick invoices: no such folder: missing; nothing written\n"},
      {true,
       {"--from", "03/01/2026", "--to", "03/31/2026", "taken"},
       2,
       "gearwick invoices: taken/invoice-000101.pdf exists (--force replaces it)\n"
       "gearwick invoices: 1 invoice cannot be written; nothing written\n"},
      {true,
       {"--from", "03/01/2026", "out"},
       2,
       "Usage: gearwick invoices [--force] --from DATE --to DATE DIR\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandRun run = RunCommand(c.range ? invoices : invoice, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_THAT(run.err, ::testing::StartsWith(c.message));
    EXPECT_EQ(run.out, "");
  }
  // Looked at once, after all cases, so a stray file from any of them is caught. The existing
  // taken.pdf must keep its content, not just its name.
  EXPECT_TRUE(fs::is_empty(out_));
  EXPECT_EQ(namesIn(shop_.path() / "taken"), std::vector<std::string>{"invoice-000101.pdf"});
  EXPECT_EQ(testing::Run("cat taken.pdf"), "kept");
  EXPECT_FALSE(fs::exists("a.pdf"));
}

// A run killed outright (no chance to clean up) left its temporary file; the next run removes
// it and says so.
TEST_F(InvoiceCommandTest, WhatAKilledRunLeftIsRemovedByTheNext) {
  // Named like the invoice it was to become, with a dot in front and .partial- and a number
  // behind. The removal is told on standard output and the run still counts as a success.
  std::ofstream(out_ / ".invoice-000100.pdf.partial-4242") << "%PDF-1.5 half";
  const CommandRun run =
      RunCommand(invoices, {"--from", "03/14/2026", "--to", "2026-03-31", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Removed out/.invoice-000100.pdf.partial-4242, left by a run that was stopped\n"
            "Wrote 2 invoices to out\n");
  EXPECT_EQ(namesIn(out_), (std::vector<std::string>{"invoice-000100.pdf", "invoice-000101.pdf"}));
}

TEST_F(InvoiceCommandTest, HelpTellsTheUsageAndTheExitStatuses) {
  // std::pair deduces its types by value, so both strings decay to const char* despite their
  // different lengths. That gives the list the single element type it needs.
  for (const auto& [command, usage] :
       {std::pair{&invoice, "Usage: gearwick invoice [--force] N FILE.pdf\n"},
        std::pair{&invoices, "Usage: gearwick invoices [--force] --from DATE --to DATE DIR\n"}}) {
    SCOPED_TRACE(usage);
    const CommandRun run = RunCommand(*command, {"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, ::testing::StartsWith(usage));
    EXPECT_THAT(run.out, HasSubstr("Exit status: 0"));
    EXPECT_EQ(run.err, "");
  }
  EXPECT_TRUE(fs::is_empty(out_));
}

// A folder whose mode forbids writing, as a station's user who does not own it meets it.
TEST_F(InvoiceCommandTest, AFolderThatCannotBeWrittenIsToldOnceAndGetsNothing) {
  // Standard output and error are caught in this folder, which stays writable, apart from the
  // locked one whose emptiness is checked at the end.
  const fs::path scratch = shop_.path() / "scratch";
  fs::create_directory(scratch);
  fs::create_directory("locked");
  ::chmod("locked", 0555);
  // The range holds three orders, 100 to 102, yet the whole of standard error must be one line:
  // the folder is tested once, not once for each invoice.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"invoice", "100", "locked/a.pdf"},
       "gearwick invoice: cannot write in locked: Permission denied; nothing written\n"},
      {{"invoices", "--from", "03/01/2026", "--to", "04/30/2026", "locked"},
       "gearwick invoices: cannot write in locked: Permission denied; nothing written\n"},
  };
  shop_.closeAll();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const CommandRun run = runProgram(scratch, c.args, true);
    // 126 comes from runProgram's child. With root's override still in force the mode would not
    // stop the write, and the test would show nothing.
    if (run.status == 126) GTEST_SKIP() << "cannot give up root's power over file modes here";
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }
  ::chmod("locked", 0755);
  EXPECT_TRUE(fs::is_empty("locked"));
}

// A writer slow enough that the run takes over a second: a line on standard error tells how far
// it got, and the result is the same.
bool slowWrite(const fs::path& file, const std::vector<std::string>& letterhead, std::string& why,
               const std::function<bool()>& stop) {
  // Kept across calls so that the delay is measured from the first: the calls return no earlier
  // than 550, 1100 and 1650 ms after it. Sleeping until a set time absorbs what WriteInvoice
  // itself takes. Its result, its reason and the stop function pass through unchanged.
  static std::chrono::steady_clock::time_point first;
  static int calls = 0;
  if (calls++ == 0) first = std::chrono::steady_clock::now();
  const bool written = WriteInvoice(file, letterhead, why, stop);
  std::this_thread::sleep_until(first + calls * std::chrono::milliseconds(550));
  return written;
}

TEST_F(InvoiceCommandTest, ARunLongerThanASecondShowsItsProgress) {
  const admin::InvoiceWriter slow{ReadLetterhead, slowWrite};
  std::ostringstream out, err;
  const std::vector<std::string> args{"--from", "03/01/2026", "--to", "04/30/2026", "out"};
  EXPECT_EQ(admin::InvoicesCommand(args, out, err, slow), 0);
  EXPECT_EQ(out.str(), "Wrote 3 invoices to out\n");
  // The pattern must match all of standard error: at least one progress line, nothing else, and
  // none saying 3 of 3, since the result line tells that.
  EXPECT_THAT(err.str(), ::testing::MatchesRegex("(gearwick invoices: [12] of 3 written\n)+"));
  EXPECT_EQ(namesIn(out_).size(), 3u);
}

TEST_F(InvoiceCommandTest, AFullDiskNamesWhatWasNotWrittenAndLeavesNoHalfPdf) {
  // Going over the file size limit raises SIGXFSZ, which by default kills the process. Ignored, it
  // lets the write fail with an error, as on a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered; the hard one stays, so the old value can be set again
  // afterwards. RunCommand calls the commands in this process, so the limit applies to them.
  small.rlim_cur = 3000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // Both runs finish and the limit is restored before the first check, so the test's own output is
  // not written under it.
  const CommandRun one = RunCommand(invoice, {"100", "out/a.pdf"});
  const CommandRun range =
      RunCommand(invoices, {"--from", "03/01/2026", "--to", "04/30/2026", "out"});
  ::setrlimit(RLIMIT_FSIZE, &old);
  // Status 1, not the 2 of refused input: the arguments were good and the writing failed.
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err, "gearwick invoice: out/a.pdf not written: The disk is full: out/a.pdf\n");
  EXPECT_EQ(range.status, 1);
  // The run stops at the first failure instead of trying each file: one invoice is named, the
  // other 2 are counted, and the summary adds them up to 3.
  EXPECT_EQ(range.err,
            "gearwick invoices: out/invoice-000100.pdf not written: The disk is full: "
            "out/invoice-000100.pdf\n"
            "gearwick invoices: the disk is full; the other 2 not written\n");
  EXPECT_EQ(range.out, "Wrote 0 invoices to out; 3 not written\n");
  // The streamed part is evaluated only when the check fails, and then the folder has at least one
  // name for front() to return.
  EXPECT_TRUE(fs::is_empty(out_)) << namesIn(out_).front();
}

// The program itself, started from the test, while this test's station adds an order in a
// transaction, as a station entering one would.
TEST_F(InvoiceCommandTest, RunsWhileAnotherStationAddsAnOrder) {
  // These 200 orders keep the date addOrder gives, which lies in March, and make the run long
  // enough for the parent to act in the middle of it.
  for (std::int32_t n = 200; n < 400; ++n) {
    shop_.addOrder(n, 2);
    shop_.addLine(n, 10, 1);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::execl(GEARWICK_PROGRAM, "gearwick", "invoices", "--from", "03/01/2026", "--to", "03/31/2026",
            "out", nullptr);
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The first of the new invoices shows that the program has chosen its orders and is writing. The
  // deadline turns a program that never gets there into a failure instead of a hang.
  while (!fs::exists(out_ / "invoice-000200.pdf") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(fs::exists(out_ / "invoice-000200.pdf"));
  Station& other = shop_.station();
  other.BeginTransaction(5, {&ORDERS, &ITEM});
  ASSERT_EQ(other.ErrorCode(), 0);
  // Order 500 also gets addOrder's date and so falls in the range. Its absence from the count
  // below shows that the run keeps to the orders it first read.
  shop_.addOrder(500, 1);
  shop_.addLine(500, 20, 4);
  other.CommitTransaction();
  EXPECT_EQ(other.ErrorCode(), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The orders there when it read them: 100, 101 and 200 to 399.
  EXPECT_EQ(namesIn(out_).size(), 202u);
  // Read back by key after the program has ended, to show that the commit held although the other
  // process was at work on the same files.
  ORD.ORDERNUMBER = 500;
  other.GetByKey(ORDERS, ORD_ORDERKEY);
  EXPECT_EQ(other.ErrorCode(), 0);
}

// Ctrl+C in the middle: the invoices written stay whole, the one being written goes.
TEST_F(InvoiceCommandTest, AnInterruptLeavesOnlyWholePdfs) {
  for (std::int32_t n = 200; n < 400; ++n) {
    shop_.addOrder(n, 2);
    shop_.addLine(n, 10, 1);
  }
  // Carries the child's standard error to the parent, which looks for the interruption message in
  // it.
  int errors[2];
  ASSERT_EQ(::pipe(errors), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(errors[1], 2);
    ::close(errors[0]);
    ::execl(GEARWICK_PROGRAM, "gearwick", "invoices", "--from", "03/01/2026", "--to", "03/31/2026",
            "out", nullptr);
    ::_exit(127);
  }
  ::close(errors[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(out_ / "invoice-000210.pdf") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(::kill(child, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::string message;
  char buffer[512];
  // read returns 0 once no write end is open. The parent closed its own copy after the fork, and
  // the child's went when it exited; otherwise this loop would wait forever.
  for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  ::close(errors[0]);
  // A normal exit is required: a program killed by the default action of SIGINT would fail here,
  // having had no chance to remove its unfinished file.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_THAT(message, ::testing::ContainsRegex("gearwick invoices: interrupted; [0-9]+ written, "
                                                "the other [0-9]+ not"));
  const std::vector<std::string> names = namesIn(out_);
  // Invoices 200 to 210 alone are 11 files. All 202 would mean that the signal came too late to
  // interrupt anything.
  EXPECT_GE(names.size(), 11u);
  EXPECT_LT(names.size(), 202u);
  for (const std::string& name : names) {
    // The whole name must match, so a leftover .partial- file fails here.
    ASSERT_THAT(name, ::testing::MatchesRegex("invoice-[0-9]{6}\\.pdf"));
    EXPECT_EQ(testing::PdfTextLines(out_ / name, {}).empty(), false) << name;
  }
  // The last one written is whole: its invoice ends with its closing band.
  EXPECT_THAT(testing::Run("pdftotext -layout '" + (out_ / names.back()).string() + "' -"),
              HasSubstr("ADDITIONAL INFORMATION"));
}

TEST(InvoiceServerTest, WritesTheInvoicesOfTheShopOnTheServer) {
  auto& server = testsupport::TestServer::Get();
  // Skips with the server's own reason where none can be reached, so the suite still runs on a
  // machine without one.
  if (server.connection().empty()) GTEST_SKIP() << server.why();
  const std::string schema = testsupport::TestServer::FreshSchema();
  ShopFolder shop(ServerStation(server.connection(), schema));
  addInvoices(shop);
  // These variables lead the command to the shop on the server; its arguments give just the dates
  // and the output folder.
  testing::EnvVar database("GEARWICK_DATABASE", server.connection());
  testing::EnvVar inSchema("GEARWICK_SCHEMA", schema);
  // Passed as a full path below, since this test does not use the fixture and leaves the current
  // directory alone.
  const fs::path out = shop.path() / "out";
  fs::create_directory(out);
  const CommandRun run =
      RunCommand(invoices, {"--from", "2026-03-01", "--to", "2026-04-30", out.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(namesIn(out), (std::vector<std::string>{"invoice-000100.pdf", "invoice-000101.pdf",
                                                    "invoice-000102.pdf"}));
  EXPECT_THAT(testing::Run("pdftotext -layout '" + (out / "invoice-000102.pdf").string() + "' -"),
              HasSubstr("Gearwick Brake & Clutch"));
}

}  // namespace
}  // namespace gw::admintest
