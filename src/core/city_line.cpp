#include "core/city_line.h"

#include "platform/text/number.h"
#include "platform/text/picture.h"
#include "platform/text/strings.h"

namespace gw {

namespace {

template <class Record>
std::string cityLineOf(const Record& record, std::size_t width) {
  std::string rest = ", ";
  rest += record.STATE.view();
  rest += "  ";
  rest += FormatPicture(LoadDecimal(record.ZIP), "n05");
  std::string city = Clip(record.CITY.view());
  if (city.size() + rest.size() > width)
    city = Clip(city.substr(0, width > rest.size() ? width - rest.size() : 0));
  std::string line = city + rest;
  if (line.size() > width) line.resize(width);
  return line;
}

}  // namespace

std::string CityLine(const CustomerRecord& customer, std::size_t width) {
  return cityLineOf(customer, width);
}

std::string CityLine(const CompanyRecord& company, std::size_t width) {
  return cityLineOf(company, width);
}

}  // namespace gw
