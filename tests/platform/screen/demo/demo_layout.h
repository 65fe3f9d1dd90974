// A demonstration window that uses every element kind of the layouts (frame and title, texts,
// a painted area, a repeat group, prompts, entry fields with pictures, buttons, a check box,
// an option group, a list box with a heading row and sideways scrolling) and a menu bar with
// a submenu. The golden-screen tests draw it, and the end-to-end tests can show it too.
#pragma once

#include "platform/screen/layout.h"
#include "platform/screen/queue.h"
#include "platform/screen/screen.h"
#include "platform/text/fields.h"

namespace gw::demo {

extern const layout::Screen kDemoScreen;
extern const layout::MenuBar kDemoMenu;

// Field numbers of the demo window.
enum DemoField : int {
  kName = 1,
  kAmount,
  kDate,
  kNote,  // display only
  kPaid,
  kVia,
  kLines,
  kOk,
  kCancel,  // Esc presses it
  kDelete,
};

// The demo's variables, filled with sample values and a list of twelve lines under a heading.
struct DemoVars {
  Text<20> name;
  Packed<5, 2> amount{};
  Long date;
  Text<10> note;
  Byte paid = 0;
  Text<1> via;
  Text<40> line;
  MemoryQueue lines{line};
  DemoVars();
};

void BindDemo(ScreenHandle& screen, DemoVars& vars);

}  // namespace gw::demo
