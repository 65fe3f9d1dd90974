/*
 * Turns the key fields of a record into bytes that sort with memcmp, and turns such a key into
 * position text and back. MakeKeyLayout checks a declared key once and fixes the encoded width of
 * its components; EncodeKeyValue then relies on that layout and checks nothing itself.
 * EncodeFullKey adds the pointer, CompareKeys orders the results, and PositionText and
 * ParsePosition carry value and pointer through hexadecimal. The two signatures reduce a
 * declaration to text, so that two layouts can be compared as strings. The only shared state is a
 * constant fold table.
 */
#include "platform/data/key_codec.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/text/number.h"

namespace gw::data {
namespace {

// Each byte starts as its own fold, so digits, signs and capitals pass unchanged and only the
// small letters set below move: 'b' (0x62) becomes 0x42. Folding a folded byte changes nothing.
constexpr std::array<unsigned char, 256> makeFoldTable() {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 'a' + 'A');
  // The code page's own small letters that have a capital in it.
  constexpr std::pair<unsigned char, unsigned char> pairs[] = {
      {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
      {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
  };
  for (auto [small, capital] : pairs) t[small] = capital;
  return t;
}
constexpr auto kFold = makeFoldTable();

// The width in the key, which does not follow the stored size for a packed field: a 3-byte packed
// decimal takes 8 bytes here. A type outside the enum gives 0, but sizeFits has turned it down
// before.
std::uint16_t encodedSize(const FieldDesc& field) {
  switch (field.type) {
    case FieldType::Text:
      return field.size;
    case FieldType::Byte:
      return 1;
    case FieldType::Short:
      return 2;
    case FieldType::Long:
      return 4;
    case FieldType::Packed:
      return 8;
  }
  return 0;
}

bool sizeFits(const FieldDesc& field) {
  switch (field.type) {
    case FieldType::Text:
      return field.size > 0;
    case FieldType::Byte:
      return field.size == 1;
    case FieldType::Short:
      return field.size == 2;
    case FieldType::Long:
      return field.size == 4;
    case FieldType::Packed:
      // A packed field of n bytes holds 2n-1 digits, and at least one must stay before the decimal
      // point: 3 bytes hold 5 digits, so 4 decimals pass and 5 do not. The limit of 9 bytes means
      // 17 digits, which a 64-bit integer holds.
      return field.size >= 1 && field.size <= 9 && field.decimals < 2 * field.size - 1;
  }
  return false;
}

void putBigEndian(std::uint64_t v, std::size_t bytes, unsigned char* out) {
  for (std::size_t i = 0; i < bytes; ++i) {
    out[i] = static_cast<unsigned char>(v >> (8 * (bytes - 1 - i)));
  }
}

// A packed value as a count of its last decimal. Bytes that are no packed decimal count as
// zero, as everywhere else in the program.
std::int64_t packedUnits(const unsigned char* at, const ComponentLayout& c) {
  auto n = LoadDecimal(std::span<const unsigned char>(at, c.size), c.decimals);
  if (!n) return 0;
  std::int64_t units = n->units();
  // Brings a value with fewer decimals up to the declared number, so that equal amounts encode
  // alike: with two decimals declared, 15 units at scale 1 become 150.
  for (int s = n->scale(); s < c.decimals; ++s) units *= 10;
  return units;
}

constexpr char kHex[] = "0123456789ABCDEF";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

unsigned char FoldCase(unsigned char c) {
  return kFold[c];
}

std::optional<KeyLayout> MakeKeyLayout(const FileDecl& file, const KeyDesc& key, std::string& why) {
  KeyLayout layout;
  layout.name = std::string(key.name);
  layout.unique = (key.attributes & kKeyDuplicates) == 0;
  layout.noCase = (key.attributes & kKeyNoCase) != 0;
  if (key.components.empty()) {
    why = "key " + layout.name + " has no components";
    return std::nullopt;
  }
  for (std::uint16_t index : key.components) {
    if (index >= file.fields.size()) {
      why = "key " + layout.name + " names a field the file does not have";
      return std::nullopt;
    }
    const FieldDesc& field = file.fields[index];
    // EncodeKeyValue reads the record without bounds checks, so a field that runs past the record
    // must be refused here. Offset 10 and size 4 need a record of at least 14 bytes.
    if (!sizeFits(field) || std::size_t{field.offset} + field.size > file.recordLength) {
      why = "field " + std::string(field.name) + " does not fit its type or the record";
      return std::nullopt;
    }
    const std::uint16_t size = encodedSize(field);
    layout.components.push_back({field.offset, field.type, field.size, field.decimals, size});
    layout.valueBytes += size;
  }
  if (layout.valueBytes > kMaxKeyValueBytes) {
    why = "key " + layout.name + " is longer than " + std::to_string(kMaxKeyValueBytes) + " bytes";
    return std::nullopt;
  }
  return layout;
}

bool KeyLayoutsOf(const FileDecl& file, std::vector<KeyLayout>& out, std::string& why) {
  if (file.name.empty()) {
    why = "the file has no usable name";
  } else if (file.recordLength == 0) {
    why = "the record length is 0";
  } else if (file.buffer.size() < file.recordLength) {
    why = "the record buffer is smaller than the record";
  } else {
    // When a later key fails, `out` keeps the layouts made before it, so its content means nothing
    // after false.
    out.clear();
    for (const KeyDesc& key : file.keys) {
      auto layout = MakeKeyLayout(file, key, why);
      if (!layout) return false;
      out.push_back(std::move(*layout));
    }
    return true;
  }
  return false;
}

// `record` must span the record length the layout was checked against, and `out` must have room
// for layout.valueBytes.
void EncodeKeyValue(const KeyLayout& layout, const unsigned char* record, unsigned char* out) {
  for (const ComponentLayout& c : layout.components) {
    const unsigned char* at = record + c.offset;
    switch (c.type) {
      case FieldType::Text:
        if (layout.noCase) {
          for (std::size_t i = 0; i < c.size; ++i) out[i] = kFold[at[i]];
        } else {
          std::memcpy(out, at, c.size);
        }
        break;
      case FieldType::Byte:
        out[0] = at[0];
        break;
      case FieldType::Short:
        // The record stores the low byte first. With the high byte in front and its sign bit
        // flipped, -1 (FF FF) becomes 7F FF, 0 becomes 80 00 and 1 becomes 80 01, which memcmp
        // puts in numeric order.
        out[0] = static_cast<unsigned char>(at[1] ^ 0x80);
        out[1] = at[0];
        break;
      case FieldType::Long:
        out[0] = static_cast<unsigned char>(at[3] ^ 0x80);
        out[1] = at[2];
        out[2] = at[1];
        out[3] = at[0];
        break;
      case FieldType::Packed: {
        const auto u = static_cast<std::uint64_t>(packedUnits(at, c)) ^ (std::uint64_t{1} << 63);
        putBigEndian(u, 8, out);
        break;
      }
    }
    out += c.encodedSize;
  }
}

int CompareKeys(const Bytes& a, const Bytes& b) {
  const std::size_t n = std::min(a.size(), b.size());
  // An empty vector may have a null data(), which memcmp must not be given, hence the test of n.
  if (int c = n ? std::memcmp(a.data(), b.data(), n) : 0; c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

void EncodeFullKey(const std::vector<KeyLayout>& keys, int key, const unsigned char* record,
                   std::int32_t pointer, Bytes& out) {
  if (key < 0) {
    out.resize(kPointerBytes);
    PutPointer(pointer, out.data());
    return;
  }
  const KeyLayout& layout = keys[static_cast<std::size_t>(key)];
  out.resize(layout.valueBytes + kPointerBytes);
  EncodeKeyValue(layout, record, out.data());
  PutPointer(pointer, out.data() + layout.valueBytes);
}

void EncodeKeyColumn(const std::vector<KeyLayout>& keys, int key, const unsigned char* record,
                     std::int32_t pointer, Bytes& out) {
  EncodeFullKey(keys, key, record, pointer, out);
  // Without the pointer, two records with equal values give equal columns, which is what shows a
  // duplicate in a unique key. `key` must be 0 or more here; record order has no layout to look
  // up.
  if (keys[static_cast<std::size_t>(key)].unique) out.resize(out.size() - kPointerBytes);
}

void PutPointer(std::int32_t pointer, unsigned char* out) {
  // No sign bit is flipped, so byte order is pointer order only for pointers of 0 or more.
  putBigEndian(static_cast<std::uint32_t>(pointer), kPointerBytes, out);
}

std::int32_t GetPointer(const unsigned char* in) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < kPointerBytes; ++i) v = v << 8 | in[i];
  return static_cast<std::int32_t>(v);
}

std::string PositionText(std::size_t keyIndex, std::span<const unsigned char> valueAndPointer) {
  std::string text;
  text.reserve(2 + 2 * valueAndPointer.size());
  // The tag counts from 1: key index 0 with the value byte 41 and pointer 5 gives 014100000005.
  const auto tag = static_cast<unsigned char>(keyIndex + 1);
  text.push_back(kHex[tag >> 4]);
  text.push_back(kHex[tag & 0x0F]);
  for (unsigned char b : valueAndPointer) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 0x0F]);
  }
  return text;
}

