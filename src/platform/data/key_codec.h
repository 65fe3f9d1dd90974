// Key values as bytes. A key's value is the concatenation of its components, each encoded at a
// fixed width so that memcmp order of two values is the key order of the records they come
// from; the record pointer follows as four big-endian bytes, so records with equal values sort
// by pointer. A position is that pair written as hexadecimal text, tagged with the key.
//
// What stays true:
//   - every component has a fixed encoded width, so values of one key never need separators;
//   - text is its code page 437 bytes (letters folded to capitals for a no-case key);
//     Byte is its byte; Short and Long are big-endian with the sign bit flipped; a packed
//     decimal is its value in units of its last decimal as a 64-bit integer, big-endian with
//     the sign bit flipped. So the lowest and highest values that ClearVariable gives sort
//     before and after every other value;
//   - a position text has no blanks, so a copy padded with blanks reads back the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/datafile.h"

namespace gw::data {

using Bytes = std::vector<unsigned char>;

inline constexpr std::size_t kPointerBytes = 4;
// A position is 2 hex digits per byte of tag, value and pointer; 255 characters hold 122 bytes
// of value.
inline constexpr std::size_t kMaxKeyValueBytes = 122;

struct ComponentLayout {
  std::uint16_t offset;
  FieldType type;
  std::uint16_t size;
  std::uint8_t decimals;
  std::uint16_t encodedSize;
};

struct KeyLayout {
  std::string name;
  bool unique = false;
  bool noCase = false;
  std::vector<ComponentLayout> components;
  std::size_t valueBytes = 0;  // sum of the components' encoded sizes
};

// The layout of one key of a declaration, or nullopt with the reason in `why`.
std::optional<KeyLayout> MakeKeyLayout(const FileDecl& file, const KeyDesc& key, std::string& why);

// The layouts of all the keys of a declaration, after checking that it names a record its
// buffer can hold; false with the reason in `why` for a declaration that cannot be used.
bool KeyLayoutsOf(const FileDecl& file, std::vector<KeyLayout>& out, std::string& why);

// Writes layout.valueBytes bytes to `out` from the key fields of `record`.
void EncodeKeyValue(const KeyLayout& layout, const unsigned char* record, unsigned char* out);

// The position of `record` at `pointer` in key number `key` of `keys` (key -1: record order,
// the pointer alone): its value and pointer.
void EncodeFullKey(const std::vector<KeyLayout>& keys, int key, const unsigned char* record,
                   std::int32_t pointer, Bytes& out);
// What key `key`'s column holds for `record`: the full key, less the pointer for a unique key.
void EncodeKeyColumn(const std::vector<KeyLayout>& keys, int key, const unsigned char* record,
                     std::int32_t pointer, Bytes& out);

// Full keys in key order: bytewise, a shorter one before a longer one it begins.
int CompareKeys(const Bytes& a, const Bytes& b);

void PutPointer(std::int32_t pointer, unsigned char* out);
std::int32_t GetPointer(const unsigned char* in);

// The capital letter of a code page 437 letter, or the byte itself.
unsigned char FoldCase(unsigned char c);

// Position text of a key value followed by its pointer; the key's index tags it.
std::string PositionText(std::size_t keyIndex, std::span<const unsigned char> valueAndPointer);
// The value and pointer of a position text of this key; trailing blanks are ignored. Nullopt
// for text that is not a position of this key.
std::optional<Bytes> ParsePosition(std::string_view text, std::size_t keyIndex,
                                   std::size_t valueBytes);

// What a file's indexes depend on: each key's name, uniqueness, case rule and components.
std::string KeySignature(std::span<const KeyLayout> keys);
// What the readable view depends on: every field's name, place and type.
std::string FieldSignature(const FileDecl& file);

}  // namespace gw::data
