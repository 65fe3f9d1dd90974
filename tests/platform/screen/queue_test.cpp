/*
 * Exercises MemoryQueue, which moves entries between a queue and one bound variable: adds take the
 * variable's present contents, and QueueGet fills it again. Ordinary queues are checked for sort
 * order, entry numbers, write-back and refused requests, and compact ones for trimming, refused
 * operations and a byte ceiling. The queue also remembers the entry last read, and QueuePut writes
 * to that one, so many tests depend on a get coming before the moves or deletes they check.
 * Results are read from ErrorCode() straight after a call and from the raw bytes that Entry()
 * returns.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/screen/queue.h"
#include "platform/text/fields.h"
#include "platform/text/number.h"

namespace gw {
namespace {

// One field of each type that sorts differently from its bytes.
struct Row {
  Text<3> name;
  Short shortValue;
  Long longValue;
  Packed<3, 2> amount;
  Byte tag;  // arrival number: shows stability, never a sort field below
};

// Sort fields are given as positions in this table, counted from 1, and a negative number sorts
// descending. Reordering the rows changes what the numbers in the tests mean: 4 is the amount and
// -2 is the short, descending.
constexpr FieldDesc kRowFields[] = {
    {"ROW:NAME", offsetof(Row, name), FieldType::Text, 3, 0},
    {"ROW:SHORT", offsetof(Row, shortValue), FieldType::Short, 2, 0},
    {"ROW:LONG", offsetof(Row, longValue), FieldType::Long, 4, 0},
    {"ROW:AMOUNT", offsetof(Row, amount), FieldType::Packed, 3, 2},
    {"ROW:TAG", offsetof(Row, tag), FieldType::Byte, 1, 0},
};

// Plain literals for one Row. The amount is in hundredths, so 150 is stored as 1.50 and -2 as
// -0.02.
struct Value {
  const char* name;
  int shortValue;
  int longValue;
  std::int64_t cents;
};

class QueueTest : public ::testing::Test {
 protected:
  // Declared before the queue because members are built in this order and the queue is bound to
  // this variable.
  Row row{};
  MemoryQueue queue{row, kRowFields};

  // A failed ASSERT here returns from this helper only, so the tag would stay unset while the
  // calling test goes on.
  void load(const Value& v, int tag) {
    row.name = v.name;
    row.shortValue = static_cast<std::int16_t>(v.shortValue);
    row.longValue = v.longValue;
    ASSERT_TRUE(StoreDecimal(row.amount, Number::FromUnits(v.cents, 2)));
    row.tag = static_cast<Byte>(tag);
  }
  void append(const char* name) {
    load({name, 0, 0, 0}, 0);
    queue.QueueAppend();
    ASSERT_EQ(ErrorCode(), 0);
  }
  // The tags of the entries, in queue order.
  std::vector<int> tags() {
    std::vector<int> out;
    for (std::size_t i = 0; i < queue.QueueCount(); ++i) {
      // The cast keeps tags above 127 from turning negative where char is signed.
      out.push_back(static_cast<unsigned char>(queue.Entry(i)[offsetof(Row, tag)]));
    }
    return out;
  }
  // The name is the first member of Row, so the first three bytes of an entry are its text with
  // trailing blanks: "a" comes back as "a  ".
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < queue.QueueCount(); ++i)
      out.emplace_back(queue.Entry(i).substr(0, 3));
    return out;
  }
};

// At most two sort fields per case, since the loop below passes on no more than the first two. The
// expected tags name arrivals: in the first case "b", "\x80", "a", "B" are 1 to 4, and byte order
// B, a, b, \x80 gives 4, 3, 1, 2.
struct SortCase {
  const char* what;
  std::vector<int> sortFields;
  std::vector<Value> arrivals;  // tagged 1, 2, 3... in this order
  std::vector<int> expectedTags;
};

// The values are chosen so that a plain byte comparison would fail. As little-endian shorts, 256
// is 00 01 and 1 is 01 00, so bytes would put 256 first, while signed order is -300, -1, 1, 256.
TEST_F(QueueTest, AddSortedOrdersByFieldTypeAndKeepsArrivalOrderOfEquals) {
  const SortCase cases[] = {
      {"text as bytes, 0x80 after ASCII",
       {1},
       {{"b", 0, 0, 0}, {"\x80", 0, 0, 0}, {"a", 0, 0, 0}, {"B", 0, 0, 0}},
       {4, 3, 1, 2}},
      {"text descending", {-1}, {{"a", 0, 0, 0}, {"c", 0, 0, 0}, {"b", 0, 0, 0}}, {2, 3, 1}},
      {"short is signed, not little-endian bytes",
       {2},
       {{"", 256, 0, 0}, {"", -1, 0, 0}, {"", 1, 0, 0}, {"", -300, 0, 0}},
       {4, 2, 3, 1}},
      {"long descending", {-3}, {{"", 0, -70000, 0}, {"", 0, 70000, 0}, {"", 0, 0, 0}}, {2, 3, 1}},
      {"packed decimals numerically, negatives first",
       {4},
       {{"", 0, 0, 150}, {"", 0, 0, -2}, {"", 0, 0, 99}, {"", 0, 0, -1000}, {"", 0, 0, 0}},
       {4, 2, 5, 3, 1}},
      {"equal keys keep arrival order ascending",
       {2},
       {{"", 5, 0, 0}, {"", 1, 0, 0}, {"", 5, 0, 0}, {"", 1, 0, 0}, {"", 5, 0, 0}},
       {2, 4, 1, 3, 5}},
      {"equal keys keep arrival order descending",
       {-2},
       {{"", 5, 0, 0}, {"", 1, 0, 0}, {"", 5, 0, 0}, {"", 1, 0, 0}},
       {1, 3, 2, 4}},
      {"second field breaks ties of the first",
       {1, -2},
       {{"x", 1, 0, 0}, {"a", 1, 0, 0}, {"x", 9, 0, 0}, {"a", 3, 0, 0}},
       {4, 2, 3, 1}},
      {"no sort fields: arrival order", {}, {{"c", 0, 0, 0}, {"a", 0, 0, 0}}, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one queue, so each must start from an empty one.
    queue.QueueFree();
    int tag = 0;
    for (const auto& v : c.arrivals) {
      load(v, ++tag);
      // The fields go in as a braced list, whose length is fixed when compiling, so each length
      // needs a call of its own.
      switch (c.sortFields.size()) {
        case 0:
          queue.QueueAddSorted({});
          break;
        case 1:
          queue.QueueAddSorted({c.sortFields[0]});
          break;
        default:
          queue.QueueAddSorted({c.sortFields[0], c.sortFields[1]});
          break;
      }
      ASSERT_EQ(ErrorCode(), 0) << ErrorText();
    }
    EXPECT_EQ(tags(), c.expectedTags);
  }
}

TEST_F(QueueTest, GetPutAndInsertAtFollowEntryNumbersFromOne) {
  append("aaa");
  append("ccc");
  load({"bbb", 0, 0, 0}, 0);
  // The new entry takes the number given and pushes the old holder back: "bbb" becomes 2 and "ccc"
  // moves to 3.
  queue.QueueInsertAt(2);
  load({"000", 0, 0, 0}, 0);
  queue.QueueInsertAt(1);
  EXPECT_EQ(names(), (std::vector<std::string>{"000", "aaa", "bbb", "ccc"}));

  queue.QueueGet(3);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(row.name.view(), "bbb");
  row.name = "BBB";
  queue.QueuePut();
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"000", "aaa", "BBB", "ccc"}));
}

TEST_F(QueueTest, PutWritesTheEntryLastReadEvenAfterItMoved) {
  append("ccc");
  append("aaa");
  append("bbb");
  queue.QueueGet(2);  // "aaa"
  load({"!!!", 0, 0, 0}, 0);
  queue.QueueInsertAt(1);  // "aaa" is now entry 3
  queue.QueueSort();       // "!!!", "aaa", "bbb", "ccc": "aaa" is entry 2
  row.name = "zzz";
  // Following only the insert would write to entry 3, which is "bbb" after the sort.
  queue.QueuePut();
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"!!!", "zzz", "bbb", "ccc"}));
}

TEST_F(QueueTest, DeleteClosesTheGapAndPutFollowsTheEntryLastRead) {
  for (const char* name : {"aaa", "bbb", "ccc", "ddd"}) append(name);
  queue.QueueGet(3);  // "ccc"
  // "ccc" moves from 3 to 2, and the put below must follow it there.
  queue.QueueDelete(1);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"bbb", "ccc", "ddd"}));
  row.name = "CCC";
  queue.QueuePut();
  EXPECT_EQ(names(), (std::vector<std::string>{"bbb", "CCC", "ddd"}));
  queue.QueueDelete(2);  // the entry last read: nothing is left to write back
  queue.QueuePut();
  EXPECT_EQ(ErrorCode(), 35);
  // Two entries are left, so 3 is just past the end.
  queue.QueueDelete(3);
  EXPECT_EQ(ErrorCode(), 33);
  EXPECT_EQ(names(), (std::vector<std::string>{"bbb", "ddd"}));
}

// No sort fields are given, so the name decides, being first in Row with the rest zero. "a"
// precedes "ab" because its padding blank is lower than "b".
TEST_F(QueueTest, SortComparesWholeEntriesAsUnsignedBytes) {
  append("b");
  append("\xE9");  // code page 437 e-acute sorts after every ASCII letter
  append("a");
  append("ab");
  queue.QueueSort();
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"a  ", "ab ", "b  ", "\xE9  "}));
}

TEST_F(QueueTest, BadRequestsSetAClearErrorAndChangeNothing) {
  append("aaa");
  append("bbb");
  struct Case {
    const char* what;
    void (*run)(MemoryQueue&);
    int code;
  };
  // With two entries, inserting at 3 would still be an append, so 4 is the first bad number. Both
  // gets fail and so leave no entry remembered, which the last case needs to obtain 35.
  const Case cases[] = {
      {"get 0", [](MemoryQueue& q) { q.QueueGet(0); }, 33},
      {"get past the end", [](MemoryQueue& q) { q.QueueGet(3); }, 33},
      {"insert past the end + 1", [](MemoryQueue& q) { q.QueueInsertAt(4); }, 33},
      {"insert at 0", [](MemoryQueue& q) { q.QueueInsertAt(0); }, 33},
      {"sort field 0", [](MemoryQueue& q) { q.QueueAddSorted({0}); }, 33},
      {"sort field past the list",
       [](MemoryQueue& q) {
         // The first field is valid and the second is one past the five in the table, so the whole
         // list must be checked.
         q.QueueAddSorted({1, -6});
       },
       33},
      {"put before any get", [](MemoryQueue& q) { q.QueuePut(); }, 35},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set anew for each case, so a failed get that overwrote the variable would show.
    row.name = "new";
    c.run(queue);
    EXPECT_EQ(ErrorCode(), c.code);
    EXPECT_NE(ErrorText(), StandardErrorText(0));
    EXPECT_EQ(row.name.view(), "new");
    EXPECT_EQ(names(), (std::vector<std::string>{"aaa", "bbb"}));
  }
  queue.QueueGet(1);
  queue.QueueFree();
  queue.QueuePut();
  EXPECT_EQ(ErrorCode(), 35) << "QueueFree forgets the entry last read";
}

TEST_F(QueueTest, EntryLimitFailsEveryAddWithCode8AndLeavesTheQueue) {
  queue.SetEntryLimit(2);
  append("bbb");
  append("ddd");
  // Read before the failing adds, so that the put further down can show they did not disturb the
  // remembered entry.
  queue.QueueGet(2);
  struct Case {
    const char* what;
    void (*run)(MemoryQueue&);
  };
  const Case cases[] = {
      {"append", [](MemoryQueue& q) { q.QueueAppend(); }},
      {"insert", [](MemoryQueue& q) { q.QueueInsertAt(1); }},
      {"sorted at the end", [](MemoryQueue& q) { q.QueueAddSorted({1}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    load({"zzz", 0, 0, 0}, 0);
    c.run(queue);
    EXPECT_EQ(ErrorCode(), 8);
    EXPECT_EQ(ErrorText(), "Not enough memory");
    EXPECT_EQ(names(), (std::vector<std::string>{"bbb", "ddd"}));
  }
  // "ccc" belongs between "bbb" and "ddd", so this add would have to shift an entry if it were not
  // refused.
  load({"ccc", 0, 0, 0}, 0);
  queue.QueueAddSorted({1});
  EXPECT_EQ(ErrorCode(), 8) << "sorted into the middle";
  row.name = "DDD";
  queue.QueuePut();
  EXPECT_EQ(names(), (std::vector<std::string>{"bbb", "DDD"})) << "failed adds moved nothing";

  queue.QueueFree();
  EXPECT_EQ(queue.QueueCount(), 0u);
  append("aaa");  // the limit counts entries held, not adds made
}

TEST_F(QueueTest, ReserveKeepsTheEntriesAndReportsRoomThatCannotBeHad) {
  append("aaa");
  append("bbb");
  queue.QueueReserve(1000);
  EXPECT_EQ(ErrorCode(), 0);
  append("ccc");
  EXPECT_EQ(names(), (std::vector<std::string>{"aaa", "bbb", "ccc"}));
  // This many entries of more than two bytes each exceeds what size_t can count, so the request
  // fails on every machine.
  queue.QueueReserve(static_cast<std::size_t>(-1) / 2);
  EXPECT_EQ(ErrorCode(), 8);
  EXPECT_EQ(names(), (std::vector<std::string>{"aaa", "bbb", "ccc"}));
}

TEST_F(QueueTest, EntryOutsideTheQueueIsEmpty) {
  append("aaa");
  // Entry() counts from 0, unlike QueueGet, QueueInsertAt and QueueDelete, which count from 1.
  EXPECT_EQ(queue.Entry(0).size(), sizeof(Row));
  EXPECT_TRUE(queue.Entry(1).empty());
}

}  // namespace
}  // namespace gw

namespace gw {
namespace {

// A compact queue holds each entry without its trailing blanks and gives them back on read.
TEST(CompactQueueTest, KeepsLinesWithoutTrailingBlanksAndReadsThemBackPadded) {
  Text<10> line{};
  MemoryQueue queue(line);
  queue.MakeCompact(std::size_t{4} << 20);
  for (const char* text : {"abc", "", "full line!", " lead"}) {
    line = text;
    queue.QueueAppend();
    ASSERT_EQ(ErrorCode(), 0);
  }
  EXPECT_EQ(queue.Entry(0), "abc");
  // An all-blank line takes no bytes, yet is still an entry. Entry() is also empty past the end,
  // so only QueueCount() tells the two apart.
  EXPECT_EQ(queue.Entry(1), "");
  EXPECT_EQ(queue.Entry(3), " lead");
  EXPECT_EQ(queue.LongestEntry(), 10u);
  queue.QueueGet(1);
  EXPECT_EQ(line.view(), "abc       ");
  queue.QueueGet(3);
  EXPECT_EQ(line.view(), "full line!");
}

TEST(CompactQueueTest, OffersOnlyAppendingAndRefusesTheRest) {
  Text<4> line{};
  MemoryQueue queue(line);
  queue.MakeCompact(std::size_t{4} << 20);
  line = "a";
  queue.QueueAppend();
  // With an entry already read, the put below is refused for being on a compact queue (33), not
  // for lack of a read entry (35).
  queue.QueueGet(1);
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"insert before the end", [&] { queue.QueueInsertAt(1); }},
      {"put", [&] { queue.QueuePut(); }},
      {"sort", [&] { queue.QueueSort(); }},
      {"add sorted", [&] { queue.QueueAddSorted({}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.call();
    EXPECT_EQ(ErrorCode(), 33);
    EXPECT_EQ(queue.QueueCount(), 1u);
    EXPECT_EQ(queue.Entry(0), "a");
  }
  Text<4> other{};
  MemoryQueue filled(other);
  filled.QueueAppend();
  filled.MakeCompact(1 << 20);
  EXPECT_EQ(ErrorCode(), 33);  // only while empty
  EXPECT_FALSE(filled.IsCompact());
}

// The ceiling counts blocks and index alike: the add that would pass it fails with 8 and the
// queue keeps every entry it had; freeing gives the memory back.
// Whatever the ceiling, the queue holds most of what fits under it (a ceiling that is no whole
// number of blocks included), and never more.
TEST(CompactQueueTest, TheByteCeilingStopsAddsWithCode8AndFreeReleasesEverything) {
  struct Case {
    std::size_t ceiling;
    std::size_t lineBytes;
  };
  const Case cases[] = {{std::size_t{2} << 20, 200},
                        {std::size_t{1} << 20, 99},
                        {std::size_t{3} << 19, 200},
                        {std::size_t{1} << 16, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ceiling) + " bytes, lines of " + std::to_string(c.lineBytes));
    Text<200> line{};
    MemoryQueue queue(line);
    queue.MakeCompact(c.ceiling);
    line = std::string(c.lineBytes, 'x');
    std::size_t added = 0;
    // The bound ends the loop if the ceiling never stops it. For 2 MiB and 200-byte lines, 2097152
    // / 206 is 10180 lines, and two thirds of that requires more than 6786 to be added.
    while (added < 1000000) {
      queue.QueueAppend();
      if (ErrorCode() != 0) break;
      ++added;
    }
    EXPECT_EQ(ErrorCode(), 8);
    // Each line costs its bytes and six of index; two thirds of the ceiling at least is used
    // (the index grows by doubling).
    EXPECT_GT(added, c.ceiling / (c.lineBytes + 6) * 2 / 3);
    EXPECT_LE(queue.BytesHeld(), c.ceiling);
    EXPECT_EQ(queue.QueueCount(), added);
    // The last line accepted must still be whole after the add that failed.
    EXPECT_EQ(queue.Entry(added - 1), std::string(c.lineBytes, 'x'));
    queue.QueueFree();
    EXPECT_EQ(queue.QueueCount(), 0u);
    EXPECT_EQ(queue.BytesHeld(), 0u);
  }
}

}  // namespace
}  // namespace gw
