// The list engine as one coroutine per started engine: run() is the engine's whole life (first
// page, then accept and dispatch for ever), and each co_yield is an event the program answers
// before ListEngineStep resumes it.
#include "platform/browse/list_engine.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/browse/event_run.h"
#include "platform/browse/list_page.h"
#include "platform/screen/keys.h"
#include "platform/screen/screen.h"

namespace gw {

using browse::EventRun;
using browse::ListPage;
using browse::LoadedLine;

class ListEngineState {
 public:
  ListEngineState(int listBox, int locator, ListOptions options)
      : listBox_(listBox), locator_(locator), options_(options) {}

  ListEvent Step(MemoryQueue& queue, const FileDecl& file, const KeyDesc& key, Station& station);
  void SetAccepted(bool accepted) { accepted_ = accepted; }

 private:
  // Directions on the screen; which way that reads in the key depends on the option descending.
  enum class Toward : std::uint8_t { Up, Down };

  // Where a new page is built from.
  struct Anchor {
    enum class Kind : std::uint8_t { Start, End, Position, Locator } kind = Kind::Start;
    std::string position;  // Position: a KeyPosition in the list's key
    int row = 0;           // Position and Locator: the box row for the record found there
  };

  EventRun run();
  EventRun load(Anchor anchor);
  EventRun scroll(int overrun);
  EventRun highlightMoved();
  EventRun readOne(Toward toward, std::int32_t skip, bool fill, LoadedLine& out, bool& found);
  EventRun readFrom(LoadedLine from, Toward toward, int count, bool fill,
                    std::vector<LoadedLine>& out, bool& reachedEdge);

  bool keyForward(Toward toward) const { return (toward == Toward::Down) != options_.descending; }
  ListEvent seekEvent(Toward toward) const {
    return keyForward(toward) ? ListEvent::SeekFirst : ListEvent::SeekLast;
  }
  bool readHighlighted();
  bool hasCurrentRecord() { return station_->RecordPointer(*file_) != 0; }
  Anchor atHighlight() const;
  void takeViewFromScreen();
  void show();

  const int listBox_;
  const int locator_;
  const ListOptions options_;

  MemoryQueue* queue_ = nullptr;
  const FileDecl* file_ = nullptr;
  const KeyDesc* key_ = nullptr;
  Station* station_ = nullptr;
  std::vector<std::string> headings_;
  int rows_ = 1;

