/*
 * Formats record counts and tells from the environment where the data is.
 */
#include "admin/shop_files.h"

#include <cstdlib>

namespace gw::admin {

bool OnServer() {
  const char* database = std::getenv("GEARWICK_DATABASE");
  return database != nullptr && *database != 0;
}

std::string Grouped(long long n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A blank goes before a digit when a multiple of three digits is left: 1234567 becomes 1 234
    // 567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

}  // namespace gw::admin
