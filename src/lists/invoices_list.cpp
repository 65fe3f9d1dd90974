// The Invoices list: every order, the most recent order date first, with its number and its
// customer's name; Insert, Change and Delete call OrderForm. It runs without the list engine:
// it reads the whole ORDERS file into its own queue, drawing the first screenful as it fills
// and taking the user's keys between orders. After a form call it asks the file what was
// added, changed or deleted since it read it (this station's form and other stations alike)
// and mends only those lines, so the list is current at once however long it is; it reads
// everything again only when the file cannot say. Customers' names come in batches, one
// request for many orders. Nothing before the first screenful grows with the file: no count
// of the orders, only one read of the highest order number for the width of its column.
#include "lists/invoices_list.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/open_data_file.h"
#include "core/records.h"
#include "core/requests.h"
#include "lists/list_window_look.h"
#include "lists/order_item_lists.h"
#include "platform/error.h"
#include "platform/screen/screen.h"
#include "platform/text/picture.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

namespace L = layout;
namespace K = list_look;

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

constexpr L::Element kInvoicesElements[] = {
    L::Attribute{K::kBackground},
    L::ListBox{.row = 4,
               .column = 4,
               .rows = 17,
               .width = 47,
               .offset = 8,
               .length = kLineLength,
               .headingRows = 1,
               .sideways = true,
               .normal = K::kListNormal,
               .selected = K::kListSelected,
               .unfocused = K::kListUnfocused,
               .dimmed = K::kListDimmed,
               .heading = K::kListHeading},
    L::Entry{.row = 21,
             .column = 4,
             .bound = L::BoundText(74),
             .picture = "s49",
             .displayOnly = true,
             .normal = K::kBackground,
             .selected = K::kBackground,
             .dimmed = K::kBackground},
    K::Button(23, 5, " &Insert |", key::Ins),
    K::Button(23, 17, " &Change |", key::Enter),
    K::Button(23, 29, " &Delete |", key::Del),
    K::Button(23, 46, " E&xit |", key::Esc),
};
constexpr L::Screen kInvoicesScreen{K::Window(25, 56, "ORDER LIST BY MOST RECENT DATE", 13),
                                    kInvoicesElements};

int digitsOf(std::int32_t number) {
  return static_cast<int>(std::to_string(number).size());
}

// The digits of the order number on a queue entry's line, which starts after the date.
int numberDigitsOn(std::string_view entry) {
  constexpr std::size_t kNumberAt = 8 + 1 + 8 + 1;
  int digits = 0;
  for (std::size_t i = kNumberAt; i < entry.size() && entry[i] != kBar; ++i) {
    if (entry[i] >= '0' && entry[i] <= '9') ++digits;
  }
  return digits;
}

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
  bool refresh();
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
  ScreenHandle window_;
  std::optional<OpenedFile> orders_;
  std::optional<OpenedFile> customer_;
};

void InvoicesListProcedure::Run() {
  struct CloseDownOnExit {
    InvoicesListProcedure& list;
    ~CloseDownOnExit() { list.closeDown(); }
  } guard{*this};

  ClearVariable(BytesOf(Entry), kEntryFields, ClearMode::Blank);
  ClearVariable(StatusLine);
  AssignString(ProgressBar, RepeatString(std::string_view(&kProgressMark, 1), 255));
  window_ = CreateScreen(kInvoicesScreen);
  BindScreen(window_, DisplayQueue, StatusLine);
  orders_.emplace(ORDERS);
  customer_.emplace(CUSTOMER);
  OpenScreen(window_);
  DisplayFields();
  if (!load()) return;
  if (DisplayQueue.QueueCount() == 1) SelectField(kInsertButton);
  // The buffer holds the newest order, the one highlighted first.
  if (DisplayQueue.QueueCount() > 1) {
    DisplayQueue.QueueGet(2);
    GetByPointer(ORDERS, Entry.POINTER);
  } else {
    GetByPointer(ORDERS, 0);
  }
  DisplayFields();
  mainLoop();
}

