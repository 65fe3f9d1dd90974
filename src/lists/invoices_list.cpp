// The Invoices list: every order, the most recent order date first, with its number and its
// customer's name; Insert, Change and Delete call OrderForm. It runs without the list engine:
// it reads the whole ORDERS file into its own queue, showing the first screenful as soon as it
// is full and taking the user's keys between orders from then on. After a form call it asks the file what was
// added, changed or deleted since it read it (this station's form and other stations alike)
// and mends only those lines, so the list is current at once however long it is; it reads
// everything again only when the file cannot say. Customers' names come in batches, one
// request for many orders. Nothing before the first screenful grows with the file: no count
// of the orders, only one read of the highest order number for the width of its column.
#include "lists/invoices_list.h"

#include <algorithm>
#include <string>

#include "lists/invoices_list_procedure.h"
#include "lists/list_window_look.h"
#include "lists/order_item_lists.h"
#include "platform/error.h"
#include "platform/text/picture.h"
#include "platform/text/strings.h"

namespace gw {
namespace invoices_list {
namespace {

namespace L = layout;
namespace K = list_look;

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

}  // namespace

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
    // The first screenful is presented once, whole: a look per line would send the terminal
    // a screen per order, which costs more than reading them. Keys typed meanwhile wait for
    // the few orders still to come.
    if (FirstPage && lookInterval_.count() > 0) continue;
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

void InvoicesListProcedure::closeDown() {
  if (closed_) return;
  closed_ = true;
  DisplayQueue.QueueFree();
  orders_.reset();
  customer_.reset();
  window_.reset();
}

}  // namespace invoices_list

void InvoicesListWith(FormProcedure orderForm, std::chrono::microseconds keyLookInterval) {
  invoices_list::InvoicesListProcedure(orderForm, keyLookInterval).Run();
}

}  // namespace gw
