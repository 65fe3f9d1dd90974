// The headless back end: a terminal that exists only in memory, for tests and benchmarks.
// Keys come from a script; what was last presented can be read back as text and attributes at
// any moment, also from a checkpoint that runs while a procedure waits in AcceptEvent.
//
// What stays true:
//   - Nothing ever blocks. A wait for input with the script used up first calls the
//     when-empty hook (which may feed more keys); if that leaves the script empty, it throws
//     ScriptExhausted, whose text shows the screen, so a test fails instead of hanging.
//   - A poll (KeyWaiting) sees the script's keys as already typed, up to the next Pause: a
//     Pause(n) hides what follows from the next n polls, a Pause() from every poll until the
//     program waits for a key.
//   - Present copies the canvas and counts the cells that differ from the last presentation,
//     as a real terminal back end sends only those.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/screen/backend.h"

namespace gw {

class HeadlessBackend;

// A script of input: keys, pointer events, pauses and checkpoints, joined with +.
class KeyScript {
 public:
  struct Pause {
    int polls = 0;  // 0: until the program waits
  };
  using Checkpoint = std::function<void(HeadlessBackend&)>;
  using Step = std::variant<InputEvent, Pause, Checkpoint>;

  KeyScript() = default;
  KeyScript(KeyCode key);  // NOLINT: implicit, so Keys("12") + key::Tab reads naturally

  KeyScript& operator+=(const KeyScript& more);
  friend KeyScript operator+(KeyScript a, const KeyScript& b) { return a += b; }

  const std::vector<Step>& steps() const { return steps_; }
  std::vector<Step>& steps() { return steps_; }

 private:
  std::vector<Step> steps_;
};

// Each byte of the code page 437 text typed as a key.
KeyScript Keys(std::string_view text);
// A pointer event at a screen row and column counted from 1.
KeyScript Click(int row, int column, KeyCode button = key::MouseLeft);
KeyScript DoubleClickAt(int row, int column);
// Polls (KeyWaiting) find no key here (n of them, or all until a waiting read when n is 0); a
// waiting read passes over it.
KeyScript Pause(int polls = 0);
// Runs when the script reaches this point, before the next key is handed out.
KeyScript Checkpoint(KeyScript::Checkpoint check);

class ScriptExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(int rows = 25, int columns = 80);

  void Feed(const KeyScript& script);  // appended to what is left
  bool ScriptDone() const { return next_ >= steps_.size(); }
  // Runs when a waiting read finds the script empty; it may Feed more.
  void SetWhenEmpty(std::function<void(HeadlessBackend&)> hook) { whenEmpty_ = std::move(hook); }
  void SetTerminalSize(int rows, int columns);

  // What was last presented.
  const Canvas& Shown() const { return shown_; }
  const Cursor& ShownCursor() const { return cursor_; }
  // The rows as UTF-8 (or raw code page 437), each ended by '\n'.
  std::string ScreenText() const;
  std::string ScreenBytes() const;
  // One row from 1, UTF-8, without trailing blanks.
  std::string Row(int row) const;
  std::uint8_t CharAt(int row, int column) const;       // from 1
  std::uint8_t AttributeAt(int row, int column) const;  // from 1
  // Where a UTF-8 text first appears on the shown screen: (row, column) from 1, or nullopt.
  std::optional<std::pair<int, int>> Find(std::string_view utf8) const;

  int presentCount() const { return presents_; }
  long cellsSent() const { return cellsSent_; }

  int Rows() const override { return rows_; }
  int Columns() const override { return columns_; }
  void Present(const Canvas& canvas, const Cursor& cursor) override;
  std::optional<InputEvent> NextEvent(int timeoutMs) override;
  void Shutdown() override {}

 private:
  int rows_;
  int columns_;
  Canvas shown_;
  Cursor cursor_;
  std::vector<KeyScript::Step> steps_;
  std::size_t next_ = 0;
  std::function<void(HeadlessBackend&)> whenEmpty_;
  int presents_ = 0;
  long cellsSent_ = 0;
};

}  // namespace gw
