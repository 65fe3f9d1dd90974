// What a procedure says to the procedure it calls, and learns back: the requests passed to a
// form through the pending key, the form's outcome read from its file's key position, and the
// type by which one procedure is handed another to call. Forms, lists and whatever else calls
// a form share it from here, below all of them.
//
// What stays true: a procedure never names another procedure's library. One that calls
// another takes it as a Procedure; the real ones are wired together in src/procedures.cpp.
#pragma once

#include <cstdint>

#include "platform/data/datafile.h"
#include "platform/screen/keys.h"

namespace gw {

// A procedure another one calls: it takes what it needs from the record buffers, the pending
// key and the calling field, and leaves its outcome there.
using Procedure = void (*)();
using FormProcedure = Procedure;

// The requests a caller passes to a form through the pending key.
inline constexpr KeyCode AddRequest = key::Ins;
inline constexpr KeyCode ChangeRequest = key::Enter;  // key::DoubleClick asks the same
inline constexpr KeyCode DeleteRequest = key::Del;

enum class Action : std::uint8_t {
  ActionNone = 0,
  ActionAdd = 1,
  ActionChange = 2,
  ActionDelete = 3
};

enum class Outcome : std::uint8_t { Done, NotDone };

// What the caller of a form concludes from the key position of the form's file through any
// of its keys, for the request it made.
Outcome FormResult(KeyCode request, const FileDecl& file, const KeyDesc& key);

}  // namespace gw
