/*
 * Holds the record declarations against figures written out by hand, so that a changed field, key
 * or buffer shows up here before it misreads a stored file. The layout test walks the fields in
 * order and carries the end of one over as the expected start of the next. The other tests check
 * key attributes, the clearing of the shared globals and the fixed texts.
 */
#include "core/records.h"

#include <gtest/gtest.h>

#include "platform/text/number.h"

namespace gw {
namespace {

// What one declaration should amount to; length is in bytes, and prefix is what its field names
// start with.
struct FileCase {
  const FileDecl* file;
  std::string_view prefix;
  std::size_t length;
  std::size_t fields;
  std::size_t keys;
};

// The declarations are what every stored file is read by: lengths, field counts and the last
// field's end must agree, with no gap anywhere.
TEST(RecordsTest, DeclarationsCoverEveryByteOfTheirRecord) {
  const FileCase cases[] = {
      {&COMPANY, "COM:", 163, 11, 1}, {&CUSTOMER, "CUS:", 167, 12, 2},
      {&ORDERS, "ORD:", 210, 17, 3},  {&ITEM, "ITM:", 18, 5, 2},
      {&PRODUCT, "PRO:", 183, 16, 3}, {&STATE, "STA:", 19, 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file->name);
    EXPECT_EQ(c.file->recordLength, c.length);
    EXPECT_EQ(c.file->buffer.size(), c.length);
    ASSERT_EQ(c.file->fields.size(), c.fields);
    EXPECT_EQ(c.file->keys.size(), c.keys);
    // Where the next field must start. A gap or overlap fails at the field that causes it, and
    // bytes left over after the last field fail the comparison with the length below.
    std::size_t next = 0;
    for (const auto& f : c.file->fields) {
      EXPECT_EQ(f.offset, next) << f.name;
      EXPECT_EQ(f.name.substr(0, 4), c.prefix) << f.name;
      next = f.offset + f.size;
    }
    EXPECT_EQ(next, c.length);
    // Components index the field list, so one equal to the field count would already point past
    // its end.
    for (const auto& k : c.file->keys)
      for (auto component : k.components) EXPECT_LT(component, c.fields) << k.name;
  }
}

TEST(RecordsTest, KeysCarryTheirAttributes) {
  // Masking looks at the duplicates bit alone, so other attributes may change without failing
  // here.
  EXPECT_EQ(CUS_ACCOUNTKEY.attributes & kKeyDuplicates, 0);
  EXPECT_NE(CUS_NAMEKEY.attributes & kKeyDuplicates, 0);
  EXPECT_NE(ITM_ITEMKEY.attributes & kKeyDuplicates, 0);  // one order may repeat a product
  EXPECT_EQ(ORD_ORDERKEY.attributes & kKeyDuplicates, 0);
  EXPECT_EQ(PRO_ITEMKEY.attributes & kKeyDuplicates, 0);
  EXPECT_EQ(STA_STATEKEY.attributes & kKeyDuplicates, 0);
  EXPECT_EQ(PRO_BY_COMPANY.components.size(), 2u);
  EXPECT_EQ(ORDERS.fields[ORD_DATEKEY.components[0]].name, "ORD:ORDERDATE");
}

TEST(RecordsTest, ClearGlobalsBlanksTextAndZeroesNumbers) {
  CUS.NAME = "Someone";
  CUS.ACCOUNTNUMBER = 12;
  // 725 units with two decimals are 7.25.
  StoreDecimal(CUS.TAX, Number::FromUnits(725, 2));
  MESSAGE_LINE2 = "left over";
  ClearGlobals();
  EXPECT_EQ(CUS.NAME.view(), std::string(31, ' '));
  EXPECT_EQ(static_cast<std::int32_t>(CUS.ACCOUNTNUMBER), 0);
  EXPECT_TRUE(LoadDecimal(CUS.TAX).IsZero());
  EXPECT_EQ(MESSAGE_LINE2.view(), std::string(45, ' '));
}

TEST(RecordsTest, BannersArePaddedToThirty) {
  // The blanks belong to the value: 20 characters of text and 10 of padding.
  EXPECT_EQ(BANNER_ADD.view(), "Record will be added          ");
  EXPECT_EQ(BANNER_CHANGE.view(), "Record will be changed        ");
  EXPECT_EQ(BANNER_DELETE.view(), "Select OK to delete           ");
}

}  // namespace
}  // namespace gw
