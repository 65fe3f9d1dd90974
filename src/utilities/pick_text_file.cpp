// PickTextFile: the file picker. The directory list holds "..\" (but at a drive's root), the
// subfolders sorted, then one "[-X-]" entry per drive in letter order; the file list holds the
// regular files matching the mask, sorted, or "  NO MATCH  ". Opening a folder makes it
// current; Enter or a double-click on a file views it at once, and so does Ok on the highlighted
// file; afterwards the same folder is listed again with the file list focused.
//
// Names. Every entry keeps the whole host name of what it stands for beside the text it shows,
// so a folder is opened and a file viewed by exactly that name: a name wider than its column
// shows cut with a mark (Left and Right scroll the list sideways), and never is a cut or
// ambiguous name opened. TEXT_FILE_NAME carries the DOS name to the viewer; a file whose DOS
// name would not lead back to that same file (its name has characters the screen cannot show,
// or does not fit) is refused with a message rather than another file opened.
//
// The directory that was current when the picker opened is current again on every way out
// and while a file is viewed, a start at a drive's root and the leave after a search that found
// nothing included. Only regular files are listed, so a FIFO, socket or device is never opened.
#include "utilities/pick_text_file.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/message_box.h"
#include "core/records.h"
#include "core/window_look.h"
#include "platform/error.h"
#include "platform/report/host_paths.h"
#include "platform/screen/keys.h"
#include "platform/screen/queue.h"
#include "platform/screen/screen.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

namespace fs = std::filesystem;
namespace L = layout;
namespace W = window_look;

constexpr int kMaskField = 1;
constexpr int kFilesField = 3;
constexpr int kDirectoriesField = 4;
constexpr int kOkField = 5;
constexpr int kCancelField = 6;

constexpr std::size_t kNameWidth = 255;  // a host file name whole
constexpr std::string_view kParent = "..\\";
constexpr std::string_view kSearching = "Searching...";
constexpr std::string_view kNoMatch = "  NO MATCH  ";

constexpr Colour kTitle = 0x1F;
constexpr Colour kEntryNormal = 0x07;
constexpr Colour kEntrySelected = 0x1F;
constexpr Colour kEntryDimmed = 0x78;

constexpr L::ListBox NameList(int column) {
  return L::ListBox{.row = 8,
                    .column = column,
                    .rows = 8,
                    .width = 14,
                    .offset = 0,
                    .length = static_cast<int>(kNameWidth),
                    .sideways = true,
                    .normal = 0x70,
                    .selected = 0x1F,
                    .unfocused = 0x7F,
                    .dimmed = 0x78,
                    .cutMarks = true};
}

constexpr L::Button PickerButton(int row, std::string_view text, KeyCode key, bool cancels) {
  return L::Button{row,         38,         text,        key, W::kButtonNormal, W::kButtonSelected,
                   W::kButtonDimmed, W::kButtonHot, W::kButtonHotSelected, cancels};
}

constexpr L::Element kPickerElements[] = {
    L::Attribute{kTitle},
    L::StaticText{1, 13, "Select a Text File to View"},
    L::Attribute{W::kBackground},
    L::Prompt{3, 4, "File& Mask:"},
    L::Entry{3, 14, L::BoundText(5), "s5", false, kEntryNormal, kEntrySelected, kEntryDimmed},
    L::StaticText{5, 4, "Directory:"},
    L::Entry{5, 14, L::BoundText(30), "s30", true, W::kBackground, W::kBackground,
             W::kBackground},
    L::Prompt{7, 4, "Files"},
    NameList(4),
    L::Prompt{7, 20, "Directories"},
    NameList(20),
    PickerButton(10, "   &Ok   |", 0, false),
    PickerButton(13, " &Cancel |", key::Esc, true),
};

constexpr L::Screen kPickerScreen{
    L::Window{.rows = 16,
              .columns = 50,
              .placement = L::Placement::Centred,
              .frame = L::Frame::Blocks,
              .background = W::kBackground,
              .frameColour = W::kFrame},
    kPickerElements};

// An entry of either queue: the name shown, and the host entry it stands for (-1: none, for
// the placeholders, "..\" and the drives).
struct PickerLine {
  Text<kNameWidth> name;
  Long host;
};

struct HostEntry {
  std::string shown;  // code page 437, whole
  fs::path path;
};

bool LessIgnoringCase(const HostEntry& a, const HostEntry& b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  const auto& x = a.shown;
  const auto& y = b.shown;
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
    if (lower(x[i]) != lower(y[i])) return lower(x[i]) < lower(y[i]);
  if (x.size() != y.size()) return x.size() < y.size();
  return x < y;
}

