// What an update list of one data file is: a window with a list box run by the list engine in
// one of the file's keys, and the Insert, Change, Delete and Exit buttons that call the file's
// update form. A list derives from UpdateListProcedure, gives its constants, binds its fields
// and composes its lines; the engine's events, the buttons, the form calls, the empty-list
// rule and the close-down are here (the last three shared with the select lists through
// list_procedure.h). A list shows the whole file unless it keeps to a range of it: then it
// answers the seek events, rejects the records outside at CheckRecord, and puts the range's
// key value back into the record buffer wherever the buffer is blanked or a form has used it.
//
// What stays true:
//   - The list box has the focus from the start, whatever its field number.
//   - Ins, Del, Enter and a double-click on the list box press the Insert, Delete and Change
//     buttons, so keys and buttons share one path. Insert clears the record buffer first;
//     Change and Delete act on the highlighted record, which the engine has made the file's
//     current record. Where the Exit button carries no Esc hot key the list may have Esc on
//     any field press it instead (escPressesExit).
//   - A form is called with its request as the pending key. When it returns the list box has
//     the focus again and the engine shows the file as it now stands.
//   - With nothing to show, Change and Delete are disabled until a record is read or
//     highlighted again. An empty file starts an add at once; if that add is not carried out the
//     list closes.
//   - The list opens its file first, then any file it reads beside it (OpenFiles). It closes
//     only the files it opened itself, in the order it opened them, and releases engine, queue
//     and window on every way out, an exception included.
#pragma once

#include "lists/list_procedure.h"
#include "platform/data/datafile.h"
#include "platform/screen/layout.h"
#include "platform/screen/queue.h"
#include "platform/screen/screen.h"

namespace gw {

struct UpdateListConstants {
  const FileDecl* file = nullptr;
  const KeyDesc* listKey = nullptr;
  const layout::Screen* screen = nullptr;
  int listBox = 1;
  int insertButton = 0;
  int changeButton = 0;
  int deleteButton = 0;
  int exitButton = 0;
  // Esc on any field presses the Exit button (a list whose Exit has no Esc hot key).
  bool escPressesExit = false;
};

class UpdateListProcedure {
 public:
  UpdateListProcedure(const UpdateListProcedure&) = delete;
  UpdateListProcedure& operator=(const UpdateListProcedure&) = delete;
  virtual ~UpdateListProcedure();

  // Runs the list until the user leaves it.
  void Run();

 protected:
  UpdateListProcedure(const UpdateListConstants& constants, FormProcedure form);

  // --- What each list gives -------------------------------------------------------------
  virtual MemoryQueue& DisplayQueue() = 0;
  // Binds the DisplayQueue and the list's other fields in field order.
  virtual void BindFields(ScreenHandle& screen) = 0;
  // The record in the buffer as a line, into the DisplayQueue's buffer variable.
  virtual void FillLine() = 0;
  // The buffer holds the highlighted record: refresh what shows it.
  virtual void NewHighlight() = 0;
  // Before a completion is dispatched; the buffer holds the highlighted record.
  virtual void BeforeDispatch() {}
  // Nothing to show: the record buffer has been cleared; blank what is derived from it.
  virtual void ShowingNothing() {}

  // --- What a list over a range of its file gives ----------------------------------------
  // Opens the file and any file read beside it, through OpenListFile. By default: the file.
  virtual void OpenFiles();
  // Position the file so that reading forward returns the range's first record, or reading
  // backward its last. By default the range is the whole file.
  virtual void SeekFirst();
  virtual void SeekLast();
  // A record read while filling the list: false when it lies outside the range, which then
  // ends there in the direction read. The handler may read other files, not move this one.
  virtual bool AcceptRecord() { return true; }
  // Puts the range's key value into the record buffer: after Insert blanks the buffer, after
  // every form call and wherever the list itself blanks it. By default: nothing.
  virtual void SetRangeValue() {}

  void OpenListFile(const FileDecl& file) { holdings_.Open(file); }
  const FileDecl& file() const { return *constants_.file; }

 private:
  void step();
  void fieldCompleted();
  void nothingToShow();
  void closeDown() { holdings_.CloseDown(DisplayQueue()); }

  const UpdateListConstants constants_;
  ListFormCalls calls_;
  ListHoldings holdings_;
};

}  // namespace gw
