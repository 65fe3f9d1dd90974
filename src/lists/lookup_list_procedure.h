// What a lookup list is: the select mode of the list engine over one data file, called by a
// form while it handles the completion of one of its number fields (the calling field). The
// Customer lookup and the Product lookup derive from LookupListProcedure and give their
// constants, files, lines and key conversions; the direct hit, the window, choosing,
// cancelling and the close-down are here.
//
// What stays true:
//   - The number the calling field shows is looked up first through the file's unique key.
//     When the record exists the window is never shown: the buffer holds the record and the
//     calling field is left as it was.
//   - Otherwise the list opens at the first record whose list key is not less than the key
//     fields then in the record buffer (only for the first start; Home and End go to the
//     ends of the file).
//   - Choosing a line leaves its record in the buffer and its key value in the calling field,
//     with the caller's focus where it was going. Esc on the list box leaves the buffer
//     blank, the file without a current record and Esc as the pending key. An empty file
//     leaves the buffer blank too.
//   - The lookup adds, changes and deletes nothing, and closes only the files it opened
//     itself, in the order it opened them, on every way out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/open_data_file.h"
#include "platform/browse/list_engine.h"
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
};

// The values the lookups start the engine with.
inline constexpr ListOptions kLookupListOptions{1, 0, 1, 0, 1, 0, 1};

// The number a field's text stands for, as the lookups read it: blanks are 0, a fraction is
// rounded; nullopt for text that is no number or does not fit 32 bits.
std::optional<std::int32_t> TypedNumber(std::string_view text);

class LookupListProcedure {
 public:
  LookupListProcedure(const LookupListProcedure&) = delete;
  LookupListProcedure& operator=(const LookupListProcedure&) = delete;
  virtual ~LookupListProcedure();

  // Returns when the lookup has closed, with the outcome in the record buffer, the calling
  // field and the pending key.
  void Run();

 protected:
  explicit LookupListProcedure(const LookupConstants& constants);

  // --- What each lookup gives -----------------------------------------------------------
  virtual MemoryQueue& DisplayQueue() = 0;
  // Opens the lookup's files with OpenListFile, in its order.
  virtual void OpenFiles() = 0;
  // Stores the typed number in the unique key's field; false when it cannot hold it.
  virtual bool StoreTypedKey(std::int32_t number) = 0;
  // The record in the buffer as a line, into the DisplayQueue's buffer variable.
  virtual void FillLine() = 0;
  // The key value of the record in the buffer, as text for the calling field.
  virtual std::string ChosenKey() const = 0;

  void OpenListFile(const FileDecl& file);
  const FileDecl& File() const { return *constants_.file; }

 private:
  bool directHit();
  void step();
  void fieldCompleted();
  void choose();
  void cancel();
  void closeDown();

  const LookupConstants constants_;
  bool firstSeek_ = true;
  bool closed_ = false;
  ScreenHandle window_;
  std::vector<std::unique_ptr<OpenedFile>> files_;
  ListEngine engine_;
};

}  // namespace gw
