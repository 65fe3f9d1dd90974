// Report layouts: the stored form every report hands to PrepareReport, and the compile-time
// builder that makes it from a readable description, so each report's layout is constant
// data beside its procedure.
//
// STORED FORMAT. Header, bands, one zero byte, string table. 16-bit values little-endian.
// A variable slot is FE FE FE FE, a string slot FF FF FF FF, an absent slot 00 00 00 00;
// slots are filled when the layout is prepared (strings, from the table in the order they are
// used) and bound (variables, in the order their slots appear).
//   header, 47 bytes
//   bytes  content
//   1      0x40
//   3      FF FF 00
//   2      page length in lines (59)
//   2      zero
//   1      page width in columns (80 or 83)
//   1      page counter type: 2 short, 0 none
//   4      page counter slot (variable when the type is 2, else absent)
//   1      line counter type: 1 byte, 0 none
//   4      line counter slot (likewise)
//   4      device name slot (variable)
//   2      length of the device name variable
//   4      printer definition name (string slot)
//   2      length of that name (15 for "GENERIC PRINTER")
//   2      the value 4
//   14     zero
//   band: kind (41 page header, 42 page footer, 43 detail), 17 zero bytes, items, zero byte
//   item           bytes  content
//   70 n           2      continue at row n of the band (from 1)
//   71 n           2      continue at column n (from 1)
//   45 ...         7      text: string slot, 16-bit length
//   46 ...         7      printer control: string slot, 16-bit length of its name or text
//   47 ...         20     field: variable slot, 16-bit width, flag byte 0, picture slot (string
//                         or absent), type (01 byte, 02 short, 06 long, 0A decimal, 12 text),
//                         16-bit size (characters of a text, bytes of a number), decimals,
//                         second picture slot (string or absent)
//   string table: the printer definition name, then each text, control and picture in the
//   order the items use them; texts and control names unterminated, pictures ending in a zero.
// A band's height is the highest row it names; rows without items print blank. Text and fields
// print at the current position and move it on by their width; the carriage-return control
// moves it to column 1 of the same row.
//
// What PrepareReport accepts is exactly this: every length, slot, kind, type and size is
// checked, every string must be in the table, and nothing may follow the table. Anything else
// is a damaged layout and is refused with the byte where it went wrong.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gw {

enum class BandKind : std::uint8_t { PageHeader = 0x41, PageFooter = 0x42, Detail = 0x43 };
enum class VarType : std::uint8_t {
  Byte = 0x01,
  Short = 0x02,
  Long = 0x06,
  Decimal = 0x0A,
  Text = 0x12
};
enum class CounterType : std::uint8_t { None = 0, Byte = 1, Short = 2 };

inline constexpr std::string_view kGenericPrinter = "GENERIC PRINTER";
inline constexpr std::string_view kFormFeed = "FORMFEED";
inline constexpr std::string_view kCarriageReturn = "\r";

// One item of a band as the description gives it.
struct LayoutItem {
  enum class Kind : std::uint8_t { Row, Text, Control, Field };
  Kind kind = Kind::Row;
  std::uint8_t row = 1;
  std::uint8_t column = 1;
  std::string_view text;  // Text: the text; Control: the name; Field: the picture ("" none)
  std::uint16_t width = 0;
  VarType type = VarType::Text;
  std::uint16_t size = 0;
  std::uint8_t decimals = 0;
  std::string_view ownPicture;  // a text field's own number picture ("" none)
};

namespace layout {

constexpr LayoutItem At(LayoutItem::Kind kind, int row, int column, std::string_view text = {}) {
  LayoutItem it{};
  it.kind = kind;
  it.row = static_cast<std::uint8_t>(row);
  it.column = static_cast<std::uint8_t>(column);
  it.text = text;
  return it;
}
// Makes the band at least `row` rows high without printing anything there.
constexpr LayoutItem Blank(int row) {
  return At(LayoutItem::Kind::Row, row, 1);
}
constexpr LayoutItem Literal(int row, int column, std::string_view text) {
  return At(LayoutItem::Kind::Text, row, column, text);
}
constexpr LayoutItem Control(int row, int column, std::string_view name) {
  return At(LayoutItem::Kind::Control, row, column, name);
}
// A field of a text variable of `size` characters, shown in `width` columns (picture "" none;
// ownPicture, the number picture a text holding a formatted number was made with).
constexpr LayoutItem TextField(int row, int column, int width, int size,
                               std::string_view picture = {}, std::string_view ownPicture = {}) {
  LayoutItem it = At(LayoutItem::Kind::Field, row, column, picture);
  it.width = static_cast<std::uint16_t>(width);
  it.type = VarType::Text;
  it.size = static_cast<std::uint16_t>(size);
  it.ownPicture = ownPicture;
  return it;
}
// A field of a number variable: byte, short, long, or a packed decimal of `size` bytes.
constexpr LayoutItem NumberField(int row, int column, int width, std::string_view picture,
                                 VarType type, int size = 0, int decimals = 0) {
  LayoutItem it = At(LayoutItem::Kind::Field, row, column, picture);
  it.width = static_cast<std::uint16_t>(width);
  it.type = type;
  it.size = static_cast<std::uint16_t>(type == VarType::Byte    ? 1
                                       : type == VarType::Short ? 2
                                       : type == VarType::Long  ? 4
                                                                : size);
  it.decimals = static_cast<std::uint8_t>(decimals);
  return it;
}

}  // namespace layout

struct LayoutBand {
  BandKind kind;
  std::span<const LayoutItem> items;
};

