// Fuzzes PrepareReport's reader: any bytes are refused with a message or read into a layout
// that holds together (its fields in slot order, every item inside its band's height, every
// picture one the pictures know), and reading the same bytes again gives the same layout.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "platform/report/report_layout.h"
#include "platform/text/picture.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "accepted layout breaks its promise: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const unsigned char> bytes(data, size);
  gw::ParsedLayout layout, again;
  std::string error, error2;
  const bool ok = gw::ParseReportLayout(bytes, layout, error);
  if (ok != gw::ParseReportLayout(bytes, again, error2) || error != error2) fail("not stable");
  if (!ok) {
    if (error.empty()) fail("refused without a message");
    return 0;
  }
  std::size_t slot = 0;
  for (const gw::ParsedBand& band : layout.bands) {
    for (const gw::ParsedItem& item : band.items) {
      if (item.row < 1 || item.row > band.height || item.column < 1) fail("item outside band");
      if (item.kind != gw::LayoutItem::Kind::Field) continue;
      if (item.slot != static_cast<int>(slot++)) fail("slots out of order");
      if (!item.picture.empty() && gw::PictureWidth(item.picture) == 0) fail("unknown picture");
    }
  }
  if (slot != layout.fields.size()) fail("field count");
  if (again.bands.size() != layout.bands.size()) fail("band count");
  return 0;
}
