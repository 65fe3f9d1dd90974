/*
 * Lets the user pick one record of a file for the field of the form that called the list. Run
 * first tries the number already in that field: if it finds a record, the window is never opened.
 * Otherwise the list engine raises events one at a time until the holdings are closed. Keys
 * pressed in the list box are turned into button presses, so the work happens when the button's
 * own completion arrives in a later step.
 */
#include "lists/lookup_list_procedure.h"

#include <span>

#include "platform/error.h"
#include "platform/screen/keys.h"
#include "platform/text/picture.h"
#include "platform/text/strings.h"

namespace gw {

std::optional<std::int32_t> TypedNumber(std::string_view text) {
  // A text picture reads any plain number, whatever the calling field's own picture is.
  const Deformatted read = DeformatNumber(text, "s40");
  if (!read.ok) return std::nullopt;
  return read.value.ToLong();
}

// No delete button is passed, so its number stays 0, and no range value either: the list runs over
// the whole file.
LookupListProcedure::LookupListProcedure(const LookupConstants& constants)
    : constants_(constants),
      calls_(*constants.file, *constants.listKey,
             {.listBox = constants.listBox,
              .insert = constants.insertButton,
              .change = constants.changeButton},
             constants.form) {}

LookupListProcedure::~LookupListProcedure() = default;

bool LookupListProcedure::StoreShownKey(std::string_view shown) {
  const std::optional<std::int32_t> number = TypedNumber(shown);
  return number && StoreTypedKey(*number);
}

// With this answer StoreShownKey fails even for a well-formed number, so directHit gives up before
// reading the file.
bool LookupListProcedure::StoreTypedKey(std::int32_t) {
  return false;
}

void LookupListProcedure::Run() {
  const ListHoldings::CloseDownOnExit guard(holdings_, DisplayQueue());

  calls_.Reset();
  ScreenHandle& window = holdings_.CreateWindow(*constants_.screen);
  BindScreen(window, DisplayQueue());
  OpenFiles();
  // The files must be open by now, because the test reads by key.
  if (directHit()) {
    closeDown();
    return;
  }
  MemoryQueue& queue = DisplayQueue();
  queue.QueueFree();
  OpenScreen(window);
  if (constants_.changeKey != 0) SetEndKeys({constants_.changeKey});
  DisplayFields();
  // The heading goes in before the engine starts and just after the queue was emptied, so it is
  // entry 1 and the records follow it.
  if (!constants_.heading.empty()) {
    const std::span<unsigned char> line = queue.Buffer();
    AssignString(std::span<char>(reinterpret_cast<char*>(line.data()), line.size()),
                 constants_.heading);
    queue.QueueAppend();
    DisplayFields();
  }
  holdings_.StartEngine(constants_.listBox,
                        addsAndChanges() ? kUpdateListOptions : kLookupListOptions,
                        FirstSeek::FromKeyValue);
  while (!holdings_.Closed()) step();
}

bool LookupListProcedure::directHit() {
  // The list's window is built but not open, so the calling form's field is the current one.
  if (!StoreShownKey(FieldContents(CurrentField()))) return false;
  GetByKey(file(), *constants_.uniqueKey);
  return ErrorCode() == 0;
}

void LookupListProcedure::step() {
  switch (holdings_.Step(DisplayQueue(), file(), *constants_.listKey)) {
    case ListEvent::FillLine:
      FillLine();
      break;
    case ListEvent::FieldCompleted:
      fieldCompleted();
      break;
    case ListEvent::NothingToShow:
      nothingToShow();
      break;
    case ListEvent::NewHighlight:
      if (addsAndChanges()) calls_.Highlighted();
      NewHighlight();
      break;
    default:
      break;
  }
}

void LookupListProcedure::fieldCompleted() {
  const LookupConstants& c = constants_;
  if (LastKey() == key::Esc && !c.escCancels) return;
  // Tested before the field, so the change key works from any field of the window.
  if (c.changeKey != 0 && LastKey() == c.changeKey) {
    if (highlighted()) PressButton(c.changeButton);
    return;
  }
  const int field = CurrentField();
  if (field == c.listBox) {
    switch (LastKey()) {
      case key::Enter:
      case key::DoubleClick:
        if (highlighted()) PressButton(c.selectButton);
        break;
      case key::Esc:
        cancel();
        break;
      case key::Ins:
        if (addsAndChanges()) PressButton(c.insertButton);
        break;
      default:
        break;
    }
  } else if (field == c.selectButton) {
    if (highlighted()) choose();
  } else if (addsAndChanges() && field == c.insertButton) {
    calls_.Add();
  } else if (addsAndChanges() && field == c.changeButton) {
    calls_.Change();
  }
}

void LookupListProcedure::nothingToShow() {
  ClearVariable(file().buffer, file().fields, ClearMode::Blank);
  DisplayFields();
  // A list that can add follows the update lists' rule; a pure lookup has nothing to offer.
  if (!addsAndChanges() || !calls_.NothingToShow()) closeDown();
}

void LookupListProcedure::choose() {
  CloseScreen(holdings_.window());
  // The calling form is on top again: put the key into its field and send its focus on to
  // where it was going.
  const int next = NextField();
  const int calling = CurrentField();
  SelectField(calling);
  ChangeFieldValue(calling, ChosenKey());
  if (next > 0) SelectField(next);
  closeDown();
}

void LookupListProcedure::cancel() {
  // Left pending, so that the calling form meets the Esc too.
  SetPendingKey(key::Esc);
  GetByPointer(file(), 0);
  ClearVariable(file().buffer, file().fields, ClearMode::Blank);
  closeDown();
}

}  // namespace gw
