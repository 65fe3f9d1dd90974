// The city line of an address as the lists and reports show it: the city, ", ", the state, two
// blanks and the ZIP code in five digits. When it does not fit, the city is cut, never the ZIP.
#pragma once

#include <cstddef>
#include <string>

#include "core/records.h"

namespace gw {

std::string CityLine(const CustomerRecord& customer, std::size_t width = 31);
// The shop's own, for its letterhead.
std::string CityLine(const CompanyRecord& company, std::size_t width = 31);

}  // namespace gw
