/*
 * Checks how PC attributes, code-page bytes and keys translate to and from what curses works with,
 * by calling the mapping functions directly without starting a terminal. On the way out, a colour
 * mode is chosen first; LookOf then turns an attribute into a pair, flags and a blank mark, and
 * ColoursOfPair turns the pair back into colours, so the tests need not know how pairs are
 * numbered. On the way in, function keys, characters, escape sequences and mouse states become key
 * codes, or nullopt when there is no key to report. Tables cover chosen values, while loops over
 * all 256 bytes hold the rules that allow no exception.
 */
#ifndef NCURSES_WIDECHAR
// Has to be defined before curses.h is first included, because that header reads it to decide
// whether to declare the wide-character functions.
#define NCURSES_WIDECHAR 1
#endif
#include "platform/screen/terminal_mapping.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace gw::terminal {
namespace {

// Both counts decide the mode. Sixteen foregrounds on sixteen backgrounds make 256 combinations,
// so 16 colours with 64 pairs drop to Eight, which needs 8 x 8 = 64; 8 colours with 8 pairs drop
// to Mono. The no-colour flag wins even over 256 colours.
TEST(TerminalColourMode, FollowsColoursPairsAndNoColour) {
  struct Case {
    int colours, pairs;
    bool noColour;
    ColourMode mode;
  };
  // The counts are those terminfo reports for xterm-256color, xterm-16color, linux, and a
  // terminal with too few pairs.
  const Case cases[] = {
      {256, 65536, false, ColourMode::Sixteen}, {16, 256, false, ColourMode::Sixteen},
      {8, 64, false, ColourMode::Eight},        {16, 64, false, ColourMode::Eight},
      {8, 8, false, ColourMode::Mono},          {0, 0, false, ColourMode::Mono},
      {256, 65536, true, ColourMode::Mono},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseColourMode(c.colours, c.pairs, c.noColour), c.mode)
        << c.colours << " colours, " << c.pairs << " pairs";
  }
}

// One attribute and the look expected for it. The high four bits of attr are the background and
// the low four the foreground, so 0x4E is yellow (14) on red (4). The colours are also -1 in the
// monochrome rows, where no pair is looked up.
struct LookCase {
  std::uint8_t attr;
  ColourMode mode;
  bool linuxConsole;
  short foreground, background;  // curses colours; -1: not checked (blank cells)
  std::uint8_t flags;
  // Expected where both halves of the attribute are equal, as in 0x77. 0x80 with eight colours is
  // not blank although its background darkens to black, because its text must stay visible.
  bool blank;
};

