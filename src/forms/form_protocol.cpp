#include "forms/form_protocol.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/message_box.h"
#include "platform/error.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

constexpr int kChangeCheckWait = 2;  // HoldNext wait of the checks before a write

void showMessage(std::string_view line1, std::string_view line2, std::string_view line3) {
  PopString(MESSAGE_LINE1, line1);
  PopString(MESSAGE_LINE2, line2);
  PopString(MESSAGE_LINE3, line3);
  MessageBox();
}

// `holder`: who holds the record, as the failed read's ErrorHolder gave it.
void showLockedMessage(const std::string& holder) {
  PopString(MESSAGE_LINE1, "The Record is locked by another workstation ");
  PopString(MESSAGE_LINE2, "when you return to the entry FORM choose OK ");
  PopString(MESSAGE_LINE3, "to try the update again, or CANCEL to abort ");
  MessageBox(HolderLine(holder));
}

std::string codeAndText(int code, const std::string& text) {
  return std::to_string(code) + " " + text;
}

void copyBytes(std::span<unsigned char> to, std::span<const unsigned char> from) {
  std::memcpy(to.data(), from.data(), std::min(to.size(), from.size()));
}

}  // namespace

UpdateForm::UpdateForm(const FormConstants& constants, std::span<unsigned char> saveRecord)
    : SaveQueue(saveRecord, constants.file->fields), constants_(constants), save_(saveRecord) {}

UpdateForm::~UpdateForm() {
  // Left without closing: an exception (the program asked by a signal to end, above all) or
  // an early return of a derived form. As Cancel would, a placeholder not yet written goes,
  // then the hold is released and what the form opened is closed; the window goes with
  // screen_. Nothing here may wait for a key.
  if (closed_) return;
  if (placeholderAdded() && !placeholderWritten_) numbering_->RemovePlaceholderQuietly();
  CloseForm();
}

// --- Opening ---------------------------------------------------------------------------------

void UpdateForm::Run() {
  // The request is taken before anything else: a message that OpenDataFile shows (a file
  // created or repaired) ends with a key of its own, which would replace it.
  const KeyCode request = LastKey();
  openForm(request);
  if (!closed_) runMainLoop();
  screen_ = ScreenHandle();  // the close-down: CloseScreen and FreeScreen
}

void UpdateForm::openForm(KeyCode request) {
  ClearVariable(BannerText);
  FormAction = Action::ActionNone;
  CompletionPass = false;
  StayOnForm = false;
  numbering_.reset();
  if (constants_.numberKey) {
    numbering_.emplace(file(), *constants_.numberKey, constants_.numberField,
                       constants_.failureFileName);
  }
  placeholderWritten_ = false;
  lockOutPending_ = false;
  ClearVariable(save_, file().fields, ClearMode::Blank);
  ClearVariable(SavedPosition);
  screen_ = CreateScreen(Layout());
  BindFields(screen_);

  OpenFiles();
  serveRequest(request);
  if (closed_) return;
  PrepareForm();
  if (closed_) return;

  OpenScreen(screen_);
  if (FormAction == Action::ActionDelete) {
    DisableFields(1, LastField());
    EnableFields(constants_.okField);
    EnableFields(constants_.cancelField);
    EnableFields(1);
  }
  // A save copy that failed is reported before the window opens; the fields it locks are
  // those of this window, so the lock-out waits until it is the open one.
  if (lockOutPending_) lockOut();
  DisplayFields();
}

void UpdateForm::OpenFiles() {
  OpenFormFile(file());
}

void UpdateForm::OpenFormFile(const FileDecl& file) {
  files_.push_back(std::make_unique<OpenedFile>(file));
}

void UpdateForm::serveRequest(KeyCode request) {
  switch (request) {
    case AddRequest:
      FormAction = Action::ActionAdd;
      AssignString(BannerText, Center(BANNER_ADD.view(), 30));
      if (numbering_) {
        if (!numbering_->AssignNextNumber()) {
          CloseForm();
          return;
        }
        FormAction = Action::ActionChange;  // the banner still says the record will be added
      }
      PrepareAdd();
      break;
    case ChangeRequest:
    case key::DoubleClick:
      FormAction = Action::ActionChange;
      AssignString(BannerText, Center(BANNER_CHANGE.view(), 30));
      PrepareSaveCopy();
      AssignString(SavedPosition, KeyPosition(file(), *constants_.positionKey));
      break;
    case DeleteRequest:
      FormAction = Action::ActionDelete;
      AssignString(BannerText, Center(BANNER_DELETE.view(), 30));
      AssignString(SavedPosition, KeyPosition(file(), *constants_.positionKey));
      break;
    default:
      break;  // shown only; closes without writing when completed
  }
}

