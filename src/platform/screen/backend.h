// The small interface between the screen model and a real or simulated terminal. The model
// draws into a Canvas of cells; once per turn of the event loop it hands the canvas to the
// back end, which sends only what changed since it last presented. Input arrives as events
// carrying the platform's key codes (keys.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/screen/keys.h"

namespace gw {

struct Cell {
  std::uint8_t ch = ' ';     // code page 437
  std::uint8_t attr = 0x07;  // PC attribute: background high nibble, foreground low nibble
  friend bool operator==(const Cell&, const Cell&) = default;
};

class Canvas {
 public:
  Canvas(int rows = 25, int columns = 80) { Resize(rows, columns); }
  void Resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    cells_.assign(static_cast<std::size_t>(rows) * columns, Cell{});
  }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // Rows and columns from 0.
  Cell& at(int row, int column) { return cells_[static_cast<std::size_t>(row) * columns_ + column]; }
  const Cell& at(int row, int column) const {
    return cells_[static_cast<std::size_t>(row) * columns_ + column];
  }
  const std::vector<Cell>& cells() const { return cells_; }

 private:
  int rows_ = 0;
  int columns_ = 0;
  std::vector<Cell> cells_;
};

struct InputEvent {
  KeyCode key = 0;
  int row = -1;     // pointer events: screen row and column from 0
  int column = -1;
};

struct Cursor {
  int row = 0;
  int column = 0;
  bool visible = false;
  bool insert = false;  // insert mode: the back end may show a different cursor shape
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Terminal size in cells (the headless back end: whatever the test set).
  virtual int Rows() const = 0;
  virtual int Columns() const = 0;
  // Shows the canvas: sends the cells that differ from the last presented canvas.
  virtual void Present(const Canvas& canvas, const Cursor& cursor) = 0;
  // Next input event; waits at most timeoutMs (negative: no limit). nullopt on time-out.
  virtual std::optional<InputEvent> NextEvent(int timeoutMs) = 0;
  // Restores the terminal; safe to call twice.
  virtual void Shutdown() = 0;
};

}  // namespace gw
