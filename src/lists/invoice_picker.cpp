/*
 * Runs a modal list of orders and calls the given print function for the one chosen. Run opens the
 * window and files, puts the heading into the queue and starts the list engine; step then answers
 * one engine event at a time until the holdings are closed. The ORD and CUS record buffers are the
 * shared state: a line is composed from them, the locator field is bound to ORD, and the print
 * function finds its order there. Printing, cancelling and an empty list all end in closeDown.
 */
#include "lists/invoice_picker.h"

#include <string>
#include <string_view>

#include "core/records.h"
#include "lists/list_procedure.h"
#include "lists/list_window_look.h"
#include "platform/error.h"
#include "platform/screen/keys.h"
#include "platform/screen/screen.h"
#include "platform/text/picture.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

namespace L = layout;
namespace K = list_look;

// Field numbers follow the order of the list box, entry and buttons in kElements; painted shapes
// and fixed text are not counted. BindScreen in Run depends on the same order.
constexpr int kListBox = 1;
constexpr int kLocator = 2;
constexpr int kSelectButton = 3;
constexpr int kCancelButton = 4;

// Its words stand over the columns of the lines: 2, 9, 18 and 50.
constexpr std::string_view kHeading =
    " ORDER#  DATE    COMPANY NAME                     SHIPPING ADDRESS";

constexpr L::Element kElements[] = {
    // The box around the list, its title in the top line.
    L::Attribute{K::kLines},
    L::Paint{.row = 3, .column = 5, .height = 1, .width = 50, .fill = K::kHorizontal},
    L::Paint{.row = 19, .column = 5, .height = 1, .width = 50, .fill = K::kHorizontal},
    L::Paint{.row = 4, .column = 4, .height = 15, .width = 1, .fill = K::kVertical},
    L::Paint{.row = 4, .column = 55, .height = 15, .width = 1, .fill = K::kVertical},
    L::StaticText{3, 4, "\xDA"},
    L::StaticText{3, 55, "\xBF"},
    L::StaticText{19, 4, "\xC0"},
    L::StaticText{19, 55, "\xD9"},
    L::StaticText{3, 18, "SELECT AN ORDER TO PRINT"},
    L::Attribute{K::kBackground},
    K::ListBox(4, 5, 15, 50, 81, 1, true),
    L::StaticText{20, 16, "Locate Order#:"},
    L::Entry{.row = 20,
             .column = 31,
             .bound = L::BoundLong(),
             .picture = "n_6",
             .normal = 0x07,
             .selected = 0x1F,
             .dimmed = 0x78},
    K::Button(22, 17, " &Select |", key::Enter),
    K::Button(22, 34, " &Cancel |", key::Esc),
};
constexpr L::Screen kScreen{K::Window(24, 58), kElements};

constexpr ListOptions kPickerOptions{
    .newHighlight = true, .passEnter = true, .locator = true, .pureLookup = true};

class InvoicePickerProcedure {
 public:
  explicit InvoicePickerProcedure(void (*printInvoice)()) : printInvoice_(printInvoice) {
    ClearVariable(line_);
  }

  void Run() {
    // Set up before anything is opened, so that leaving Run early, by an exception for instance,
    // still closes down what was acquired by then.
    const ListHoldings::CloseDownOnExit guard(holdings_, queue_);
    ScreenHandle& window = holdings_.CreateWindow(kScreen);
    // The locator edits ORD.ORDERNUMBER in the record buffer itself, so typing there changes the
    // buffer before any order is read.
    BindScreen(window, queue_, ORD.ORDERNUMBER);
    holdings_.Open(ORDERS);
    holdings_.Open(CUSTOMER);
    queue_.QueueFree();
    OpenScreen(window);
    DisplayFields();
    // The heading is an ordinary queue entry and has to be the first one, so it is appended to the
    // emptied queue before the engine starts adding orders.
    AssignString(line_, kHeading);
    queue_.QueueAppend();
    DisplayFields();
    holdings_.StartEngine(kListBox, kPickerOptions, FirstSeek::FromStart, kLocator);
    while (!holdings_.Closed()) step();
  }

 private:
  void step() {
    switch (holdings_.Step(queue_, ORDERS, ORD_ORDERKEY)) {
      case ListEvent::FillLine:
        readCustomer();
        FillLine();
        break;
      case ListEvent::NewHighlight:
        readCustomer();
        // Redraws the locator and the buttons but not the list; the locator thereby shows the
        // number of the order now highlighted.
        DisplayFields(kLocator, kCancelButton);
        break;
      case ListEvent::FieldCompleted:
        fieldCompleted();
        break;
      case ListEvent::NothingToShow:
        ClearVariable(BytesOf(ORD), ORDERS.fields, ClearMode::Blank);
        DisplayFields();
        closeDown();
        break;
      default:
        break;
    }
  }

  // The order's customer into CUS; blank when there is none.
  static void readCustomer() {
    CUS.ACCOUNTNUMBER = ORD.ACCOUNTNUMBER;
    GetByKey(CUSTOMER, CUS_ACCOUNTKEY);
    // Without this, an order with no customer could be listed under the name left in CUS by an
    // earlier read.
    if (ErrorCode() != 0) ClearVariable(BytesOf(CUS), CUSTOMER.fields, ClearMode::Blank);
  }

  // Expects the order in ORD and its customer in CUS, so readCustomer comes first. The number
  // takes columns 2 to 7, the date 9 to 16 and the name 18 to 48, with a bar after each; the
  // address starts at 50, as in kHeading.
  void FillLine() {
    std::string line = " ";
    line += FormatLong(ORD.ORDERNUMBER, "n_6");
    line += K::kBar;
    line += FormatLong(ORD.ORDERDATE, "d1");
    line += K::kBar;
    line += CUS.NAME.view();
    line += K::kBar;
    line += ORD.SHIPADDR1.view();
    AssignString(line_, line);
  }

  void fieldCompleted() {
    const KeyCode key = LastKey();
    // Tested before the field is looked at, so Esc cancels from the locator and the list as well.
    if (key == key::Esc) {
      cancel();
      return;
    }
    switch (CurrentField()) {
      case kListBox:
        // Enter is Select's key; a double-click on a line comes as Enter on the list box.
        if (key == key::Enter || key == key::DoubleClick) PressButton(kSelectButton);
        break;
      case kSelectButton:
        // The engine has read the highlighted order again: the buffer holds it whole, not the
        // number last typed in the locator.
        printInvoice_();
        // Set after printing so that Enter is the key left pending for the caller; cancel leaves
        // Esc instead.
        SetPendingKey(key::Enter);
        closeDown();
        break;
      case kCancelButton:
        cancel();
        break;
      default:
        break;
    }
  }

  void cancel() {
    SetPendingKey(key::Esc);
    // Pointer 0 names no order, so ORDERS is left without a chosen record. This and the blanking
    // come before closeDown, while the picker still has the file open.
    GetByPointer(ORDERS, 0);
    ClearVariable(BytesOf(ORD), ORDERS.fields, ClearMode::Blank);
    closeDown();
  }

  void closeDown() { holdings_.CloseDown(queue_); }

  void (*const printInvoice_)();
  Text<81> line_{};
  MemoryQueue queue_{line_};
  ListHoldings holdings_;
};

}  // namespace

void InvoicePickerWith(void (*printInvoice)()) {
  InvoicePickerProcedure(printInvoice).Run();
}

}  // namespace gw