TEST(TerminalLook, MapsPcAttributesPerMode) {
  // PC and curses number colours differently: blue is 1 in an attribute but COLOR_BLUE is 4, and
  // red is the reverse. Adding 8 gives the bright form, so the 0xF of 0x1F becomes COLOR_WHITE + 8
  // in Sixteen mode.
  const short B = COLOR_BLACK, W = COLOR_WHITE;
  const LookCase cases[] = {
      {0x07, ColourMode::Sixteen, false, W, B, 0, false},
      {0x1F, ColourMode::Sixteen, false, W + 8, COLOR_BLUE, 0, false},
      {0x4E, ColourMode::Sixteen, false, COLOR_YELLOW + 8, COLOR_RED, 0, false},
      {0x36, ColourMode::Sixteen, false, COLOR_YELLOW, COLOR_CYAN, 0, false},
      {0xC1, ColourMode::Sixteen, false, COLOR_BLUE, COLOR_RED + 8, 0, false},
      {0x00, ColourMode::Sixteen, false, -1, B, 0, true},
      {0x77, ColourMode::Sixteen, false, -1, W, 0, true},
      // Eight colours: bright foreground is bold; a shadow is bold black on black.
      {0x1F, ColourMode::Eight, false, W, COLOR_BLUE, kBold, false},
      {0x08, ColourMode::Eight, false, B, B, kBold, false},
      {0x4E, ColourMode::Eight, false, COLOR_YELLOW, COLOR_RED, kBold, false},
      // Bright background: blink on the Linux console, dark elsewhere with the text kept visible.
      {0x80, ColourMode::Eight, true, B, B, kBlink, false},
      {0x80, ColourMode::Eight, false, W, B, 0, false},
      {0xF0, ColourMode::Eight, false, B, W, 0, false},
      {0x5D, ColourMode::Eight, false, W, COLOR_MAGENTA, kBold, false},
      {0x55, ColourMode::Eight, false, -1, COLOR_MAGENTA, 0, true},
      // Monochrome: grey, bright, red and magenta backgrounds reversed; bright foregrounds
      // bold, dark grey dim, red, magenta, brown and yellow underlined.
      {0x07, ColourMode::Mono, false, -1, -1, 0, false},
      {0x70, ColourMode::Mono, false, -1, -1, kReverse, false},
      {0x30, ColourMode::Mono, false, -1, -1, 0, false},
      {0x1F, ColourMode::Mono, false, -1, -1, kBold, false},
      {0x47, ColourMode::Mono, false, -1, -1, kReverse, false},
      {0x4E, ColourMode::Mono, false, -1, -1, kReverse | kBold | kUnderline, false},
      {0x7F, ColourMode::Mono, false, -1, -1, kReverse | kBold, false},
      {0x74, ColourMode::Mono, false, -1, -1, kReverse | kUnderline, false},
      {0x78, ColourMode::Mono, false, -1, -1, kReverse | kDim, false},
      {0x08, ColourMode::Mono, false, -1, -1, kDim, false},
      {0x24, ColourMode::Mono, false, -1, -1, kUnderline, false},
      {0x77, ColourMode::Mono, false, -1, -1, kReverse, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "attr 0x" << std::hex << int(c.attr) << " mode "
                                    << int(c.mode) << (c.linuxConsole ? " linux" : ""));
    CellLook look = LookOf(c.attr, c.mode, c.linuxConsole);
    EXPECT_EQ(look.flags, c.flags);
    EXPECT_EQ(look.blank, c.blank);
    // Monochrome looks all use pair 0, so the flags and the blank mark carry the whole result and
    // the colour checks below do not apply.
    if (c.mode == ColourMode::Mono) {
      EXPECT_EQ(look.pair, 0);
      continue;
    }
    // These two are assertions that end the test, because looking up the colours of a pair outside
    // the mode's range would tell nothing.
    ASSERT_GT(look.pair, 0) << "pair 0 holds the terminal's default colours";
    ASSERT_LT(look.pair, PairsUsed(c.mode));
    PairColours colours = ColoursOfPair(look.pair, c.mode);
    EXPECT_EQ(colours.background, c.background);
    // A blank cell shows no text, so the mapping is free to choose its foreground; the background
    // still counts.
    if (c.foreground >= 0) {
      EXPECT_EQ(colours.foreground, c.foreground);
    }
  }
}

// Without colour, the states the screens show by colour alone still look different.
TEST(TerminalLook, MonochromeKeepsFocusHotLettersAndDimmingApart) {
  // Two attributes that sit side by side on a screen and must not look the same.
  struct Case {
    const char* what;
    std::uint8_t one, other;
  };
  const Case cases[] = {
      {"a button and the focused button", 0x17, 0x47},
      {"a button's hot letter", 0x17, 0x1F},
      {"the focused button's hot letter", 0x47, 0x4F},
      {"a dimmed button", 0x17, 0x18},
      {"the menu bar's hot letters", 0x70, 0x74},
      {"the chosen menu item", 0x70, 0x20},
      {"the chosen menu item's hot letter", 0x20, 0x24},
      {"a dimmed menu item", 0x70, 0x78},
      {"a list's highlighted line", 0x70, 0x1F},
      {"the highlight of a list without the focus", 0x1F, 0x7F},
      {"an entry field with the focus", 0x07, 0x1F},
      {"a prompt's hot letter", 0x70, 0x74},
      {"a focused button's yellow hot letter", 0x1F, 0x1E},
      {"the error window's focused button's hot letter", 0x0F, 0x0E},
  };
  for (const Case& c : cases) {
    // In this mode only the flags can tell two looks apart, since the pair is always 0. For the
    // menu bar, 0x70 is reversed while 0x74 is reversed and underlined.
    EXPECT_NE(LookOf(c.one, ColourMode::Mono, false).flags,
              LookOf(c.other, ColourMode::Mono, false).flags)
        << c.what;
  }
}

