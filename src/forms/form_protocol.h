// The update form protocol that every form of a data file runs: how a request arrives through
// the pending key, the banner, the save copy, the checks against other stations before a
// write, duplicate keys, failed writes and all their messages; a numbered form's held
// placeholder comes from AutomaticNumbering. A form is a small class derived from UpdateForm
// (or RecordForm) that gives its constants and layout and overrides only the hooks where it
// differs; its entry function (StateForm, OrderForm, ...) builds one and calls Run.
//
// What stays true:
//   - The request is read from the pending key as the form's first act: Ins adds, Enter or a
//     double-click changes, Del deletes, anything else only shows the record.
//   - Afterwards the caller learns the outcome from the file's key position (FormResult): an
//     add or change that was carried out leaves the written record current; a delete that was
//     carried out leaves none; Cancel (or Esc) drops the current record of an add or change and
//     keeps the record of a delete current.
//   - No record is held while the user edits, except the placeholder of a numbered add, which
//     is held from its creation until the form closes. Every other hold lasts from a check to
//     the write or the refusal that follows it.
//   - The save queue holds two copies (baseline, then the user's image) only while a change
//     form is open; it is empty at every other time.
//   - Whatever the form opened (files, window, holds) is released on every way out, also when
//     an exception leaves Run (the program asked to end by a signal): that way out is Cancel,
//     so a placeholder not yet saved is removed too.
//   - Esc always acts as the Cancel button, wherever the focus is (on a button the screen
//     reports it as field 0), and never also as the button it was pressed on.
//   - A numbered form (one whose constants name a number key) reserves a new record's number
//     with AutomaticNumbering before the user types; its placeholder goes again on Cancel.
//   - A re-read that finds no record at all at the saved place counts as the record deleted
//     elsewhere; a saved place the driver cannot take is a failure and is reported.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/open_data_file.h"
#include "core/records.h"
#include "core/requests.h"
#include "forms/automatic_numbering.h"
#include "platform/data/datafile.h"
#include "platform/screen/keys.h"
#include "platform/screen/layout.h"
#include "platform/screen/queue.h"
#include "platform/screen/screen.h"
#include "platform/text/fields.h"

namespace gw {

// What distinguishes one form's use of the protocol from another's.
struct FormConstants {
  const FileDecl* file = nullptr;
  const KeyDesc* positionKey = nullptr;   // SavedPosition is taken through it
  const KeyDesc* duplicateKey = nullptr;  // nullptr: error 40 is a failure like any other
  std::string_view duplicateLabel;        // shown between brackets, e.g. "STA:StateCode"
  int okField = 0;
  int cancelField = 0;                 // always the form's last field
  std::string_view failureFileName;    // "The file: " + this + " could not be updated"
  const KeyDesc* numberKey = nullptr;  // nullptr: no automatic numbering
  int numberField = -1;                // index in file->fields of the numbered Short or Long
};

class UpdateForm {
 public:
  UpdateForm(const UpdateForm&) = delete;
  UpdateForm& operator=(const UpdateForm&) = delete;
  virtual ~UpdateForm();

  // Serves the request in the pending key and returns when the form has closed.
  void Run();

  // Test seam and for forms that must know: the queue that keeps the save copies.
  MemoryQueue& saveQueueForTests() { return SaveQueue; }

 protected:
  // saveRecord: the form's SAV record, laid out as the file's record.
  UpdateForm(const FormConstants& constants, std::span<unsigned char> saveRecord);

  // --- What each form gives ---------------------------------------------------------------
  virtual const layout::Screen& Layout() const = 0;
  // Binds BannerText and the form's variables in field order.
  virtual void BindFields(ScreenHandle& screen) = 0;

  // --- Hooks, in the order the protocol calls them ----------------------------------------
  // Opens the form's files with OpenFormFile, in the form's order (default: its own file).
  virtual void OpenFiles();
  // An add, after AssignNextNumber in a numbered form. Default: a form without numbering
  // clears the record buffer; a numbered one does nothing more.
  virtual void PrepareAdd();
  // After the request is served, before the screen opens (loading related records).
  virtual void PrepareForm() {}
  // Each turn of the main loop, before the completion test.
  virtual void EveryTurn() {}
  // After AcceptEvent, for the field that ended the event (also OK and Cancel, before the
  // protocol's own handling of them). Not called when Esc was turned into Cancel.
  virtual void HandleField(int /*field*/) {}
  // The write of a new record (a form without numbering). A form that writes more than the
  // record overrides it, and sets StayOnForm when it refused.
  virtual void WriteAdd();
  // The write of a checked change or delete of an existing record; the record is held. A
  // form that writes in a transaction overrides them, and sets StayOnForm when it refused.
  virtual void WriteChange();
  virtual void WriteDelete();
  // After a successful write, before the form closes (the order form opens its items).
  virtual void AfterSave() {}

  // --- Services for the forms -------------------------------------------------------------
  // Opens a file for the form; it is closed by CloseForm (in opening order) only when this
  // call opened it.
  void OpenFormFile(const FileDecl& file);
  void CloseForm();
  bool formClosed() const { return closed_; }
  const FormConstants& constants() const { return constants_; }
  const FileDecl& file() const { return *constants_.file; }

  // The locals every form shares with the protocol.
  Action FormAction = Action::ActionNone;
  Text<30> BannerText{};
  Text<255> SavedPosition{};
  MemoryQueue SaveQueue;
  bool StayOnForm = false;
  bool CompletionPass = false;  // set by OK, cleared when the user presses a key again

 private:
  void openForm(KeyCode request);
  void serveRequest(KeyCode request);
  void runMainLoop();
  void carryOutRequest();
  void afterWrite();
  void okPressed();
  void cancelPressed();
  void lockOut();  // only Cancel stays usable

  void PrepareSaveCopy();
  void ChangeCheck();
  void DeleteCheck();
  bool placeholderAdded() const { return numbering_ && numbering_->PlaceholderAdded; }

  void readEntry(std::size_t n);
  void writeEntry(std::size_t n, std::span<const unsigned char> from);
  void copyIntoSave();
  void copyFromSave();
  int rereadHeld();  // the record at SavedPosition, held; the error code
  bool savedPositionDiffers();

  const FormConstants constants_;
  std::span<unsigned char> save_;
  ScreenHandle screen_;
  std::vector<std::unique_ptr<OpenedFile>> files_;
  bool closed_ = false;
  bool lockOutPending_ = false;                  // the save copy failed before the screen was open
  std::optional<AutomaticNumbering> numbering_;  // a numbered form's, from its opening
  bool placeholderWritten_ = false;              // the placeholder was saved as the user's record
};

// The SAV record of a form: the same fields, types and order as the record of its file. It
// is a base of RecordForm so that it exists before UpdateForm's queue refers to it.
template <class Record>
struct SaveRecordOf {
  Record SAV{};
};

template <class Record>
class RecordForm : protected SaveRecordOf<Record>, public UpdateForm {
 protected:
  explicit RecordForm(const FormConstants& constants) : UpdateForm(constants, BytesOf(this->SAV)) {}
};

}  // namespace gw
