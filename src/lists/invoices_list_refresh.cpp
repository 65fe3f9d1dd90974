// The Invoices list after a form call: what changed in ORDERS since the list read it comes
// in one request and the customers' names of the changed orders in another, and only those
// lines are mended; the highlight goes to the new order after an add, the changed one after a
// change, and stays on its line after a delete. Also the names read in batches while loading.
#include <algorithm>
#include <cstring>

#include "lists/invoices_list_procedure.h"
#include "platform/error.h"
#include "platform/text/picture.h"
#include "platform/text/strings.h"

namespace gw::invoices_list {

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

bool InvoicesListProcedure::refresh(std::int32_t added) {
  addedPointer_ = 0;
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
    if (added != 0 && order.ORDERNUMBER == added) addedPointer_ = c.pointer;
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

void InvoicesListProcedure::composeLine(std::int32_t date, std::int32_t number,
                                        const Text<31>& name) {
  std::string line = " ";
  line += FormatLong(date, "d1");
  line += kBar;
  std::string digits =
      FormatLong(number, std::string("n").append(std::to_string(NumberColumns)));
  // A longer number another station added during the loading: shown whole, its name a
  // column further right.
  if (digits.find('#') != std::string::npos) digits = std::to_string(number);
  line += digits;
  line += kBar;
  line += name.view();
  AssignString(Entry.TEXT, line);
}

bool InvoicesListProcedure::callForm(KeyCode request) {
  const Highlight before = highlight();
  SetPendingKey(request);
  form_();
  // After an add the form leaves the new order in the buffer, and mostly as the file's current
  // record too (the Items list may have left none).
  std::int32_t wanted = before.pointer;
  std::int32_t addedNumber = 0;
  if (request == AddRequest) {
    addedNumber = ORD.ORDERNUMBER;
    const std::int32_t current = RecordPointer(ORDERS);
    if (ErrorCode() == 0 && current != 0) wanted = current;
  }
  const int loads = loads_;
  if (!refresh(addedNumber)) return false;
  if (addedPointer_ != 0) wanted = addedPointer_;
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

}  // namespace gw::invoices_list
