// The update form of the CUSTOMER file.
#pragma once

namespace gw {
void CustomerForm();
}  // namespace gw
