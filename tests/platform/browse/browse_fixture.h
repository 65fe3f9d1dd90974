// A small listed file of the engine tests' own (NAMES: a number and a short name) and a test
// program that runs the list engine over it in a small window, answering each event the way a
// list procedure does and noting what it saw.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/browse/list_engine.h"
#include "platform/data/datafile.h"
#include "platform/data/sqlite_station.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"
#include "platform/text/strings.h"
#include "support/headless_fixture.h"

namespace gw::browsetest {

struct NameRecord {
  Long NUMBER;
  Text<8> NAME;
};

inline constexpr FieldDesc kNameFields[] = {
    {"NAM:NUMBER", 0, FieldType::Long, 4, 0},
    {"NAM:NAME", 4, FieldType::Text, 8, 0},
};
inline constexpr std::uint16_t kByNumber[] = {0};
inline constexpr std::uint16_t kByName[] = {1};
inline constexpr KeyDesc kNameKeys[] = {
    {"NAM:NUMBERKEY", kKeyStandard, kByNumber},
    {"NAM:NAMEKEY", kKeyStandard | kKeyDuplicates | kKeyNoCase, kByName},
};
inline const KeyDesc& NUMBERKEY = kNameKeys[0];
inline const KeyDesc& NAMEKEY = kNameKeys[1];

// A declaration of NAMES over a buffer of its own.
inline FileDecl NamesOver(NameRecord& buffer) {
  return FileDecl{"NAMES",
                  sizeof(NameRecord),
                  kNameFields,
                  kNameKeys,
                  {reinterpret_cast<unsigned char*>(&buffer), sizeof(NameRecord)}};
}

inline std::string LineOf(std::int32_t number, std::string_view name) {
  char text[32];
  std::snprintf(text, sizeof text, "%4d %s", static_cast<int>(number), Clip(name).c_str());
  return text;
}

// The list window: a list box of 5 scrolling rows at screen row 2, column 2 (6 rows with a
// heading), a locator entry on NAM:NUMBER and a button.
inline constexpr int kRows = 5;
inline constexpr int kListBox = 1;
inline constexpr int kLocator = 2;
inline constexpr int kButton = 3;

class ListProgram {
 public:
  NameRecord NAM{};
  FileDecl NAMES = NamesOver(NAM);
  const KeyDesc* listKey = &NAMEKEY;
  Text<20> line{};
  MemoryQueue queue{line};
  std::string heading;  // when set, the first queue entry

  // The program's answers; each may be replaced by a test.
  std::function<void()> onSeekFirst = [this] { SetKeyOrder(NAMES, *listKey); };
  std::function<void()> onSeekLast = [this] { SetKeyOrder(NAMES, *listKey); };
  std::function<bool()> inRange = [] { return true; };
  // Return false to leave the list.
  std::function<bool()> onCompleted = [] { return LastKey() != key::Esc; };
  std::function<bool()> onNothing = [] { return true; };

  // What it saw.
  struct Completion {
    int field = 0;
    KeyCode key = 0;
    std::string buffer;   // the record buffer as a line
    std::string current;  // the file's current record, read again by pointer, as a line
  };
  std::vector<Completion> completions;
  std::vector<std::string> highlights;  // the record buffer at each NewHighlight
  int fills = 0;
  int nothing = 0;
  int seeksFirst = 0;

  std::string bufferLine() const { return LineOf(NAM.NUMBER, NAM.NAME.view()); }

  // The file's current record as a line, or "" when it has none; leaves the buffer as it was.
  std::string currentLine() {
    const std::int32_t pointer = RecordPointer(NAMES);
    if (pointer == 0) return "";
    const NameRecord saved = NAM;
    GetByPointer(NAMES, pointer);
    std::string text = ErrorCode() == 0 ? bufferLine() : "?";
    NAM = saved;
    return text;
  }

