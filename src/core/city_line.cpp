/*
 * Builds the state and ZIP part first, so that its length tells how much of the city fits.
 */
#include "core/city_line.h"

#include "platform/text/number.h"
#include "platform/text/picture.h"
#include "platform/text/strings.h"

namespace gw {

std::string CityLine(const CustomerRecord& customer, std::size_t width) {
  std::string rest = ", ";
  rest += customer.STATE.view();
  rest += "  ";
  rest += FormatPicture(LoadDecimal(customer.ZIP), "n05");
  std::string city = Clip(customer.CITY.view());
  // With a two-character state rest takes 11 characters, which leaves 20 of 31 for the city.
  if (city.size() + rest.size() > width)
    city = Clip(city.substr(0, width > rest.size() ? width - rest.size() : 0));
  std::string line = city + rest;
  // Matters only when rest alone is wider than the line.
  if (line.size() > width) line.resize(width);
  return line;
}

}  // namespace gw