// "[-C-]": a drive letter between the marks.
bool IsDriveEntry(std::string_view e) {
  return e.size() == 5 && e.substr(0, 2) == "[-" && e.substr(3, 2) == "-]" && e[2] >= 'A' &&
         e[2] <= 'Z';
}

// Puts the host's current directory back when it goes out of scope.
class DirectoryKeeper {
 public:
  DirectoryKeeper() {
    std::error_code ec;
    start_ = fs::current_path(ec);
  }
  ~DirectoryKeeper() { Restore(); }
  DirectoryKeeper(const DirectoryKeeper&) = delete;
  DirectoryKeeper& operator=(const DirectoryKeeper&) = delete;
  void Restore() const {
    std::error_code ec;
    if (!start_.empty()) fs::current_path(start_, ec);
  }

 private:
  fs::path start_;
};

class FilePicker {
 public:
  explicit FilePicker(const TextViewer& viewer) : viewer_(viewer) {}
  void Run();

 private:
  bool FillLists();  // false: the folder lists nothing at all, and the picker leaves
  void Append(MemoryQueue& queue, PickerLine& line, std::string_view name, int host);
  void FreeQueues();
  void ShowDirectory();
  void OpenDirectoryEntry();
  bool ViewHighlighted();  // false: leave

  const TextViewer& viewer_;
  DirectoryKeeper keeper_;

  Text<5> mask_{};
  Text<30> shownDirectory_{};
  std::string directory_;  // DOS form, always ending with a backslash
  int focus_ = kMaskField;

  PickerLine fileLine_{};
  PickerLine directoryLine_{};
  MemoryQueue files_{fileLine_};
  MemoryQueue directories_{directoryLine_};
  std::vector<HostEntry> fileHosts_;
  std::vector<HostEntry> directoryHosts_;
};

void FilePicker::Append(MemoryQueue& queue, PickerLine& line, std::string_view name, int host) {
  line.name = name;
  line.host = host;
  queue.QueueAppend();
}

void FilePicker::FreeQueues() {
  files_.QueueFree();
  directories_.QueueFree();
  fileHosts_.clear();
  directoryHosts_.clear();
}

void FilePicker::ShowDirectory() {
  // A long path shows its end, where the folder's own name is.
  if (directory_.size() <= shownDirectory_.kSize) {
    shownDirectory_ = directory_;
  } else {
    shownDirectory_ = std::string(1, static_cast<char>(L::kCutMarkLeft)) +
                      directory_.substr(directory_.size() - (shownDirectory_.kSize - 1));
  }
}

bool FilePicker::FillLists() {
  const int remembered = focus_;
  FreeQueues();
  SetListChoice(kFilesField, 1);
  SetListTop(kFilesField, 1);
  SetListChoice(kDirectoriesField, 1);
  SetListTop(kDirectoriesField, 1);
  ShowDirectory();

  std::string pattern = directory_ + "*.*";
  FileSearch search;
  if (FindFirstFile(pattern, search, kAttributeDirectory) != 0) return false;
  if (pattern.size() != 6) Append(directories_, directoryLine_, kParent, -1);
  std::vector<HostEntry> found;
  do {
    if (search.IsDirectory() && search.HostName() != "." && search.HostName() != "..")
      found.push_back({search.DisplayName(), search.HostPath()});
  } while (FindNextFile(search) == 0);
  std::sort(found.begin(), found.end(), LessIgnoringCase);
  for (auto& e : found) {
    Append(directories_, directoryLine_, e.shown, static_cast<int>(directoryHosts_.size()));
    if (ErrorCode() != 0) break;  // out of memory: show what was gathered
    directoryHosts_.push_back(std::move(e));
  }
  for (int drive = 1; drive <= 26; ++drive) {
    if (!DrivePresent(drive)) continue;
    Append(directories_, directoryLine_, std::string("[-") + char('A' + drive - 1) + "-]", -1);
    if (ErrorCode() != 0) break;
  }

  Append(files_, fileLine_, kSearching, -1);
  DisplayFields();
  PresentScreen();
  files_.QueueFree();

  // A mask names files of this folder only: one with a path in it matches nothing.
  const std::string mask = Clip(mask_.view());
  found.clear();
  if (mask.find_first_of("\\/:") == std::string::npos &&
      FindFirstFile(directory_ + mask, search, 0) == 0) {
    do {
      if (!search.IsDirectory()) found.push_back({search.DisplayName(), search.HostPath()});
    } while (FindNextFile(search) == 0);
  }
  std::sort(found.begin(), found.end(), LessIgnoringCase);
  for (auto& e : found) {
    Append(files_, fileLine_, e.shown, static_cast<int>(fileHosts_.size()));
    if (ErrorCode() != 0) break;
    fileHosts_.push_back(std::move(e));
  }
  if (fileHosts_.empty()) Append(files_, fileLine_, kNoMatch, -1);
  DisplayFields();
  SelectField(remembered);
  return true;
}

