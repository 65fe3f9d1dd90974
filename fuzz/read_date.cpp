// Fuzzes the date reader directly and through both date pictures.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "platform/text/date.h"
#include "platform/text/date_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const gw::DateReading d = gw::ReadDate(text);
  if (d.ok) {
    // Every accepted day must lie between 0 and kLastDay, both ends included.
    if (d.day < 0 || d.day > gw::kLastDay) gw::fuzz::fail("day out of range", "", text);
    // Day 0 skips the round trip; each other accepted day must come back unchanged from its own
    // long text.
    if (d.day != 0 && gw::ReadDate(gw::LongDateText(d.day)).day != d.day) {
      gw::fuzz::fail("long form read back as another day", "", text);
    }
  } else if (d.day != 0 || d.error.empty()) {
    // A refusal has to leave day at 0 and carry an error text.
    gw::fuzz::fail("refused badly", "", text);
  }
  gw::fuzz::checkStable(text, "d1");
  gw::fuzz::checkStable(text, "D4");
  return 0;
}
