// Adds records to the data files of the current directory through the data layer, for
// end-to-end tests that need data the program's own forms would not give them quickly.
//   seed_data order ORDERNUMBER ACCOUNTNUMBER
//   seed_data customers COUNT          customers 1 to COUNT, "Customer 1" and so on
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/records.h"
#include "platform/text/date.h"

namespace {

int SeedCustomers(int count) {
  using namespace gw;
  OpenFile(CUSTOMER, kOpenShared);
  if (ErrorCode() == kErrNotFound) {
    CreateFile(CUSTOMER);
    OpenFile(CUSTOMER, kOpenShared);
  }
  if (ErrorCode() != 0) {
    std::fprintf(stderr, "seed_data: CUSTOMER: %d %s\n", ErrorCode(), ErrorText().c_str());
    return 1;
  }
  for (int n = 1; n <= count; ++n) {
    ClearVariable(BytesOf(CUS), CUSTOMER.fields, ClearMode::Blank);
    CUS.ACCOUNTNUMBER = n;
    CUS.NAME = "Customer " + std::to_string(n);
    CUS.ADDRESS1 = std::to_string(n) + " Main Street";
    CUS.CITY = "Springfield";
    CUS.STATE = "IL";
    AddRecord(CUSTOMER);
    if (ErrorCode() != 0) {
      std::fprintf(stderr, "seed_data: customer %d: %d\n", n, ErrorCode());
      CloseFile(CUSTOMER);
      return 1;
    }
  }
  CloseFile(CUSTOMER);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace gw;
  if (argc == 3 && std::strcmp(argv[1], "customers") == 0) return SeedCustomers(std::atoi(argv[2]));
  if (argc != 4 || std::strcmp(argv[1], "order") != 0) {
    std::fputs("usage: seed_data order ORDERNUMBER ACCOUNTNUMBER | customers COUNT\n", stderr);
    return 2;
  }
  OpenFile(ORDERS, kOpenShared);
  if (ErrorCode() == kErrNotFound) {
    CreateFile(ORDERS);
    OpenFile(ORDERS, kOpenShared);
  }
  if (ErrorCode() != 0) {
    std::fprintf(stderr, "seed_data: ORDERS: %d %s\n", ErrorCode(), ErrorText().c_str());
    return 1;
  }
  ClearVariable(BytesOf(ORD), ORDERS.fields, ClearMode::Blank);
  ORD.ORDERNUMBER = std::atoi(argv[2]);
  ORD.ACCOUNTNUMBER = std::atoi(argv[3]);
  ORD.ORDERDATE = Today();
  ORD.SHIPTO = "Seeded order";
  AddRecord(ORDERS);
  const int code = ErrorCode();
  CloseFile(ORDERS);
  if (code != 0) {
    std::fprintf(stderr, "seed_data: add: %d\n", code);
    return 1;
  }
  return 0;
}