  ListPage page_;
  bool accepted_ = true;
  EventRun run_;
};

ListEvent ListEngineState::Step(MemoryQueue& queue, const FileDecl& file, const KeyDesc& key,
                                Station& station) {
  if (!queue_) {
    queue_ = &queue;
    file_ = &file;
    key_ = &key;
    station_ = &station;
    for (std::size_t i = 0; i < queue.QueueCount(); ++i) headings_.emplace_back(queue.Entry(i));
    rows_ = std::max(1, ListBoxRows(listBox_) - static_cast<int>(headings_.size()));
    run_ = run();
  }
  if (!run_.Next()) throw std::logic_error("the list engine has stopped after an error");
  return run_.Event();
}

EventRun ListEngineState::run() {
  show();
  for (EventRun r = load({}); r.Next();) co_yield r.Event();
  for (;;) {
    AcceptEvent();
    const int field = CurrentField();
    const KeyCode key = LastKey();
    if (field == 0) continue;  // keys queued by the program were handled; nothing completed
    if (field == listBox_) {
      if (key == key::ListMoved) {
        takeViewFromScreen();
        if (options_.newHighlight)
          for (EventRun r = highlightMoved(); r.Next();) co_yield r.Event();
        continue;
      }
      if (key == key::ListEdge) {
        takeViewFromScreen();
        for (EventRun r = scroll(ListOverrun(listBox_)); r.Next();) co_yield r.Event();
        continue;
      }
      if (!options_.passInsDel && (key == key::Ins || key == key::Del)) continue;
      if (!options_.passEnter && (key == key::Enter || key == key::DoubleClick)) continue;
    }
    if (options_.locator && locator_ != 0 && field == locator_) {
      Anchor locate{Anchor::Kind::Locator, {}, 0};
      for (EventRun r = load(locate); r.Next();) co_yield r.Event();
      continue;
    }
    takeViewFromScreen();
    if (!page_.empty() && !readHighlighted()) {
      // Another station deleted it meanwhile: show what is there instead of acting on it.
      for (EventRun r = load(atHighlight()); r.Next();) co_yield r.Event();
      continue;
    }
    co_yield ListEvent::FieldCompleted;
    if (options_.pureLookup) continue;
    Anchor again;
    if (options_.followCurrent && hasCurrentRecord()) {
      again = {Anchor::Kind::Position, station_->KeyPosition(*file_, *key_),
               page_.empty() ? 0 : page_.highlightRow()};
    } else if (!page_.empty()) {
      again = atHighlight();
    }
    for (EventRun r = load(again); r.Next();) co_yield r.Event();
  }
}

EventRun ListEngineState::load(Anchor anchor) {
  for (int attempt = 0;; ++attempt) {
    LoadedLine found;
    bool any = false;
    bool nothingBelow = false;
    int row = 0;
    // The record the page is built around: the range's first or last, or the first record
    // at or after a position in the key.
    for (;;) {
      if (anchor.kind == Anchor::Kind::Start) {
        co_yield seekEvent(Toward::Down);
        for (EventRun r = readOne(Toward::Down, 0, true, found, any); r.Next();) co_yield r.Event();
        if (any) break;
        anchor.kind = Anchor::Kind::End;  // a select list may have started past its last record
      }
      if (anchor.kind == Anchor::Kind::End) {
        co_yield seekEvent(Toward::Up);
        for (EventRun r = readOne(Toward::Up, 0, true, found, any); r.Next();) co_yield r.Event();
        nothingBelow = true;
        row = rows_ - 1;
        break;
      }
      if (anchor.kind == Anchor::Kind::Position) {
        station_->ResetToPosition(*file_, *key_, anchor.position);
      } else {
        station_->SetKeyValue(*file_, *key_);
      }
      const Toward forward = keyForward(Toward::Down) ? Toward::Down : Toward::Up;
      if (station_->ErrorCode() == 0)
        for (EventRun r = readOne(forward, 0, true, found, any); r.Next();) co_yield r.Event();
      if (any) {
        row = anchor.row;
        break;
      }
      // Nothing at or after the place in the key: its neighbour is the nearest end.
      anchor.kind = forward == Toward::Down ? Anchor::Kind::End : Anchor::Kind::Start;
    }

    if (!any) {
      page_.Clear();
      station_->GetByPointer(*file_, 0);
      show();
      co_yield ListEvent::NothingToShow;
      if (!hasCurrentRecord()) co_return;
      // The empty-list rule added a record: show it.
      anchor = {Anchor::Kind::Position, station_->KeyPosition(*file_, *key_), 0};
      attempt = -1;
      continue;
    }

    row = std::clamp(row, 0, rows_ - 1);
    std::vector<LoadedLine> below;
    std::vector<LoadedLine> above;
    bool bottomReached = nothingBelow;
    bool topReached = false;
    const int belowWanted = rows_ - 1 - row;
    if (!nothingBelow) {
      for (EventRun r = readFrom(found, Toward::Down, belowWanted, true, below, bottomReached);
           r.Next();)
        co_yield r.Event();
    }
    // Whatever is missing on one side is read on the other, so the box is full.
    const int aboveWanted = row + std::max(0, belowWanted - static_cast<int>(below.size()));
    for (EventRun r = readFrom(found, Toward::Up, aboveWanted, true, above, topReached); r.Next();)
      co_yield r.Event();
    if (const int missing = aboveWanted - static_cast<int>(above.size());
        missing > 0 && !bottomReached) {
      std::vector<LoadedLine> more;
      const LoadedLine last = below.empty() ? found : below.back();
      for (EventRun r = readFrom(last, Toward::Down, missing, true, more, bottomReached); r.Next();)
        co_yield r.Event();
      for (LoadedLine& l : more) below.push_back(std::move(l));
    }
    page_.Assemble(std::move(above), std::move(found), std::move(below), row, rows_);
    page_.moreAbove = !topReached;
    page_.moreBelow = !bottomReached;
    show();
    if (!readHighlighted() && attempt < 3) {
      anchor = atHighlight();
      continue;
    }
    if (options_.newHighlight) co_yield ListEvent::NewHighlight;
    co_return;
  }
}

EventRun ListEngineState::scroll(int overrun) {
  if (page_.empty() || overrun == 0) co_return;
  // More than a page at once is a jump to an end (Home, End), not a walk there.
  if (overrun > rows_ || overrun < -rows_) {
    Anchor end{overrun > 0 ? Anchor::Kind::End : Anchor::Kind::Start, {}, 0};
    for (EventRun r = load(end); r.Next();) co_yield r.Event();
    co_return;
  }
  // Walk to the record asked for, then read the page around it afresh, so that paging also
  // shows what other stations changed.
  const Toward toward = overrun > 0 ? Toward::Down : Toward::Up;
  const int row = page_.highlightRow();
  const LoadedLine edge = overrun > 0 ? page_.back() : page_.front();
  std::vector<LoadedLine> walked;
  bool reached = false;
  for (EventRun r = readFrom(edge, toward, std::abs(overrun), false, walked, reached); r.Next();)
    co_yield r.Event();
  if (walked.empty()) {
    // Nothing beyond: the highlight goes to the end line, as at any list's end.
    (toward == Toward::Down ? page_.moreBelow : page_.moreAbove) = false;
    const int before = page_.choice();
    page_.View(toward == Toward::Down ? page_.size() - 1 : 0, page_.top(), rows_);
    show();
    if (options_.newHighlight && page_.choice() != before)
      for (EventRun r = highlightMoved(); r.Next();) co_yield r.Event();
    co_return;
  }
  Anchor target{Anchor::Kind::Position, walked.back().position, row};
  for (EventRun r = load(target); r.Next();) co_yield r.Event();
}

EventRun ListEngineState::highlightMoved() {
  if (page_.empty()) co_return;
  if (!readHighlighted()) {
    for (EventRun r = load(atHighlight()); r.Next();) co_yield r.Event();
    co_return;
  }
  co_yield ListEvent::NewHighlight;
}

EventRun ListEngineState::readOne(Toward toward, std::int32_t skip, bool fill, LoadedLine& out,
                                  bool& found) {
  found = false;
  for (;;) {
    if (keyForward(toward)) {
      station_->NextRecord(*file_);
    } else {
      station_->PreviousRecord(*file_);
    }
    if (station_->ErrorCode() != 0) co_return;  // the end, or a read error: the end for us
    const std::int32_t pointer = station_->RecordPointer(*file_);
    if (pointer == skip) continue;
    accepted_ = true;
    co_yield ListEvent::CheckRecord;
    if (!accepted_) co_return;
    out.pointer = pointer;
    out.position = station_->KeyPosition(*file_, *key_);
    if (fill) {
      co_yield ListEvent::FillLine;
      const std::span<unsigned char> line = queue_->Buffer();
      out.text.assign(line.begin(), line.end());
    }
    found = true;
    co_return;
  }
}

// Reads up to `count` records on from a loaded line, then looks one record further (checked,
// not shown) to learn whether the list goes on: `reachedEdge` tells it does not.
EventRun ListEngineState::readFrom(LoadedLine from, Toward toward, int count, bool fill,
                                   std::vector<LoadedLine>& out, bool& reachedEdge) {
  out.clear();
  reachedEdge = false;
  station_->ResetToPosition(*file_, *key_, from.position);
  if (station_->ErrorCode() != 0) {
    reachedEdge = true;
    co_return;
  }
  // Reading forward from a position returns the record at it first, if it is still there.
  std::int32_t skip = keyForward(toward) ? from.pointer : 0;
  for (;;) {
    const bool lookingOn = static_cast<int>(out.size()) >= count;
    LoadedLine line;
    bool found = false;
    for (EventRun r = readOne(toward, skip, fill && !lookingOn, line, found); r.Next();)
      co_yield r.Event();
    if (!found) {
      reachedEdge = true;
      co_return;
    }
    if (lookingOn) co_return;
    skip = 0;
    out.push_back(std::move(line));
  }
}

bool ListEngineState::readHighlighted() {
  if (page_.empty()) return true;
  station_->GetByPointer(*file_, page_.highlighted().pointer);
  return station_->ErrorCode() == 0;
}

ListEngineState::Anchor ListEngineState::atHighlight() const {
  if (page_.empty()) return {};
  return {Anchor::Kind::Position, page_.highlighted().position, page_.highlightRow()};
}

void ListEngineState::takeViewFromScreen() {
  const int first = static_cast<int>(headings_.size()) + 1;
  page_.View(ListChoice(listBox_) - first, ListTop(listBox_) - first, rows_);
}

void ListEngineState::show() {
  page_.WriteTo(*queue_, headings_, rows_);
  const int first = static_cast<int>(headings_.size()) + 1;
  if (!page_.empty()) {
    SetListTop(listBox_, first + page_.top());
    SetListChoice(listBox_, first + page_.choice());
  }
  WatchListBox(listBox_, ListWatch{options_.newHighlight, page_.moreAbove, page_.moreBelow});
  DisplayFields(listBox_, listBox_);
}

// --- The operations ---------------------------------------------------------------------------

ListEngine::ListEngine() = default;
ListEngine::ListEngine(std::unique_ptr<ListEngineState> state) : state_(std::move(state)) {}
ListEngine::ListEngine(ListEngine&&) noexcept = default;
ListEngine& ListEngine::operator=(ListEngine&&) noexcept = default;
ListEngine::~ListEngine() = default;

ListEngine ListEngineInit(int listBoxField, int locatorField, ListOptions options) {
  return ListEngine(std::make_unique<ListEngineState>(listBoxField, locatorField, options));
}

ListEvent ListEngineStep(ListEngine& engine, MemoryQueue& displayQueue, const FileDecl& file,
                         const KeyDesc& key, Station& station) {
  if (!engine) throw std::logic_error("ListEngineStep on an engine that was not started");
  return engine.state()->Step(displayQueue, file, key, station);
}

void SetRecordAccepted(ListEngine& engine, bool accepted) {
  if (engine) engine.state()->SetAccepted(accepted);
}

void ListEngineClose(ListEngine& engine) {
  engine = ListEngine();
}

}  // namespace gw