struct LayoutDesc {
  std::uint16_t pageLength = 59;
  std::uint8_t pageWidth = 80;
  CounterType pageCounter = CounterType::None;
  CounterType lineCounter = CounterType::None;
  std::uint16_t deviceLength = 64;
  std::string_view printer = kGenericPrinter;
  std::span<const LayoutBand> bands;
};

namespace layout_detail {

class Writer {
 public:
  constexpr explicit Writer(unsigned char* out) : out_(out) {}
  constexpr void byte(unsigned v) {
    if (out_) out_[n_] = static_cast<unsigned char>(v);
    ++n_;
  }
  constexpr void word(unsigned v) {
    byte(v & 0xFF);
    byte((v >> 8) & 0xFF);
  }
  constexpr void slot(unsigned char v) {
    for (int i = 0; i < 4; ++i) byte(v);
  }
  constexpr void bytes(std::string_view s) {
    for (char c : s) byte(static_cast<unsigned char>(c));
  }
  constexpr std::size_t size() const { return n_; }

 private:
  unsigned char* out_;
  std::size_t n_ = 0;
};

inline constexpr unsigned char kVariable = 0xFE, kString = 0xFF, kAbsent = 0x00;

// The band part (header and bands) into `w`, the string table into `t`.
constexpr void encode(const LayoutDesc& d, Writer& w, Writer& t) {
  w.byte(0x40);
  w.byte(0xFF), w.byte(0xFF), w.byte(0x00);
  w.word(d.pageLength);
  w.word(0);
  w.byte(d.pageWidth);
  w.byte(static_cast<unsigned>(d.pageCounter));
  w.slot(d.pageCounter == CounterType::None ? kAbsent : kVariable);
  w.byte(static_cast<unsigned>(d.lineCounter));
  w.slot(d.lineCounter == CounterType::None ? kAbsent : kVariable);
  w.slot(kVariable);
  w.word(d.deviceLength);
  w.slot(kString);
  t.bytes(d.printer);
  w.word(static_cast<unsigned>(d.printer.size()));
  w.word(4);
  for (int i = 0; i < 14; ++i) w.byte(0);
  for (const LayoutBand& band : d.bands) {
    w.byte(static_cast<unsigned>(band.kind));
    for (int i = 0; i < 17; ++i) w.byte(0);
    unsigned row = 1, column = 1;
    for (const LayoutItem& it : band.items) {
      if (it.row != row || it.kind == LayoutItem::Kind::Row) {
        w.byte(0x70), w.byte(it.row);
        row = it.row;
        column = 1;
      }
      if (it.kind == LayoutItem::Kind::Row) continue;
      if (it.column != column) w.byte(0x71), w.byte(it.column);
      column = it.column;
      switch (it.kind) {
        case LayoutItem::Kind::Text:
          w.byte(0x45), w.slot(kString), w.word(static_cast<unsigned>(it.text.size()));
          t.bytes(it.text);
          column += static_cast<unsigned>(it.text.size());
          break;
        case LayoutItem::Kind::Control:
          w.byte(0x46), w.slot(kString), w.word(static_cast<unsigned>(it.text.size()));
          t.bytes(it.text);
          if (it.text == kCarriageReturn) column = 1;
          break;
        case LayoutItem::Kind::Field:
          w.byte(0x47), w.slot(kVariable), w.word(it.width), w.byte(0);
          w.slot(it.text.empty() ? kAbsent : kString);
          if (!it.text.empty()) t.bytes(it.text), t.byte(0);
          w.byte(static_cast<unsigned>(it.type)), w.word(it.size), w.byte(it.decimals);
          w.slot(it.ownPicture.empty() ? kAbsent : kString);
          if (!it.ownPicture.empty()) t.bytes(it.ownPicture), t.byte(0);
          column += it.width;
          break;
        case LayoutItem::Kind::Row:
          break;
      }
    }
    w.byte(0);
  }
  w.byte(0);
}

constexpr std::size_t encodedSize(const LayoutDesc& d) {
  Writer w(nullptr), t(nullptr);
  encode(d, w, t);
  return w.size() + t.size();
}

}  // namespace layout_detail

// The stored layout of a description, made at compile time:
//   constexpr LayoutDesc kDesc{...};
//   constexpr auto kLayout = BuildReportLayout<kDesc>();
template <const LayoutDesc& D>
constexpr auto BuildReportLayout() {
  constexpr std::size_t n = layout_detail::encodedSize(D);
  std::array<unsigned char, n> out{};
  layout_detail::Writer size(nullptr), none(nullptr);
  layout_detail::encode(D, size, none);
  layout_detail::Writer w(out.data()), t(out.data() + size.size());
  layout_detail::encode(D, w, t);
  return out;
}

// A layout as PrepareReport reads it.
struct ParsedItem {
  LayoutItem::Kind kind;
  std::uint8_t row;
  std::uint8_t column;
  std::string text;  // Text, Control
  std::uint16_t width = 0;
  std::string picture;  // Field
  VarType type = VarType::Text;
  std::uint16_t size = 0;
  std::uint8_t decimals = 0;
  std::string ownPicture;
  int slot = -1;  // Field: its place among the bound variables, from 0
};

struct ParsedBand {
  BandKind kind;
  int height = 0;
  std::vector<ParsedItem> items;
};

struct ParsedLayout {
  int pageLength = 0;
  int pageWidth = 0;
  CounterType pageCounter = CounterType::None;
  CounterType lineCounter = CounterType::None;
  int deviceLength = 0;
  std::string printer;
  std::vector<ParsedBand> bands;
  std::vector<ParsedItem> fields;  // copies of the field items in slot order, for BindReport
};

// Reads a stored layout; on failure `error` says what is wrong and where, and false is returned.
bool ParseReportLayout(std::span<const unsigned char> bytes, ParsedLayout& out, std::string& error);

}  // namespace gw