void UpdateForm::PrepareAdd() {
  if (!constants_.numberKey) ClearVariable(file().buffer, file().fields, ClearMode::Blank);
}

void UpdateForm::PrepareSaveCopy() {
  SaveQueue.QueueFree();
  copyIntoSave();
  SaveQueue.QueueAppend();
  if (ErrorCode() == 0) SaveQueue.QueueAppend();
  const int code = ErrorCode();
  if (code == 0) return;
  if (code == kErrMemory)
    showMessage("Not Enough Memory to proceed", "", "with this operation . . . . ");
  else
    showMessage(codeAndText(code, ErrorText()), "", "Unable to continue . . . .");
  SaveQueue.QueueFree();
  lockOutPending_ = true;
}

// --- The main loop ---------------------------------------------------------------------------

void UpdateForm::runMainLoop() {
  const int cancel = constants_.cancelField;
  while (!closed_) {
    EveryTurn();
    if (closed_) break;
    if (NextField() == 0) {
      carryOutRequest();
      continue;
    }
    AcceptEvent();
    if (CompletionPass && LastKey() != 0) CompletionPass = false;
    const int field = CurrentField();
    // Esc with the focus on a button (Cancel's own included) ends the event on field 0.
    if (LastKey() == key::Esc && field >= 0 && field != cancel) {
      SelectField(cancel);
      PressKey(key::Enter);
      // Esc is only ever Cancel: on the OK button it must not start the completion pass too.
      continue;
    }
    HandleField(field);
    if (closed_) break;
    if (field == constants_.okField)
      okPressed();
    else if (field == cancel)
      cancelPressed();
  }
}

void UpdateForm::okPressed() {
  SelectField(1);
  SelectField(0);
  CompletionPass = true;
  SetPendingKey(0);
}

void UpdateForm::cancelPressed() {
  if (placeholderAdded() && !numbering_->RemovePlaceholder()) {
    CloseForm();
    return;
  }
  if (FormAction != Action::ActionDelete) GetByPointer(file(), 0);
  CloseForm();
}

void UpdateForm::lockOut() {
  DisableFields(1, LastField());
  EnableFields(constants_.cancelField);
  SelectField(constants_.cancelField);
  DisplayFields();
}

// --- Carrying out the request ----------------------------------------------------------------

void UpdateForm::carryOutRequest() {
  switch (FormAction) {
    case Action::ActionAdd:
      StayOnForm = false;
      WriteAdd();
      if (StayOnForm) {
        SelectField(constants_.cancelField);
        return;
      }
      break;
    case Action::ActionChange:
      if (placeholderAdded()) {
        PutRecord(file());  // created and held by this form: nothing to check
        break;
      }
      ChangeCheck();
      if (closed_) return;
      if (!StayOnForm) WriteChange();
      if (StayOnForm) {
        // A refused write (a transaction that could not begin or was rolled back) must not
        // leave the record held while the user decides: OK takes the hold again.
        ReleaseRecord(file());
        SelectField(constants_.cancelField);
        return;
      }
      break;
    case Action::ActionDelete:
      DeleteCheck();
      if (closed_) return;
      if (!StayOnForm) WriteDelete();
      if (StayOnForm) {
        ReleaseRecord(file());
        SelectField(constants_.cancelField);
        return;
      }
      break;
    case Action::ActionNone:
      CloseForm();
      return;
  }
  afterWrite();
}

void UpdateForm::WriteAdd() {
  AddRecord(file());
}

void UpdateForm::WriteChange() {
  PutRecord(file());
}

void UpdateForm::WriteDelete() {
  DeleteRecord(file());
}

void UpdateForm::afterWrite() {
  const int code = ErrorCode();
  if (code == 0) {
    if (placeholderAdded()) placeholderWritten_ = true;  // a saved record now, whatever follows
    SaveQueue.QueueFree();
    AfterSave();
    CloseForm();
    return;
  }
  if (code == kErrDuplicate && constants_.duplicateKey) {
    // DuplicateKey looks past the current record. A refused add leaves the caller's record
    // current, and that may be the very twin of the new one: it must count.
    if (FormAction == Action::ActionAdd) GetByPointer(file(), 0);
    const bool duplicate = DuplicateKey(file(), *constants_.duplicateKey);
    // The hold of a checked change ends with the refusal; a placeholder stays held until the
    // form closes, so that no other station can take it meanwhile.
    if (!placeholderAdded()) ReleaseRecord(file());
    if (duplicate) {
      std::string label = "[ ";
      label = Concat(Clip(label), Concat(Concat(" ", constants_.duplicateLabel), " "));
      label = Concat(Clip(label), " ]");
      showMessage("This record creates a duplicate key entry",
                  "The unique key field(s) are listed below: ", label);
    }
    SelectField(1);
    DisplayFields();
    return;
  }
  const std::string detail = "Code:" + std::to_string(code) + ": " + ErrorText();
  const char* verb = FormAction == Action::ActionAdd      ? "ADD"
                     : FormAction == Action::ActionDelete ? "DELETE"
                                                          : "CHANGE";
  showMessage(std::string("Error attempting to ") + verb + " Record",
              Concat(Concat("The file: ", constants_.failureFileName), " could not be updated"),
              detail);
  if (!placeholderAdded()) ReleaseRecord(file());
  SaveQueue.QueueFree();
  lockOut();
}