bool InvoicesListProcedure::load() {
  ++loads_;
  DisplayQueue.QueueFree();
  // What changes after this point a form call's refresh takes from the file; what the reading
  // below sees of them as well is only put in again.
  changePoint_ = ChangePoint(ORDERS);
  if (ErrorCode() != 0) changePoint_.clear();
  // The queue grows as the orders come: counting them first would read the whole file before
  // the first line is shown. Short of memory, an add fails and the orders read by then are
  // listed.
  FirstPage = true;
  ProgressCounter = 1;
  NumberColumns = numberColumns();
  std::string heading(kHeadingDate);
  heading.append(static_cast<std::size_t>(kHeadingGap + NumberColumns), ' ');
  heading += kHeadingRest;
  AssignString(Entry.TEXT, heading);
  ClearVariable(Entry.SORTDATE, ClearMode::Highest);
  Entry.POINTER = 0;
  DisplayQueue.QueueAppend();
  DisplayFields(kListBox, kListBox);
  SetKeyOrder(ORDERS, ORD_DATEKEY);
  AssignString(ProgressBar, RepeatString(std::string_view(&kProgressMark, 1), 255));
  Clock::time_point nextLook = Clock::now();
  int sinceClock = 0;
  NameCache names;
  // Orders of customers not met yet are listed at once with a blank name, which the next
  // batch fills in: before the screen is shown, before a key is taken, or once enough wait.
  std::vector<Waiting> waiting;
  std::unordered_set<std::int32_t> wanted;
  const Text<31> unknown = [] {
    Text<31> blank;
    ClearVariable(blank);
    return blank;
  }();
  for (;;) {
    PreviousRecord(ORDERS);
    if (ErrorCode() != 0) break;
    advanceProgress();
    const std::int32_t account = ORD.ACCOUNTNUMBER;
    const auto known = names.find(account);
    composeLine(ORD.ORDERDATE, ORD.ORDERNUMBER, known != names.end() ? known->second : unknown);
    Entry.POINTER = RecordPointer(ORDERS);
    Entry.SORTDATE = ORD.ORDERDATE;
    // The orders arrive newest first, so each one goes to the end after one comparison.
    DisplayQueue.QueueAddSorted({kBySortDateDescending});
    if (ErrorCode() != 0) break;  // no room for more: the orders read so far are listed
    if (known == names.end()) {
      waiting.push_back(
          {DisplayQueue.QueueCount(), Entry.POINTER, ORD.ORDERDATE, ORD.ORDERNUMBER, account});
      wanted.insert(account);
    }
    const bool firstPage = FirstPage;
    if (FirstPage && static_cast<int>(DisplayQueue.QueueCount()) == ListBoxRows(kListBox)) {
      FirstPage = false;
    }
    if (wanted.size() >= kNamesPerRequest || waiting.size() >= kMostWaiting ||
        (firstPage && !FirstPage)) {
      nameWaiting(waiting, wanted, names);
    }
    if (firstPage) DisplayFields(kListBox, kListBox);
    // Each look for keys presents the screen: past the first screenful that is done only so
    // often, or presenting would cost more than reading the orders.
    if (!firstPage && lookInterval_.count() > 0) {
      // Reading the clock costs about as much as an order's arithmetic: only every few orders.
      if (++sinceClock < kOrdersPerClockRead) continue;
      sinceClock = 0;
      const Clock::time_point now = Clock::now();
      if (now < nextLook) continue;
      nextLook = now + lookInterval_;
    }
    showProgress();
    if (!KeyWaiting()) continue;
    nameWaiting(waiting, wanted, names);
    DisplayFields(kListBox, kListBox);
    while (KeyWaiting()) {
      SelectField(kListBox);
      AcceptEvent();
      // Esc presses Exit; Exit pressed by its letter leaves as well.
      if (LastKey() == key::Esc || CurrentField() == kExitButton) {
        DisplayFields();
        closeDown();
        return false;
      }
      DisplayFields(kListBox, kListBox);
    }
  }
  nameWaiting(waiting, wanted, names);
  DisplayFields(kListBox, kListBox);
  ClearVariable(StatusLine);
  DisplayFields(kStatusLine, kStatusLine);
  return true;
}

bool InvoicesListProcedure::refresh() {
  if (changePoint_.empty()) return load();
  FileChanges changes;
  ChangesSince(ORDERS, changePoint_, kMostChanges, changes);
  if (ErrorCode() != 0 || !changes.complete) return load();
  // The changed orders as they are now; a number past the column's width (or the highest
  // gone) changes every line, as reading the file again would show them.
  std::vector<OrdersRecord> now;
  std::vector<std::int32_t> changed;  // sorted: looked up once for every line
  std::unordered_set<std::int32_t> accounts;
  for (const RecordChange& c : changes.records) {
    changed.push_back(c.pointer);
    if (c.data.size() < sizeof(OrdersRecord)) continue;
    OrdersRecord& order = now.emplace_back();
    std::memcpy(&order, c.data.data(), sizeof order);
    if (digitsOf(order.ORDERNUMBER) > NumberColumns && NumberColumns < kMostNumberColumns) {
      return load();
    }
    accounts.insert(order.ACCOUNTNUMBER);
  }
  std::sort(changed.begin(), changed.end());
  NameCache names;
  readNames(accounts, names);
  // Every line of a changed order goes; the ones still there come back in their places. Only
  // when a line of the widest numbers goes may the highest number have fewer digits now.
  bool widestGone = false;
  for (std::size_t n = DisplayQueue.QueueCount(); n >= kFirstOrderEntry && !changed.empty(); --n) {
    const std::string_view entry = DisplayQueue.Entry(n - 1);
    std::int32_t pointer;
    std::memcpy(&pointer, entry.data(), sizeof pointer);
    if (!std::binary_search(changed.begin(), changed.end(), pointer)) continue;
    widestGone = widestGone || numberDigitsOn(entry) >= NumberColumns;
    DisplayQueue.QueueDelete(n);
  }
  if (widestGone && NumberColumns > kLeastNumberColumns && numberColumns() != NumberColumns) {
    return load();
  }
  for (std::size_t i = 0, o = 0; i < changes.records.size(); ++i) {
    const RecordChange& c = changes.records[i];
    if (c.data.size() < sizeof(OrdersRecord)) continue;
    const OrdersRecord& order = now[o++];
    composeLine(order.ORDERDATE, order.ORDERNUMBER, names[order.ACCOUNTNUMBER]);
    Entry.POINTER = c.pointer;
    Entry.SORTDATE = order.ORDERDATE;
    DisplayQueue.QueueAddSorted({kBySortDateDescending, kByPointerDescending});
    if (ErrorCode() != 0) break;
  }
  changePoint_ = changes.point;
  return true;
}

