// Fuzzes DeformatNumber: the first byte picks a picture of the program (or, past the list,
// takes the text up to the first '|' as a picture of its own), the rest is what was typed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"

namespace {

constexpr std::string_view kPictures[] = {
    "s5",     "S45",    "n3",   "n6",   "n_3",      "n_4",        "n_5",     "n_6",   "n05",
    "N05",    "N2",     "n6.2", "n7.2", "n8.2",     "n10.2",      "n12.2",   "n$7.2", "n$9.2",
    "n$10.2", "n$12.2", "d1",   "D4",   "P(###)PB", "P###-####P", "P#####P",
};
constexpr std::size_t kCount = std::size(kPictures);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t pick = data[0] % (kCount + 1);
  if (pick < kCount) {
    gw::fuzz::checkStable(rest, kPictures[pick]);
    return 0;
  }
  const std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return 0;
  const std::string_view picture = rest.substr(0, bar);
  // Any picture at all must either be refused or behave; the formatter must not overrun.
  (void)gw::FormatPicture(gw::Number::FromUnits(-123456789, 3), picture);
  gw::fuzz::checkStable(rest.substr(bar + 1), picture);
  return 0;
}
