#include "forms/stock_booking.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/message_box.h"
#include "forms/line_amounts.h"
#include "platform/data/datafile.h"
#include "platform/error.h"
#include "platform/text/fields.h"

namespace gw {
namespace {

constexpr int kTransactionWait = 2;  // as the other transactions of the forms
constexpr int kHoldWait = 2;         // as the checks before a write

// One product's share of a line write.
struct StockMove {
  std::int16_t itemNumber = 0;
  std::int32_t onHandChange = 0;
  bool namedByLine = false;  // the product the line names after the write
};

struct StockMoves {
  std::array<StockMove, 2> moves{};
  std::size_t count = 0;
  void add(const StockMove& m) { moves[count++] = m; }
};

std::int32_t quantityOf(const ItemRecord& line) {
  return static_cast<std::int16_t>(line.QUANTITY);
}

// The product the line names after the write comes last, so that PRO holds it afterwards.
StockMoves movesOf(LineWrite write, const ItemRecord& stored, const ItemRecord& line) {
  StockMoves m;
  const std::int16_t item = line.ITEMNUMBER;
  switch (write) {
    case LineWrite::Add:
      m.add({item, -quantityOf(line), true});
      break;
    case LineWrite::Delete:
      m.add({stored.ITEMNUMBER, quantityOf(stored), false});
      break;
    case LineWrite::Change:
      if (static_cast<std::int16_t>(stored.ITEMNUMBER) == item) {
        m.add({item, quantityOf(stored) - quantityOf(line), true});
      } else {
        if (quantityOf(stored) != 0) m.add({stored.ITEMNUMBER, quantityOf(stored), false});
        m.add({item, -quantityOf(line), true});
      }
      break;
  }
  return m;
}

// Why a booking did not go through; the message is shown after the rollback, so that the
// files are not locked while the user reads it.
struct Refusal {
  Refusal() = default;
  Refusal(std::string l1, std::string l2, std::string l3, std::string d = {})
      : line1(std::move(l1)), line2(std::move(l2)), line3(std::move(l3)), detail(std::move(d)) {}
  std::string line1, line2, line3;
  std::string detail;  // a line of its own below them: who holds the record
};

enum class Step { Done, Skipped, Refused, Failed };

class LineBooking {
 public:
  LineBooking(LineWrite write, const ItemRecord& stored, const ProductOnForm& product)
      : write_(write), stored_(stored), product_(product) {}

  Booking run() {
    BeginTransaction(kTransactionWait, {&ITEM, &PRODUCT});
    if (ErrorCode() == kErrLocked) {
      refusal_ = {"The transaction cannot be completed at ",
                  "at this time.  One or more of the files",
                  "is already locked.  You may retry the operation"};
      return undo(Booking::Refused);
    }
    if (ErrorCode() != 0) return undo(Booking::Failed);

    // Inside the transaction: an order delete locks ITEM too, so the order cannot go between
    // this look and the commit.
    if (write_ != LineWrite::Delete && !orderExists()) return undo(Booking::Refused);
    if (ErrorCode() != 0) return undo(Booking::Failed);
    writeLine();
    if (ErrorCode() != 0) return undo(Booking::Failed);
    const StockMoves moves = movesOf(write_, stored_, ITM);
    for (std::size_t i = 0; i < moves.count; ++i) {
      switch (book(moves.moves[i])) {
        case Step::Done:
        case Step::Skipped:
          break;
        case Step::Refused:
          return undo(Booking::Refused);
        case Step::Failed:
          return undo(Booking::Failed);
      }
    }
    CommitTransaction();
    if (ErrorCode() != 0) {
      committedOrGone_ = true;  // a failed commit is rolled back already
      return undo(Booking::Failed);
    }
    return Booking::Written;
  }

