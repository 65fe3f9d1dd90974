// The Setup list: the shop's own COMPANY record by COM:NAMEKEY, a one-line list box of company
// names beside the highlighted company's address and contact, with Insert, Change and Delete
// through CompanyForm. The main menu's "Setup" runs it.
//
// What stays true:
//   - Fields 1 to 9 always show the highlighted company (blank with none).
//   - Ins, Del, Enter and a double-click on the name act exactly as Insert, Delete and Change;
//     Esc anywhere acts as Exit.
//   - With no company record the company form opens at once for an add; cancelling it leaves
//     the list, saving it keeps the list open with Change and Delete enabled.
//   - Every way out releases the window, the engine, and COMPANY if this list opened it.
#pragma once

#include "core/requests.h"

namespace gw {

// companyForm: the form Insert, Change and Delete call.
void SetupListWith(FormProcedure companyForm);

}  // namespace gw
