// Inside the list engine: the loaded lines of a list (the lines in the list box), with the
// highlighted line and the line on the box's top row.
//
// What stays true:
//   - Lines are in display order, each with the record pointer and KeyPosition it was read
//     with and the text the program composed for it.
//   - When there are lines, the highlighted line is on a row of the box (top <= choice <
//     top + rows), and the box is full whenever there are enough lines to fill it.
//   - WriteTo leaves the queue holding the heading entries and then the lines, and leaves the
//     queue's buffer variable as it found it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/screen/queue.h"

namespace gw::browse {

struct LoadedLine {
  std::int32_t pointer = 0;
  std::string position;  // KeyPosition in the list's key
  std::string text;
};

class ListPage {
 public:
  bool empty() const { return lines_.empty(); }
  int size() const { return static_cast<int>(lines_.size()); }
  const LoadedLine& line(int i) const { return lines_[static_cast<std::size_t>(i)]; }
  const LoadedLine& front() const { return lines_.front(); }
  const LoadedLine& back() const { return lines_.back(); }
  const LoadedLine& highlighted() const { return line(choice_); }
  int choice() const { return choice_; }
  int top() const { return top_; }
  int highlightRow() const { return choice_ - top_; }

  bool moreAbove = false;  // records may exist before the first line
  bool moreBelow = false;  // records may exist after the last line

  void Clear();
  // A new page: `above` (nearest first), the highlighted line, `below` (nearest first); the
  // highlight goes on box row `row` (from 0) as far as the lines allow.
  void Assemble(std::vector<LoadedLine> above, LoadedLine highlight, std::vector<LoadedLine> below,
                int row, int rows);
  // Takes the highlight and top from the list box (entry indexes into the page), clamped.
  void View(int choice, int top, int rows);

  // Returns false when the queue could not hold every line (error 8); the page then keeps the
  // lines that fit.
  bool WriteTo(MemoryQueue& queue, const std::vector<std::string>& headings, int rows);

 private:
  void place(int choice, int row, int rows);

  std::deque<LoadedLine> lines_;
  int choice_ = -1;
  int top_ = 0;
};

}  // namespace gw::browse
