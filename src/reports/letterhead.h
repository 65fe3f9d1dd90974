// The shop's letterhead on a PDF invoice: a PDF has no preprinted stationery, so the shop's own
// record (COMPANY, as entered in Setup) stands above the invoice. The first record in name
// order is the shop's; its lines are the name, the two address lines, the city line and the
// phone number, each left out when blank. No record, no letterhead.
#pragma once

#include <string>
#include <vector>

namespace gw {

// From COMPANY, which the caller has open. False after reporting a read error.
bool ReadLetterhead(std::vector<std::string>& lines);

// The same, opening COMPANY for the read (as every procedure opens its files).
bool ShopLetterhead(std::vector<std::string>& lines);

}  // namespace gw
