// The pure mappings behind the terminal back end: PC attributes to terminal colours, code-page
// bytes to the glyphs shown, and terminal input to the platform's key codes. They hold no state
// and need no terminal, so tests check them directly; only the back end calls ncurses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/screen/keys.h"

namespace gw {

namespace terminal {

// How PC attributes become terminal colours.
enum class ColourMode : std::uint8_t {
  Sixteen,  // 16 colours and at least 256 pairs: every attribute exactly
  Eight,    // 8 colours and 64 pairs: bright foreground as bold, bright background as blink
            // on the Linux console (which shows it as a bright background) and dark elsewhere
  Mono,     // no colour (or NO_COLOR set): see LookOf
};

// Mode for a terminal with the given colour and pair counts.
ColourMode ChooseColourMode(int colours, int pairs, bool noColourRequested);

// Video attributes besides colour, as flags of our own (the back end maps them to curses).
enum LookFlag : std::uint8_t { kBold = 1, kBlink = 2, kReverse = 4, kUnderline = 8, kDim = 16 };

struct CellLook {
  short pair = 0;          // colour pair; 0 in Mono mode
  std::uint8_t flags = 0;  // LookFlag bits
  bool blank = false;      // foreground equals background: draw a blank, the glyph is invisible
};

// The look of a PC attribute byte (background high nibble, foreground low nibble).
// blinkBrightens: the terminal shows blink as a bright background (the Linux console).
// Without colour the states the screens tell apart by colour stay apart: grey, white, bright,
// red and magenta backgrounds (windows and bars, the focused button) are reverse video, black,
// blue, green, cyan and brown ones (the desktop, buttons, the chosen menu item) are not; bright
// foregrounds are bold, dark grey ones (dimmed fields, shadows) dim, and red, magenta, brown
// and yellow ones (hot letters) underlined.
CellLook LookOf(std::uint8_t attr, ColourMode mode, bool blinkBrightens);

// Curses colour numbers of a pair that LookOf can return (pairs 1 .. PairsUsed(mode)-1).
struct PairColours {
  short foreground;
  short background;
};
PairColours ColoursOfPair(short pair, ColourMode mode);
int PairsUsed(ColourMode mode);

// The curses colour number of a PC colour 0-15 (curses swaps blue/red and cyan/brown).
short CursesColour(int pcColour);

// The character shown for a code-page byte: its Unicode form, or under a locale that cannot
// show it an ASCII look-alike (lines as - | +, blocks and shades as # : .). NUL and 0xFF: blank.
char32_t GlyphOf(unsigned char c, bool unicode);

// Curses key codes of the Ctrl+cursor keys, which differ per terminal (looked up at start;
// -1: the terminal has none).
struct ExtendedKeys {
  int ctrlLeft = -1;
  int ctrlRight = -1;
  int ctrlUp = -1;
  int ctrlDown = -1;
  int ctrlPgUp = -1;
  int ctrlPgDn = -1;
  int ctrlHome = -1;
  int ctrlEnd = -1;
};

// A curses function-key code (get_wch returned KEY_CODE_YES). nullopt: not a key we use.
std::optional<KeyCode> KeyOfFunctionKey(int cursesKey, const ExtendedKeys& extended);
// A Unicode character from the terminal, already decoded by the locale (27 gives Esc; Alt is
// composed by the caller). A printable character without a code-page form gives
// key::Unstorable; control characters we do not use give nullopt.
std::optional<KeyCode> KeyOfCharacter(char32_t c);
// Escape sequences the terminal description did not list, read whole by the back end. The
// text is what followed ESC: "[" or "O" and the rest of a CSI or SS3 sequence.
// SequenceComplete tells when the last byte has come (a CSI's final byte, an SS3's one
// letter, the three bytes of an X10 mouse report, the Linux console's "[[A" to "[[E").
// KeyOfSequence gives the common forms of the cursor, editing and function keys (VT220, xterm,
// rxvt, the Linux console, with xterm's Shift and Ctrl modifiers, keypad digits in
// application mode); nullopt for any other sequence, which is dropped whole.
bool SequenceComplete(std::string_view afterEsc);
std::optional<KeyCode> KeyOfSequence(std::string_view afterEsc);
inline constexpr std::size_t kLongestSequence = 16;  // longer: not a key, dropped

// Esc followed at once by c: Alt+c for letters and digits, nullopt otherwise.
std::optional<KeyCode> AltKeyOf(char32_t c);
// A curses mouse button state; nullopt for states we do not report.
std::optional<KeyCode> KeyOfMouse(std::uint64_t buttonState);

}  // namespace terminal

}  // namespace gw