// One more order read: the bar grows by a mark and starts again once it has filled the status
// line (58 marks), whether or not the line is shown at that order.
void InvoicesListProcedure::advanceProgress() {
  ++ProgressCounter;
  if (ProgressCounter == kBarRestart) ProgressCounter = 1;
}

void InvoicesListProcedure::showProgress() {
  if (ProgressCounter == 1) {
    AssignString(StatusLine, Clip(kReading));
  } else {
    std::string status(kReading);
    status.append(ProgressBar.bytes, ProgressCounter);
    AssignString(StatusLine, status);
  }
  DisplayFields(kStatusLine, kStatusLine);
}

void InvoicesListProcedure::readNames(const std::unordered_set<std::int32_t>& accounts,
                                      NameCache& names) {
  if (accounts.empty()) return;
  std::vector<std::string> values;
  values.reserve(accounts.size());
  CustomerRecord key;
  ClearVariable(BytesOf(key), CUSTOMER.fields, ClearMode::Blank);
  for (const std::int32_t account : accounts) {
    key.ACCOUNTNUMBER = account;
    values.emplace_back(reinterpret_cast<const char*>(&key), sizeof key);
  }
  std::vector<std::string> records;
  GetEachByKey(CUSTOMER, CUS_ACCOUNTKEY, values, records);
  const bool read = ErrorCode() == 0 && records.size() == values.size();
  for (std::size_t i = 0; i < values.size(); ++i) {
    CustomerRecord customer;
    if (read && records[i].size() >= sizeof customer) {
      std::memcpy(&customer, records[i].data(), sizeof customer);
    } else {
      ClearVariable(BytesOf(customer), CUSTOMER.fields, ClearMode::Blank);
    }
    std::memcpy(&key, values[i].data(), sizeof key);
    names[key.ACCOUNTNUMBER] = customer.NAME;
  }
}

void InvoicesListProcedure::nameWaiting(std::vector<Waiting>& waiting,
                                        std::unordered_set<std::int32_t>& wanted,
                                        NameCache& names) {
  if (waiting.empty()) return;
  if (names.size() >= kMostNamesKept) names.clear();
  readNames(wanted, names);
  for (const Waiting& w : waiting) {
    // Orders only ever go to the end while loading, so the entry is where it was put.
    if (w.entry > DisplayQueue.QueueCount()) continue;
    DisplayQueue.QueueGet(w.entry);
    if (Entry.POINTER != w.pointer) continue;
    composeLine(w.date, w.number, names[w.account]);
    DisplayQueue.QueuePut();
  }
  waiting.clear();
  wanted.clear();
}

int InvoicesListProcedure::numberColumns() {
  SetKeyOrder(ORDERS, ORD_ORDERKEY);
  PreviousRecord(ORDERS);
  int columns = kLeastNumberColumns;
  if (ErrorCode() == 0) {
    const auto digits = static_cast<int>(std::to_string(std::int32_t{ORD.ORDERNUMBER}).size());
    columns = std::clamp(digits, kLeastNumberColumns, kMostNumberColumns);
  }
  return columns;
}

void InvoicesListProcedure::composeLine(std::int32_t date, std::int32_t number,
                                        const Text<31>& name) {
  std::string line = " ";
  line += FormatLong(date, "d1");
  line += kBar;
  std::string digits = FormatLong(number, "n" + std::to_string(NumberColumns));
  // A longer number another station added during the loading: shown whole, its name a
  // column further right.
  if (digits.find('#') != std::string::npos) digits = std::to_string(number);
  line += digits;
  line += kBar;
  line += name.view();
  AssignString(Entry.TEXT, line);
}

