#include "lists/update_list_procedure.h"

#include "platform/screen/keys.h"

namespace gw {

UpdateListProcedure::UpdateListProcedure(const UpdateListConstants& constants, FormProcedure form)
    : constants_(constants),
      calls_(*constants.file, *constants.listKey,
             {.listBox = constants.listBox,
              .insert = constants.insertButton,
              .change = constants.changeButton,
              .remove = constants.deleteButton},
             form, [this] { SetRangeValue(); }) {}

UpdateListProcedure::~UpdateListProcedure() = default;

void UpdateListProcedure::OpenFiles() {
  OpenListFile(file());
}

void UpdateListProcedure::SeekFirst() {
  holdings_.AnswerSeek(ListEvent::SeekFirst, file(), *constants_.listKey);
}

void UpdateListProcedure::SeekLast() {
  holdings_.AnswerSeek(ListEvent::SeekLast, file(), *constants_.listKey);
}

void UpdateListProcedure::Run() {
  // Every way out, an exception from inside a form included, ends in the close-down while the
  // derived list (and the queue it owns) still exists.
  const ListHoldings::CloseDownOnExit guard(holdings_, DisplayQueue());

  calls_.Reset();
  ScreenHandle& window = holdings_.CreateWindow(*constants_.screen);
  BindFields(window);
  OpenFiles();
  DisplayQueue().QueueFree();
  OpenScreen(window);
  DisplayFields();
  // The keys on the list box are the list's own, also where it is not the first field.
  SelectField(constants_.listBox);
  holdings_.StartEngine(constants_.listBox, kUpdateListOptions);
  while (!holdings_.Closed()) step();
}

void UpdateListProcedure::step() {
  switch (holdings_.NextEvent(DisplayQueue(), file(), *constants_.listKey)) {
    case ListEvent::FillLine:
      FillLine();
      break;
    case ListEvent::CheckRecord:
      // A record of the list is there to act on, unless it is rejected here; then the
      // NothingToShow that follows an empty range disables the buttons again.
      calls_.Highlighted();
      if (!AcceptRecord()) holdings_.RejectRecord();
      break;
    case ListEvent::SeekFirst:
      SeekFirst();
      break;
    case ListEvent::SeekLast:
      SeekLast();
      break;
    case ListEvent::FieldCompleted:
      BeforeDispatch();
      fieldCompleted();
      break;
    case ListEvent::NothingToShow:
      nothingToShow();
      break;
    case ListEvent::NewHighlight:
      calls_.Highlighted();
      NewHighlight();
      break;
    default:
      break;
  }
}

void UpdateListProcedure::fieldCompleted() {
  const UpdateListConstants& c = constants_;
  const int field = CurrentField();
  if (c.escPressesExit && LastKey() == key::Esc && field != c.exitButton) {
    PressButton(c.exitButton);
    return;
  }
  if (field == c.listBox) {
    switch (LastKey()) {
      case key::Ins:
        PressButton(c.insertButton);
        break;
      case key::Del:
        // With nothing listed the buttons are disabled: pressing one would leave the queued
        // Enter to the list box, which would ask again.
        if (!calls_.HighlightButtonsDisabled()) PressButton(c.deleteButton);
        break;
      case key::Enter:
      case key::DoubleClick:
        if (!calls_.HighlightButtonsDisabled()) PressButton(c.changeButton);
        break;
      default:
        break;
    }
  } else if (field == c.insertButton) {
    calls_.Add();
  } else if (field == c.changeButton) {
    calls_.Change();
  } else if (field == c.deleteButton) {
    calls_.Delete();
  } else if (field == c.exitButton) {
    closeDown();
  }
}

void UpdateListProcedure::nothingToShow() {
  ClearVariable(file().buffer, file().fields, ClearMode::Blank);
  SetRangeValue();
  ShowingNothing();
  DisplayFields();
  if (!calls_.NothingToShow()) closeDown();
}

}  // namespace gw
