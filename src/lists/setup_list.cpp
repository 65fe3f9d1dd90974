#include "lists/setup_list.h"

#include <optional>

#include "core/open_data_file.h"
#include "core/records.h"
#include "forms/company_form.h"
#include "forms/form_protocol.h"
#include "platform/browse/list_engine.h"
#include "platform/screen/screen.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

namespace L = layout;

constexpr Colour kBackground = 0x70;
constexpr Colour kFrame = 0x71;
constexpr Colour kShown = 0x70;  // the display fields, on the window's own colour

constexpr int kInsertButton = 10;
constexpr int kExitButton = 11;
constexpr int kListBox = 12;
constexpr int kChangeButton = 13;
constexpr int kDeleteButton = 14;

constexpr L::Entry shown(int row, L::Bound bound, std::string_view picture) {
  return L::Entry{.row = row,
                  .column = 23,
                  .bound = bound,
                  .picture = picture,
                  .displayOnly = true,
                  .normal = kShown,
                  .selected = kShown,
                  .dimmed = kShown};
}

constexpr L::Button button(int column, std::string_view text) {
  return L::Button{.row = 16,
                   .column = column,
                   .text = text,
                   .normal = 0x17,
                   .selected = 0x47,
                   .dimmed = 0x18,
                   .hot = 0x1F,
                   .hotSelected = 0x4F};
}

constexpr L::Element kElements[] = {
    L::Attribute{kBackground},
    L::StaticText{.row = 3, .column = 25, .text = "Your Company Information"},
    L::StaticText{.row = 4, .column = 10, .text = "Company Name"},
    L::StaticText{.row = 5, .column = 14, .text = "Address1"},
    shown(5, L::BoundText(31), "s31"),
    L::StaticText{.row = 6, .column = 14, .text = "Address2"},
    shown(6, L::BoundText(31), "s31"),
    L::StaticText{.row = 7, .column = 18, .text = "City"},
    shown(7, L::BoundText(22), "s22"),
    L::StaticText{.row = 8, .column = 17, .text = "State"},
    shown(8, L::BoundText(2), "s2"),
    L::StaticText{.row = 9, .column = 19, .text = "Zip"},
    shown(9, L::BoundPacked(3, 0), "n05"),
    L::StaticText{.row = 10, .column = 12, .text = "Phone area"},
    shown(10, L::BoundPacked(2, 0), "P(###)PB"),
    L::StaticText{.row = 11, .column = 14, .text = "Phone no"},
    shown(11, L::BoundPacked(4, 0), "P###-####P"),
    L::StaticText{.row = 12, .column = 12, .text = "First name"},
    shown(12, L::BoundText(15), "s15"),
    L::StaticText{.row = 13, .column = 13, .text = "Last name"},
    shown(13, L::BoundText(20), "s20"),
    button(8, " &Insert |"),
    button(48, "&Exit"),
    L::ListBox{.row = 4, .column = 23, .rows = 1, .width = 33, .length = 33},
    button(19, "  &Change  |"),
    button(33, "  &Delete  |"),
};
constexpr L::Screen kScreen{{.rows = 18,
                             .columns = 61,
                             .placement = L::Placement::Centred,
                             .frame = L::Frame::Blocks,
                             .background = kBackground,
                             .frameColour = kFrame},
                            kElements};

// The values of an update list, on list box field 12.
constexpr ListOptions kOptions{1, 1, 1, 0, 1, 0, 0};

class SetupListProcedure {
 public:
  void Run();

 private:
  // False when the list has closed.
  bool nothingToShow();
  bool fieldCompleted();
  void callForm(KeyCode request);
  void pressButton(int button);

  Text<33> line_{};
  MemoryQueue queue_{line_};
  ScreenHandle screen_;
  std::optional<OpenedFile> company_;
  ListEngine engine_;
};

void SetupListProcedure::Run() {
  ClearVariable(line_);
  screen_ = CreateScreen(kScreen);
  BindScreen(screen_, COM.ADDRESS1, COM.ADDRESS2, COM.CITY, COM.STATE, COM.ZIP, COM.PHONEAREA,
             COM.PHONENUMBER, COM.FIRSTNAME, COM.LASTNAME, queue_);
  company_.emplace(COMPANY);
  queue_.QueueFree();
  OpenScreen(screen_);
  DisplayFields();
  SelectField(kListBox);  // the keys on the name are the list's own
  engine_ = ListEngineInit(kListBox, 0, kOptions);
  for (;;) {
    switch (ListEngineStep(engine_, queue_, COMPANY, COM_NAMEKEY)) {
      case ListEvent::SeekFirst:
      case ListEvent::SeekLast:
        SetKeyOrder(COMPANY, COM_NAMEKEY);
        break;
      case ListEvent::FillLine:
        AssignString(line_, COM.NAME.view());
        break;
      case ListEvent::NewHighlight:
        // A highlighted company can be changed and deleted, also after the list was empty.
        EnableFields(kChangeButton, kDeleteButton);
        DisplayFields(1, kExitButton);
        DisplayFields(kChangeButton, kDeleteButton);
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

bool SetupListProcedure::nothingToShow() {
  ClearVariable(BytesOf(COM), COMPANY.fields, ClearMode::Blank);
  DisplayFields();
  DisableFields(kChangeButton, kDeleteButton);
  if (RecordCount(COMPANY) != 0) {
    SelectField(kInsertButton);
    return true;
  }
  callForm(AddRequest);
  if (FormResult(AddRequest, COMPANY, COM_NAMEKEY) == Outcome::NotDone) return false;
  EnableFields(kChangeButton, kDeleteButton);
  return true;
}

bool SetupListProcedure::fieldCompleted() {
  // Esc leaves from anywhere, as the Exit button.
  if (LastKey() == key::Esc) {
    if (CurrentField() == kExitButton) return false;
    pressButton(kExitButton);
    return true;
  }
  switch (CurrentField()) {
    case kListBox:
      // Change and Delete need a highlighted company.
      if (ListChoice(kListBox) == 0 && LastKey() != key::Ins) return true;
      switch (LastKey()) {
        case key::Ins:
          pressButton(kInsertButton);
          break;
        case key::Del:
          pressButton(kDeleteButton);
          break;
        case key::Enter:
        case key::DoubleClick:
          pressButton(kChangeButton);
          break;
        default:
          break;
      }
      return true;
    case kInsertButton:
      ClearVariable(BytesOf(COM), COMPANY.fields, ClearMode::Blank);
      callForm(AddRequest);
      return true;
    case kChangeButton:
      callForm(ChangeRequest);
      return true;
    case kDeleteButton:
      callForm(DeleteRequest);
      return true;
    case kExitButton:
      return false;
    default:
      return true;
  }
}

// Keyboard and buttons share one path: the key selects its button and presses it.
void SetupListProcedure::pressButton(int button) {
  SelectField(button);
  PressKey(key::Enter);
}

void SetupListProcedure::callForm(KeyCode request) {
  SetPendingKey(request);
  CompanyForm();
  SelectField(kListBox);
}

}  // namespace

void SetupList() {
  SetupListProcedure().Run();
}

}  // namespace gw
