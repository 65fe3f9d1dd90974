// Key codes: 16-bit. Printable characters are their code page 437 codes (0x20-0xFF); special
// keys and events are 0x100 and up. The program tests Esc, Enter, Ins, Del, the select
// request and the double-click; the rest are the platform's own.
//
// Physical keys behind the codes that have no key of their own elsewhere:
//   PgUp / PgDn               0x107 / 0x10E  (the calendar's previous and following month)
//   Ctrl+PgUp or F7           0x11C          (previous year)
//   Ctrl+PgDn or F8           0x120          (following year)
//   Home                      0x11B          (the calendar's today)
//   F3                        0x117          (leave the calendar)
//   F2                        0x118          (change key of the states list)
#pragma once

#include <cstdint>

namespace gw {

using KeyCode = std::uint16_t;

namespace key {
inline constexpr KeyCode Esc = 0x100;
inline constexpr KeyCode Enter = 0x101;
inline constexpr KeyCode Tab = 0x102;
inline constexpr KeyCode ShiftTab = 0x103;
inline constexpr KeyCode Backspace = 0x104;
inline constexpr KeyCode Up = 0x105;
inline constexpr KeyCode Down = 0x106;
inline constexpr KeyCode PgUp = 0x107;
inline constexpr KeyCode Left = 0x108;
inline constexpr KeyCode Right = 0x109;
inline constexpr KeyCode CtrlLeft = 0x10A;
inline constexpr KeyCode CtrlRight = 0x10B;
inline constexpr KeyCode CtrlHome = 0x10C;
inline constexpr KeyCode CtrlEnd = 0x10D;
inline constexpr KeyCode PgDn = 0x10E;
inline constexpr KeyCode Ins = 0x10F;
inline constexpr KeyCode Del = 0x110;
inline constexpr KeyCode F1 = 0x111;
inline constexpr KeyCode SelectRequest = 0x112;  // no physical key
inline constexpr KeyCode F10 = 0x113;            // opens the menu bar
inline constexpr KeyCode F4 = 0x114;
inline constexpr KeyCode F5 = 0x115;
inline constexpr KeyCode F6 = 0x116;
inline constexpr KeyCode F3 = 0x117;
inline constexpr KeyCode F2 = 0x118;
inline constexpr KeyCode F9 = 0x119;
inline constexpr KeyCode F11 = 0x11A;
inline constexpr KeyCode Home = 0x11B;
inline constexpr KeyCode CtrlPgUp = 0x11C;
inline constexpr KeyCode End = 0x11D;
inline constexpr KeyCode F12 = 0x11E;
inline constexpr KeyCode CtrlEnter = 0x11F;
inline constexpr KeyCode CtrlPgDn = 0x120;
inline constexpr KeyCode Resize = 0x121;  // the terminal changed size

// Alt+letter or digit: AltBase + the upper-case ASCII character.
inline constexpr KeyCode AltBase = 0x200;
constexpr KeyCode Alt(char c) {
  return static_cast<KeyCode>(AltBase + ((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c));
}
// Ctrl+letter: CtrlBase + 1..26.
inline constexpr KeyCode CtrlBase = 0x300;
constexpr KeyCode Ctrl(char c) {
  return static_cast<KeyCode>(CtrlBase + ((c >= 'a' && c <= 'z') ? c - 'a' + 1 : c - 'A' + 1));
}

// Pointer events. The position travels beside the code (see the back end's input event).
inline constexpr KeyCode MouseLeft = 0xFA0;
inline constexpr KeyCode MouseRight = 0xFA1;
inline constexpr KeyCode DoubleClick = 0xFA2;  // treated everywhere exactly as Enter
inline constexpr KeyCode WheelUp = 0xFA3;
inline constexpr KeyCode WheelDown = 0xFA4;

// Events a watched list box ends AcceptEvent with (see WatchListBox in screen.h); never typed.
inline constexpr KeyCode ListMoved = 0xF80;  // the highlight moved to another loaded line
inline constexpr KeyCode ListEdge = 0xF81;   // the user asked to go beyond the loaded lines
// A character typed that the code page cannot hold (a euro sign, an emoji): never stored, the
// user is told so.
inline constexpr KeyCode Unstorable = 0xF82;
}  // namespace key

}  // namespace gw
