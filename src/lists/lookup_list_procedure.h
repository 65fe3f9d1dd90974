// What a select list is: the select mode of the list engine over one data file, called by a
// form while it handles the completion of one of its fields (the calling field). The Customer
// lookup, the Product lookup and the States list derive from LookupListProcedure and give
// their constants, files, lines and key conversions; the direct hit, the window, choosing,
// cancelling and the close-down are here. A select list may also add and change records
// through the file's update form (the States list); then the update lists' form calls and
// empty-list rule apply (list_procedure.h).
//
// What stays true:
//   - The value the calling field shows is looked up first through the file's unique key.
//     When the record exists the window is never shown: the buffer holds the record and the
//     calling field is left as it was.
//   - Otherwise the list opens at the first record whose list key is not less than the key
//     fields then in the record buffer (only for the first start; Home and End go to the
//     ends of the file).
//   - Choosing a line (Select, Enter or a double-click, only with a line highlighted) leaves
//     its record in the buffer and its key value in the calling field, with the caller's focus
//     where it was going. Esc on the list box leaves the buffer blank, the file without a
//     current record and Esc as the pending key, unless the list has no cancel: then Esc does
//     nothing wherever the focus is.
//   - A pure lookup adds, changes and deletes nothing, and an empty file closes it with the
//     buffer blank. One with a form adds (Insert, Ins on the list box) and changes (Change, or
//     its change key on any field), never deletes, and follows the update lists' empty-list
//     rule.
//   - The list closes only the files it opened itself, in the order it opened them, on every
//     way out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lists/list_procedure.h"
#include "platform/data/datafile.h"
#include "platform/screen/layout.h"
#include "platform/screen/queue.h"
#include "platform/screen/screen.h"

namespace gw {

struct LookupConstants {
  const FileDecl* file = nullptr;
  const KeyDesc* uniqueKey = nullptr;  // the direct hit's
  const KeyDesc* listKey = nullptr;
  const layout::Screen* screen = nullptr;
  int listBox = 1;
  int selectButton = 2;
  std::string_view heading = {};  // the fixed first line of the list; empty: none
  // --- Adding and changing (a pure lookup leaves these as they are) ----------------------
  FormProcedure form = nullptr;  // the file's update form; nullptr: a pure lookup
  int insertButton = 0;
  int changeButton = 0;
  KeyCode changeKey = 0;   // ends an event on any field and presses Change; 0: none
  bool escCancels = true;  // false: the list has no cancel and ignores Esc
};

// The number a field's text stands for, as the lookups read it: blanks are 0, a fraction is
// rounded; nullopt for text that is no number or does not fit 32 bits.
std::optional<std::int32_t> TypedNumber(std::string_view text);

class LookupListProcedure {
 public:
  LookupListProcedure(const LookupListProcedure&) = delete;
  LookupListProcedure& operator=(const LookupListProcedure&) = delete;
  virtual ~LookupListProcedure();

  // Returns when the list has closed, with the outcome in the record buffer, the calling
  // field and the pending key.
  void Run();

 protected:
  explicit LookupListProcedure(const LookupConstants& constants);

  // --- What each select list gives ------------------------------------------------------
  virtual MemoryQueue& DisplayQueue() = 0;
  // Opens the list's files with OpenListFile, in its order.
  virtual void OpenFiles() = 0;
  // Stores the calling field's text in the unique key's fields; false when it cannot stand
  // for a key. By default the text is read as a number (TypedNumber) for StoreTypedKey.
  virtual bool StoreShownKey(std::string_view shown);
  // Stores the typed number in the unique key's field; false when it cannot hold it.
  virtual bool StoreTypedKey(std::int32_t number);
  // The record in the buffer as a line, into the DisplayQueue's buffer variable.
  virtual void FillLine() = 0;
  // The buffer holds the highlighted record: refresh what shows it. Raised only for a list
  // with a form (a pure lookup reads the highlighted record only when a line is chosen).
  virtual void NewHighlight() {}
  // The key value of the record in the buffer, as text for the calling field.
  virtual std::string ChosenKey() const = 0;

  void OpenListFile(const FileDecl& file) { holdings_.Open(file); }
  const FileDecl& file() const { return *constants_.file; }

 private:
  bool addsAndChanges() const { return constants_.form != nullptr; }
  bool highlighted() const { return ListChoice(constants_.listBox) != 0; }
  bool directHit();
  void step();
  void fieldCompleted();
  void nothingToShow();
  void choose();
  void cancel();
  void closeDown() { holdings_.CloseDown(DisplayQueue()); }

  const LookupConstants constants_;
  ListFormCalls calls_;
  ListHoldings holdings_;
};

}  // namespace gw
