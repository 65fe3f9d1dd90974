// The six data files of the shop: record layouts, field and key lists, the one global record
// buffer of each, and the other globals that several procedures share.
#pragma once

#include <array>
#include <cstdint>

#include "platform/data/datafile.h"
#include "platform/text/fields.h"

namespace gw {

struct CompanyRecord {
  Text<31> NAME;
  Text<31> ADDRESS1;
  Text<31> ADDRESS2;
  Text<22> CITY;
  Text<2> STATE;
  Packed<3, 0> ZIP;
  Packed<2, 0> PHONEAREA;
  Packed<4, 0> PHONENUMBER;
  Text<15> FIRSTNAME;
  Text<20> LASTNAME;
  Packed<2, 2> TAX;
};
static_assert(sizeof(CompanyRecord) == 163);

struct CustomerRecord {
  Long ACCOUNTNUMBER;
  Text<31> NAME;
  Text<31> ADDRESS1;
  Text<31> ADDRESS2;
  Text<22> CITY;
  Text<2> STATE;
  Packed<3, 0> ZIP;
  Packed<2, 0> PHONEAREA;
  Packed<4, 0> PHONENUMBER;
  Text<15> FIRSTNAME;
  Text<20> LASTNAME;
  Packed<2, 2> TAX;
};
static_assert(sizeof(CustomerRecord) == 167);

struct OrdersRecord {
  Long ORDERNUMBER;
  Long ACCOUNTNUMBER;
  Text<32> SHIPTO;
  Text<32> SHIPADDR1;
  Text<32> SHIPADDR2;
  Text<22> SHIPCITY;
  Text<2> SHIPSTATE;
  Packed<3, 0> SHIPZIP;
  Long ORDERDATE;  // day number
  Text<24> REFERENCE;
  Byte SHIPPED;
  Text<1> SHIPTYPE;
  Text<4> YEAR;
  Text<12> MAKE;
  Text<12> MODEL;
  Text<15> SPEED;
  Text<6> SIZE;
};
static_assert(sizeof(OrdersRecord) == 210);

struct ItemRecord {
  Long ORDERNUMBER;
  Short ITEMNUMBER;
  Short QUANTITY;
  Packed<5, 2> DISCOUNTAMOUNT;
  Packed<5, 2> EXTENDED;
};
static_assert(sizeof(ItemRecord) == 18);

struct ProductRecord {
  Short ITEMNUMBER;
  Text<20> DESCRIPTION;
  Packed<5, 2> UNITPRICE;
  Packed<5, 2> LABOR;
  Packed<3, 0> ONHAND;
  Packed<3, 0> AVAIL;
  Text<31> COMPANY;
  Text<31> ADDRESS1;
  Text<31> ADDRESS2;
  Text<22> CITY;
  Text<2> STATE;
  Packed<3, 0> ZIP;
  Packed<5, 2> TAX;
  Packed<6, 2> TAXAMOUNT;
  Packed<7, 0> PHONE;
  Packed<7, 0> PHONE2;
};
static_assert(sizeof(ProductRecord) == 183);

struct StateRecord {
  Text<2> STATECODE;
  Text<15> STATENAME;
  Packed<2, 2> TAX;
};
static_assert(sizeof(StateRecord) == 19);

// Record buffers.
extern CompanyRecord COM;
extern CustomerRecord CUS;
extern OrdersRecord ORD;
extern ItemRecord ITM;
extern ProductRecord PRO;
extern StateRecord STA;

// File declarations.
extern const FileDecl COMPANY;
extern const FileDecl CUSTOMER;
extern const FileDecl ORDERS;
extern const FileDecl ITEM;
extern const FileDecl PRODUCT;
extern const FileDecl STATE;

// Keys, in the order of each file's key list.
extern const KeyDesc& COM_NAMEKEY;
extern const KeyDesc& CUS_ACCOUNTKEY;
extern const KeyDesc& CUS_NAMEKEY;
extern const KeyDesc& ITM_ITEMKEY;
extern const KeyDesc& ITM_BY_QUANTITY;
extern const KeyDesc& ORD_ORDERKEY;
extern const KeyDesc& ORD_DATEKEY;
extern const KeyDesc& ORD_ACCOUNTKEY;
extern const KeyDesc& PRO_ITEMKEY;
extern const KeyDesc& PRO_DESCKEY;
extern const KeyDesc& PRO_BY_COMPANY;
extern const KeyDesc& STA_STATEKEY;
extern const KeyDesc& STA_KEY_TAX;

// A file declaration over another buffer of the same layout: a second station in a test, or
// a procedure that must read a record without disturbing the global buffer.
FileDecl WithBuffer(const FileDecl& file, std::span<unsigned char> buffer);

template <class Record>
std::span<unsigned char> BytesOf(Record& r) {
  return {reinterpret_cast<unsigned char*>(&r), sizeof(Record)};
}

// Shared globals.
struct MessageLines {
  Text<45> LINE1;
  Text<45> LINE2;
  Text<45> LINE3;
};
extern MessageLines MESSAGE_LINES;
extern Text<45>& MESSAGE_LINE1;
extern Text<45>& MESSAGE_LINE2;
extern Text<45>& MESSAGE_LINE3;
// The file picker's names are as wide as a host file name, so every file of a folder can be
// named whole; nothing stored depends on these widths.
extern Text<255> TEXT_FILE_NAME;
extern Text<198> ERROR_REPORT_TEXT;
extern Text<255> DIRECTORY_ENTRY;
extern Text<255> FILE_ENTRY;

// The three form banners, each 30 characters.
extern const Text<30> BANNER_ADD;     // "Record will be added"
extern const Text<30> BANNER_CHANGE;  // "Record will be changed"
extern const Text<30> BANNER_DELETE;  // "Select OK to delete"

// Clears the globals and the six buffers as the program does at start.
void ClearGlobals();

}  // namespace gw
