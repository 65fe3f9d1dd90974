/*
 * Turns the code in a form's state field into a STATE record, either directly or through a list
 * that can also call the state form. One key serves as both unique key and list key, so the code
 * StoreShownKey puts in the buffer for the direct hit also decides where the list opens after a
 * miss. The base class runs the events; the class here converts the key and builds the lines.
 */
#include "lists/states_list.h"

#include <string>
#include <string_view>

#include "core/records.h"
#include "lists/list_window_look.h"
#include "lists/lookup_list_procedure.h"
#include "platform/screen/keys.h"
#include "platform/screen/screen.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

namespace L = layout;
namespace K = list_look;

constexpr int kListBox = 1;
constexpr int kSelectButton = 2;
constexpr int kInsertButton = 3;
constexpr int kChangeButton = 4;

// The frame is painted piece by piece. Across, 1 corner, 24 cells and 1 corner fill the 26
// columns; down, the sides start at row 2 and run 23 rows to row 24, leaving row 25 for the bottom
// edge.
constexpr L::Element kElements[] = {
    L::Attribute{K::kFrame},
    L::Paint{.row = 1, .column = 1, .fill = K::kFullBlock},
    L::Paint{.row = 1, .column = 2, .width = 24, .fill = K::kUpperHalf},
    L::Paint{.row = 1, .column = 26, .fill = K::kFullBlock},
    L::Paint{.row = 2, .column = 1, .height = 23, .fill = K::kFullBlock},
    L::Paint{.row = 2, .column = 26, .height = 23, .fill = K::kFullBlock},
    L::Paint{.row = 25, .column = 1, .fill = K::kFullBlock},
    L::Paint{.row = 25, .column = 2, .width = 24, .fill = K::kLowerHalf},
    L::Paint{.row = 25, .column = 26, .fill = K::kFullBlock},
    L::Attribute{K::kBackground},
    L::StaticText{.row = 2, .column = 9, .text = "STATE TABLE"},
    K::ListBox(3, 3, 15, 21, 26),
    K::Button(19, 9, "  &Select  |"),
    K::Button(21, 9, "  &Insert  |", key::Ins),
    K::Button(23, 9, "  &Change  |"),
};
constexpr L::Screen kScreen{
    {.rows = 25, .columns = 26, .row = 1, .column = 51, .background = K::kBackground}, kElements};

// The form must not be null: the base would take the list for a pure lookup, and Insert and Change
// would do nothing.
LookupConstants statesConstants(FormProcedure stateForm) {
  return {.file = &STATE,
          .uniqueKey = &STA_STATEKEY,
          .listKey = &STA_STATEKEY,
          .screen = &kScreen,
          .listBox = kListBox,
          .selectButton = kSelectButton,
          .form = stateForm,
          .insertButton = kInsertButton,
          .changeButton = kChangeButton,
          // Key code 280 (F2) ends an event wherever the focus is, and always means Change.
          .changeKey = key::F2,
          // There is no cancel: the list is left only by choosing a state.
          .escCancels = false};
}

class StatesListProcedure final : public LookupListProcedure {
 public:
  explicit StatesListProcedure(FormProcedure stateForm)
      : LookupListProcedure(statesConstants(stateForm)) {
    ClearVariable(line_);
  }

 protected:
  MemoryQueue& DisplayQueue() override { return queue_; }
  void OpenFiles() override { OpenListFile(STATE); }
  // Replaces the numeric reading of the base class, which would refuse a code such as "TX". It
  // accepts whatever the field shows, so a blank is looked up as well.
  bool StoreShownKey(std::string_view shown) override {
    PopString(STA.STATECODE, shown);
    return true;
  }
  void FillLine() override {
    std::string text = " ";
    text += STA.STATECODE.view();
    text += K::kBar;
    text += STA.STATENAME.view();
    text += K::kBar;
    PopString(line_, text);
  }
  // Covers fields 2 to 4, the three buttons; the list box is field 1 and is not redrawn here.
  void NewHighlight() override { DisplayFields(kSelectButton, kChangeButton); }
  std::string ChosenKey() const override { return std::string(STA.STATECODE.view()); }

 private:
  Text<26> line_{};
  MemoryQueue queue_{line_};
};

}  // namespace

void StatesListWith(FormProcedure stateForm) {
  StatesListProcedure(stateForm).Run();
}

}  // namespace gw
