// Adds records to the data files of the current directory through the data layer, for
// end-to-end tests that need data the program's own forms would not give them quickly.
//   seed_data order ORDERNUMBER ACCOUNTNUMBER
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/records.h"
#include "platform/text/date.h"

int main(int argc, char** argv) {
  using namespace gw;
  if (argc != 4 || std::strcmp(argv[1], "order") != 0) {
    std::fputs("usage: seed_data order ORDERNUMBER ACCOUNTNUMBER\n", stderr);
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
