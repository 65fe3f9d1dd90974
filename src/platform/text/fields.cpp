#include "platform/text/fields.h"

#include <algorithm>
#include <limits>

namespace gw {

namespace {

// Packed bytes: nibble digits, the last nibble the sign. Blank is +0, the extremes are all
// nines with the sign of the end they stand for.
void clearPacked(unsigned char* at, std::size_t size, ClearMode mode) {
  if (size == 0) return;
  const unsigned char digits = mode == ClearMode::Blank ? 0x00 : 0x99;
  std::memset(at, digits, size);
  const unsigned char sign = mode == ClearMode::Lowest ? 0x0D : 0x0C;
  at[size - 1] = static_cast<unsigned char>((digits & 0xF0) | sign);
}

template <typename Int>
void storeLittleEndian(unsigned char* at, std::size_t size, Int value) {
  using U = std::make_unsigned_t<Int>;
  auto u = static_cast<U>(value);
  for (std::size_t i = 0; i < size && i < sizeof(U); ++i) {
    at[i] = static_cast<unsigned char>((u >> (8 * i)) & 0xFF);
  }
}

template <typename Int>
Int extreme(ClearMode mode) {
  switch (mode) {
    case ClearMode::Highest:
      return std::numeric_limits<Int>::max();
    case ClearMode::Lowest:
      return std::numeric_limits<Int>::min();
    case ClearMode::Blank:
      break;
  }
  return 0;
}

}  // namespace

void ClearField(unsigned char* at, const FieldDesc& field, ClearMode mode) {
  switch (field.type) {
    case FieldType::Text:
      std::memset(at, mode == ClearMode::Blank ? ' ' : (mode == ClearMode::Highest ? 0xFF : 0x00),
                  field.size);
      return;
    case FieldType::Byte:
      std::memset(at, mode == ClearMode::Highest ? 0xFF : 0x00,
                  std::min<std::size_t>(field.size, 1));
      return;
    case FieldType::Short:
      storeLittleEndian(at, std::min<std::size_t>(field.size, 2), extreme<std::int16_t>(mode));
      return;
    case FieldType::Long:
      storeLittleEndian(at, std::min<std::size_t>(field.size, 4), extreme<std::int32_t>(mode));
      return;
    case FieldType::Packed:
      clearPacked(at, field.size, mode);
      return;
  }
}

void ClearVariable(std::span<unsigned char> area, FieldList fields, ClearMode mode) {
  for (const FieldDesc& field : fields) {
    // A field reaching past the area is a broken declaration; writing it would damage
    // whatever follows the buffer, so it is left alone.
    if (std::size_t{field.offset} + field.size > area.size()) continue;
    ClearField(area.data() + field.offset, field, mode);
  }
}

void ClearVariable(Short& v, ClearMode mode) {
  v = extreme<std::int16_t>(mode);
}

void ClearVariable(Long& v, ClearMode mode) {
  v = extreme<std::int32_t>(mode);
}

void FillBlank(std::span<char> area) {
  std::fill(area.begin(), area.end(), ' ');
}

}  // namespace gw
