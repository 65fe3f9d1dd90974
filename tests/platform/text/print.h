// Readable gtest output for numbers: "12.50" instead of the object's bytes.
#pragma once

#include <ostream>

#include "platform/text/number.h"

namespace gw {
inline void PrintTo(const Number& n, std::ostream* os) {
  *os << n.ToText();
}
}  // namespace gw