 private:
  // Whether the line's order is in ORDERS; ORD and the file's current order are left as
  // they were found. A failed read leaves its code for the caller.
  bool orderExists() {
    const OrdersRecord shown = ORD;
    const std::int32_t current = RecordPointer(ORDERS);
    ORD.ORDERNUMBER = ITM.ORDERNUMBER;
    GetByKey(ORDERS, ORD_ORDERKEY);
    const ErrorState read = CurrentError();
    GetByPointer(ORDERS, current);
    ORD = shown;
    if (read.code == 0) {
      ClearError();
      return true;
    }
    if (read.code != kErrNoRecord && read.code != kErrNotFound) {
      SetError(read);
      return true;  // not known to be gone: the failure is reported as such
    }
    ClearError();
    refusal_ = {"The order of this line no longer exists:",
                "order " + std::to_string(ITM.ORDERNUMBER) + " was deleted by another station.",
                "The line was not written."};
    return false;
  }

  void writeLine() {
    switch (write_) {
      case LineWrite::Add:
        AddRecord(ITEM);
        break;
      case LineWrite::Change:
        PutRecord(ITEM);
        break;
      case LineWrite::Delete:
        DeleteRecord(ITEM);
        break;
    }
  }

  Step book(const StockMove& move) {
    ClearVariable(BytesOf(PRO), PRODUCT.fields, ClearMode::Blank);
    PRO.ITEMNUMBER = move.itemNumber;
    SetKeyValue(PRODUCT, PRO_ITEMKEY);
    HoldNext(PRODUCT, kHoldWait);
    NextRecord(PRODUCT);
    const int code = ErrorCode();
    if (code == kErrNoRecord) return Step::Skipped;
    if (code == kErrHeld) {
      refusal_ = {"The Record is locked by another workstation ",
                  "when you return to the entry FORM choose OK ",
                  "to try the update again, or CANCEL to abort ", HolderLine(ErrorHolder())};
      return Step::Refused;
    }
    if (code != 0) return Step::Failed;
    if (static_cast<std::int16_t>(PRO.ITEMNUMBER) != move.itemNumber) {
      ReleaseRecord(PRODUCT);  // the next product, not this one: there is none to book
      return Step::Skipped;
    }

    const Number onHandAsRead = LoadDecimal(PRO.ONHAND);
    const Number onHand = onHandAsRead + Number(move.onHandChange);
    if (!StoreDecimal(PRO.ONHAND, onHand)) return outOfRange(move, "stock on hand", onHand);
    if (move.namedByLine) {
      if (LoadDecimal(product_.shown.TAX) != product_.taxAsRead) PRO.TAX = product_.shown.TAX;
      if (LoadDecimal(product_.shown.LABOR) != product_.laborAsRead)
        PRO.LABOR = product_.shown.LABOR;
      // The line is booked now: what is left available is the new on-hand figure.
      if (!StoreDecimal(PRO.AVAIL, onHand)) return outOfRange(move, "available stock", onHand);
      const Number tax = LineTax(ITM, PRO);
      if (!StoreDecimal(PRO.TAXAMOUNT, tax)) return outOfRange(move, "line's tax", tax);
    }
    PutRecord(PRODUCT);
    return ErrorCode() == 0 ? Step::Done : Step::Failed;
  }

  Step outOfRange(const StockMove& move, std::string_view what, const Number& value) {
    refusal_ = {
        "Product " + std::to_string(move.itemNumber) + ": the " + std::string(what) + " would be",
        value.ToText(), "more than it can hold. Change the quantity."};
    return Step::Refused;
  }

  // Nothing of the write may stay: the transaction goes back, no product stays held, and the
  // form's product is shown again. A failure's error survives for the form to report.
  Booking undo(Booking outcome) {
    const ErrorState failed = CurrentError();
    if (!committedOrGone_) RollbackTransaction();
    ReleaseRecord(PRODUCT);
    PRO = product_.shown;
    if (outcome == Booking::Refused) {
      SetMessageLines(refusal_.line1, refusal_.line2, refusal_.line3);
      MessageBox(refusal_.detail);
    }
    SetError(failed);
    return outcome;
  }

  LineWrite write_;
  const ItemRecord& stored_;
  const ProductOnForm& product_;
  Refusal refusal_;
  bool committedOrGone_ = false;
};

}  // namespace

Booking WriteLineAndBookStock(LineWrite write, const ItemRecord& storedLine,
                              const ProductOnForm& product) {
  return LineBooking(write, storedLine, product).run();
}

}  // namespace gw
