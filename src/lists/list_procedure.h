// What every list procedure on the list engine shares, whatever its mode: what it holds while
// it runs and gives back on the way out (ListHoldings), pressing a button as the keyboard does
// (PressButton), and the calls of the file's update form from the Insert, Change and Delete
// buttons with the empty-list rule (ListFormCalls). The update lists (update_list_procedure.h)
// and the select lists (lookup_list_procedure.h) are built from these.
//
// What stays true:
//   - ListHoldings closes only the files opened through it, in the order they were opened,
//     and releases engine, queue and window once, on every way out (its guard runs the
//     close-down when Run is left by an exception too). Step answers the engine's seek events
//     as a list over the whole file does; a list that keeps to a range takes them from
//     NextEvent and answers them itself.
//   - A form is called with its request as the pending key; when it returns the list box has
//     the focus again. The outcome is read from the file's key position (FormResult). A list
//     that keeps to a range has its range value put back into the record buffer after Add
//     blanks it and after every form, before the outcome is read.
//   - The buttons that need a highlighted record (Change, and Delete where there is one) are
//     disabled while nothing is listed and enabled again by Highlighted (at the next record
//     listed). An empty file starts an add at once; if that add is not carried out the list is
//     to close.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/open_data_file.h"
#include "core/requests.h"
#include "platform/browse/list_engine.h"
#include "platform/data/datafile.h"
#include "platform/screen/layout.h"
#include "platform/screen/queue.h"
#include "platform/screen/screen.h"

namespace gw {

// The update form a list calls: the file's form, or a test's stand-in.
// The values every update list starts the engine with (also a select list that adds and
// changes through its form).
inline constexpr ListOptions kUpdateListOptions{
    .passInsDel = true, .newHighlight = true, .passEnter = true, .followCurrent = true};
// The values a pure lookup starts the engine with.
inline constexpr ListOptions kLookupListOptions{
    .passInsDel = true, .passEnter = true, .followCurrent = true, .pureLookup = true};

// Selects the button and queues Enter: the next step completes it, so a key and its button
// share one path.
void PressButton(int button);

// Where a list starts: at the first record of the file, or (select mode) at the first record
// whose list key is not less than the key fields in the record buffer.
enum class FirstSeek : std::uint8_t { FromStart, FromKeyValue };

class ListHoldings {
 public:
  // Runs the close-down however the scope it stands in is left. The queue must outlive it.
  class CloseDownOnExit {
   public:
    CloseDownOnExit(ListHoldings& holdings, MemoryQueue& queue)
        : holdings_(holdings), queue_(queue) {}
    CloseDownOnExit(const CloseDownOnExit&) = delete;
    CloseDownOnExit& operator=(const CloseDownOnExit&) = delete;
    ~CloseDownOnExit() { holdings_.CloseDown(queue_); }

   private:
    ListHoldings& holdings_;
    MemoryQueue& queue_;
  };

  // Creates the window (not yet open) and marks the list running.
  ScreenHandle& CreateWindow(const layout::Screen& screen);
  // Opens a file through OpenDataFile; CloseDown closes it only if this call opened it.
  void Open(const FileDecl& file);
  // first: how the first SeekFirst is answered; every later one, and every SeekLast, goes to
  // the end of the file in the list key (SetKeyOrder). locator: the locator field, 0 none.
  void StartEngine(int listBox, ListOptions options, FirstSeek first = FirstSeek::FromStart,
                   int locator = 0);
  // The engine's next event for the list; the seek events are answered here and never
  // returned.
  ListEvent Step(MemoryQueue& queue, const FileDecl& file, const KeyDesc& key);
  // The engine's next event, the seek events included.
  ListEvent NextEvent(MemoryQueue& queue, const FileDecl& file, const KeyDesc& key) {
    return ListEngineStep(engine_, queue, file, key);
  }
  // A seek event answered as for a list over the whole file (see StartEngine).
  void AnswerSeek(ListEvent seek, const FileDecl& file, const KeyDesc& key);
  // The answer to the CheckRecord just raised: the record lies outside the list's range.
  void RejectRecord() { SetRecordAccepted(engine_, false); }
  ScreenHandle& window() { return window_; }
  bool Closed() const { return closed_; }
  // Ends the engine, empties the queue, closes the files and frees the window; again, nothing.
  void CloseDown(MemoryQueue& queue);

 private:
  bool closed_ = true;
  bool seekFromKeyValue_ = false;  // until the first SeekFirst has been answered
  ScreenHandle window_;
  std::vector<std::unique_ptr<OpenedFile>> files_;
  ListEngine engine_;
};

// The buttons of the form calls, as field numbers of the list window; 0: the list has none.
struct ListButtons {
  int listBox = 1;
  int insert = 0;
  int change = 0;
  int remove = 0;  // Delete
};

class ListFormCalls {
 public:
  // setRangeValue: for a list that keeps to a range, puts the range's key value into the
  // record buffer (see the header comment); empty for a list over the whole file.
  ListFormCalls(const FileDecl& file, const KeyDesc& listKey, ListButtons buttons,
                FormProcedure form, std::function<void()> setRangeValue = {});

  // At the start of a run, in a window just created: nothing called, nothing disabled.
  void Reset();
  // The Insert button: a blank record buffer (but for the range value), then the form for an
  // add.
  void Add();
  // The Change and Delete buttons act on the highlighted record, which is in the buffer.
  void Change() { call(2, ChangeRequest); }
  void Delete() { call(3, DeleteRequest); }

  // The empty-list rule, once the record buffer has been blanked and shown: false when the
  // file is empty and the add started at once was not carried out, so the list is to close.
  bool NothingToShow();
  // A record is highlighted: what needs one works again.
  void Highlighted();
  // True while nothing is listed (since NothingToShow, until a highlight or a saved add).
  bool HighlightButtonsDisabled() const { return disabled_; }

 private:
  Outcome call(std::uint8_t request, KeyCode key);
  void enableHighlightButtons(bool enable);

  const FileDecl& file_;
  const KeyDesc& listKey_;
  const ListButtons buttons_;
  const FormProcedure form_;
  const std::function<void()> setRangeValue_;
  std::uint8_t request_ = 0;  // 1 add, 2 change, 3 delete: the last form call's
  bool disabled_ = false;
};

}  // namespace gw
