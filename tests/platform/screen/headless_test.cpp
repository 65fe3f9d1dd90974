// The headless back end: scripts, pauses, checkpoints, and a script that runs out.
#include <gtest/gtest.h>

#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"

namespace gw {
namespace {

TEST(HeadlessBackend, AScriptHandsOutItsEventsInOrder) {
  HeadlessBackend b;
  b.Feed(Keys("a\xE9") + key::Tab + Click(3, 4));
  // The byte 0xE9 must come out as 0xE9, not as a negative number where char is signed.
  const KeyCode expected[] = {'a', 0xE9, key::Tab, key::MouseLeft};
  for (KeyCode k : expected) {
    auto ev = b.NextEvent(-1);
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->key, k);
  }
  EXPECT_TRUE(b.ScriptDone());
}

TEST(HeadlessBackend, PausesHideKeysFromPollsOnly) {
  HeadlessBackend b;
  // Pause(2) answers two polls with no key, so the third gets Enter. Pause() has no count and
  // gives way to NextEvent(-1).
  b.Feed(Pause(2) + key::Enter + Pause() + key::Esc);
  EXPECT_FALSE(b.NextEvent(0));
  EXPECT_FALSE(b.NextEvent(0));
  EXPECT_EQ(b.NextEvent(0)->key, key::Enter);
  EXPECT_FALSE(b.NextEvent(0));
  EXPECT_FALSE(b.NextEvent(0)) << "an open pause lasts until a waiting read";
  EXPECT_EQ(b.NextEvent(-1)->key, key::Esc);
  EXPECT_FALSE(b.NextEvent(0)) << "an empty script is only no key for a poll";
}

TEST(HeadlessBackend, ARunOutScriptThrowsWithTheScreenInsteadOfWaiting) {
  HeadlessBackend b;
  // The session makes b the back end of ShowText and ReadKey, and is declared after b so that it
  // is destroyed first.
  ScreenSession session(b);
  ShowText(5, 10, "where it stopped");
  b.Feed(Keys("x"));
  try {
    ReadKey();
    ReadKey();
    FAIL() << "no exception";
  } catch (const ScriptExhausted& e) {
    EXPECT_NE(std::string(e.what()).find("where it stopped"), std::string::npos);
  }
}

TEST(HeadlessBackend, CheckpointsAndTheEmptyHookMayFeedMore) {
  HeadlessBackend b;
  ScreenSession session(b);
  int empties = 0;
  b.SetWhenEmpty([&](HeadlessBackend& self) {
    if (++empties == 1) self.Feed(Keys("z"));
  });
  // The first read runs the checkpoint, which feeds y; the second finds the script empty and the
  // hook feeds z; at the third the hook adds nothing, so ReadKey throws.
  b.Feed(Checkpoint([](HeadlessBackend& self) { self.Feed(Keys("y")); }));
  EXPECT_EQ(ReadKey(), 'y');
  EXPECT_EQ(ReadKey(), 'z');
  EXPECT_THROW(ReadKey(), ScriptExhausted);
  EXPECT_EQ(empties, 2);
}

TEST(HeadlessBackend, TheShownScreenReadsAsTextAndAttributes) {
  HeadlessBackend b(3, 6);
  Canvas c(3, 6);
  // The canvas counts from 0 and the back end from 1, so at(1, 2) is row 2, column 3. Find counts
  // cells, not the three UTF-8 bytes of the line character.
  c.at(1, 2) = Cell{0xB3, 0x1F};
  c.at(1, 3) = Cell{'k', 0x70};
  b.Present(c, Cursor{});
  EXPECT_EQ(b.Row(2), "  \u2502k");
  EXPECT_EQ(b.AttributeAt(2, 3), 0x1F);
  EXPECT_EQ(b.CharAt(2, 4), 'k');
  EXPECT_EQ(b.Find("\u2502k"), std::make_optional(std::pair<int, int>(2, 3)));
  EXPECT_EQ(b.ScreenText(), "      \n  \u2502k  \n      \n");
  EXPECT_EQ(b.cellsSent(), 2);
}

}  // namespace
}  // namespace gw