// Every attribute gets its exact colours in Sixteen mode, through a pair of its own.
TEST(TerminalLook, SixteenColoursShowEveryAttributeExactly) {
  for (int a = 0; a < 256; ++a) {
    // Splits the attribute: 0x1F gives foreground 15 and background 1.
    const int fg = a & 15, bg = a >> 4;
    CellLook look = LookOf(static_cast<std::uint8_t>(a), ColourMode::Sixteen, false);
    ASSERT_GT(look.pair, 0);
    // Pairs 1 to 255 are one fewer than the 256 attributes, so at least two attributes have to
    // share a pair. That works only because the foreground is left unchecked when it equals the
    // background.
    ASSERT_LT(look.pair, 256);
    PairColours colours = ColoursOfPair(look.pair, ColourMode::Sixteen);
    EXPECT_EQ(colours.background, CursesColour(bg)) << a;
    if (fg != bg) {
      EXPECT_EQ(colours.foreground, CursesColour(fg)) << a;
    }
  }
}

// With eight colours no visible text may vanish: its colours differ or bold/blink set it apart,
// and the background keeps its hue.
TEST(TerminalLook, EightColoursKeepTextVisibleAndBackgroundHue) {
  for (bool linuxConsole : {false, true}) {
    for (int a = 0; a < 256; ++a) {
      const int fg = a & 15, bg = a >> 4;
      CellLook look = LookOf(static_cast<std::uint8_t>(a), ColourMode::Eight, linuxConsole);
      ASSERT_GT(look.pair, 0);
      ASSERT_LT(look.pair, 64);
      PairColours colours = ColoursOfPair(look.pair, ColourMode::Eight);
      // Only eight backgrounds exist here, so the bright bit is masked off: 0xC1 has background
      // 12, and 12 & 7 = 4 still asks for red.
      EXPECT_EQ(colours.background, CursesColour(bg & 7)) << a;
      // Text in its own background colour is invisible by intent, so nothing needs to set it
      // apart.
      if (fg == bg) continue;
      // 0x08 passes through its bold flag, being black on black. 0x80 passes through blink on the
      // Linux console and through a white foreground elsewhere.
      EXPECT_TRUE(colours.foreground != colours.background || (look.flags & (kBold | kBlink)))
          << "attr " << a << (linuxConsole ? " on linux" : "");
    }
  }
}

// The second form is for terminals that cannot show Unicode. It may lose detail: 0x82 drops its
// accent to become 'e', and 0xDB and 0xB2 both become '#', so it cannot be turned back into the
// byte.
TEST(TerminalGlyphs, UnicodeAndAsciiFallback) {
  struct Case {
    unsigned char c;
    char32_t unicode;
    char ascii;
  };
  const Case cases[] = {
      {'A', U'A', 'A'},       {0x00, U' ', ' '},      {0xFF, U' ', ' '},
      {0xB3, U'\u2502', '|'}, {0xBA, U'\u2551', '|'}, {0xC4, U'\u2500', '-'},
      {0xCD, U'\u2550', '='}, {0xDA, U'\u250C', '+'}, {0xC9, U'\u2554', '+'},
      {0xD9, U'\u2518', '+'}, {0xDB, U'\u2588', '#'}, {0xB0, U'\u2591', '.'},
      {0xB1, U'\u2592', ':'}, {0xB2, U'\u2593', '#'}, {0x01, U'\u263A', 'o'},
      {0x18, U'\u2191', '^'}, {0x7F, U'\u2302', '^'}, {0x82, U'\u00E9', 'e'},
      {0x9A, U'\u00DC', 'U'}, {0xE1, U'\u00DF', 'B'}, {0xFE, U'\u25A0', '#'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GlyphOf(c.c, true), c.unicode) << "byte " << int(c.c);
    EXPECT_EQ(GlyphOf(c.c, false), static_cast<char32_t>(c.ascii)) << "byte " << int(c.c);
  }
  // Holds for every byte, not just those in the table: the fallback stays within 0x20 to 0x7E, so
  // neither a control character nor DEL can reach the terminal and disturb the screen.
  for (int c = 0; c < 256; ++c) {
    char32_t g = GlyphOf(static_cast<unsigned char>(c), false);
    EXPECT_TRUE(g >= 0x20 && g < 0x7F) << "byte " << c << " falls back to " << int(g);
  }
}

