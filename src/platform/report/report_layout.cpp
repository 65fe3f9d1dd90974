/*
 * Turns the stored bytes of a report layout into a ParsedLayout, or refuses them at the first
 * thing that does not fit. A Reader checks bounds and moves two positions, one through the header
 * and bands and one through the string table. The table starts where the bands end and the bands
 * hold no offsets into it, so ParseReportLayout goes through the bands twice: once to find their
 * end, then again to take each string in turn. Last, it numbers the fields, and callers bind their
 * variables in that order.
 */
#include "platform/report/report_layout.h"

#include "platform/text/picture.h"

namespace gw {
namespace {

// Reads the band part from the front and the string table as strings are used.
class Reader {
 public:
  Reader(std::span<const unsigned char> b, std::string& error) : b_(b), error_(error) {}

  // Keeps the first message, and returns false so that a check can end with return fail(...).
  // Offsets count from 0 inside the code but from 1 in the message: offset 0 is reported as byte
  // 1.
  bool fail(std::string what, std::size_t at) {
    if (error_.empty()) error_ = what + " at byte " + std::to_string(at + 1);
    return false;
  }
  bool need(std::size_t n) {
    if (pos_ + n > b_.size()) return fail("layout ends too soon", pos_);
    return true;
  }
  bool byte(unsigned& v) {
    if (!need(1)) return false;
    v = b_[pos_++];
    return true;
  }
  bool word(unsigned& v) {
    if (!need(2)) return false;
    // Low byte first: 3B 00 reads as 59.
    v = b_[pos_] | (b_[pos_ + 1] << 8);
    pos_ += 2;
    return true;
  }
  bool expect(unsigned want, const char* what) {
    // Taken before byte moves on, so the message names the byte that was wrong.
    std::size_t at = pos_;
    unsigned v;
    if (!byte(v)) return false;
    return v == want || fail(what, at);
  }
  bool zeros(int n) {
    for (int i = 0; i < n; ++i)
      if (!expect(0, "byte must be zero")) return false;
    return true;
  }
  // A slot of kind 0xFE, 0xFF or 0x00, or either of two when `alt` differs: the one found.
  bool slot(unsigned char want, unsigned char alt, unsigned char& found) {
    if (!need(4)) return false;
    found = b_[pos_];
    if (found != want && found != alt) return fail("unexpected slot", pos_);
    // All four bytes must repeat the first one; a mix is refused even if each value would be
    // allowed alone.
    for (int i = 0; i < 4; ++i)
      if (b_[pos_ + i] != found) return fail("damaged slot", pos_);
    pos_ += 4;
    return true;
  }
  bool slot(unsigned char want) {
    unsigned char found;
    return slot(want, want, found);
  }

  // The string table starts where the bands end.
  void startTable() { table_ = pos_; }
  // Moves only the position in the bands; the one in the string table stays, which the second pass
  // depends on.
  void seek(std::size_t pos) { pos_ = pos; }
  // Takes exactly n bytes with no end mark, since the length was stored in the header or with the
  // item.
  bool tableText(std::size_t n, std::string& out) {
    if (table_ + n > b_.size()) return fail("string table ends too soon", table_);
    out.assign(reinterpret_cast<const char*>(b_.data() + table_), n);
    table_ += n;
    return true;
  }
  bool tablePicture(std::string& out) {
    // Pictures, unlike texts, run up to a zero byte, which is skipped and not kept. A picture of 4
    // characters at offset 100 ends at 104, and the next string starts at 105.
    std::size_t end = table_;
    while (end < b_.size() && b_[end] != 0) ++end;
    if (end >= b_.size()) return fail("picture without its end", table_);
    out.assign(reinterpret_cast<const char*>(b_.data() + table_), end - table_);
    // A width of 0 is taken to mean that the picture is not known, so a bad one is refused here
    // and not found out while printing.
    if (PictureWidth(out) == 0) return fail("unknown picture \"" + out + "\"", table_);
    table_ = end + 1;
    return true;
  }
  std::size_t pos() const { return pos_; }
  std::size_t table() const { return table_; }
  std::size_t size() const { return b_.size(); }