void InvoicesListProcedure::mainLoop() {
  while (!closed_) {
    AcceptEvent();
    // Esc presses the Exit button; should it arrive otherwise, it leaves all the same.
    if (LastKey() == key::Esc) {
      closeDown();
      return;
    }
    if (FieldChanged() && NextField() == kListBox && CurrentField() < 1) {
      if (!load()) return;
    }
    switch (CurrentField()) {
      case kListBox:
        listBoxCompleted();
        break;
      case kInsertButton:
        insert();
        break;
      case kChangeButton:
        changeOrDelete(ChangeRequest);
        break;
      case kDeleteButton:
        changeOrDelete(DeleteRequest);
        break;
      case kExitButton:
        closeDown();
        return;
      default:
        break;
    }
    if (!closed_) DisplayFields();
  }
}

void InvoicesListProcedure::listBoxCompleted() {
  const bool highlighted = readHighlighted();
  DisplayFields();
  switch (LastKey()) {
    case key::Ins:
      insert();
      break;
    case key::Del:
    case key::Enter:
    case key::DoubleClick:
      // The pending key is the one just pressed: the form takes a double-click as a change.
      if (highlighted) callForm(LastKey());
      break;
    default:
      break;
  }
}

void InvoicesListProcedure::insert() {
  GetByPointer(ORDERS, 0);
  ClearVariable(BytesOf(ORD), ORDERS.fields, ClearMode::Blank);
  if (callForm(AddRequest)) SelectField(kListBox);
}

void InvoicesListProcedure::changeOrDelete(KeyCode request) {
  if (!readHighlighted()) return;
  if (callForm(request)) SelectField(kListBox);
}

bool InvoicesListProcedure::readHighlighted() {
  if (readChoice()) return true;
  if (ListChoice(kListBox) < kFirstOrderEntry) return false;
  // Another station deleted it: show the file as it is now instead of acting on a stale line.
  if (load()) readChoice();
  return false;
}

bool InvoicesListProcedure::readChoice() {
  const int choice = ListChoice(kListBox);
  // The heading is no order.
  if (choice < kFirstOrderEntry) {
    GetByPointer(ORDERS, 0);
    return false;
  }
  DisplayQueue.QueueGet(static_cast<std::size_t>(choice));
  GetByPointer(ORDERS, Entry.POINTER);
  return ErrorCode() == 0;
}

bool InvoicesListProcedure::callForm(KeyCode request) {
  const Highlight before = highlight();
  SetPendingKey(request);
  form_();
  // After an add the new order is the file's current record.
  std::int32_t wanted = before.pointer;
  if (request == AddRequest) {
    const std::int32_t added = RecordPointer(ORDERS);
    if (ErrorCode() == 0 && added != 0) wanted = added;
  }
  const int loads = loads_;
  if (!refresh()) return false;
  // A reading again starts on the first order: unless the user moved it meanwhile, the
  // highlight goes where it belongs, as it does when only the changes were taken.
  if (loads == loads_ || ListChoice(kListBox) == kFirstOrderEntry) rehighlight(before, wanted);
  // The buffer matches the highlighted line again, whatever the form left in it.
  readChoice();
  return true;
}

InvoicesListProcedure::Highlight InvoicesListProcedure::highlight() {
  Highlight h;
  h.entry = ListChoice(kListBox);
  if (h.entry < kFirstOrderEntry) return Highlight{};
  h.row = h.entry - ListTop(kListBox);
  DisplayQueue.QueueGet(static_cast<std::size_t>(h.entry));
  h.pointer = Entry.POINTER;
  return h;
}

void InvoicesListProcedure::rehighlight(const Highlight& before, std::int32_t pointer) {
  const int count = static_cast<int>(DisplayQueue.QueueCount());
  if (count < kFirstOrderEntry) return;
  // The order wherever it now stands, else the same line (the last one, if the list got
  // shorter than that).
  int target = std::clamp(before.entry, kFirstOrderEntry, count);
  for (int n = kFirstOrderEntry; pointer != 0 && n <= count; ++n) {
    std::int32_t at;
    std::memcpy(&at, DisplayQueue.Entry(static_cast<std::size_t>(n - 1)).data(), sizeof at);
    if (at == pointer) {
      target = n;
      break;
    }
  }
  SetListChoice(kListBox, target);
  // On the same screen row too, as far as the list allows.
  SetListTop(kListBox, std::max(kFirstOrderEntry, target - before.row));
}

void InvoicesListProcedure::closeDown() {
  if (closed_) return;
  closed_ = true;
  DisplayQueue.QueueFree();
  orders_.reset();
  customer_.reset();
  window_.reset();
}

}  // namespace

void InvoicesListWith(FormProcedure orderForm, std::chrono::microseconds keyLookInterval) {
  InvoicesListProcedure(orderForm, keyLookInterval).Run();
}

}  // namespace gw
