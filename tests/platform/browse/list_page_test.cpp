// The loaded lines of a list on their own: where a new page puts the highlight, and a queue
// that runs out of room.
#include "platform/browse/list_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/error.h"

namespace gw::browse {
namespace {

constexpr int kRows = 4;

std::vector<LoadedLine> linesFrom(int first, int count, int step = 1) {
  std::vector<LoadedLine> lines;
  for (int i = 0; i < count; ++i) {
    const int n = first + i * step;
    lines.push_back({n, "pos" + std::to_string(n), "line " + std::to_string(n)});
  }
  return lines;
}

LoadedLine lineOf(int n) {
  return linesFrom(n, 1).front();
}

TEST(ListPageTest, ANewPageKeepsTheBoxFullAndTheHighlightOnItsRow) {
  struct Case {
    const char* what;
    int above, below, row;
    int top;  // pointer on the top row; the highlight is 100
  };
  const Case cases[] = {
      {"room on both sides", 3, 3, 2, 98},
      {"at the start", 0, 5, 2, 100},
      {"near the end: the box fills from above", 4, 1, 1, 98},
      {"a row past the box", 3, 3, 9, 97},
      {"too few lines for the box", 1, 1, 3, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListPage page;
    page.Assemble(linesFrom(99, c.above, -1), lineOf(100), linesFrom(101, c.below), c.row, kRows);
    EXPECT_EQ(page.highlighted().pointer, 100);
    EXPECT_EQ(page.line(page.top()).pointer, c.top);
    EXPECT_EQ(page.line(0).pointer, 100 - c.above) << "above comes nearest first";
  }
}

TEST(ListPageTest, TheQueueGetsHeadingsThenLinesAndKeepsItsBuffer) {
  Text<10> line;
  line = "program's";
  MemoryQueue queue(line);
  ListPage page;
  page.Assemble({}, lineOf(1), linesFrom(2, 4), 0, kRows);
  ASSERT_TRUE(page.WriteTo(queue, {"HEADING"}, kRows));
  ASSERT_EQ(queue.QueueCount(), 6u);
  EXPECT_EQ(queue.Entry(0), "HEADING   ");
  EXPECT_EQ(queue.Entry(1), "line 1    ");
  EXPECT_EQ(queue.Entry(5), "line 5    ");
  EXPECT_EQ(line.view(), "program's ");

  // A queue that holds only four entries keeps the heading and three lines.
  queue.SetEntryLimit(4);
  page.Assemble(linesFrom(4, 4, -1), lineOf(5), {}, 3, kRows);
  page.moreBelow = false;
  EXPECT_FALSE(page.WriteTo(queue, {"HEADING"}, kRows));
  EXPECT_EQ(ErrorCode(), 8);
  EXPECT_EQ(queue.QueueCount(), 4u);
  EXPECT_EQ(page.size(), 3);
  EXPECT_TRUE(page.moreBelow) << "the lines that did not fit are still to come";
  EXPECT_EQ(page.highlighted().pointer, 3) << "the highlight stays on a line that is there";
}

}  // namespace
}  // namespace gw::browse