TEST(TerminalKeys, FunctionKeys) {
  // The codes for keys with modifiers are passed in because they are not curses constants and
  // differ between terminals. As the cases below show, the first two stand for Ctrl+Left and
  // Ctrl+Right and the last four for Ctrl+PgUp, Ctrl+PgDn, Ctrl+Home and Ctrl+End.
  const ExtendedKeys xterm{545, 560, 566, 525, 555, 550, 535, 530};
  struct Case {
    int curses;
    std::optional<KeyCode> key;
  };
  // F7 and F8 read as Ctrl+PgUp and Ctrl+PgDn. The escape sequences "[18~" and "[19~" further down
  // give the same two keys, so a function key means the same whichever way it arrives.
  const Case cases[] = {
      {KEY_F(1), key::F1},
      {KEY_F(2), key::F2},
      {KEY_F(3), key::F3},
      {KEY_F(7), key::CtrlPgUp},
      {KEY_F(8), key::CtrlPgDn},
      {KEY_F(10), key::F10},
      {KEY_F(12), key::F12},
      {KEY_F(13), std::nullopt},
      {KEY_IC, key::Ins},
      {KEY_DC, key::Del},
      {KEY_HOME, key::Home},
      {KEY_END, key::End},
      {KEY_PPAGE, key::PgUp},
      {KEY_NPAGE, key::PgDn},
      {KEY_BTAB, key::ShiftTab},
      {KEY_BACKSPACE, key::Backspace},
      {KEY_ENTER, key::Enter},
      {KEY_RESIZE, key::Resize},
      {KEY_UP, key::Up},
      {KEY_LEFT, key::Left},
      {545, key::CtrlLeft},
      {560, key::CtrlRight},
      {535, key::CtrlHome},
      {530, key::CtrlEnd},
      {555, key::CtrlPgUp},
      {550, key::CtrlPgDn},
      {566, key::Up},
      {999, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyOfFunctionKey(c.curses, xterm), c.key) << "curses key " << c.curses;
  }
  // The Linux console has no Ctrl+cursor keys: their codes mean nothing there.
  EXPECT_EQ(KeyOfFunctionKey(545, ExtendedKeys{}), std::nullopt);
}

// Two kinds of refusal are kept apart: nullopt is input to ignore, while key::Unstorable reports a
// real character that cannot be entered.
TEST(TerminalKeys, Characters) {
  struct Case {
    char32_t c;
    std::optional<KeyCode> key;
  };
  // 13 is Enter but 10 stays Ctrl+J, so the two must not be merged. U+263A and U+2302 do have
  // code-page bytes, 0x01 and 0x7F, but as keys those values mean Ctrl+A and Backspace, hence the
  // refusal. Ctrl takes its letter in either case.
  const Case cases[] = {
      {13, key::Enter},
      {9, key::Tab},
      {8, key::Backspace},
      {127, key::Backspace},
      {27, key::Esc},
      {1, key::Ctrl('A')},
      {10, key::Ctrl('J')},
      {26, key::Ctrl('z')},
      {0, std::nullopt},
      {28, std::nullopt},
      {'a', KeyCode{'a'}},
      {'~', KeyCode{'~'}},
      {U'\u00E9', KeyCode{0x82}},
      {U'\u2502', KeyCode{0xB3}},
      {U'\u00A0', KeyCode{0xFF}},
      // No code-page form, or one that would read as a control key: refused, so the user can
      // be told.
      {U'\u20AC', key::Unstorable},
      {U'\U0001F600', key::Unstorable},
      {U'\u263A', key::Unstorable},
      {U'\u2302', key::Unstorable},
      {U'\u0085', std::nullopt},  // a C1 control
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyOfCharacter(c.c), c.key) << "character " << int(c.c);
  }
}