void FilePicker::OpenDirectoryEntry() {
  const int n = ListChoice(kDirectoriesField);
  if (n <= 0) return;
  directories_.QueueGet(static_cast<std::size_t>(n));
  DIRECTORY_ENTRY = directoryLine_.name.view();
  const std::string entry = Clip(DIRECTORY_ENTRY.view());
  const int host = directoryLine_.host;
  if (IsDriveEntry(entry)) {
    const std::string drive = entry.substr(2, 1) + ":";
    if (!DriveReady(drive)) return;  // a drive not ready is ignored
    ChangeDirectory(drive);
  } else if (host >= 0 && static_cast<std::size_t>(host) < directoryHosts_.size()) {
    ChangeHostDirectory(directoryHosts_[static_cast<std::size_t>(host)].path);
  } else if (entry == kParent) {
    ChangeDirectory(directory_ + "..");
  }
  directory_ = CurrentDirectory();
  if (directory_.empty() || directory_.back() != '\\') directory_ += '\\';
  focus_ = kDirectoriesField;
}

bool FilePicker::ViewHighlighted() {
  const int n = ListChoice(kFilesField);
  if (n > 0) {
    files_.QueueGet(static_cast<std::size_t>(n));
    FILE_ENTRY = fileLine_.name.view();
  }
  const int host = n > 0 ? static_cast<int>(fileLine_.host) : -1;
  if (host < 0 || static_cast<std::size_t>(host) >= fileHosts_.size()) {
    SelectField(kDirectoriesField);  // "  NO MATCH  ": nothing to view here
    return true;
  }
  const HostEntry& file = fileHosts_[static_cast<std::size_t>(host)];
  const std::string name = directory_ + file.shown;
  std::error_code ec;
  auto resolved = DosToHost(name);
  if (name.size() > TEXT_FILE_NAME.kSize || !resolved || !fs::equivalent(*resolved, file.path, ec)) {
    SetMessageLines("This file's name cannot be passed to the", "viewer whole. Rename it to view it:",
                    file.shown);
    MessageBox();
    SelectField(kFilesField);
    return true;
  }
  TEXT_FILE_NAME = name;
  keeper_.Restore();
  FreeQueues();
  viewer_();
  ChangeDirectory(directory_);
  focus_ = kFilesField;
  return FillLists();
}

void FilePicker::Run() {
  ClearVariable(mask_);
  ClearVariable(shownDirectory_);
  ClearVariable(FILE_ENTRY);
  ClearVariable(DIRECTORY_ENTRY);
  ScreenHandle window = CreateScreen(kPickerScreen);
  BindScreen(window, mask_, shownDirectory_, files_, directories_);
  OpenScreen(window);

  mask_ = "*.*";
  directory_ = CurrentDirectory();
  if (directory_.empty() || directory_.back() != '\\') directory_ += '\\';
  if (!FillLists()) return;
  for (;;) {
    AcceptEvent();
    switch (CurrentField()) {
      case kMaskField:
        if (FieldChanged()) {
          focus_ = NextField() > 0 ? NextField() : kMaskField;
          if (!FillLists()) return;
        }
        break;
      case kFilesField:
        if (const int n = ListChoice(kFilesField); n > 0) {
          files_.QueueGet(static_cast<std::size_t>(n));
          FILE_ENTRY = fileLine_.name.view();
        }
        if (LastKey() == key::Enter || LastKey() == key::DoubleClick) {
          SelectField(kOkField);
          PressKey(key::Enter);
        }
        break;
      case kDirectoriesField:
        if (LastKey() == key::Enter || LastKey() == key::DoubleClick) {
          OpenDirectoryEntry();
          if (!FillLists()) return;
        }
        break;
      case kOkField:
        if (!ViewHighlighted()) return;
        break;
      case kCancelField:
        ClearVariable(TEXT_FILE_NAME);
        return;
      default:
        break;
    }
  }
}

}  // namespace

void PickTextFileWith(const TextViewer& viewer) {
  FilePicker(viewer).Run();
}

}  // namespace gw