std::optional<Bytes> ParsePosition(std::string_view text, std::size_t keyIndex,
                                   std::size_t valueBytes) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // The exact length also makes the digit count even, so text[i + 1] below exists. A value of 2
  // bytes needs 2 * (1 + 2 + 4) = 14 digits.
  if (text.size() != 2 * (1 + valueBytes + kPointerBytes)) return std::nullopt;
  Bytes bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hexValue(text[i]);
    const int lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes.push_back(static_cast<unsigned char>(hi << 4 | lo));
  }
  if (bytes.front() != keyIndex + 1) return std::nullopt;
  bytes.erase(bytes.begin());
  return bytes;
}

namespace {
char typeLetter(FieldType t) {
  switch (t) {
    case FieldType::Text:
      return 'T';
    case FieldType::Byte:
      return 'B';
    case FieldType::Short:
      return 'S';
    case FieldType::Long:
      return 'L';
    case FieldType::Packed:
      return 'P';
  }
  return '?';
}
}  // namespace

// One line a key, in declaration order, so reordering keys changes the signature too. A unique
// no-case key NAME on 20 text bytes at offset 0 gives "NAME unique nocase T0:20:0".
std::string KeySignature(std::span<const KeyLayout> keys) {
  std::string s;
  for (const KeyLayout& k : keys) {
    s += k.name;
    s += k.unique ? " unique" : " duplicates";
    s += k.noCase ? " nocase" : " case";
    for (const ComponentLayout& c : k.components) {
      s += ' ';
      s += typeLetter(c.type);
      s += std::to_string(c.offset) + ':' + std::to_string(c.size) + ':' +
           std::to_string(c.decimals);
    }
    s += '\n';
  }
  return s;
}

std::string FieldSignature(const FileDecl& file) {
  std::string s;
  for (const FieldDesc& f : file.fields) {
    s += std::string(f.name) + ' ' + typeLetter(f.type) + std::to_string(f.offset) + ':' +
         std::to_string(f.size) + ':' + std::to_string(f.decimals) + '\n';
  }
  return s;
}

}  // namespace gw::data
