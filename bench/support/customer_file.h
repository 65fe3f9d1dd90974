// The customer file the data-file benchmarks work on: the program's own declaration over a
// buffer of the benchmark's, and customers shaped like a shop's (about 5000 names in mixed
// case, so many duplicates under the no-case key).
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>

#include "core/records.h"
#include "platform/data/datafile.h"
#include "platform/text/fields.h"

namespace gw::bench {

inline CustomerRecord gRecord;

// Made on first use, after the program's declarations.
inline const FileDecl& Customers() {
  static const FileDecl file = WithBuffer(CUSTOMER, BytesOf(gRecord));
  return file;
}

inline void FillCustomer(CustomerRecord& r, std::int32_t account, std::mt19937& random) {
  ClearVariable(BytesOf(r), CUSTOMER.fields, ClearMode::Blank);
  r.ACCOUNTNUMBER = account;
  char name[32];
  std::snprintf(name, sizeof name, "%came %u", random() % 2 ? 'n' : 'N',
                static_cast<unsigned>(random() % 5000));
  r.NAME = name;
  r.CITY = "Springfield";
}

// A raw side's own key bytes of an account number, as the driver makes them.
inline void AccountKey(std::int32_t account, unsigned char out[4]) {
  const auto u = static_cast<std::uint32_t>(account) ^ 0x80000000u;
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(u >> (24 - 8 * i));
}

// Creates and opens the customer file on `s` and adds customers 1 to `count` in one
// transaction, the same ones every time.
inline void AddCustomers(Station& s, int count) {
  s.CreateFile(Customers());
  s.OpenFile(Customers(), kOpenShared);
  std::mt19937 random(7);
  s.BeginTransaction(2, {&Customers()});
  for (int i = 1; i <= count; ++i) {
    FillCustomer(gRecord, i, random);
    s.AddRecord(Customers());
  }
  s.CommitTransaction();
  if (s.ErrorCode() != 0) std::fprintf(stderr, "setup failed: %s\n", s.Error().text.c_str());
}

}  // namespace gw::bench