 private:
  std::span<const unsigned char> b_;
  std::string& error_;
  std::size_t pos_ = 0;
  std::size_t table_ = 0;
};

bool counterType(unsigned v, unsigned allowed, CounterType& out) {
  // A counter is either absent (0) or of the one type allowed for it.
  if (v != 0 && v != allowed) return false;
  out = static_cast<CounterType>(v);
  return true;
}

// Guards the cast to VarType in readBands and fixes the size for the number types, so that a bound
// variable of that size holds all the bytes read from it.
bool knownType(unsigned t, unsigned size) {
  switch (t) {
    case 0x01:
      return size == 1;
    case 0x02:
      return size == 2;
    case 0x06:
      return size == 4;
    case 0x0A:
      return size >= 1 && size <= 9;
    case 0x12:
      return size >= 1;
    default:
      return false;
  }
}

// The bands up to their end byte; with takeStrings, each item's strings from the table too.
bool readBands(Reader& r, ParsedLayout& out, bool takeStrings) {
  // One turn per band. Without takeStrings the item strings stay empty and the table is not
  // touched, so the checks on a control's text wait for the second pass.
  for (;;) {
    std::size_t at = r.pos();
    unsigned kind;
    if (!r.byte(kind)) return false;
    if (kind == 0) return true;
    if (kind != 0x41 && kind != 0x42 && kind != 0x43) return r.fail("unknown band kind", at);
    if (!r.zeros(17)) return false;
    ParsedBand band;
    band.kind = static_cast<BandKind>(kind);
    unsigned row = 1, column = 1;
    for (;;) {
      at = r.pos();
      unsigned code;
      if (!r.byte(code)) return false;
      if (code == 0) break;
      ParsedItem item{};
      switch (code) {
        case 0x70:
        case 0x71: {
          unsigned n;
          if (!r.byte(n)) return false;
          if (n == 0) return r.fail("row or column 0", at);
          if (code == 0x70) {
            row = n, column = 1;
            // Raised by the row code itself, so rows at the end of a band that hold no item still
            // count and print blank.
            band.height = std::max<int>(band.height, static_cast<int>(n));
          } else {
            column = n;
          }
          // Row and column codes only move the position; they are not stored as items.
          continue;
        }
        case 0x45:
        case 0x46: {
          unsigned len;
          if (!r.slot(0xFF) || !r.word(len)) return false;
          if (len == 0) return r.fail("empty text", at);
          item.kind = code == 0x45 ? LayoutItem::Kind::Text : LayoutItem::Kind::Control;
          item.row = static_cast<std::uint8_t>(row),
          item.column = static_cast<std::uint8_t>(column);
          if (takeStrings && !r.tableText(len, item.text)) return false;
          if (code == 0x45) {
            // The next item follows directly unless a code moves it: 5 characters at column 10
            // leave the column at 15.
            column += len;
          } else if (takeStrings) {
            if (item.text == kCarriageReturn) {
              column = 1;
            } else if (item.text != kFormFeed) {
              return r.fail("unknown printer control \"" + item.text + "\"", at);
            } else if (band.kind != BandKind::PageFooter) {
              // Form feeds are kept to the page footer because they end the page, and the line
              // count of a body band has no allowance for that.
              return r.fail("FORMFEED outside the page footer", at);
            }
          }
          break;
        }
        case 0x47: {
          unsigned width, type, size, decimals, flag;
          unsigned char picture, own;
          if (!r.slot(0xFE) || !r.word(width) || !r.byte(flag) || !r.slot(0xFF, 0x00, picture) ||
              !r.byte(type) || !r.word(size) || !r.byte(decimals) || !r.slot(0xFF, 0x00, own))
            return false;
          if (flag != 0) return r.fail("field flag must be zero", at);
          if (width == 0 || width > 255) return r.fail("field width out of range", at);
          if (!knownType(type, size)) return r.fail("unknown field type or size", at);
          // A packed decimal of n bytes has 2n - 1 digits, and at least one must stand before the
          // decimal point: 4 bytes give 7 digits, so up to 6 decimals pass. Other types must have
          // none.
          if (type == 0x0A ? decimals >= 2 * size - 1 : decimals != 0)
            return r.fail("decimals do not fit the field", at);
          if (own == 0xFF && type != 0x12) return r.fail("second picture on a number", at);
          item.kind = LayoutItem::Kind::Field;
          item.row = static_cast<std::uint8_t>(row),
          item.column = static_cast<std::uint8_t>(column);
          item.width = static_cast<std::uint16_t>(width);
          item.type = static_cast<VarType>(type);
          item.size = static_cast<std::uint16_t>(size);
          item.decimals = static_cast<std::uint8_t>(decimals);
          // The field's picture comes before its own picture in the table. Changing the order of
          // these two lines would hand each the other's string and put every later one out of
          // step.
          if (takeStrings && picture == 0xFF && !r.tablePicture(item.picture)) return false;
          if (takeStrings && own == 0xFF && !r.tablePicture(item.ownPicture)) return false;
          column += width;
          break;
        }
        default:
          return r.fail("unknown item", at);
      }
      if (column > 255 + 255) return r.fail("item past the right edge", at);
      // Covers a band whose items come before any row code, which lie on row 1.
      band.height = std::max<int>(band.height, static_cast<int>(row));
      band.items.push_back(std::move(item));
    }
    out.bands.push_back(std::move(band));
  }
}

}  // namespace

bool ParseReportLayout(std::span<const unsigned char> bytes, ParsedLayout& out,
                       std::string& error) {
  // Starts from an empty layout, so nothing of an earlier one remains. After a failure out may be
  // partly filled and must not be used.
  out = ParsedLayout{};
  error.clear();
  Reader r(bytes, error);
  unsigned v, pageLength, width, pageType, lineType, deviceLength, printerLength;
  unsigned char pageSlot, lineSlot;
  // Each call moves the position on, so the order of this chain is the order of the header's
  // bytes, and it stops at the first failure.
  if (!r.expect(0x40, "not a report layout") || !r.expect(0xFF, "damaged header") ||
      !r.expect(0xFF, "damaged header") || !r.expect(0x00, "damaged header") ||
      !r.word(pageLength) || !r.zeros(2) || !r.byte(width) || !r.byte(pageType) ||
      !r.slot(0xFE, 0x00, pageSlot) || !r.byte(lineType) || !r.slot(0xFE, 0x00, lineSlot) ||
      !r.slot(0xFE) || !r.word(deviceLength) || !r.slot(0xFF) || !r.word(printerLength) ||
      !r.word(v))
    return false;
  if (v != 4) return r.fail("header value must be 4", r.pos() - 2);
  if (!r.zeros(14)) return false;
  // The fixed offsets in these messages follow from the chain above: 4 bytes come before the page
  // length, then its word and 2 zeros put the width at 8, the page counter type at 9 and, after a
  // slot of 4, the line counter type at 14.
  if (pageLength < 1 || pageLength > 255) return r.fail("page length out of range", 4);
  if (width < 1) return r.fail("page width 0", 8);
  // The slot must be marked FE exactly when the counter has a type, so a layout cannot claim one
  // without the other.
  if (!counterType(pageType, 2, out.pageCounter) || (pageType != 0) != (pageSlot == 0xFE))
    return r.fail("page counter type and slot disagree", 9);
  if (!counterType(lineType, 1, out.lineCounter) || (lineType != 0) != (lineSlot == 0xFE))
    return r.fail("line counter type and slot disagree", 14);
  if (deviceLength == 0) return r.fail("device name of no length", 23);
  out.pageLength = static_cast<int>(pageLength);
  out.pageWidth = static_cast<int>(width);
  out.deviceLength = static_cast<int>(deviceLength);

  // The string table starts after the bands' end byte: find it, then read the bands again
  // taking their strings.
  const std::size_t bandsStart = r.pos();
  ParsedLayout probe;
  if (!readBands(r, probe, false)) return false;
  r.startTable();
  // The printer name is the first string in the table. It has to be taken before the second pass,
  // or the first item would get it as its text.
  if (!r.tableText(printerLength, out.printer)) return false;
  if (out.printer != kGenericPrinter) return r.fail("unknown printer definition", r.table());
  r.seek(bandsStart);
  if (!readBands(r, out, true)) return false;
  // The strings must use up the table exactly; bytes left over mean that the lengths and the table
  // do not belong together.
  if (r.table() != r.size()) return r.fail("bytes after the string table", r.table());
  for (ParsedBand& band : out.bands)
    for (ParsedItem& item : band.items)
      if (item.kind == LayoutItem::Kind::Field) {
        // Set before the copy, so the item in its band and the one in fields carry the same slot.
        // Bind compares variables in this order and render finds them by it.
        item.slot = static_cast<int>(out.fields.size());
        out.fields.push_back(item);
      }
  return true;
}

}  // namespace gw
