// The States list: STATE by STA:STATEKEY, a select list that can also add and change states
// through StateForm. A form calls it while it handles the completion of its state field (the
// calling field).
//
// What stays true:
//   - A code the calling field shows that exists in STATE is a direct hit: the window never
//     opens, the record is in the buffer and the calling field is left as it was.
//   - Otherwise the list opens at the first code not less than the one typed, and is left only
//     by choosing a state (Select, Enter or a double-click): the code goes into the calling
//     field through ChangeFieldValue and the record stays in the buffer. Esc does nothing.
//   - Ins adds and key code 280 (F2) changes through StateForm; there is no delete.
//   - An empty STATE file starts an add at once; cancelling it leaves the list with the
//     buffer blank and the calling field unchanged.
//   - Every way out releases the window, the engine, and STATE if this list opened it.
#pragma once

#include "core/requests.h"

namespace gw {

// stateForm: the form Ins and F2 call.
void StatesListWith(FormProcedure stateForm);

}  // namespace gw
