// The Invoices list's procedure: its entry, its constants and its state, shared by the
// reading of the list (invoices_list.cpp) and its refresh after a form call
// (invoices_list_refresh.cpp). Internal to gw_lists.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/open_data_file.h"
#include "core/records.h"
#include "core/requests.h"
#include "platform/screen/queue.h"
#include "platform/screen/screen.h"
#include "platform/text/fields.h"

namespace gw::invoices_list {

using Clock = std::chrono::steady_clock;

// Order numbers take at least five columns, not three, so that order 1000 and later still
// show, and as many as the highest order number needs, up to the ten of the largest the field
// holds; the line then goes on past the list box, which scrolls sideways.
constexpr int kLeastNumberColumns = 5;
constexpr int kMostNumberColumns = 10;
constexpr int kLineLength = 1 + 8 + 1 + kMostNumberColumns + 1 + 31;

// One line of the list: the order's pointer to read it back, its date to keep the queue in
// order, and the text the list box shows (from the entry's ninth byte).
struct InvoiceEntry {
  Long POINTER;
  Long SORTDATE;
  Text<kLineLength> TEXT;
};
static_assert(sizeof(InvoiceEntry) == 8 + kLineLength);

constexpr FieldDesc kEntryFields[] = {
    {"", 0, FieldType::Long, 4, 0},
    {"", 4, FieldType::Long, 4, 0},
    {"", 8, FieldType::Text, kLineLength, 0},
};
constexpr int kBySortDateDescending = -2;
// Orders of one date stand newest pointer first, as the date key read backwards gives them.
constexpr int kByPointerDescending = -1;

// "ORD#" stands over the last four digits of the number column.
constexpr std::string_view kHeadingDate = " DATE";
constexpr std::string_view kHeadingRest = "ORD# CUSTOMER NAME";
constexpr int kHeadingGap = 6 - kLeastNumberColumns;  // blanks after "DATE" less the column
constexpr std::string_view kReading = " Reading File: ";
constexpr char kBar = '\xB3';             // the vertical line between columns
constexpr char kProgressMark = '\xB0';    // light shade
constexpr std::uint8_t kBarRestart = 59;  // the status line's 74 characters less kReading

constexpr int kOrdersPerClockRead = 16;
constexpr std::size_t kMostNamesKept = 20000;  // past that, names are asked again each batch
constexpr std::size_t kNamesPerRequest = 256;  // customers asked for in one request
constexpr std::size_t kMostWaiting = 4096;     // orders listed before their names are asked
constexpr std::size_t kMostChanges = 2000;     // past that, a form call reads the file again

constexpr int kFirstOrderEntry = 2;  // the queue's first entry is the heading

constexpr int kListBox = 1;
constexpr int kStatusLine = 2;
constexpr int kInsertButton = 3;
constexpr int kChangeButton = 4;
constexpr int kDeleteButton = 5;
constexpr int kExitButton = 6;

// The digits of a number as the list shows it.
int digitsOf(std::int32_t number);
// The digits of the order number on a queue entry's line.
int numberDigitsOn(std::string_view entry);

class InvoicesListProcedure {
 public:
  InvoicesListProcedure(FormProcedure form, std::chrono::microseconds lookInterval)
      : form_(form), lookInterval_(lookInterval) {}
  void Run();

 private:
  // False when the user left the list while it was loading.
  bool load();
  // Brings the list up to date after a form call from what changed in ORDERS since it was
  // read; false when the list was left (a reading again, when the file cannot say, was left).
  // `added`: the number of an order just added here; its pointer goes to addedPointer_.
  bool refresh(std::int32_t added = 0);
  void advanceProgress();
  void showProgress();
  // Customers' names by account number. A customer's record is read once per loading: most
  // customers have many orders, and reading by key costs more than reading the order itself.
  using NameCache = std::unordered_map<std::int32_t, Text<31>>;
  // An order listed before its customer's name is known, at entry `entry` of the queue.
  struct Waiting {
    std::size_t entry;
    std::int32_t pointer, date, number, account;
  };
  // Asks for the names of `accounts` in one request and puts them into `names` (a blank name
  // for an account with no customer).
  void readNames(const std::unordered_set<std::int32_t>& accounts, NameCache& names);
  // Fills in the names of the waiting orders' lines.
  void nameWaiting(std::vector<Waiting>& waiting, std::unordered_set<std::int32_t>& wanted,
                   NameCache& names);
  void composeLine(std::int32_t date, std::int32_t number, const Text<31>& name);
  // The columns the order numbers take: as many as the highest one needs.
  int numberColumns();
  void mainLoop();
  void listBoxCompleted();
  void insert();
  void changeOrDelete(KeyCode request);
  // The order on the highlighted line into the ORDERS buffer, as the file's current record;
  // false when no order is highlighted or it has gone meanwhile (the list is then read again).
  bool readHighlighted();
  bool readChoice();
  // Calls the form, then brings the list up to date; false when the list was left meanwhile.
  bool callForm(KeyCode request);
  // The highlighted order (entry 0: none) and its row below the first scrolling row.
  struct Highlight {
    int entry = 0;
    int row = 0;
    std::int32_t pointer = 0;
  };
  Highlight highlight();
  // The order `pointer` (0: the one highlighted before) wherever it now stands, else the
  // same line.
  void rehighlight(const Highlight& before, std::int32_t pointer);
  void closeDown();

  const FormProcedure form_;
  const Clock::duration lookInterval_;
  InvoiceEntry Entry{};
  MemoryQueue DisplayQueue{Entry, kEntryFields};
  Text<74> StatusLine{};
  Text<80> ProgressBar{};
  std::uint8_t ProgressCounter = 0;
  bool FirstPage = false;
  int NumberColumns = kLeastNumberColumns;
  bool closed_ = false;
  std::string changePoint_;  // where ORDERS stood when the list was read; empty: unknown
  int loads_ = 0;
  std::int32_t addedPointer_ = 0;
  ScreenHandle window_;
  std::optional<OpenedFile> orders_;
  std::optional<OpenedFile> customer_;
};

}  // namespace gw::invoices_list
