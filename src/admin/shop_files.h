// The six data files of the shop in the order the commands go through them, and small helpers
// the commands share.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "core/records.h"

namespace gw::admin {

inline const std::array<const FileDecl*, 6>& ShopFiles() {
  static const std::array<const FileDecl*, 6> files = {&COMPANY, &CUSTOMER, &ORDERS,
                                                       &ITEM,    &PRODUCT,  &STATE};
  return files;
}

// "1 234": record counts as the shop reads them.
std::string Grouped(long long n);

// True when GEARWICK_DATABASE puts the shop's data on a server instead of in a folder.
bool OnServer();

}  // namespace gw::admin
