// Editing inside an entry field: the text being edited, its cursor, and what each editing key
// does to them. The text never grows past the field's limit, so nothing typed is cut later.
#pragma once

#include "platform/screen/keys.h"
#include "platform/screen/screen_system.h"

namespace gw {

// The edit a field starts with: the text it shows (numbers without their alignment blanks),
// the cursor at the start, and the first typed character replacing it all.
EditState BeginEdit(const Field& field);

// Applies an editing key (typing, Backspace, Del, Home, End, Left, Right, Ins). False for a
// key that editing has no use for.
bool EditKey(EditState& edit, KeyCode key, bool& insertMode);

}  // namespace gw
