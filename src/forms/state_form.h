// The update form of the STATE file.
#pragma once

namespace gw {
void StateForm();
}  // namespace gw
