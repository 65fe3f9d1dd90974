#include "forms/referential_integrity.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/message_box.h"
#include "core/open_data_file.h"
#include "core/records.h"
#include "platform/data/datafile.h"
#include "platform/error.h"
#include "platform/screen/screen.h"
#include "platform/text/number.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

constexpr int kTransactionWait = 2;

// The orders of one customer, in ORD:ACCOUNTKEY.
struct OrdersOfCustomer {
  static const FileDecl& file() { return ORDERS; }
  static std::int32_t link() { return ORD.ACCOUNTNUMBER; }
  static void setLink(std::int32_t account) { ORD.ACCOUNTNUMBER = account; }
  static void positionAtFirst(std::int32_t account) {
    ORD.ACCOUNTNUMBER = account;
    SetKeyValue(ORDERS, ORD_ACCOUNTKEY);
  }
};

// The lines of one order, in ITM:ITEMKEY from the lowest item number.
struct LinesOfOrder {
  static const FileDecl& file() { return ITEM; }
  static std::int32_t link() { return ITM.ORDERNUMBER; }
  static void setLink(std::int32_t order) { ITM.ORDERNUMBER = order; }
  static void positionAtFirst(std::int32_t order) {
    ITM.ORDERNUMBER = order;
    ClearVariable(ITM.ITEMNUMBER, ClearMode::Lowest);
    SetKeyValue(ITEM, ITM_ITEMKEY);
  }
};

enum class Scan { Child, End, Failed };

template <class Children>
void startScan(std::int32_t parent) {
  GetByPointer(Children::file(), 0);
  Children::positionAtFirst(parent);
}

// Reads the next record in the children's key. The end of the file and a record of another
// parent end the scan; any other failed read means children may have gone unvisited.
template <class Children>
Scan nextChild(std::int32_t parent) {
  NextRecord(Children::file());
  if (ErrorCode() == kErrNoRecord) return Scan::End;
  if (ErrorCode() != 0) return Scan::Failed;
  return Children::link() == parent ? Scan::Child : Scan::End;
}

enum class Rule { Applied, Referenced, Failed };

// Gives every child of `from` the link `to`.
template <class Children>
Rule relink(std::int32_t from, std::int32_t to) {
  if (from == to) return Rule::Applied;
  startScan<Children>(from);
  for (;;) {
    switch (nextChild<Children>(from)) {
      case Scan::End:
        return Rule::Applied;
      case Scan::Failed:
        return Rule::Failed;
      case Scan::Child:
        break;
    }
    Children::setLink(to);
    PutRecord(Children::file());
    if (ErrorCode() != 0) return Rule::Failed;
    // The rewrite moved the child to its new value in the very key being scanned, so reading
    // on from it would skip or revisit children. The next child still carrying the old value
    // is the first of that value again.
    Children::positionAtFirst(from);
  }
}

// Gives a deleted line's quantity back to the stock of the product it names, as deleting the
// line alone does; a line naming no product gives nothing back.
bool giveBackStock(const ItemRecord& line) {
  if (line.QUANTITY == 0) return true;
  PRO.ITEMNUMBER = line.ITEMNUMBER;
  GetByKey(PRODUCT, PRO_ITEMKEY);
  if (ErrorCode() != 0) {
    // Not there: nothing to give back. Any other failure fails the transaction.
    const bool missing = ErrorCode() == kErrNoRecord || ErrorCode() == kErrNotFound;
    if (missing) ClearError();
    return missing;
  }
  const Number onHand = LoadDecimal(PRO.ONHAND) + Number(static_cast<std::int16_t>(line.QUANTITY));
  if (!StoreDecimal(PRO.ONHAND, onHand)) {
    SetError(kErrBadDeclaration, "Product " + std::to_string(line.ITEMNUMBER) +
                                     ": the stock on hand would be " + onHand.ToText());
    return false;
  }
  PutRecord(PRODUCT);  // a product another station holds refuses it with 43
  return ErrorCode() == 0;
}

Rule deleteLines(std::int32_t order) {
  startScan<LinesOfOrder>(order);
  for (;;) {
    switch (nextChild<LinesOfOrder>(order)) {
      case Scan::End:
        return Rule::Applied;
      case Scan::Failed:
        return Rule::Failed;
      case Scan::Child:
        break;
    }
    // A delete leaves the place where the line was: the next read returns the line after it.
    const ItemRecord line = ITM;
    DeleteRecord(ITEM);
    if (ErrorCode() != 0) return Rule::Failed;
    if (!giveBackStock(line)) return Rule::Failed;
  }
}

Rule restrictDelete(std::int32_t account) {
  startScan<OrdersOfCustomer>(account);
  switch (nextChild<OrdersOfCustomer>(account)) {
    case Scan::Child:
      return Rule::Referenced;
    case Scan::End:
      return Rule::Applied;
    case Scan::Failed:
      break;
  }
  return Rule::Failed;
}

