/*
 * Assembles a page of list lines, keeps its highlight and top row consistent, and copies it into
 * the list box's queue. Assemble and WriteTo both settle the highlight through place, while View
 * takes over a position the list box already has. WriteTo can shorten the page, so callers should
 * read the lines and moreBelow again after it.
 */
#include "platform/browse/list_page.h"

#include <algorithm>
#include <cstring>

#include "platform/error.h"

namespace gw::browse {

void ListPage::Clear() {
  lines_.clear();
  choice_ = -1;
  top_ = 0;
  moreAbove = false;
  moreBelow = false;
}

// With 10 lines, 4 rows, choice 8 and row 0, the wanted top 8 is cut to 6, so the highlight lands
// on row 2.
void ListPage::place(int choice, int row, int rows) {
  if (lines_.empty()) {
    choice_ = -1;
    top_ = 0;
    return;
  }
  rows = std::max(rows, 1);
  choice_ = std::clamp(choice, 0, size() - 1);
  row = std::clamp(row, 0, rows - 1);
  // Keep the box full: the top never leaves fewer than `rows` lines below it.
  top_ = std::clamp(choice_ - row, 0, std::max(0, size() - rows));
  top_ = std::clamp(top_, std::max(0, choice_ - rows + 1), choice_);
}

void ListPage::Assemble(std::vector<LoadedLine> above, LoadedLine highlight,
                        std::vector<LoadedLine> below, int row, int rows) {
  lines_.clear();
  // `above` comes nearest first, so walking it backwards gives display order.
  for (auto it = above.rbegin(); it != above.rend(); ++it) lines_.push_back(std::move(*it));
  const int choice = size();
  lines_.push_back(std::move(highlight));
  for (LoadedLine& l : below) lines_.push_back(std::move(l));
  place(choice, row, rows);
}

// With choice 7 and 5 rows, top is held within 3 to 7.
void ListPage::View(int choice, int top, int rows) {
  if (lines_.empty()) return;
  choice_ = std::clamp(choice, 0, size() - 1);
  top_ = std::clamp(top, std::max(0, choice_ - std::max(rows, 1) + 1), choice_);
}

bool ListPage::WriteTo(MemoryQueue& queue, const std::vector<std::string>& headings, int rows) {
  const std::span<unsigned char> buffer = queue.Buffer();
  const std::string saved(buffer.begin(), buffer.end());
  // Blanks first, so a short text leaves nothing of the previous entry; a long one is cut at the
  // buffer's size.
  const auto put = [&](const std::string& text) {
    std::memset(buffer.data(), ' ', buffer.size());
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), buffer.size()));
    queue.QueueAppend();
    return ErrorCode() == 0;
  };
  queue.QueueFree();
  bool whole = true;
  for (const std::string& h : headings) whole = whole && put(h);
  std::size_t written = 0;
  while (whole && written < lines_.size()) {
    if (!put(lines_[written].text)) break;
    ++written;
  }
  if (written < lines_.size()) {
    whole = false;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(written), lines_.end());
    moreBelow = true;
    if (lines_.empty()) {
      choice_ = -1;
      top_ = 0;
    } else {
      place(choice_, highlightRow(), rows);
    }
  }
  std::memcpy(buffer.data(), saved.data(), buffer.size());
  return whole;
}

}  // namespace gw::browse
