#include "lists/states_list.h"

#include <optional>
#include <string>

#include "core/open_data_file.h"
#include "core/records.h"
#include "forms/form_protocol.h"
#include "forms/state_form.h"
#include "platform/browse/list_engine.h"
#include "platform/screen/screen.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

namespace L = layout;

constexpr std::uint8_t kFullBlock = 219;
constexpr std::uint8_t kLowerHalf = 220;
constexpr std::uint8_t kUpperHalf = 223;
constexpr char kBar = '\xB3';  // the vertical line between columns

constexpr Colour kBackground = 0x70;
constexpr Colour kFrame = 0x71;

constexpr int kListBox = 1;
constexpr int kSelectButton = 2;
constexpr int kInsertButton = 3;
constexpr int kChangeButton = 4;

constexpr L::Element kElements[] = {
    L::Attribute{kFrame},
    L::Paint{.row = 1, .column = 1, .fill = kFullBlock},
    L::Paint{.row = 1, .column = 2, .width = 24, .fill = kUpperHalf},
    L::Paint{.row = 1, .column = 26, .fill = kFullBlock},
    L::Paint{.row = 2, .column = 1, .height = 23, .fill = kFullBlock},
    L::Paint{.row = 2, .column = 26, .height = 23, .fill = kFullBlock},
    L::Paint{.row = 25, .column = 1, .fill = kFullBlock},
    L::Paint{.row = 25, .column = 2, .width = 24, .fill = kLowerHalf},
    L::Paint{.row = 25, .column = 26, .fill = kFullBlock},
    L::Attribute{kBackground},
    L::StaticText{.row = 2, .column = 9, .text = "STATE TABLE"},
    L::ListBox{.row = 3, .column = 3, .rows = 15, .width = 21, .length = 26},
    L::Button{.row = 19,
              .column = 9,
              .text = "  &Select  |",
              .normal = 0x17,
              .selected = 0x47,
              .dimmed = 0x18,
              .hot = 0x1F,
              .hotSelected = 0x4F},
    L::Button{.row = 21,
              .column = 9,
              .text = "  &Insert  |",
              .normal = 0x17,
              .selected = 0x47,
              .dimmed = 0x18,
              .hot = 0x1F,
              .hotSelected = 0x4F},
    L::Button{.row = 23,
              .column = 9,
              .text = "  &Change  |",
              .normal = 0x17,
              .selected = 0x47,
              .dimmed = 0x18,
              .hot = 0x1F,
              .hotSelected = 0x4F},
};
constexpr L::Screen kScreen{
    {.rows = 25, .columns = 26, .row = 1, .column = 51, .background = kBackground}, kElements};

// The values of an update list: a select list that adds and changes through its form.
constexpr ListOptions kOptions{1, 1, 1, 0, 1, 0, 0};

class StatesListProcedure {
 public:
  void Run();

 private:
  void fillLine();
  // False when the list has closed.
  bool nothingToShow();
  bool fieldCompleted();
  void pressButton(int button);
  void callForm(KeyCode request);
  void choose();

  Text<26> line_{};
  MemoryQueue queue_{line_};
  ScreenHandle screen_;
  std::optional<OpenedFile> state_;
  ListEngine engine_;
  int callingField_ = 0;
  bool firstSeek_ = true;
};

void StatesListProcedure::Run() {
  callingField_ = CurrentField();
  const std::string typed = FieldContents(callingField_);
  ClearVariable(line_);
  screen_ = CreateScreen(kScreen);
  BindScreen(screen_, queue_);
  state_.emplace(STATE);

  // A code that exists needs no list.
  PopString(STA.STATECODE, typed);
  GetByKey(STATE, STA_STATEKEY);
  if (ErrorCode() == 0) return;

  queue_.QueueFree();
  OpenScreen(screen_);
  SetEndKeys({key::F2});
  DisplayFields();
  engine_ = ListEngineInit(kListBox, 0, kOptions);
  for (;;) {
    switch (ListEngineStep(engine_, queue_, STATE, STA_STATEKEY)) {
      case ListEvent::SeekFirst:
        // The first time the list starts at the code typed, still in the buffer.
        if (firstSeek_) {
          SetKeyValue(STATE, STA_STATEKEY);
          firstSeek_ = false;
        } else {
          SetKeyOrder(STATE, STA_STATEKEY);
        }
        break;
      case ListEvent::SeekLast:
        SetKeyOrder(STATE, STA_STATEKEY);
        break;
      case ListEvent::FillLine:
        fillLine();
        break;
      case ListEvent::NewHighlight:
        DisplayFields(kSelectButton, kChangeButton);
        break;
      case ListEvent::NothingToShow:
        if (!nothingToShow()) return;
        break;
      case ListEvent::FieldCompleted:
        if (!fieldCompleted()) return;
        break;
      default:
        break;
    }
  }
}

void StatesListProcedure::fillLine() {
  std::string text = " ";
  text += STA.STATECODE.view();
  text += kBar;
  text += STA.STATENAME.view();
  text += kBar;
  PopString(line_, text);
}

bool StatesListProcedure::nothingToShow() {
  ClearVariable(BytesOf(STA), STATE.fields, ClearMode::Blank);
  DisplayFields();
  DisableFields(kChangeButton);
  if (RecordCount(STATE) != 0) {
    SelectField(kInsertButton);
    return true;
  }
  callForm(AddRequest);
  if (FormResult(AddRequest, STATE, STA_STATEKEY) == Outcome::NotDone) return false;
  EnableFields(kChangeButton);
  return true;
}

bool StatesListProcedure::fieldCompleted() {
  // There is no cancel: Esc does nothing wherever the focus is.
  if (LastKey() == key::Esc) return true;
  // Choosing and changing need a highlighted state.
  const bool highlighted = ListChoice(kListBox) != 0;
  // Key code 280 ends AcceptEvent wherever the focus is, and always means Change.
  if (LastKey() == key::F2) {
    if (highlighted) pressButton(kChangeButton);
    return true;
  }
  switch (CurrentField()) {
    case kListBox:
      if (LastKey() == key::Ins) pressButton(kInsertButton);
      if (highlighted && (LastKey() == key::Enter || LastKey() == key::DoubleClick))
        pressButton(kSelectButton);
      return true;
    case kSelectButton:
      if (!highlighted) return true;
      choose();
      return false;
    case kInsertButton:
      ClearVariable(BytesOf(STA), STATE.fields, ClearMode::Blank);
      callForm(AddRequest);
      return true;
    case kChangeButton:
      callForm(ChangeRequest);
      return true;
    default:
      return true;
  }
}

// Keyboard and buttons share one path: the key selects its button and presses it.
void StatesListProcedure::pressButton(int button) {
  SelectField(button);
  PressKey(key::Enter);
}

void StatesListProcedure::callForm(KeyCode request) {
  SetPendingKey(request);
  StateForm();
  SelectField(kListBox);
}

void StatesListProcedure::choose() {
  CloseScreen(screen_);
  // The calling form is on top again: its field gets the chosen code.
  const int next = NextField();
  SelectField(callingField_);
  ChangeFieldValue(callingField_, STA.STATECODE.view());
  SelectField(next);
}

}  // namespace

void StatesList() {
  StatesListProcedure().Run();
}

}  // namespace gw