  void Run(ListOptions options) {
    using namespace layout;
    static constexpr Element kPlain[] = {
        ListBox{.row = 2, .column = 2, .rows = kRows, .width = 20},
        Entry{.row = 9, .column = 2, .bound = BoundLong(), .picture = "n_6"},
        Button{.row = 11, .column = 2, .text = "&Go|"},
    };
    static constexpr Element kHeaded[] = {
        ListBox{.row = 2, .column = 2, .rows = kRows + 1, .width = 20, .headingRows = 1},
        Entry{.row = 9, .column = 2, .bound = BoundLong(), .picture = "n_6"},
        Button{.row = 11, .column = 2, .text = "&Go|"},
    };
    ScreenHandle screen = CreateScreen(
        {{.rows = 12, .columns = 30},
         heading.empty() ? std::span<const Element>(kPlain) : std::span<const Element>(kHeaded)});
    BindScreen(screen, queue, NAM.NUMBER);
    OpenFile(NAMES, kOpenShared);
    queue.QueueFree();
    OpenScreen(screen);
    DisplayFields();
    if (!heading.empty()) {
      AssignString(line, heading);
      queue.QueueAppend();
      DisplayFields();
    }
    ListEngine engine = ListEngineInit(kListBox, kLocator, options);
    for (bool running = true; running;) {
      switch (ListEngineStep(engine, queue, NAMES, *listKey)) {
        case ListEvent::SeekFirst:
          ++seeksFirst;
          onSeekFirst();
          break;
        case ListEvent::SeekLast:
          onSeekLast();
          break;
        case ListEvent::CheckRecord:
          SetRecordAccepted(engine, inRange());
          break;
        case ListEvent::FillLine:
          ++fills;
          AssignString(line, bufferLine());
          break;
        case ListEvent::NewHighlight:
          highlights.push_back(bufferLine());
          break;
        case ListEvent::NothingToShow:
          ++nothing;
          running = onNothing();
          break;
        case ListEvent::FieldCompleted:
          completions.push_back({CurrentField(), LastKey(), bufferLine(), currentLine()});
          running = onCompleted();
          break;
        default:
          break;
      }
    }
    ListEngineClose(engine);
    queue.QueueFree();
    CloseFile(NAMES);
  }

  // The lines in the box's rows as now shown, blanks cut; and the highlighted line.
  std::vector<std::string> Visible(const HeadlessBackend& screen) const {
    std::vector<std::string> rows;
    const int first = heading.empty() ? 2 : 3;
    for (int r = first; r < first + kRows; ++r) {
      std::string row = screen.Row(r);
      rows.push_back(row.size() > 1 ? Clip(row.substr(1, 20)) : "");
    }
    return rows;
  }
  std::string Highlighted() const {
    const int choice = ListChoice(kListBox);
    return choice > 0 ? Clip(queue.Entry(static_cast<std::size_t>(choice - 1))) : "";
  }
};

// Writes records through a station of its own, as another workstation would.
class OtherStation {
 public:
  explicit OtherStation(const std::filesystem::path& folder) : station_(folder) {
    station_.OpenFile(names_, kOpenShared);
    if (station_.ErrorCode() == kErrNotFound) {
      station_.CreateFile(names_);
      station_.OpenFile(names_, kOpenShared);
    }
  }
  ~OtherStation() { station_.CloseFile(names_); }

  void Add(std::int32_t number, std::string_view name) {
    record_.NUMBER = number;
    AssignString(record_.NAME, name);
    station_.AddRecord(names_);
    ASSERT_EQ(station_.ErrorCode(), 0) << "adding " << number;
  }
  void Delete(std::int32_t number) {
    record_.NUMBER = number;
    station_.GetByKey(names_, NUMBERKEY);
    ASSERT_EQ(station_.ErrorCode(), 0) << "reading " << number;
    station_.DeleteRecord(names_);
    ASSERT_EQ(station_.ErrorCode(), 0) << "deleting " << number;
  }
  // Many adds in one transaction.
  void AddMany(int from, int to, const std::function<std::string(int)>& nameOf) {
    station_.BeginTransaction(2, {&names_});
    for (int i = from; i <= to; ++i) Add(i, nameOf(i));
    station_.CommitTransaction();
  }
  // Every record in the key's order, as lines.
  std::vector<std::string> InOrder(const KeyDesc& key, bool descending = false) {
    std::vector<std::string> lines;
    station_.SetKeyOrder(names_, key);
    for (;;) {
      if (descending) {
        station_.PreviousRecord(names_);
      } else {
        station_.NextRecord(names_);
      }
      if (station_.ErrorCode() != 0) break;
      lines.push_back(LineOf(record_.NUMBER, record_.NAME.view()));
    }
    return lines;
  }

 private:
  NameRecord record_{};
  FileDecl names_ = NamesOver(record_);
  SqliteStation station_;
};

}  // namespace gw::browsetest
