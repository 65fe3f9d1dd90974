/*
 * Plays a script of steps against a screen held in memory. Feed appends to steps_, and next_ marks
 * the first step not yet used; NextEvent walks on from there, running checkpoints and honouring
 * pauses, until it has an event or must report a time-out. Present replaces shown_, and the
 * reading methods look only at that copy, so drawing done since the last Present is not visible to
 * them.
 */
#include "platform/screen/headless_backend.h"

#include "platform/text/cp437.h"

namespace gw {

KeyScript::KeyScript(KeyCode key) {
  steps_.push_back(InputEvent{key});
}

KeyScript& KeyScript::operator+=(const KeyScript& more) {
  steps_.insert(steps_.end(), more.steps_.begin(), more.steps_.end());
  return *this;
}

KeyScript Keys(std::string_view text) {
  KeyScript script;
  // The bytes are taken as unsigned so that 0x80 to 0xFF become those same key codes and are not
  // sign-extended.
  for (unsigned char c : text)
    script.steps().emplace_back(std::in_place_type<InputEvent>, InputEvent{c});
  return script;
}

KeyScript Click(int row, int column, KeyCode button) {
  KeyScript script;
  // Scripts count from 1 but events from 0: Click(3, 10) yields row 2, column 9.
  script.steps().emplace_back(std::in_place_type<InputEvent>,
                              InputEvent{button, row - 1, column - 1});
  return script;
}

KeyScript DoubleClickAt(int row, int column) {
  return Click(row, column, key::DoubleClick);
}

KeyScript Pause(int polls) {
  KeyScript script;
  script.steps().push_back(KeyScript::Pause{polls < 0 ? 0 : polls});
  return script;
}

KeyScript Checkpoint(KeyScript::Checkpoint check) {
  KeyScript script;
  script.steps().push_back(std::move(check));
  return script;
}

HeadlessBackend::HeadlessBackend(int rows, int columns)
    : rows_(rows), columns_(columns), shown_(rows, columns) {}

void HeadlessBackend::Feed(const KeyScript& script) {
  steps_.insert(steps_.end(), script.steps().begin(), script.steps().end());
}

// Changes only what Rows and Columns report. shown_ keeps its old size until a canvas of another
// size is presented, and no Resize event is queued.
void HeadlessBackend::SetTerminalSize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
}

void HeadlessBackend::Present(const Canvas& canvas, const Cursor& cursor) {
  ++presents_;
  if (canvas.rows() != shown_.rows() || canvas.columns() != shown_.columns()) {
    // Cells of differently sized canvases cannot be matched by index, so all of them count as
    // sent: 2000 for 25 by 80.
    cellsSent_ += static_cast<long>(canvas.cells().size());
    shown_ = canvas;
  } else {
    const auto& a = canvas.cells();
    const auto& b = shown_.cells();
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!(a[i] == b[i])) ++cellsSent_;
    shown_ = canvas;
  }
  cursor_ = cursor;
}

std::optional<InputEvent> HeadlessBackend::NextEvent(int timeoutMs) {
  // Any timeout that is not negative is a poll: it returns at once, however long the time given.
  const bool waiting = timeoutMs < 0;
  for (;;) {
    if (next_ >= steps_.size()) {
      if (!waiting) return std::nullopt;
      if (whenEmpty_) whenEmpty_(*this);
      if (next_ >= steps_.size())
        throw ScriptExhausted("the key script ran out while the program waits for a key:\n" +
                              ScreenText());
      continue;
    }
    KeyScript::Step& step = steps_[next_];
    if (auto* event = std::get_if<InputEvent>(&step)) {
      ++next_;
      return *event;
    }
    if (auto* pause = std::get_if<KeyScript::Pause>(&step)) {
      if (waiting) {
        ++next_;
        continue;
      }
      // Pause(2) answers two polls with nullopt, and the second also steps past it, so the third
      // poll sees what follows. A count of 0 is never stepped past here, only by a waiting read.
      if (pause->polls > 0 && --pause->polls == 0) ++next_;
      return std::nullopt;
    }
    // A checkpoint: take it out of the script before it runs, as it may feed more.
    KeyScript::Checkpoint check = std::move(std::get<KeyScript::Checkpoint>(step));
    // Stepping on before the call keeps a checkpoint that itself reads input from meeting itself
    // again.
    ++next_;
    if (check) check(*this);
  }
}

std::string HeadlessBackend::ScreenText() const {
  std::string out;
  for (int r = 1; r <= shown_.rows(); ++r) {
    for (int c = 0; c < shown_.columns(); ++c) {
      const std::uint8_t ch = shown_.at(r - 1, c).ch;
      out += Cp437ToUtf8(std::string_view(reinterpret_cast<const char*>(&ch), 1));
    }
    out += '\n';
  }
  return out;
}

std::string HeadlessBackend::ScreenBytes() const {
  std::string out;
  for (int r = 0; r < shown_.rows(); ++r) {
    for (int c = 0; c < shown_.columns(); ++c) out += static_cast<char>(shown_.at(r, c).ch);
    out += '\n';
  }
  return out;
}

std::string HeadlessBackend::Row(int row) const {
  if (row < 1 || row > shown_.rows()) return {};
  std::string bytes;
  for (int c = 0; c < shown_.columns(); ++c) bytes += static_cast<char>(shown_.at(row - 1, c).ch);
  while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  return Cp437ToUtf8(bytes);
}

std::uint8_t HeadlessBackend::CharAt(int row, int column) const {
  if (row < 1 || column < 1 || row > shown_.rows() || column > shown_.columns()) return 0;
  return shown_.at(row - 1, column - 1).ch;
}

std::uint8_t HeadlessBackend::AttributeAt(int row, int column) const {
  if (row < 1 || column < 1 || row > shown_.rows() || column > shown_.columns()) return 0;
  return shown_.at(row - 1, column - 1).attr;
}

std::optional<std::pair<int, int>> HeadlessBackend::Find(std::string_view utf8) const {
  // The search runs on code page bytes, one per cell, so the offset found is the column; in UTF-8
  // a box character would take several bytes and shift it. Each row is searched alone, so text
  // that wraps onto the next row is not found.
  const std::string needle = Utf8ToCp437(utf8);
  if (needle.empty()) return std::nullopt;
  for (int r = 0; r < shown_.rows(); ++r) {
    std::string bytes;
    for (int c = 0; c < shown_.columns(); ++c) bytes += static_cast<char>(shown_.at(r, c).ch);
    const auto at = bytes.find(needle);
    if (at != std::string::npos) return std::pair<int, int>(r + 1, static_cast<int>(at) + 1);
  }
  return std::nullopt;
}

}  // namespace gw
