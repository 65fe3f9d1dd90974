#include "lists/update_list_procedure.h"

#include "forms/form_protocol.h"
#include "platform/screen/keys.h"

namespace gw {

UpdateListProcedure::UpdateListProcedure(const UpdateListConstants& constants, FormProcedure form)
    : constants_(constants), form_(form) {}

UpdateListProcedure::~UpdateListProcedure() = default;

void UpdateListProcedure::Run() {
  // Every way out, an exception from inside a form included, ends in the close-down while the
  // derived list (and the queue it owns) still exists.
  struct CloseDownOnExit {
    UpdateListProcedure& list;
    ~CloseDownOnExit() { list.closeDown(); }
  } guard{*this};

  request_ = 0;
  changeAndDeleteDisabled_ = false;
  closed_ = false;
  window_ = CreateScreen(*constants_.screen);
  BindFields(window_);
  files_.push_back(std::make_unique<OpenedFile>(File()));
  DisplayQueue().QueueFree();
  OpenScreen(window_);
  DisplayFields();
  engine_ = ListEngineInit(constants_.listBox, 0, kUpdateListOptions);
  while (!closed_) step();
}

void UpdateListProcedure::step() {
  switch (ListEngineStep(engine_, DisplayQueue(), File(), *constants_.listKey)) {
    case ListEvent::FillLine:
      FillLine();
      break;
    case ListEvent::FieldCompleted:
      BeforeDispatch();
      fieldCompleted();
      break;
    case ListEvent::NothingToShow:
      nothingToShow();
      break;
    case ListEvent::SeekFirst:
    case ListEvent::SeekLast:
      SetKeyOrder(File(), *constants_.listKey);
      break;
    case ListEvent::NewHighlight:
      if (changeAndDeleteDisabled_) enableChangeAndDelete(true);
      NewHighlight();
      break;
    default:
      break;
  }
}

void UpdateListProcedure::fieldCompleted() {
  const UpdateListConstants& c = constants_;
  const int field = CurrentField();
  if (field == c.listBox) {
    switch (LastKey()) {
      case key::Ins:
        press(c.insertButton);
        break;
      case key::Del:
        // With nothing listed the buttons are disabled: pressing one would leave the queued
        // Enter to the list box, which would ask again.
        if (!changeAndDeleteDisabled_) press(c.deleteButton);
        break;
      case key::Enter:
      case key::DoubleClick:
        if (!changeAndDeleteDisabled_) press(c.changeButton);
        break;
      default:
        break;
    }
  } else if (field == c.insertButton) {
    ClearVariable(File().buffer, File().fields, ClearMode::Blank);
    callForm(1, AddRequest);
  } else if (field == c.changeButton) {
    callForm(2, ChangeRequest);
  } else if (field == c.deleteButton) {
    callForm(3, DeleteRequest);
  } else if (field == c.exitButton) {
    closeDown();
  }
}

void UpdateListProcedure::press(int button) {
  SelectField(button);
  PressKey(key::Enter);
}

void UpdateListProcedure::callForm(std::uint8_t request, KeyCode key) {
  request_ = request;
  SetPendingKey(key);
  form_();
  // The outcome changes nothing here: the engine shows the file as the form left it.
  (void)FormResult(key, File(), *constants_.listKey);
  SelectField(constants_.listBox);
}

void UpdateListProcedure::nothingToShow() {
  ClearVariable(File().buffer, File().fields, ClearMode::Blank);
  ShowingNothing();
  DisplayFields();
  enableChangeAndDelete(false);
  if (RecordCount(File()) != 0) {
    SelectField(constants_.insertButton);
    return;
  }
  callForm(1, AddRequest);
  if (KeyPosition(File(), *constants_.listKey).empty()) {
    closeDown();
    return;
  }
  enableChangeAndDelete(true);
}

void UpdateListProcedure::enableChangeAndDelete(bool enable) {
  const UpdateListConstants& c = constants_;
  if (enable) {
    EnableFields(c.changeButton);
    EnableFields(c.deleteButton);
  } else {
    DisableFields(c.changeButton);
    DisableFields(c.deleteButton);
  }
  changeAndDeleteDisabled_ = !enable;
}

void UpdateListProcedure::closeDown() {
  if (closed_ && !window_) return;
  closed_ = true;
  if (engine_) ListEngineClose(engine_);
  DisplayQueue().QueueFree();
  for (std::unique_ptr<OpenedFile>& file : files_) file.reset();
  files_.clear();
  window_.reset();
}

}  // namespace gw
