/*
 * Turns the value a field shows into an editable text, then applies one key at a time to it.
 * BeginEdit fixes the width and limit once; EditKey changes the text, cursor and flags within them
 * and ends by letting follow adjust the scroll offset. Insert mode is not part of the edit state:
 * the caller passes it by reference and Ins flips it.
 */
#include "platform/screen/entry_edit.h"

#include <algorithm>

#include "platform/text/picture.h"

namespace gw {

EditState BeginEdit(const Field& f) {
  EditState e;
  e.field = f.number;
  std::string text = f.shown;
  const std::string_view picture = f.entry.picture;
  const bool textField = f.variable && f.variable->type() == FieldType::Text && !picture.empty() &&
                         (picture[0] == 's' || picture[0] == 'S');
  // The shown text may be only the part that fits the width, so a scrolling field is loaded from
  // the variable's own bytes instead.
  const bool wholeVariable = textField && f.entry.scrolls;
  if (wholeVariable)
    text.assign(reinterpret_cast<const char*>(f.variable->bytes()), f.variable->size());
  // Leading blanks of a text are data and stay; elsewhere they only align, so "   12" is edited as
  // "12".
  if (!textField) {
    const auto lead = text.find_first_not_of(' ');
    text.erase(0, lead == std::string::npos ? text.size() : lead);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  e.width = f.width;
  e.limit = f.width;
  if (textField) e.limit = std::min(f.width, static_cast<int>(f.variable->size()));
  if (wholeVariable) e.limit = static_cast<int>(f.variable->size());
  // A short date shows 8 columns but takes a four-digit year: the edit scrolls.
  if (IsDatePicture(picture) && f.width < kFullShortDate) e.limit = kFullShortDate;
  e.text = text;
  return e;
}

namespace {
// Keeps the cursor inside the columns shown.
void follow(EditState& e) {
  const int most = std::max(0, e.limit - e.width);
  if (e.cursor < e.scroll) e.scroll = e.cursor;
  // With width 8 and limit 10, a cursor at 8 scrolls by 1. At 10 this asks for 3, which the clamp
  // holds to 2.
  if (e.cursor - e.scroll > e.width - 1) e.scroll = e.cursor - e.width + 1;
  e.scroll = std::clamp(e.scroll, 0, most);
}
}  // namespace

bool EditKey(EditState& e, KeyCode k, bool& insertMode) {
  const int size = static_cast<int>(e.text.size());
  e.full = false;
  switch (k) {
    case key::Home:
      e.cursor = 0;
      break;
    case key::End:
      e.cursor = std::min(size, e.limit);
      break;
    case key::Left:
      e.cursor = std::max(0, e.cursor - 1);
      break;
    case key::Right:
      e.cursor = std::min({e.cursor + 1, size, e.limit});
      break;
    case key::Ins:
      insertMode = !insertMode;
      break;
    case key::Backspace:
      if (e.cursor > 0 && e.cursor <= size) {
        e.text.erase(static_cast<std::size_t>(e.cursor - 1), 1);
        --e.cursor;
        e.dirty = true;
      }
      break;
    case key::Del:
      if (e.cursor < size) {
        e.text.erase(static_cast<std::size_t>(e.cursor), 1);
        e.dirty = true;
      }
      break;
    default: {
      // A refused key returns before fresh is cleared, so the next typed character still replaces
      // the whole text.
      if (k < 0x20 || k > 0xFF) return false;
      if (e.fresh) {
        e.text.clear();
        e.cursor = 0;
      }
      const char c = static_cast<char>(k);
      if (insertMode) {
        // A full field takes no more; a trailing blank may make room.
        if (static_cast<int>(e.text.size()) >= e.limit) {
          // With limit 5, typing X at cursor 1 of "AB   " drops the last blank and gives "AXB  ".
          if (e.text.back() != ' ' || static_cast<int>(e.text.size()) - 1 < e.cursor) {
            e.full = true;
            break;
          }
          e.text.pop_back();
        }
        if (e.cursor > static_cast<int>(e.text.size())) e.text.resize(e.cursor, ' ');
        e.text.insert(static_cast<std::size_t>(e.cursor), 1, c);
      } else {
        if (e.cursor >= e.limit) {
          e.full = true;
          break;
        }
        if (e.cursor >= static_cast<int>(e.text.size())) e.text.resize(e.cursor + 1, ' ');
        e.text[static_cast<std::size_t>(e.cursor)] = c;
      }
      ++e.cursor;
      e.dirty = true;
      break;
    }
  }
  e.fresh = false;
  follow(e);
  return true;
}

}  // namespace gw