TEST(TerminalKeys, EscapeSequencesTheDescriptionDidNotList) {
  // The text leaves out the ESC byte itself, as the functions under test expect.
  struct Case {
    const char* afterEsc;
    std::optional<KeyCode> key;  // nullopt: dropped whole
  };
  // In "[1;5D" the 5 after the semicolon means Ctrl; a 2 means Shift, which is dropped, so "[1;2A"
  // is a plain Up. The first number counts as well: "[1;5H" is Ctrl+Home, but "[2;5H" is no key.
  const Case cases[] = {
      // VT220 and the Linux console.
      {"[1~", key::Home},
      {"[7~", key::Home},
      {"[4~", key::End},
      {"[8~", key::End},
      {"[2~", key::Ins},
      {"[3~", key::Del},
      {"[5~", key::PgUp},
      {"[6~", key::PgDn},
      {"[11~", key::F1},
      {"[15~", key::F5},
      {"[17~", key::F6},
      {"[18~", key::CtrlPgUp},
      {"[19~", key::CtrlPgDn},
      {"[21~", key::F10},
      {"[23~", key::F11},
      {"[24~", key::F12},
      {"[[A", key::F1},
      {"[[E", key::F5},
      // xterm, in either cursor mode, and its modifiers.
      {"[H", key::Home},
      {"[F", key::End},
      {"OH", key::Home},
      {"OF", key::End},
      {"[A", key::Up},
      {"OB", key::Down},
      {"[C", key::Right},
      {"OD", key::Left},
      {"OP", key::F1},
      {"OS", key::F4},
      {"[1;2P", key::F1},
      {"[Z", key::ShiftTab},
      {"[1;5D", key::CtrlLeft},
      {"[1;5C", key::CtrlRight},
      {"[1;5H", key::CtrlHome},
      {"[1;5F", key::CtrlEnd},
      {"[5;5~", key::CtrlPgUp},
      {"[6;5~", key::CtrlPgDn},
      {"[1;2A", key::Up},
      {"[3;2~", key::Del},
      // The keypad in application mode.
      {"OM", key::Enter},
      {"Op", KeyCode{'0'}},
      {"Oy", KeyCode{'9'}},
      {"On", KeyCode{'.'}},
      {"Om", KeyCode{'-'}},
      // Not keys: dropped whole.
      {"[99~", std::nullopt},
      {"[I", std::nullopt},
      {"[O", std::nullopt},
      {"[?1;2c", std::nullopt},
      {"[<0;11;6M", std::nullopt},
      {"[M !!", std::nullopt},
      {"[1;2;3~", std::nullopt},
      {"Ox", KeyCode{'8'}},
      {"OZ", std::nullopt},
      {"[2;5H", std::nullopt},
  };
  for (const Case& c : cases) {
    // For "[1;5D" the beginnings "[", "[1", "[1;" and "[1;5" must all count as unfinished. Ending
    // too early would leave the remaining bytes to be read as typed characters. "[[A" and "[M !!"
    // are the awkward ones: the second '[' and the 'M' look like final bytes, yet more must
    // follow.
    const std::string_view s = c.afterEsc;
    // Complete only at its last byte.
    for (std::size_t n = 1; n < s.size(); ++n)
      EXPECT_FALSE(SequenceComplete(s.substr(0, n))) << s << " at " << n;
    EXPECT_TRUE(SequenceComplete(s)) << s;
    // A complete sequence with no key still has to be recognised as complete, so that it can be
    // thrown away as a unit.
    EXPECT_EQ(KeyOfSequence(s), c.key) << s;
  }
}

TEST(TerminalKeys, AltAndMouse) {
  // Letters give the same Alt key in either case, and digits have Alt keys too; '-' and accented
  // letters have none.
  EXPECT_EQ(AltKeyOf('x'), key::Alt('X'));
  EXPECT_EQ(AltKeyOf('X'), key::Alt('X'));
  EXPECT_EQ(AltKeyOf('5'), key::Alt('5'));
  EXPECT_EQ(AltKeyOf('-'), std::nullopt);
  EXPECT_EQ(AltKeyOf(U'\u00E9'), std::nullopt);

  struct Case {
    // Curses reports the mouse as a set of bits, so several events may be present in one state.
    std::uint64_t state;
    std::optional<KeyCode> key;
  };
  // With both the click and the double-click bit set, the double click wins. The wheel arrives as
  // presses of buttons 4 and 5.
  const Case cases[] = {
      {BUTTON1_CLICKED, key::MouseLeft},
      {BUTTON1_DOUBLE_CLICKED, key::DoubleClick},
      {BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED, key::DoubleClick},
      {BUTTON3_CLICKED, key::MouseRight},
      {BUTTON4_PRESSED, key::WheelUp},
      {BUTTON5_PRESSED, key::WheelDown},
      {BUTTON2_CLICKED, std::nullopt},
      {0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyOfMouse(c.state), c.key) << c.state;
}

}  // namespace
}  // namespace gw::terminal