void refuseBegin(int cancelField) {
  const ErrorState failed = CurrentError();
  if (failed.code == kErrLocked) {
    // The third line is two characters too long for the box; its first word moves up.
    SetMessageLines("The transaction cannot be completed at ",
                    "at this time.  One or more of the files",
                    "is already locked.  You may retry the operation");
  } else {
    PopString(MESSAGE_LINE1, "The transaction cannot be completed");
    PopString(MESSAGE_LINE2, "at this time.  The error posted was: ");
    PopString(MESSAGE_LINE3, ErrorText());
  }
  RollbackTransaction();
  MessageBox();
  DisableFields(1, LastField());
  EnableFields(cancelField);
  SelectField(cancelField);
  SetError(failed);
}

void failTransaction() {
  const ErrorState failed = CurrentError();
  PopString(MESSAGE_LINE1, "Unable to complete the transaction");
  PopString(MESSAGE_LINE2, "Error: " + std::to_string(failed.code) + " " + ErrorText());
  PopString(MESSAGE_LINE3, "Files have been restored to original values");
  RollbackTransaction();
  MessageBox();
  SetError(failed);
}

void refuseDelete() {
  PopString(MESSAGE_LINE1, "This record is referenced from other file(s)");
  ClearVariable(MESSAGE_LINE2);
  PopString(MESSAGE_LINE3, "Deletion of this record is restricted.");
  // Rolled back before the message waits for the user: held open, it would stop every other
  // station's adds and changes of customers and orders for as long as the box stays up.
  RollbackTransaction();
  MessageBox();
}

// Begins the transaction over `files`, applies the rule to the children, writes or deletes
// the parent and commits. Returns StayOnForm.
template <class ApplyRule, class WriteParent>
bool runTransaction(std::initializer_list<const FileDecl*> files, int cancelField,
                    ApplyRule applyRule, WriteParent writeParent) {
  BeginTransaction(kTransactionWait, files);
  if (ErrorCode() != 0) {
    refuseBegin(cancelField);
    return true;
  }
  switch (applyRule()) {
    case Rule::Referenced:
      refuseDelete();
      return true;
    case Rule::Failed:
      failTransaction();
      return true;
    case Rule::Applied:
      break;
  }
  writeParent();
  if (ErrorCode() != 0) {
    failTransaction();
    return true;
  }
  CommitTransaction();
  return false;
}

// Opens the child files for one routine and closes those it opened, last first. Closing must
// not hide the routine's outcome from the form, which examines ErrorCode next.
template <class Body>
bool withChildrenOpen(std::initializer_list<const FileDecl*> children, Body body) {
  std::vector<std::unique_ptr<OpenedFile>> opened;
  for (const FileDecl* child : children) opened.push_back(std::make_unique<OpenedFile>(*child));
  const bool stayOnForm = body();
  const ErrorState outcome = CurrentError();
  while (!opened.empty()) opened.pop_back();
  SetError(outcome);
  return stayOnForm;
}

}  // namespace

bool CustomerChangeTransaction(std::int32_t accountNumberAtOpen, int cancelField) {
  return withChildrenOpen({&ITEM, &ORDERS}, [&] {
    return runTransaction(
        {&CUSTOMER, &ITEM, &ORDERS}, cancelField,
        // An order's own number does not change, so nothing carries on to its lines.
        [&] { return relink<OrdersOfCustomer>(accountNumberAtOpen, CUS.ACCOUNTNUMBER); },
        [] { PutRecord(CUSTOMER); });
  });
}

bool CustomerDeleteTransaction(std::int32_t accountNumberAtOpen, int cancelField) {
  return withChildrenOpen({&ORDERS}, [&] {
    return runTransaction(
        {&CUSTOMER, &ORDERS}, cancelField, [&] { return restrictDelete(accountNumberAtOpen); },
        [] { DeleteRecord(CUSTOMER); });
  });
}

bool OrderChangeTransaction(std::int32_t orderNumberAtOpen, int cancelField) {
  return withChildrenOpen({&ITEM}, [&] {
    return runTransaction(
        {&ORDERS, &ITEM}, cancelField,
        [&] { return relink<LinesOfOrder>(orderNumberAtOpen, ORD.ORDERNUMBER); },
        [] { PutRecord(ORDERS); });
  });
}

bool OrderDeleteTransaction(std::int32_t orderNumberAtOpen, int cancelField) {
  return withChildrenOpen({&ITEM, &PRODUCT}, [&] {
    return runTransaction(
        {&ORDERS, &ITEM, &PRODUCT}, cancelField, [&] { return deleteLines(orderNumberAtOpen); },
        [] { DeleteRecord(ORDERS); });
  });
}

}  // namespace gw
