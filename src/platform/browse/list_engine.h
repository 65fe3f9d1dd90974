// The list engine: shows one data file, in the order of one of its keys, in a list box of the
// top window, and leaves the program only the parts that differ from list to list. The program
// answers each event of ListEngineStep before it steps again:
//
//   event           what the engine has done                what the program does
//   FillLine      1 read a record into the record buffer    composes its line into the
//                                                           DisplayQueue's buffer variable
//   FieldCompleted 2 ran AcceptEvent; it ended on a field   dispatches on CurrentField, LastKey
//   NothingToShow 3 found no record in the list's range     applies its empty-list rule
//   CheckRecord   4 read a record into the record buffer    SetRecordAccepted(false) when it
//                                                           lies outside the range (default:
//                                                           accepted)
//   SeekFirst     5 needs the range's first record          positions the file so that reading
//                                                           forward returns it
//   SeekLast      6 needs the range's last record           positions the file so that reading
//                                                           backward returns it
//   NewHighlight  7 moved the highlight, read its record    refreshes the fields that show it
//
// What stays true:
//   - The engine reads only what it shows: the lines in the box, and one record beyond each
//     end (checked, never shown) to learn whether the list goes on. It keeps each line's
//     record pointer and KeyPosition beside the queue; a move past the box walks from the first
//     or last line (ResetToPosition) to the record asked for and reads the page around it
//     afresh, so paging shows what other stations changed, and a list opens and pages as fast
//     over a million records as over ten. Home raises SeekFirst; End raises SeekLast and reads
//     backward.
//   - The entries already in the DisplayQueue at the first step are fixed heading rows; the
//     engine never replaces them.
//   - At FillLine and CheckRecord the record buffer holds the record read. At NewHighlight and
//     FieldCompleted it holds the highlighted record, which is then also the file's current
//     record (read again by pointer, so KeyPosition and the forms act on it). With an empty
//     list the file has no current record at NothingToShow.
//   - After a FieldCompleted (unless pureLookup) the next step reads the page again from the
//     file, so a form's add, change or delete, and any other station's, show at once. It
//     highlights the file's current record when there is one (followCurrent: the record a form
//     wrote), otherwise the record at the old highlight's place: after a delete, its neighbour.
//     After NothingToShow the next step does the same when the program left a current record
//     (the empty-list rule's add saved one); otherwise it waits for the user on the empty list.
//   - A record another station deleted never breaks the list: pages are found from positions,
//     not from the records themselves, and a highlighted record that has gone makes the engine
//     read the page again at its place instead of passing the completion on.
//   - A rejected CheckRecord ends the list in that direction: ranges are contiguous in the key.
//   - FillLine and CheckRecord handlers may read other files but must not move the listed one.
//   - ListMoved and ListEdge, the watched list box's own events, never reach the program.
//   - The engine does not touch the screen after ListEngineClose, nor when its ListEngine is
//     destroyed: by then the caller's window may be on top again.
//
// The options (ListOptions, each off unless set):
//   passInsDel     Ins and Del on the list box are passed on (off: the engine ignores them)
//   newHighlight   NewHighlight after each move of the highlight and each new page (off: none;
//                  the highlighted record is read only when a completion is passed on)
//   passEnter      Enter and a double-click on a line are passed on (off: ignored)
//   descending     the list runs in descending key order: SeekLast starts it and reading goes
//                  backward
//   followCurrent  after a completion the page follows the file's current record when there
//                  is one (off: it stays at the record that was highlighted)
//   locator        the locator field positions the list: when it completes, the list shows the
//                  first record whose key is not less than the key fields in the record buffer,
//                  which is what the locator field is bound to; the completion is not passed
//                  on (off: it is)
//   pureLookup     the program calls no forms, so after a completion the engine keeps its
//                  loaded lines instead of reading the page again
// The locator field number is 0 when the list has none.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/data/datafile.h"
#include "platform/screen/queue.h"

namespace gw {

enum class ListEvent : std::uint8_t {
  None = 0,  // nothing for the program to do; step again
  FillLine = 1,
  FieldCompleted = 2,
  NothingToShow = 3,
  CheckRecord = 4,
  SeekFirst = 5,
  SeekLast = 6,
  NewHighlight = 7,
};

// What a list does with its keys and completions (see the options above); set the ones that
// apply by name, e.g. ListOptions{.passEnter = true, .descending = true}.
struct ListOptions {
  bool passInsDel = false;
  bool newHighlight = false;
  bool passEnter = false;
  bool descending = false;
  bool followCurrent = false;
  bool locator = false;
  bool pureLookup = false;
};

class ListEngineState;

// One started engine. Move-only; it ends itself (as ListEngineClose) when it goes out of scope,
// so every way out of a list procedure releases it. False when not started or closed.
class ListEngine {
 public:
  ListEngine();
  explicit ListEngine(std::unique_ptr<ListEngineState> state);
  ListEngine(ListEngine&&) noexcept;
  ListEngine& operator=(ListEngine&&) noexcept;
  ~ListEngine();
  explicit operator bool() const { return state_ != nullptr; }
  ListEngineState* state() const { return state_.get(); }

 private:
  std::unique_ptr<ListEngineState> state_;
};

// Called once the window is open and displayed and any heading row is in the queue; the list
// box and locator fields are fields of that window.
ListEngine ListEngineInit(int listBoxField, int locatorField, ListOptions options);

// The next event. The queue, file and key are the same at every step of one engine. Reads and
// positions through `station`, which must be the one the program answers the seek events on.
ListEvent ListEngineStep(ListEngine& engine, MemoryQueue& displayQueue, const FileDecl& file,
                         const KeyDesc& key, Station& station = ProgramStation());

// The answer to CheckRecord.
void SetRecordAccepted(ListEngine& engine, bool accepted);

void ListEngineClose(ListEngine& engine);

}  // namespace gw
