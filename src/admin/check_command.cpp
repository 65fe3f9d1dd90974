/*
 * Checks the shop's data files and gathers what it learns in a CheckReport, from which the printed
 * lines and the exit status are made. CheckFolder reads a folder through a snapshot, CheckStation
 * reads a server through the driver; both first take each file on its own, then hand a reader to
 * the shared checkReferences. That step uses only files that were read to their end, since a
 * partly read one would make sound references look broken. CheckCommand picks the source, rebuilds
 * keys when asked, and then checks again, so that the result tells of the files after the repair.
 */
#include "admin/check_command.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <functional>
#include <set>

#include "admin/shop_files.h"
#include "platform/data/datafile.h"
#include "platform/data/folder_snapshot.h"

namespace gw::admin {

const char* const kCheckHelp =
    "Usage: gearwick check [--repair] [FOLDER]\n"
    "Checks the data files of FOLDER (the current directory unless given), all as they stand at\n"
    "one moment, while stations may keep working: SQLite's integrity check of every file, every\n"
    "record's length, every key entry against its record, and the references between the\n"
    "files (an order's customer, a line's order and product). Prints one line per finding and\n"
    "a summary. The blank record of an add whose station was stopped is named, not counted.\n"
    "\n"
    "  --repair   rebuild the keys of every damaged file, as start-up does, when no other\n"
    "             station uses it; no record is ever deleted\n"
    "  --help     display this help and exit\n"
    "\n"
    "Exit status: 0 the files are sound, 1 there are findings, 2 the check could not run.\n"
    "With GEARWICK_DATABASE set (and no FOLDER), the files on the server are read through the\n"
    "driver: every record and the references between the files; the server keeps its own\n"
    "pages and indexes sound.\n";

namespace {

// Copies instead of casting, because the bytes need not be aligned for Record. The span must hold
// at least sizeof(Record) bytes, and Record must be a plain type that memcpy may fill.
template <class Record>
Record recordOf(std::span<const unsigned char> bytes) {
  Record r;
  std::memcpy(&r, bytes.data(), sizeof r);
  return r;
}

std::string pointerText(std::int32_t pointer) {
  return "record " + std::to_string(pointer);
}

// Reads every record of a file that can be read whole, in pointer order.
using Visitor = std::function<void(std::int32_t pointer, std::span<const unsigned char> bytes)>;
using RecordReader = std::function<void(const FileDecl& file, const Visitor& visit)>;

// The references between the files that can be proven wrong from the files alone. An order
// numbered but naming no customer (account 0) is one being entered, or one a station left
// unfinished, and proves nothing. `readable` says which files were read whole.
void checkReferences(const RecordReader& read, const std::set<std::string>& readable,
                     CheckReport& report) {
  // False for a file that is damaged and for one not made yet. Either would leave its set below
  // empty or short, and every reference into it would look broken.
  auto whole = [&](const FileDecl& f) { return readable.count(std::string(f.name)) > 0; };
  // Filled in the order of use: customers and products need nothing before them, orders are tested
  // against customers, lines against orders and products. The reads must stay in this order.
  std::set<std::int32_t> customers, orders;
  std::set<std::int16_t> products;
  if (whole(CUSTOMER)) {
    read(CUSTOMER, [&](std::int32_t, auto bytes) {
      customers.insert(recordOf<CustomerRecord>(bytes).ACCOUNTNUMBER);
    });
  }
  if (whole(PRODUCT)) {
    read(PRODUCT, [&](std::int32_t, auto bytes) {
      products.insert(recordOf<ProductRecord>(bytes).ITEMNUMBER);
    });
  }
  if (whole(ORDERS)) {
    read(ORDERS, [&](std::int32_t pointer, auto bytes) {
      const auto order = recordOf<OrdersRecord>(bytes);
      // Entered whatever its account is, so the lines of an order still being entered find their
      // order.
      orders.insert(order.ORDERNUMBER);
      const std::int32_t account = order.ACCOUNTNUMBER;
      // Order 12 in record 3 with account 900, and no customer 900, gives "ORDERS: record 3: order
      // 12 names customer 900, who is not in CUSTOMER". With account 0 it gives nothing.
      if (account != 0 && whole(CUSTOMER) && !customers.count(account)) {
        report.findings.push_back("ORDERS: " + pointerText(pointer) + ": order " +
                                  std::to_string(order.ORDERNUMBER) + " names customer " +
                                  std::to_string(account) + ", who is not in CUSTOMER");
      }
    });
  }
  if (whole(ITEM)) {
    read(ITEM, [&](std::int32_t pointer, auto bytes) {
      const auto line = recordOf<ItemRecord>(bytes);
      const std::string which = "ITEM: " + pointerText(pointer) + ": a line of order " +
                                std::to_string(line.ORDERNUMBER);
      // The two tests stand apart, so one line can give two findings, and a damaged ORDERS does
      // not keep the products from being checked.
      if (whole(ORDERS) && !orders.count(line.ORDERNUMBER)) {
        report.findings.push_back(which + ", which is not in ORDERS");
      }
      if (whole(PRODUCT) && !products.count(line.ITEMNUMBER)) {
        report.findings.push_back(which + " names product " + std::to_string(line.ITEMNUMBER) +
                                  ", which is not in PRODUCT");
      }
    });
  }
}

// The station's own text is preferred as the more exact; the standard text of the code stands in
// when it is empty.
std::string errorOf(const Station& station) {
  const ErrorState& e = station.Error();
  return e.text.empty() ? StandardErrorText(e.code) : e.text;
}

// A note and not a finding, so files not made yet leave the exit status at 0.
void noteMissing(const std::string& missing, CheckReport& report) {
  if (!missing.empty()) {
    report.notes.push_back("Not made yet (each is made empty when first needed): " + missing);
  }
}

}  // namespace

// An early return leaves ran false and the reason in why; callers must look at ran before they
// trust an empty list of findings.
CheckReport CheckFolder(const std::filesystem::path& folder) {
  CheckReport report;
  std::string why;
  auto snapshot = FolderSnapshot::Open(folder, ShopFiles(), why);
  if (!snapshot) {
    report.why = "cannot check " + folder.string() + ": " + why;
    return report;
  }
  std::set<std::string> readable;
  std::string missing;
  for (const FileDecl* file : ShopFiles()) {
    const std::string name(file->name);
    if (!snapshot->Exists(*file)) {
      missing += (missing.empty() ? "" : ", ") + name;
      continue;
    }
    ++report.filesChecked;
    const auto inspection = snapshot->Inspect(*file);
    // Findings of the file itself also put it in filesWithDamage, which is what --repair works
    // from. Findings of checkReferences do not.
    for (const auto& f : inspection.findings) report.findings.push_back(name + ": " + f);
    if (!inspection.findings.empty()) report.filesWithDamage.push_back(name);
    // A file that cannot be read whole proves nothing about the others.
    if (inspection.recordsReadable) {
      readable.insert(name);
      const auto left = snapshot->LeftPlaceholders(*file);
      for (std::int32_t pointer : left) {
        report.notes.push_back(name + ": " + pointerText(pointer) +
                               " is the blank record of an add whose station was stopped; the "
                               "next station to open the file removes it");
      }
      // Blank records are left out of the count: of 10 records with one blank, each of the nine
      // adds 1 and the blank adds 0.
      const std::set<std::int32_t> blank(left.begin(), left.end());
      snapshot->ForEachRecord(
          *file, [&](std::int32_t pointer, auto) { report.records += !blank.count(pointer); }, why);
    }
  }
  noteMissing(missing, report);
  // An empty or mistaken folder must not pass as sound, so it ends as a check that could not run.
  if (report.filesChecked == 0) {
    report.why = "no data files in " + folder.string();
    return report;
  }
  // Reads the files again from the same snapshot, so the references are judged on the very records
  // checked above.
  checkReferences(
      [&](const FileDecl& file, const Visitor& visit) {
        std::string ignored;
        snapshot->ForEachRecord(file, visit, ignored);
      },
      readable, report);
  report.ran = true;
  return report;
}

CheckReport CheckStation(Station& station) {
  CheckReport report;
  std::set<std::string> readable;
  std::string missing;
  // One buffer serves all files. A visitor sees it only during its call, since the next record
  // overwrites it; what has to last must be copied out, as checkReferences does.
  std::vector<unsigned char> buffer;
  // Each file read through the driver in pointer order; the store keeps its own pages and
  // indexes sound, and a key entry unlike its record shows as 46 when a read meets it.
  auto read = [&](const FileDecl& decl, const Visitor& visit) {
    // Sized for this file before WithBuffer ties it to the declaration.
    buffer.assign(decl.recordLength, 0);
    const FileDecl file = WithBuffer(decl, buffer);
    station.OpenFile(file, kOpenShared);
    const int open = station.ErrorCode();
    // A file the station has open already is read all the same, and the test after the loop leaves
    // it open.
    if (open != 0 && open != kErrAlreadyOpen) return open;
    int code = 0;
    for (;;) {
      station.NextRecord(file);
      code = station.ErrorCode();
      if (code != 0) break;
      visit(station.RecordPointer(file), buffer);
    }
    if (open == 0) station.CloseFile(file);
    // Running out of records is the normal end, so it becomes 0; any other code reaches the caller
    // as it is.
    return code == kErrNoRecord ? 0 : code;
  };
  for (const FileDecl* file : ShopFiles()) {
    const std::string name(file->name);
    // Counts while reading, so a file that breaks off part way still adds the records met before
    // that.
    const int code = read(*file, [&](std::int32_t, auto) { ++report.records; });
    if (code == kErrNotFound) {
      missing += (missing.empty() ? "" : ", ") + name;
      continue;
    }
    // Three ways apart: a missing file was noted above, bad keys become a finding and the check
    // goes on, and any other code ends the whole check with ran false.
    if (code != 0 && code != kErrBadKeys) {
      // The server cannot be reached or will not open the file: nothing can be proven.
      report.why = name + ": " + errorOf(station);
      return report;
    }
    ++report.filesChecked;
    if (code == 0) {
      readable.insert(name);
    } else {
      report.findings.push_back(name + ": cannot be read to its end: " + errorOf(station));
      report.filesWithDamage.push_back(name);
    }
  }
  noteMissing(missing, report);
  if (report.filesChecked == 0) {
    report.why = "no data files on the server";
    return report;
  }
  // A second pass; checkReferences asks only for files in readable, each of which has been read to
  // its end once, so the code returned here is dropped.
  checkReferences(
      [&](const FileDecl& file, const Visitor& visit) { read(file, visit); }, readable, report);
  report.ran = true;
  return report;
}

// Prints nothing for a check that did not run; the caller puts why on its error stream instead. A
// small folder might end with "1 data file, 1 record: 2 findings".
void PrintCheckReport(const CheckReport& report, std::ostream& out) {
  if (!report.ran) return;
  for (const auto& f : report.findings) out << f << '\n';
  for (const auto& n : report.notes) out << n << '\n';
  const std::string files = std::to_string(report.filesChecked) +
                            (report.filesChecked == 1 ? " data file" : " data files");
  const std::string records = Grouped(report.records) + (report.records == 1 ? " record" : " records");
  if (report.findings.empty()) {
    out << files << ", " << records << ": sound\n";
  } else {
    out << files << ", " << records << ": " << report.findings.size()
        << (report.findings.size() == 1 ? " finding\n" : " findings\n");
  }
}

int CheckStatus(const CheckReport& report) {
  // Comes first because a check that never ran has no findings either and would otherwise return
  // 0.
  if (!report.ran) return 2;
  return report.findings.empty() ? 0 : 1;
}

namespace {

// Rebuilds the keys of one file through the driver, as start-up does; refused while another
// station has the file open.
void repairFile(Station& station, const FileDecl& file, std::ostream& out) {
  const std::string name(file.name);
  // Exclusive, so that no station reads or writes through the keys while they are rebuilt.
  station.OpenFile(file, kOpenExclusive);
  int code = station.ErrorCode();
  if (code == kErrLocked) {
    out << name << ": not repaired: another station is using the file; repair it when every "
                   "station has left the program\n";
    return;
  }
  // Bad keys are the very damage to be mended, so that code goes on to BuildKeys. Any other means
  // the file could not be opened for it.
  if (code != 0 && code != kErrBadKeys) {
    out << name << ": not repaired: " << errorOf(station) << '\n';
    return;
  }
  station.BuildKeys(file);
  code = station.ErrorCode();
  if (code == 0) {
    out << name << ": keys rebuilt\n";
  } else {
    out << name << ": not repaired: " << errorOf(station) << '\n';
  }
  station.CloseFile(file);
}

}  // namespace

int CheckCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  bool repair = false;
  std::filesystem::path folder = std::filesystem::current_path();
  bool folderGiven = false;
  for (const std::string& a : args) {
    if (a == "--help") {
      out << kCheckHelp;
      return 0;
    }
    if (a == "--repair") {
      // Only remembered here, so the flag may stand before or after the folder. A second folder
      // falls through to the error below.
      repair = true;
    } else if (!a.starts_with("-") && !folderGiven) {
      folder = a;
      folderGiven = true;
    } else {
      err << "gearwick check: unrecognized argument '" << a << "'\n"
          << "Usage: gearwick check [--repair] [FOLDER]\n";
      return 2;
    }
  }
  // With the data on a server, the files are checked through the driver; a folder named on
  // the command line is always a folder.
  const bool server = OnServer() && !folderGiven;
  // Used before and after a repair, so both checks look at the same source. On a server the
  // temporary station lives until CheckStation has returned.
  auto check = [&] {
    return server ? CheckStation(*StationFromEnvironment()) : CheckFolder(folder);
  };
  CheckReport report = check();
  if (!report.ran) {
    err << "gearwick check: " << report.why << '\n';
    return 2;
  }
  // Broken references alone start no repair: rebuilding keys could not bring back a missing
  // customer or order.
  if (repair && !report.filesWithDamage.empty()) {
    for (const FileDecl* file : ShopFiles()) {
      for (const auto& name : report.filesWithDamage) {
        // The report carries names only; this finds the declaration that the driver needs. A name
        // is entered once per check, so a file is repaired at most once.
        if (name != file->name) continue;
        auto station = server ? StationFromEnvironment() : FolderStation(folder);
        repairFile(*station, *file, out);
      }
    }
    // The first report is replaced, so a file whose keys were rebuilt no longer counts against the
    // exit status, while one that was refused still does.
    report = check();
    if (!report.ran) {
      err << "gearwick check: " << report.why << '\n';
      return 2;
    }
  }
  PrintCheckReport(report, out);
  return CheckStatus(report);
}

}  // namespace gw::admin
