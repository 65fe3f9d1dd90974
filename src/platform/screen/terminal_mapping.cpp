// Colour, glyph and key mappings of the terminal back end. curses.h is included only for its
// constants (colour numbers, key codes, mouse states); nothing here touches a terminal.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "platform/screen/terminal_mapping.h"

#include <curses.h>

#include <string_view>

#include "platform/text/cp437.h"

namespace gw {

namespace terminal {

ColourMode ChooseColourMode(int colours, int pairs, bool noColourRequested) {
  if (noColourRequested) return ColourMode::Mono;
  if (colours >= 16 && pairs >= 256) return ColourMode::Sixteen;
  if (colours >= 8 && pairs >= 64) return ColourMode::Eight;
  return ColourMode::Mono;
}

short CursesColour(int pcColour) {
  static constexpr short kSwap[8] = {COLOR_BLACK, COLOR_RED,     COLOR_GREEN, COLOR_YELLOW,
                                     COLOR_BLUE,  COLOR_MAGENTA, COLOR_CYAN,  COLOR_WHITE};
  // PC order is black, blue, green, cyan, red, magenta, brown, grey: index by PC colour.
  static constexpr short kOfPc[8] = {kSwap[0], kSwap[4], kSwap[2], kSwap[6],
                                     kSwap[1], kSwap[5], kSwap[3], kSwap[7]};
  return static_cast<short>(kOfPc[pcColour & 7] + (pcColour & 8));
}

namespace {
// In Eight mode there are 64 combinations of 8 colours but only pairs 1..63. Pair 0 cannot be
// black on black (used, with bold, for dark grey on black: every shadow), so black on black
// takes the slot of magenta on magenta, the combination least missed.
constexpr int kBlackOnBlackSlot = 5 * 8 + 5;

short eightSlot(int background, int foreground) {
  if (background == 0 && foreground == 0) return kBlackOnBlackSlot;
  return static_cast<short>(background * 8 + foreground);
}
}  // namespace

CellLook LookOf(std::uint8_t attr, ColourMode mode, bool blinkBrightens) {
  const int fg = attr & 0x0F;
  const int bg = attr >> 4;
  CellLook look;
  look.blank = fg == bg;
  switch (mode) {
    case ColourMode::Sixteen:
      // Pair n is background n/16 on foreground n%16; a blank needs only its background.
      look.pair = static_cast<short>(bg * 16 + (look.blank ? (bg ^ 8) : fg));
      return look;
    case ColourMode::Eight: {
      int f = fg & 7;
      const int b = bg & 7;
      const bool bold = (fg & 8) != 0 && !look.blank;
      const bool blink = (bg & 8) != 0 && blinkBrightens;
      if (look.blank || (f == b && !bold && !blink)) f = (b == 7) ? 0 : 7;  // keep text visible
      if (f == b && b == 5) f = 7;
      look.pair = eightSlot(b, f);
      look.flags = static_cast<std::uint8_t>((bold ? kBold : 0) | (blink ? kBlink : 0));
      return look;
    }
    case ColourMode::Mono: {
      const bool reverse = bg >= 7 || bg == 4 || bg == 5;
      const int hue = fg & 7;
      std::uint8_t flags = reverse ? kReverse : 0;
      if (!look.blank) {
        if (fg == 8) {
          flags |= kDim;
        } else if (fg & 8) {
          flags |= kBold;
        }
        if (hue == 4 || hue == 5 || hue == 6) flags |= kUnderline;
      }
      look.flags = flags;
      return look;
    }
  }
  return look;
}

PairColours ColoursOfPair(short pair, ColourMode mode) {
  if (mode == ColourMode::Sixteen) return {CursesColour(pair % 16), CursesColour(pair / 16)};
  if (pair == kBlackOnBlackSlot) return {COLOR_BLACK, COLOR_BLACK};
  return {CursesColour(pair % 8), CursesColour(pair / 8)};
}

int PairsUsed(ColourMode mode) {
  switch (mode) {
    case ColourMode::Sixteen:
      return 256;
    case ColourMode::Eight:
      return 64;
    case ColourMode::Mono:
      return 0;
  }
  return 0;
}

namespace {
// ASCII look-alikes of every code-page byte outside 0x20-0x7E, sixteen to a line.
constexpr std::string_view kAsciiLow =
    " oo*****"
    "*oo*****"
    "><|!PS_|^v><L-^v";
constexpr std::string_view kAsciiHigh =
    "CueaaaaceeeiiiAA"   // 0x80
    "EaAooouuyOUcLYPf"   // 0x90
    "aiounNao?--%%!<>"   // 0xA0
    ".:#|++++++|+++++"   // 0xB0 shades, lines
    "++++-++++++++=++"   // 0xC0
    "+++++++++++#_##-"   // 0xD0 lines, blocks
    "aBGpSsutFTOd8pen"   // 0xE0
    "=+><()/~o..Vn2# ";  // 0xF0
static_assert(kAsciiLow.size() == 32 && kAsciiHigh.size() == 128);
}  // namespace

char32_t GlyphOf(unsigned char c, bool unicode) {
  if (unicode) return Cp437ToUnicode(c);
  if (c >= 0x20 && c < 0x7F) return c;
  if (c < 0x20) return static_cast<unsigned char>(kAsciiLow[c]);
  if (c == 0x7F) return '^';
  return static_cast<unsigned char>(kAsciiHigh[c - 0x80]);
}

namespace {

// F7 and F8 have no codes of their own: they are the calendar's Ctrl+PgUp and Ctrl+PgDn.
constexpr KeyCode kFunctionKeyCodes[] = {key::F1, key::F2,  key::F3,       key::F4,
                                         key::F5, key::F6,  key::CtrlPgUp, key::CtrlPgDn,
                                         key::F9, key::F10, key::F11,      key::F12};

std::optional<KeyCode> functionKey(int n) {
  if (n < 1 || n > 12) return std::nullopt;
  return kFunctionKeyCodes[n - 1];
}

// The number of a VT220 "n~" sequence as a function key: 11-15 F1-F5, 17-21 F6-F10, 23-24
// F11-F12; 0 when it is none.
int functionOfTilde(int n) {
  if (n >= 11 && n <= 15) return n - 10;
  if (n >= 17 && n <= 21) return n - 11;
  if (n == 23 || n == 24) return n - 12;
  return 0;
}

bool isFinal(char c) {
  return c >= 0x40 && c <= 0x7E;
}

}  // namespace

std::optional<KeyCode> KeyOfFunctionKey(int k, const ExtendedKeys& x) {
  if (k >= KEY_F(1) && k <= KEY_F(12)) return functionKey(k - KEY_F(1) + 1);
  switch (k) {
    case KEY_UP:
    case KEY_SR:
      return key::Up;
    case KEY_DOWN:
    case KEY_SF:
      return key::Down;
    case KEY_LEFT:
    case KEY_SLEFT:
      return key::Left;
    case KEY_RIGHT:
    case KEY_SRIGHT:
      return key::Right;
    case KEY_HOME:
    case KEY_A1:
    case KEY_FIND:
    case KEY_SHOME:
      return key::Home;
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT:
    case KEY_LL:
    case KEY_SEND:
      return key::End;
    case KEY_PPAGE:
    case KEY_A3:
    case KEY_SPREVIOUS:
      return key::PgUp;
    case KEY_NPAGE:
    case KEY_C3:
    case KEY_SNEXT:
      return key::PgDn;
    case KEY_IC:
    case KEY_SIC:
      return key::Ins;
    case KEY_DC:
    case KEY_SDC:
      return key::Del;
    case KEY_BTAB:
      return key::ShiftTab;
    case KEY_BACKSPACE:
      return key::Backspace;
    case KEY_ENTER:
      return key::Enter;
    case KEY_RESIZE:
      return key::Resize;
    default:
      break;
  }
  if (k == x.ctrlLeft) return key::CtrlLeft;
  if (k == x.ctrlRight) return key::CtrlRight;
  if (k == x.ctrlHome) return key::CtrlHome;
  if (k == x.ctrlEnd) return key::CtrlEnd;
  if (k == x.ctrlPgUp) return key::CtrlPgUp;
  if (k == x.ctrlPgDn) return key::CtrlPgDn;
  // The platform has no Ctrl+Up/Down: they still move.
  if (k == x.ctrlUp) return key::Up;
  if (k == x.ctrlDown) return key::Down;
  return std::nullopt;
}

std::optional<KeyCode> KeyOfCharacter(char32_t c) {
  switch (c) {
    case 27:
      return key::Esc;
    case 13:
      return key::Enter;
    case 9:
      return key::Tab;
    case 8:
    case 127:
      return key::Backspace;
    default:
      break;
  }
  if (c >= 1 && c <= 26) return key::Ctrl(static_cast<char>('A' + c - 1));
  if (c < 0x20) return std::nullopt;
  if (c < 0x7F) return static_cast<KeyCode>(c);
  // C1 controls are no characters anyone typed.
  if (c >= 0x80 && c < 0xA0) return std::nullopt;
  int b = UnicodeToCp437(c);
  // The code page's graphics below 0x20 and 0x7F would read as control keys.
  if (b < 0x80) return key::Unstorable;
  return static_cast<KeyCode>(b);
}

bool SequenceComplete(std::string_view s) {
  if (s.empty()) return false;
  if (s[0] == 'O') return s.size() >= 2;
  if (s[0] != '[') return true;
  if (s.size() < 2) return false;
  if (s[1] == '[') return s.size() >= 3;             // Linux console F1-F5
  if (s.substr(0, 2) == "[M") return s.size() >= 5;  // X10 mouse
  return isFinal(s.back());
}

namespace {

// ESC O and one letter: the cursor keys in application mode, F1 to F4, and the keypad's
// Enter, digits and signs as typed.
std::optional<KeyCode> keyOfSs3(char c) {
  switch (c) {
    case 'A':
      return key::Up;
    case 'B':
      return key::Down;
    case 'C':
      return key::Right;
    case 'D':
      return key::Left;
    case 'H':
      return key::Home;
    case 'F':
      return key::End;
    case 'M':
      return key::Enter;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return functionKey(c - 'P' + 1);
    default:
      break;
  }
  if (c >= 'p' && c <= 'y') return static_cast<KeyCode>('0' + (c - 'p'));
  constexpr std::string_view kPadSigns = "j*k+l,m-n.o/";
  for (std::size_t i = 0; i + 1 < kPadSigns.size(); i += 2)
    if (kPadSigns[i] == c) return static_cast<KeyCode>(kPadSigns[i + 1]);
  return std::nullopt;
}

// The parameters of a CSI sequence: at most two numbers below 100, separated by a semicolon.
struct CsiParameters {
  int values[2] = {0, 0};
  int count = 0;
};

// Digits and semicolons only: private forms such as mouse reports give nullopt.
std::optional<CsiParameters> csiParameters(std::string_view params) {
  CsiParameters p;
  p.count = params.empty() ? 0 : 1;
  for (char c : params) {
    if (c == ';') {
      if (++p.count > 2) return std::nullopt;
    } else if (c >= '0' && c <= '9') {
      int& v = p.values[p.count - 1];
      v = v * 10 + (c - '0');
      if (v > 99) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return p;
}

// A CSI sequence ended by a letter: the cursor keys, Home and End, Shift+Tab, and F1 to F4
// with a modifier.
std::optional<KeyCode> keyOfCsiLetter(char final, const CsiParameters& p, bool ctrl) {
  switch (final) {
    case 'A':
      return key::Up;
    case 'B':
      return key::Down;
    case 'C':
      return ctrl ? key::CtrlRight : key::Right;
    case 'D':
      return ctrl ? key::CtrlLeft : key::Left;
    case 'H':
      return ctrl ? key::CtrlHome : key::Home;
    case 'F':
      return ctrl ? key::CtrlEnd : key::End;
    case 'Z':
      return p.count == 0 ? std::optional<KeyCode>(key::ShiftTab) : std::nullopt;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return p.count == 2 ? functionKey(final - 'P' + 1) : std::nullopt;
    default:
      return std::nullopt;
  }
}

// A CSI sequence ended by '~': the editing keys (VT220 and rxvt numbers) and F1 to F12.
std::optional<KeyCode> keyOfTilde(int number, bool ctrl) {
  switch (number) {
    case 1:
    case 7:
      return ctrl ? key::CtrlHome : key::Home;
    case 4:
    case 8:
      return ctrl ? key::CtrlEnd : key::End;
    case 2:
      return key::Ins;
    case 3:
      return key::Del;
    case 5:
      return ctrl ? key::CtrlPgUp : key::PgUp;
    case 6:
      return ctrl ? key::CtrlPgDn : key::PgDn;
    default:
      return functionKey(functionOfTilde(number));
  }
}

}  // namespace

std::optional<KeyCode> KeyOfSequence(std::string_view s) {
  if (s.size() == 2 && s[0] == 'O') return keyOfSs3(s[1]);
  if (s.size() < 2 || s[0] != '[') return std::nullopt;
  if (s.size() == 3 && s[1] == '[' && s[2] >= 'A' && s[2] <= 'E')
    return functionKey(s[2] - 'A' + 1);
  const char final = s.back();
  const std::optional<CsiParameters> p = csiParameters(s.substr(1, s.size() - 2));
  if (!p) return std::nullopt;
  if (p->count == 2 && p->values[0] != 1 && final != '~') return std::nullopt;
  // xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4).
  const int modifier = p->count == 2 ? p->values[1] - 1 : 0;
  if (modifier < 0 || modifier > 7) return std::nullopt;
  const bool ctrl = (modifier & 4) != 0;
  if (final == '~') return keyOfTilde(p->values[0], ctrl);
  return keyOfCsiLetter(final, *p, ctrl);
}

std::optional<KeyCode> AltKeyOf(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
    return key::Alt(static_cast<char>(c));
  }
  return std::nullopt;
}

std::optional<KeyCode> KeyOfMouse(std::uint64_t s) {
  if (s & BUTTON1_DOUBLE_CLICKED) return key::DoubleClick;
  if (s & (BUTTON1_CLICKED | BUTTON1_PRESSED)) return key::MouseLeft;
  if (s & (BUTTON3_CLICKED | BUTTON3_PRESSED)) return key::MouseRight;
  if (s & BUTTON4_PRESSED) return key::WheelUp;
  if (s & BUTTON5_PRESSED) return key::WheelDown;
  return std::nullopt;
}

}  // namespace terminal

}  // namespace gw
