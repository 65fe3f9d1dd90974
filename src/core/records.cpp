/*
 * Builds the descriptions by which the data layer finds its way in the record structs, and defines
 * the globals the procedures share. Describe turns each struct member into a field entry at
 * compile time; key components point into those field lists by index, and each FileDecl joins a
 * record size, a field list, a key list and the global buffer. The order of the lists therefore
 * carries meaning: moving an entry changes what the indexes below it select.
 */
#include "core/records.h"

#include <cstddef>

namespace gw {
namespace {

// Left undefined for the general case, so a record member of a type without a specialization stops
// the build instead of getting a wrong description.
template <class T>
struct FieldTraits;
template <std::size_t N>
struct FieldTraits<Text<N>> {
  static constexpr FieldType type = FieldType::Text;
  static constexpr std::uint8_t decimals = 0;
};
template <>
struct FieldTraits<Byte> {
  static constexpr FieldType type = FieldType::Byte;
  static constexpr std::uint8_t decimals = 0;
};
template <>
struct FieldTraits<Short> {
  static constexpr FieldType type = FieldType::Short;
  static constexpr std::uint8_t decimals = 0;
};
template <>
struct FieldTraits<Long> {
  static constexpr FieldType type = FieldType::Long;
  static constexpr std::uint8_t decimals = 0;
};
// The scale comes from the member's own type, so changing it in the record struct changes the
// description too: Packed<5, 2> gives 2 decimals.
template <std::size_t N, int D>
struct FieldTraits<Packed<N, D>> {
  static constexpr FieldType type = FieldType::Packed;
  static constexpr std::uint8_t decimals = D;
};

// Takes type, size and decimals from the member's type, so only name and offset are passed.
// COM:TAX, a Packed<2, 2>, becomes offset 161, type Packed, size 2, decimals 2. Offset and size
// are narrowed to 16 bits without a check.
template <class T>
constexpr FieldDesc Describe(std::string_view name, std::size_t offset) {
  return FieldDesc{name, static_cast<std::uint16_t>(offset), FieldTraits<T>::type,
                   static_cast<std::uint16_t>(sizeof(T)), FieldTraits<T>::decimals};
}

// Joins prefix and member name into one literal, such as "COM:" and NAME into "COM:NAME"; a
// literal lives for the whole run, so the string_view in the description stays valid.
#define GW_FIELD(Record, prefix, member) \
  Describe<decltype(Record::member)>(prefix #member, offsetof(Record, member))

constexpr FieldDesc kCompanyFields[] = {
    GW_FIELD(CompanyRecord, "COM:", NAME),      GW_FIELD(CompanyRecord, "COM:", ADDRESS1),
    GW_FIELD(CompanyRecord, "COM:", ADDRESS2),  GW_FIELD(CompanyRecord, "COM:", CITY),
    GW_FIELD(CompanyRecord, "COM:", STATE),     GW_FIELD(CompanyRecord, "COM:", ZIP),
    GW_FIELD(CompanyRecord, "COM:", PHONEAREA), GW_FIELD(CompanyRecord, "COM:", PHONENUMBER),
    GW_FIELD(CompanyRecord, "COM:", FIRSTNAME), GW_FIELD(CompanyRecord, "COM:", LASTNAME),
    GW_FIELD(CompanyRecord, "COM:", TAX),
};
constexpr FieldDesc kCustomerFields[] = {
    GW_FIELD(CustomerRecord, "CUS:", ACCOUNTNUMBER), GW_FIELD(CustomerRecord, "CUS:", NAME),
    GW_FIELD(CustomerRecord, "CUS:", ADDRESS1),      GW_FIELD(CustomerRecord, "CUS:", ADDRESS2),
    GW_FIELD(CustomerRecord, "CUS:", CITY),          GW_FIELD(CustomerRecord, "CUS:", STATE),
    GW_FIELD(CustomerRecord, "CUS:", ZIP),           GW_FIELD(CustomerRecord, "CUS:", PHONEAREA),
    GW_FIELD(CustomerRecord, "CUS:", PHONENUMBER),   GW_FIELD(CustomerRecord, "CUS:", FIRSTNAME),
    GW_FIELD(CustomerRecord, "CUS:", LASTNAME),      GW_FIELD(CustomerRecord, "CUS:", TAX),
};
constexpr FieldDesc kOrdersFields[] = {
    GW_FIELD(OrdersRecord, "ORD:", ORDERNUMBER), GW_FIELD(OrdersRecord, "ORD:", ACCOUNTNUMBER),
    GW_FIELD(OrdersRecord, "ORD:", SHIPTO),      GW_FIELD(OrdersRecord, "ORD:", SHIPADDR1),
    GW_FIELD(OrdersRecord, "ORD:", SHIPADDR2),   GW_FIELD(OrdersRecord, "ORD:", SHIPCITY),
    GW_FIELD(OrdersRecord, "ORD:", SHIPSTATE),   GW_FIELD(OrdersRecord, "ORD:", SHIPZIP),
    GW_FIELD(OrdersRecord, "ORD:", ORDERDATE),   GW_FIELD(OrdersRecord, "ORD:", REFERENCE),
    GW_FIELD(OrdersRecord, "ORD:", SHIPPED),     GW_FIELD(OrdersRecord, "ORD:", SHIPTYPE),
    GW_FIELD(OrdersRecord, "ORD:", YEAR),        GW_FIELD(OrdersRecord, "ORD:", MAKE),
    GW_FIELD(OrdersRecord, "ORD:", MODEL),       GW_FIELD(OrdersRecord, "ORD:", SPEED),
    GW_FIELD(OrdersRecord, "ORD:", SIZE),
};
constexpr FieldDesc kItemFields[] = {
    GW_FIELD(ItemRecord, "ITM:", ORDERNUMBER), GW_FIELD(ItemRecord, "ITM:", ITEMNUMBER),
    GW_FIELD(ItemRecord, "ITM:", QUANTITY),    GW_FIELD(ItemRecord, "ITM:", DISCOUNTAMOUNT),
    GW_FIELD(ItemRecord, "ITM:", EXTENDED),
};
constexpr FieldDesc kProductFields[] = {
    GW_FIELD(ProductRecord, "PRO:", ITEMNUMBER), GW_FIELD(ProductRecord, "PRO:", DESCRIPTION),
    GW_FIELD(ProductRecord, "PRO:", UNITPRICE),  GW_FIELD(ProductRecord, "PRO:", LABOR),
    GW_FIELD(ProductRecord, "PRO:", ONHAND),     GW_FIELD(ProductRecord, "PRO:", AVAIL),
    GW_FIELD(ProductRecord, "PRO:", COMPANY),    GW_FIELD(ProductRecord, "PRO:", ADDRESS1),
    GW_FIELD(ProductRecord, "PRO:", ADDRESS2),   GW_FIELD(ProductRecord, "PRO:", CITY),
    GW_FIELD(ProductRecord, "PRO:", STATE),      GW_FIELD(ProductRecord, "PRO:", ZIP),
    GW_FIELD(ProductRecord, "PRO:", TAX),        GW_FIELD(ProductRecord, "PRO:", TAXAMOUNT),
    GW_FIELD(ProductRecord, "PRO:", PHONE),      GW_FIELD(ProductRecord, "PRO:", PHONE2),
};
constexpr FieldDesc kStateFields[] = {
    GW_FIELD(StateRecord, "STA:", STATECODE),
    GW_FIELD(StateRecord, "STA:", STATENAME),
    GW_FIELD(StateRecord, "STA:", TAX),
};
#undef GW_FIELD

// Offsets as the file layouts fix them; a change to a record struct that moves a field fails
// here rather than in a stored file.
static_assert(kCompanyFields[10].offset == 161 && kCustomerFields[11].offset == 165);
// ORDERDATE follows two Longs, three texts of 32, then 22, 2 and 3 bytes: 8 + 96 + 27 = 131. An
// odd offset for a Long works only while the field types need no alignment padding.
static_assert(kOrdersFields[8].offset == 131 && kOrdersFields[16].offset == 204);
static_assert(kItemFields[4].offset == 13 && kProductFields[15].offset == 176);
static_assert(kStateFields[2].offset == 17);

// Key components: indexes into the field lists above.
constexpr std::uint16_t kComName[] = {0};
constexpr std::uint16_t kCusAccount[] = {0};
// Index 1 is CUS:NAME. The assertions above test only some entries, so swapping NAME and ADDRESS1
// in the field list would still build, and this key would then be made from the address.
constexpr std::uint16_t kCusName[] = {1};
// Two components, ORDERNUMBER and then ITEMNUMBER, so one order can hold several items under the
// same key.
constexpr std::uint16_t kItmItem[] = {0, 1};
constexpr std::uint16_t kItmQuantity[] = {2};
constexpr std::uint16_t kOrdOrder[] = {0};
constexpr std::uint16_t kOrdDate[] = {8};
constexpr std::uint16_t kOrdAccount[] = {1};
constexpr std::uint16_t kProItem[] = {0};
constexpr std::uint16_t kProDesc[] = {1};
// Indexes 6 and 12 are COMPANY and TAX, which do not stand next to each other in the record.
constexpr std::uint16_t kProCompany[] = {6, 12};
constexpr std::uint16_t kStaState[] = {0};
constexpr std::uint16_t kStaTax[] = {2};

constexpr KeyDesc kCompanyKeys[] = {{"COM:NAMEKEY", 7, kComName}};
constexpr KeyDesc kCustomerKeys[] = {{"CUS:ACCOUNTKEY", 6, kCusAccount},
                                     {"CUS:NAMEKEY", 7, kCusName}};
constexpr KeyDesc kOrdersKeys[] = {{"ORD:ORDERKEY", 6, kOrdOrder},
                                   {"ORD:DATEKEY", 7, kOrdDate},
                                   {"ORD:ACCOUNTKEY", 5, kOrdAccount}};
constexpr KeyDesc kItemKeys[] = {{"ITM:ITEMKEY", 7, kItmItem},
                                 {"ITM:BY_QUANTITY", 5, kItmQuantity}};
constexpr KeyDesc kProductKeys[] = {
    {"PRO:ITEMKEY", 6, kProItem}, {"PRO:DESCKEY", 7, kProDesc}, {"PRO:BY_COMPANY", 5, kProCompany}};
constexpr KeyDesc kStateKeys[] = {{"STA:STATEKEY", 6, kStaState}, {"STA:KEY_TAX", 5, kStaTax}};

}  // namespace

CompanyRecord COM;
CustomerRecord CUS;
OrdersRecord ORD;
ItemRecord ITM;
ProductRecord PRO;
StateRecord STA;

const FileDecl COMPANY{"COMPANY", sizeof(CompanyRecord), kCompanyFields, kCompanyKeys,
                       BytesOf(COM)};
const FileDecl CUSTOMER{"CUSTOMER", sizeof(CustomerRecord), kCustomerFields, kCustomerKeys,
                        BytesOf(CUS)};
const FileDecl ORDERS{"ORDERS", sizeof(OrdersRecord), kOrdersFields, kOrdersKeys, BytesOf(ORD)};
const FileDecl ITEM{"ITEM", sizeof(ItemRecord), kItemFields, kItemKeys, BytesOf(ITM)};
const FileDecl PRODUCT{"PRODUCT", sizeof(ProductRecord), kProductFields, kProductKeys,
                       BytesOf(PRO)};
const FileDecl STATE{"STATE", sizeof(StateRecord), kStateFields, kStateKeys, BytesOf(STA)};

// These refer to the entries of the key lists themselves, not to copies, so a key passed by
// address is the one in its file's list. The indexes must follow those lists: a key inserted
// before CUS:NAMEKEY would leave CUS_NAMEKEY naming the new one.
const KeyDesc& COM_NAMEKEY = kCompanyKeys[0];
const KeyDesc& CUS_ACCOUNTKEY = kCustomerKeys[0];
const KeyDesc& CUS_NAMEKEY = kCustomerKeys[1];
const KeyDesc& ITM_ITEMKEY = kItemKeys[0];
const KeyDesc& ITM_BY_QUANTITY = kItemKeys[1];
const KeyDesc& ORD_ORDERKEY = kOrdersKeys[0];
const KeyDesc& ORD_DATEKEY = kOrdersKeys[1];
const KeyDesc& ORD_ACCOUNTKEY = kOrdersKeys[2];
const KeyDesc& PRO_ITEMKEY = kProductKeys[0];
const KeyDesc& PRO_DESCKEY = kProductKeys[1];
const KeyDesc& PRO_BY_COMPANY = kProductKeys[2];
const KeyDesc& STA_STATEKEY = kStateKeys[0];
const KeyDesc& STA_KEY_TAX = kStateKeys[1];

// Only the copy's buffer differs; its name, record size, fields and keys are the original's. A
// span owns no bytes, so the caller must keep the storage alive while the declaration is in use,
// and it must be laid out as the file's record.
FileDecl WithBuffer(const FileDecl& file, std::span<unsigned char> buffer) {
  FileDecl copy = file;
  copy.buffer = buffer;
  return copy;
}

MessageLines MESSAGE_LINES;
// Second names for the members of MESSAGE_LINES, not separate storage: a write through either name
// is seen through the other.
Text<45>& MESSAGE_LINE1 = MESSAGE_LINES.LINE1;
Text<45>& MESSAGE_LINE2 = MESSAGE_LINES.LINE2;
Text<45>& MESSAGE_LINE3 = MESSAGE_LINES.LINE3;
Text<255> TEXT_FILE_NAME;
Text<198> ERROR_REPORT_TEXT;
Text<255> DIRECTORY_ENTRY;
Text<255> FILE_ENTRY;

namespace {
// Lets the banners be const although their text is put in by assignment. They are set by a
// function call at program start, so static initialisers in other source files must not rely on
// them.
Text<30> MakeBanner(std::string_view s) {
  Text<30> t;
  t = s;
  return t;
}
}  // namespace
const Text<30> BANNER_ADD = MakeBanner("Record will be added");
const Text<30> BANNER_CHANGE = MakeBanner("Record will be changed");
const Text<30> BANNER_DELETE = MakeBanner("Select OK to delete");

// Works from an explicit list, so a new global or record buffer is cleared only once it is added
// here.
void ClearGlobals() {
  ClearVariable(MESSAGE_LINE1);
  ClearVariable(MESSAGE_LINE2);
  ClearVariable(MESSAGE_LINE3);
  ClearVariable(TEXT_FILE_NAME);
  // The field list goes along with the bytes because the bytes alone do not tell a text field from
  // a packed or binary one.
  ClearVariable(BytesOf(COM), COMPANY.fields, ClearMode::Blank);
  ClearVariable(BytesOf(CUS), CUSTOMER.fields, ClearMode::Blank);
  ClearVariable(BytesOf(ITM), ITEM.fields, ClearMode::Blank);
  ClearVariable(BytesOf(ORD), ORDERS.fields, ClearMode::Blank);
  ClearVariable(BytesOf(PRO), PRODUCT.fields, ClearMode::Blank);
  ClearVariable(BytesOf(STA), STATE.fields, ClearMode::Blank);
}

}  // namespace gw