// --- Checks against other stations -----------------------------------------------------------

void UpdateForm::ChangeCheck() {
  StayOnForm = false;
  writeEntry(2, file().buffer);  // the user's edits, parked
  readEntry(1);                  // SAV: the baseline
  const int code = rereadHeld();
  if (code == kErrHeld) {
    const std::string holder = ErrorHolder();  // before the queue operations set the register
    readEntry(2);
    copyFromSave();  // the user keeps the edits
    showLockedMessage(holder);
    SelectField(1);
    ReleaseRecord(file());
    StayOnForm = true;
    return;
  }
  // No record at the place at all (the record was the last one in the key): deleted too.
  const bool gone = code == kErrNoRecord || (code == 0 && savedPositionDiffers());
  if (code != 0 && !gone) {
    if (ReportFileError("File Access Error")) {
      ReleaseRecord(file());
      SaveQueue.QueueFree();
      DisableFields(1, LastField());
      EnableFields(constants_.cancelField);
      SelectField(constants_.cancelField);
      StayOnForm = true;
    }
    return;
  }
  if (gone) {
    ReleaseRecord(file());  // the record read in its place
    showMessage("", "The Record was deleted by another station.", "");
    GetByPointer(file(), 0);
    CloseForm();
    return;
  }
  if (std::equal(file().buffer.begin(), file().buffer.end(), save_.begin())) {
    readEntry(2);
    copyFromSave();  // the user's edits over the re-read version; written while held
    return;
  }
  // Changed elsewhere: the other station's version becomes the baseline and is shown.
  writeEntry(1, file().buffer);
  ReleaseRecord(file());
  showMessage("The Record was changed by another station ",
              "your screen now reflects the changed data ",
              "OK button to continue, or CANCEL to abort ");
  SelectField(1);
  DisplayFields();
  StayOnForm = true;
}

void UpdateForm::DeleteCheck() {
  StayOnForm = false;
  const int code = rereadHeld();
  if (code == kErrHeld) {
    showLockedMessage(ErrorHolder());
    SelectField(1);
    ReleaseRecord(file());
    StayOnForm = true;
    return;
  }
  if (code == kErrNoRecord || (code == 0 && savedPositionDiffers())) {
    // Gone already. The record read in its place (if any) stays current: NotDone.
    ReleaseRecord(file());
    CloseForm();
    return;
  }
  if (code != 0) {
    if (ReportFileError("Unable to process current Record")) {
      showMessage("", "Unable to continue, Press OK to exit", "");
      CloseForm();
    }
    return;
  }
}

int UpdateForm::rereadHeld() {
  ResetToPosition(file(), *constants_.positionKey, SavedPosition.view());
  // A position the driver cannot take (none was saved: the caller left no record current)
  // is a failure to report, not a record deleted elsewhere.
  if (ErrorCode() != 0) return ErrorCode();
  HoldNext(file(), kChangeCheckWait);
  NextRecord(file());
  return ErrorCode();
}

bool UpdateForm::savedPositionDiffers() {
  return CompareStrings(KeyPosition(file(), *constants_.positionKey), SavedPosition.view()) != 0;
}

// --- Save copies and closing -----------------------------------------------------------------

void UpdateForm::readEntry(std::size_t n) {
  SaveQueue.QueueGet(n);
}

void UpdateForm::writeEntry(std::size_t n, std::span<const unsigned char> from) {
  SaveQueue.QueueGet(n);
  copyBytes(save_, from);
  SaveQueue.QueuePut();
}

void UpdateForm::copyIntoSave() {
  copyBytes(save_, file().buffer);
}

void UpdateForm::copyFromSave() {
  copyBytes(file().buffer, save_);
}

void UpdateForm::CloseForm() {
  if (closed_) return;
  if (FormAction == Action::ActionChange && placeholderAdded()) ReleaseRecord(file());
  SaveQueue.QueueFree();
  for (auto& file : files_) file.reset();  // in the order they were opened
  files_.clear();
  closed_ = true;
}

}  // namespace gw
