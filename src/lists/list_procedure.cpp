/*
 * Runs a browse list from window creation to release, and the form calls made from it. A run
 * creates the window, opens its files and starts the engine, then takes events one at a time; Step
 * loops past the seek events by positioning the file itself, so its caller sees only the others.
 * Form calls all go through one private routine, which leaves the outcome for the empty-list rule
 * to judge.
 */
#include "lists/list_procedure.h"

#include <utility>

#include "platform/screen/keys.h"

namespace gw {

void PressButton(int button) {
  SelectField(button);
  PressKey(key::Enter);
}

// --- ListHoldings -----------------------------------------------------------------------------

ScreenHandle& ListHoldings::CreateWindow(const layout::Screen& screen) {
  // Cleared before the window exists, so that a close-down after a failed creation still does its
  // work.
  closed_ = false;
  window_ = CreateScreen(screen);
  return window_;
}

void ListHoldings::Open(const FileDecl& file) {
  files_.push_back(std::make_unique<OpenedFile>(file));
}

void ListHoldings::StartEngine(int listBox, ListOptions options, FirstSeek first, int locator) {
  seekFromKeyValue_ = first == FirstSeek::FromKeyValue;
  engine_ = ListEngineInit(listBox, locator, options);
}

ListEvent ListHoldings::Step(MemoryQueue& queue, const FileDecl& file, const KeyDesc& key) {
  for (;;) {
    const ListEvent event = NextEvent(queue, file, key);
    if (event != ListEvent::SeekFirst && event != ListEvent::SeekLast) return event;
    AnswerSeek(event, file, key);
  }
}

void ListHoldings::AnswerSeek(ListEvent seek, const FileDecl& file, const KeyDesc& key) {
  if (seek == ListEvent::SeekFirst && seekFromKeyValue_) {
    // Used up by the first SeekFirst only; a SeekLast that comes earlier leaves it set.
    seekFromKeyValue_ = false;
    SetKeyValue(file, key);
  } else {
    SetKeyOrder(file, key);
  }
}

void ListHoldings::CloseDown(MemoryQueue& queue) {
  // True before any window is created and after a finished close-down, so a second call does
  // nothing.
  if (closed_ && !window_) return;
  closed_ = true;
  if (engine_) ListEngineClose(engine_);
  queue.QueueFree();
  // Reset one by one because the vector itself promises no order of destruction.
  for (std::unique_ptr<OpenedFile>& file : files_) file.reset();
  files_.clear();
  window_.reset();
}

// --- ListFormCalls ----------------------------------------------------------------------------

ListFormCalls::ListFormCalls(const FileDecl& file, const KeyDesc& listKey, ListButtons buttons,
                             FormProcedure form, std::function<void()> setRangeValue)
    : file_(file),
      listKey_(listKey),
      buttons_(buttons),
      form_(form),
      setRangeValue_(std::move(setRangeValue)) {}

void ListFormCalls::Reset() {
  request_ = 0;
  disabled_ = false;
}

void ListFormCalls::Add() {
  ClearVariable(file_.buffer, file_.fields, ClearMode::Blank);
  if (setRangeValue_) setRangeValue_();
  call(1, AddRequest);
}

Outcome ListFormCalls::call(std::uint8_t request, KeyCode key) {
  request_ = request;
  SetPendingKey(key);
  form_();
  // Whatever the form left in the buffer, the list keeps to its range.
  if (setRangeValue_) setRangeValue_();
  const Outcome outcome = FormResult(key, file_, listKey_);
  SelectField(buttons_.listBox);
  return outcome;
}

bool ListFormCalls::NothingToShow() {
  enableHighlightButtons(false);
  // Counts the whole file, not the range: with 40 records and none in range, no add is started.
  if (RecordCount(file_) != 0) {
    // Records, none of them in this list's range: the user may add one.
    SelectField(buttons_.insert);
    return true;
  }
  // The buffer is blank already: the add starts from it.
  if (call(1, AddRequest) == Outcome::NotDone) return false;
  // Reached only after an add that was carried out; otherwise the buttons stay disabled as the
  // list closes.
  enableHighlightButtons(true);
  return true;
}

void ListFormCalls::Highlighted() {
  if (disabled_) enableHighlightButtons(true);
}

void ListFormCalls::enableHighlightButtons(bool enable) {
  // Field 0 would mean every field of the window.
  for (const int button : {buttons_.change, buttons_.remove}) {
    if (button == 0) continue;
    if (enable) {
      EnableFields(button);
    } else {
      DisableFields(button);
    }
  }
  disabled_ = !enable;
}

}  // namespace gw
