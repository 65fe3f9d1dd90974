// Storage types of record fields and the field lists that describe records.
//
// Every type here has alignment 1 and a fixed byte layout, so a record struct built from them
// is exactly the sum of its fields and can be written to a data file as it stands:
//   Text<N>      N bytes of code page 437, padded on the right with blanks, no terminator
//   Byte         8-bit unsigned
//   Short, Long  16- and 32-bit signed, little-endian
//   Packed<N,D>  packed decimal of N bytes: 2N-1 digits, D of them after the point, and a sign.
//                Layout: digits as nibbles, most significant first, high nibble before low;
//                the last nibble is the sign, 0xC positive and 0xD negative. All-zero bytes
//                (a fresh buffer) read as zero.
// A field list names each field of a record with its offset, type, size and decimals; it is
// what ClearVariable, the data-file driver's key encoding and the screen binding walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace gw {

template <std::size_t N>
struct Text {
  static_assert(N > 0);
  static constexpr std::size_t kSize = N;
  char bytes[N];

  std::string_view view() const { return {bytes, N}; }
  // Cut or blank-padded to N, as every assignment to fixed-length text is.
  Text& operator=(std::string_view s) {
    std::size_t n = s.size() < N ? s.size() : N;
    std::memcpy(bytes, s.data(), n);
    std::memset(bytes + n, ' ', N - n);
    return *this;
  }
  friend bool operator==(const Text& a, const Text& b) {
    return std::memcmp(a.bytes, b.bytes, N) == 0;
  }
};

using Byte = std::uint8_t;

struct Short {
  unsigned char b[2];
  operator std::int16_t() const {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
  }
  Short& operator=(std::int16_t v) {
    auto u = static_cast<std::uint16_t>(v);
    b[0] = static_cast<unsigned char>(u & 0xFF);
    b[1] = static_cast<unsigned char>(u >> 8);
    return *this;
  }
};

struct Long {
  unsigned char b[4];
  operator std::int32_t() const {
    std::uint32_t u = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                      std::uint32_t(b[3]) << 24;
    return static_cast<std::int32_t>(u);
  }
  Long& operator=(std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>((u >> (8 * i)) & 0xFF);
    return *this;
  }
};

template <std::size_t N, int D>
struct Packed {
  static_assert(N >= 1 && N <= 9, "at most 17 digits fit the exact arithmetic");
  static_assert(D >= 0 && D < static_cast<int>(2 * N - 1));
  static constexpr std::size_t kBytes = N;
  static constexpr int kDigits = static_cast<int>(2 * N - 1);
  static constexpr int kDecimals = D;
  unsigned char b[N];
};

static_assert(alignof(Text<3>) == 1 && alignof(Short) == 1 && alignof(Long) == 1 &&
              alignof(Packed<5, 2>) == 1);
static_assert(sizeof(Short) == 2 && sizeof(Long) == 4 && sizeof(Packed<5, 2>) == 5);

enum class FieldType : std::uint8_t { Text, Byte, Short, Long, Packed };

struct FieldDesc {
  std::string_view name;  // as the system names it, e.g. "CUS:ACCOUNTNUMBER"
  std::uint16_t offset;
  FieldType type;
  std::uint16_t size;     // bytes
  std::uint8_t decimals;  // packed decimals only
};

using FieldList = std::span<const FieldDesc>;

// Mode 0: text blank, numbers zero. Mode 1: every field its highest value. Mode -1: lowest.
// Highest text is all 0xFF bytes and lowest all 0x00, so a record cleared in mode 1 sorts after,
// and one cleared in mode -1 before, every record a person can type, in every key.
enum class ClearMode : int { Lowest = -1, Blank = 0, Highest = 1 };

void ClearVariable(std::span<unsigned char> area, FieldList fields, ClearMode mode);
void ClearField(unsigned char* at, const FieldDesc& field, ClearMode mode);

// Plain variables and groups: one field covering the whole variable.
template <std::size_t N>
void ClearVariable(Text<N>& t, ClearMode mode = ClearMode::Blank) {
  std::memset(t.bytes, mode == ClearMode::Blank ? ' ' : (mode == ClearMode::Highest ? 0xFF : 0x00),
              N);
}
void ClearVariable(Short& v, ClearMode mode = ClearMode::Blank);
void ClearVariable(Long& v, ClearMode mode = ClearMode::Blank);
template <std::size_t N, int D>
void ClearVariable(Packed<N, D>& p, ClearMode mode = ClearMode::Blank) {
  ClearField(p.b, FieldDesc{"", 0, FieldType::Packed, static_cast<std::uint16_t>(N), D}, mode);
}

void FillBlank(std::span<char> area);

}  // namespace gw
