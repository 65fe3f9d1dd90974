#include "lists/lookup_list_procedure.h"

#include <span>

#include "platform/error.h"
#include "platform/screen/keys.h"
#include "platform/text/picture.h"
#include "platform/text/strings.h"

namespace gw {

std::optional<std::int32_t> TypedNumber(std::string_view text) {
  // A text picture reads any plain number, whatever the calling field's own picture is.
  const Deformatted read = DeformatNumber(text, "s40");
  if (!read.ok) return std::nullopt;
  return read.value.ToLong();
}

LookupListProcedure::LookupListProcedure(const LookupConstants& constants)
    : constants_(constants) {}

LookupListProcedure::~LookupListProcedure() = default;

void LookupListProcedure::OpenListFile(const FileDecl& file) {
  files_.push_back(std::make_unique<OpenedFile>(file));
}

void LookupListProcedure::Run() {
  struct CloseDownOnExit {
    LookupListProcedure& list;
    ~CloseDownOnExit() { list.closeDown(); }
  } guard{*this};

  firstSeek_ = true;
  closed_ = false;
  window_ = CreateScreen(*constants_.screen);
  BindScreen(window_, DisplayQueue());
  OpenFiles();
  if (directHit()) {
    closeDown();
    return;
  }
  MemoryQueue& queue = DisplayQueue();
  queue.QueueFree();
  OpenScreen(window_);
  DisplayFields();
  if (!constants_.heading.empty()) {
    const std::span<unsigned char> line = queue.Buffer();
    AssignString(std::span<char>(reinterpret_cast<char*>(line.data()), line.size()),
                 constants_.heading);
    queue.QueueAppend();
    DisplayFields();
  }
  engine_ = ListEngineInit(constants_.listBox, 0, kLookupListOptions);
  while (!closed_) step();
}

bool LookupListProcedure::directHit() {
  // The lookup's window is built but not open, so the calling form's field is the current one.
  const std::optional<std::int32_t> number = TypedNumber(FieldContents(CurrentField()));
  if (!number || !StoreTypedKey(*number)) return false;
  GetByKey(File(), *constants_.uniqueKey);
  return ErrorCode() == 0;
}

void LookupListProcedure::step() {
  switch (ListEngineStep(engine_, DisplayQueue(), File(), *constants_.listKey)) {
    case ListEvent::FillLine:
      FillLine();
      break;
    case ListEvent::FieldCompleted:
      fieldCompleted();
      break;
    case ListEvent::NothingToShow:
      ClearVariable(File().buffer, File().fields, ClearMode::Blank);
      DisplayFields();
      closeDown();
      break;
    case ListEvent::SeekFirst:
      if (firstSeek_) {
        firstSeek_ = false;
        SetKeyValue(File(), *constants_.listKey);
      } else {
        SetKeyOrder(File(), *constants_.listKey);
      }
      break;
    case ListEvent::SeekLast:
      SetKeyOrder(File(), *constants_.listKey);
      break;
    default:
      break;
  }
}

void LookupListProcedure::fieldCompleted() {
  const int field = CurrentField();
  if (field == constants_.listBox) {
    switch (LastKey()) {
      case key::Enter:
      case key::DoubleClick:
        SelectField(constants_.selectButton);
        PressKey(key::Enter);
        break;
      case key::Esc:
        cancel();
        break;
      default:
        break;
    }
  } else if (field == constants_.selectButton) {
    choose();
  }
}

void LookupListProcedure::choose() {
  CloseScreen(window_);
  // The calling form is on top again: put the key into its field and send its focus on to
  // where it was going.
  const int next = NextField();
  const int calling = CurrentField();
  SelectField(calling);
  ChangeFieldValue(calling, ChosenKey());
  if (next > 0) SelectField(next);
  closeDown();
}

void LookupListProcedure::cancel() {
  SetPendingKey(key::Esc);
  GetByPointer(File(), 0);
  ClearVariable(File().buffer, File().fields, ClearMode::Blank);
  closeDown();
}

void LookupListProcedure::closeDown() {
  if (closed_ && !window_) return;
  closed_ = true;
  if (engine_) ListEngineClose(engine_);
  DisplayQueue().QueueFree();
  for (std::unique_ptr<OpenedFile>& file : files_) file.reset();
  files_.clear();
  window_.reset();
}

}  // namespace gw
