// Editing inside an entry field: the text being edited, its cursor, and what each editing key
// does to them. The text never grows past the field's limit, so nothing typed is cut later;
// where the limit is wider than the field (a short date with its four-digit year) the text
// scrolls to keep the cursor in view.
#pragma once

#include "platform/screen/keys.h"
#include "platform/screen/screen_system.h"

namespace gw {

inline constexpr int kFullShortDate = 10;  // MM/DD/YYYY

// The edit a field starts with: the text it shows (numbers without their alignment blanks),
// the cursor at the start, and the first typed character replacing it all.
EditState BeginEdit(const Field& field);

// Applies an editing key (typing, Backspace, Del, Home, End, Left, Right, Ins). False for a
// key that editing has no use for. A character the full field cannot take sets edit.full.
bool EditKey(EditState& edit, KeyCode key, bool& insertMode);

}  // namespace gw
