// PEOPLE, a small file of numbers and names the server benchmarks and the power-loss station
// work on: a unique number key and a name key with duplicates, ignoring case.
#pragma once

#include <cstdint>

#include "platform/data/datafile.h"
#include "platform/text/fields.h"

namespace gw::bench {

struct Person {
  Long NUMBER;
  Text<20> NAME;
};
inline constexpr FieldDesc kPersonFields[] = {
    {"PER:NUMBER", 0, FieldType::Long, 4, 0},
    {"PER:NAME", 4, FieldType::Text, 20, 0},
};
inline constexpr std::uint16_t kByNumber[] = {0};
inline constexpr std::uint16_t kByName[] = {1};
inline constexpr KeyDesc kPersonKeys[] = {
    {"PER:NUMBERKEY", kKeyStandard, kByNumber},
    {"PER:NAMEKEY", kKeyStandard | kKeyDuplicates | kKeyNoCase, kByName},
};
inline Person PER{};
inline const FileDecl PEOPLE{"PEOPLE",
                             sizeof(Person),
                             kPersonFields,
                             kPersonKeys,
                             {reinterpret_cast<unsigned char*>(&PER), sizeof(Person)}};

}  // namespace gw::bench
