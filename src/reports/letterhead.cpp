/*
 * Turns the first company record in name order into heading lines: name, addresses, city line and
 * phone, leaving out blank ones. The caller's list is emptied first, so without a record it stays
 * empty and the result is true; false means a reported file error. ReadLetterhead expects COMPANY
 * open, which ShopLetterhead sees to.
 */
#include "reports/letterhead.h"

#include "core/city_line.h"
#include "core/message_box.h"
#include "core/open_data_file.h"
#include "core/records.h"
#include "platform/data/datafile.h"
#include "platform/text/number.h"
#include "platform/text/picture.h"
#include "platform/text/strings.h"

namespace gw {

bool ReadLetterhead(std::vector<std::string>& lines) {
  lines.clear();
  SetKeyOrder(COMPANY, COM_NAMEKEY);
  if (ReportFileError("Finding the shop's record for the letterhead")) return false;
  NextRecord(COMPANY);
  if (ErrorCode() == kErrNoRecord) return true;
  if (ReportFileError("Reading the shop's record for the letterhead")) return false;
  auto add = [&](std::string line) {
    line = Clip(line);
    if (!line.empty()) lines.push_back(std::move(line));
  };
  add(std::string(COM.NAME.view()));
  add(std::string(COM.ADDRESS1.view()));
  add(std::string(COM.ADDRESS2.view()));
  if (!Clip(COM.CITY.view()).empty() || !Clip(COM.STATE.view()).empty() ||
      !LoadDecimal(COM.ZIP).IsZero())
    add(CityLine(COM, 40));
  // Area 555 and number 5551234 give "(555) 555-1234"; a zero number drops the line even when an
  // area is stored.
  const Number number = LoadDecimal(COM.PHONENUMBER);
  if (!number.IsZero())
    add(Clip(FormatPicture(LoadDecimal(COM.PHONEAREA), "P(###)PB")) + " " +
        FormatPicture(number, "P###-####P"));
  return true;
}

bool ShopLetterhead(std::vector<std::string>& lines) {
  const OpenedFile company(COMPANY);
  return ReadLetterhead(lines);
}

}  // namespace gw
