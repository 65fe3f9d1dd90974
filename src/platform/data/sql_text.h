// SQL text both back ends build: quoted names and literals, numbered columns and parameters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gw::data {

// `prefix` followed by the number: "k1", "?3". (Built by appending: gcc 12 warns wrongly
// about a short literal plus a temporary string.)
inline std::string Numbered(std::string_view prefix, std::size_t n) {
  std::string s(prefix);
  s += std::to_string(n);
  return s;
}

// A quoted SQL identifier or literal.
std::string QuoteIdentifier(std::string_view name);
std::string QuoteLiteral(std::string_view text);

}  // namespace gw::data
