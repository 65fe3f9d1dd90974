// Key order, positioning and positions on one station.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "fixture.h"
#include "platform/data/key_codec.h"

namespace gw {
namespace {

using namespace datatest;

// Every value of a field type, in the order the key must give them.
TEST(KeyCodec, MemcmpOrderIsValueOrder) {
  // The values in ascending are field bytes in strictly rising order. Comparing neighbours is
  // enough, since an order that holds for each step holds for the whole list.
  struct Case {
    FieldDesc field;
    bool noCase;
    std::vector<std::vector<unsigned char>> ascending;  // field bytes
  };
  // The bytes are read back from the field type after an assignment, so a case holds what a record
  // would hold, whatever byte order the type uses.
  auto longBytes = [](std::int32_t v) {
    Long l;
    l = v;
    return std::vector<unsigned char>(l.b, l.b + 4);
  };
  auto shortBytes = [](std::int16_t v) {
    Short s;
    s = v;
    return std::vector<unsigned char>(s.b, s.b + 2);
  };
  // Blank here means "store the number": tenths is then counted in units of 0.1, so -100 is -10.0
  // and 9998 is 999.8. With Lowest or Highest the number is ignored and the field gets the end
  // value that ClearVariable gives it.
  auto packed = [](ClearMode mode, std::int64_t tenths) {
    Packed<3, 1> p;
    if (mode != ClearMode::Blank) {
      ClearVariable(p, mode);
    } else {
      EXPECT_TRUE(StoreDecimal(p, Number::FromUnits(tenths, 1)));
    }
    return std::vector<unsigned char>(p.b, p.b + 3);
  };
  auto text = [](std::string_view s) { return std::vector<unsigned char>(s.begin(), s.end()); };
  // The neighbours sit where a plain compare of field bytes can go wrong: -1 to 0 crosses the sign
  // bit, 255 to 256 carries into the next byte. For the packed field, three zero bytes have no
  // sign nibble and must still fall between -0.1 and 0.1. The lowest and highest fillings must
  // stay outside all the ordinary values.
  const Case cases[] = {
      {{"L", 0, FieldType::Long, 4, 0},
       false,
       {longBytes(std::numeric_limits<std::int32_t>::min()), longBytes(-65536), longBytes(-256),
        longBytes(-1), longBytes(0), longBytes(1), longBytes(255), longBytes(256), longBytes(65536),
        longBytes(std::numeric_limits<std::int32_t>::max())}},
      {{"S", 0, FieldType::Short, 2, 0},
       false,
       {shortBytes(-32768), shortBytes(-300), shortBytes(-1), shortBytes(0), shortBytes(1),
        shortBytes(300), shortBytes(32767)}},
      {{"P", 0, FieldType::Packed, 3, 1},
       false,
       {packed(ClearMode::Lowest, 0), packed(ClearMode::Blank, -100), packed(ClearMode::Blank, -1),
        std::vector<unsigned char>(3, 0), packed(ClearMode::Blank, 1), packed(ClearMode::Blank, 10),
        packed(ClearMode::Blank, 9998), packed(ClearMode::Highest, 0)}},
      {{"B", 0, FieldType::Byte, 1, 0}, false, {{0x00}, {0x01}, {0x7F}, {0x80}, {0xFF}}},
      {{"T", 0, FieldType::Text, 2, 0},
       false,
       {{0x00, 0x00}, text("  "), text("A "), text("AB"), text("B "), text("a "), {0xFF, 0xFF}}},
      {{"T", 0, FieldType::Text, 2, 0},
       true,
       {{0x00, 0x00},
        text("  "),
        text("a "),
        text("Ab"),
        text("b "),
        text("C "),
        {0x87, ' '} /* c-cedilla folds to 0x80, below the rest of the code page's letters */,
        {0xFF, 0xFF}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field.name) + (c.noCase ? " no case" : ""));
    // A component is an index into fields, so 0 picks the only field of the case.
    const std::uint16_t component[] = {0};
    const FieldDesc fields[] = {c.field};
    // 5 and 7 differ in one bit, which is how noCase reaches the codec.
    const KeyDesc key{"K", static_cast<std::uint8_t>(c.noCase ? 7 : 5), component};
    std::vector<unsigned char> record(c.field.size);
    // The declaration lists no keys itself; the key under test is handed to MakeKeyLayout beside
    // it.
    const FileDecl file{"F", c.field.size, fields, {}, record};
    std::string why;
    // When no layout can be made the result is empty and why holds the reason, so this must be
    // asserted before the loop dereferences it.
    auto layout = data::MakeKeyLayout(file, key, why);
    ASSERT_TRUE(layout) << why;
    std::vector<unsigned char> previous;
    for (std::size_t i = 0; i < c.ascending.size(); ++i) {
      // The buffer takes its length from the layout, not from the field. As the encoded values are
      // all equally long, the vector comparison below gives the same order as memcmp.
      std::vector<unsigned char> encoded(layout->valueBytes);
      data::EncodeKeyValue(*layout, c.ascending[i].data(), encoded.data());
      // The comparison is strict, so two different values that encode alike fail as well as two in
      // the wrong order. The first value has nothing before it.
      if (i > 0) {
        EXPECT_LT(previous, encoded) << "value " << i;
      }
      previous = encoded;
    }
  }
}

// Folding has to cover the code page's letters and not just ASCII: 0x81 and 0x9A are the small and
// capital u-umlaut there. The four-byte buffers rely on the key of a single text field being as
// long as the field.
TEST(KeyCodec, NoCaseMakesLettersEqual) {
  const std::uint16_t component[] = {0};
  const FieldDesc fields[] = {{"T", 0, FieldType::Text, 4, 0}};
  const KeyDesc key{"K", 7, component};
  std::vector<unsigned char> record(4);
  const FileDecl file{"F", 4, fields, {}, record};
  std::string why;
  auto layout = data::MakeKeyLayout(file, key, why);
  ASSERT_TRUE(layout);
  unsigned char a[4], b[4];
  data::EncodeKeyValue(*layout, reinterpret_cast<const unsigned char*>("sm\x81t"), a);
  data::EncodeKeyValue(*layout, reinterpret_cast<const unsigned char*>("SM\x9At"), b);
  EXPECT_EQ(0, std::memcmp(a, b, 4));
}

// Runs every test below once for each store, each time on a new part file that one station has
// open shared. Tests fill part.rec through part.set or part.clear, and the station reads key
// values from that same buffer and puts the records it reads into it.
class PartTest : public ::testing::TestWithParam<Store> {
 protected:
  // A failed assertion here keeps the test body from running, so no test works on a file that was
  // not opened. The short lock wait makes a blocked call fail within a fraction of a second.
  void SetUp() override {
    ASSERT_EQ("", place.unusable());
    station.SetLockWait(std::chrono::milliseconds(200));
    station.CreateFile(part.decl);
    ASSERT_EQ(0, station.ErrorCode()) << station.Error().text;
    station.OpenFile(part.decl, kOpenShared);
    ASSERT_EQ(0, station.ErrorCode()) << station.Error().text;
  }

  // Leaves the new record current and its values in part.rec, and returns its pointer. It uses
  // EXPECT because the ASSERT macros cannot be used in a function that returns a value.
  std::int32_t add(std::int32_t number, std::string_view name, std::int16_t qty = 0,
                   std::int64_t priceTenths = 0, Byte flag = 0) {
    part.set(number, name, qty, priceTenths, flag);
    station.AddRecord(part.decl);
    EXPECT_EQ(0, station.ErrorCode()) << station.Error().text;
    return station.RecordPointer(part.decl);
  }

  // Record pointers in the key's order, read forwards or backwards from the start.
  std::vector<std::int32_t> scan(const KeyDesc& key, bool forward = true) {
    std::vector<std::int32_t> out;
    // The same call serves both directions: NextRecord after it starts at the first record,
    // PreviousRecord at the last.
    station.SetKeyOrder(part.decl, key);
    for (;;) {
      forward ? station.NextRecord(part.decl) : station.PreviousRecord(part.decl);
      if (station.ErrorCode() != 0) break;
      out.push_back(station.RecordPointer(part.decl));
    }
    // Any error ends the loop, so this tells the true end of the key from a read that failed
    // halfway.
    EXPECT_EQ(kErrNoRecord, station.ErrorCode());
    return out;
  }

  // The order of these members matters: own is made from place, and station refers to what own
  // holds. They are destroyed in reverse, so the station goes before its store.
  StorePlace place{GetParam()};
  std::unique_ptr<Station> own = place.station();
  Station& station = *own;
  PartFile part;
};
GW_BOTH_STORES(PartTest);

TEST_P(PartTest, DuplicatesFollowTheirPointers) {
  // Declarators are evaluated from left to right, so the records are added in the order written.
  const auto b = add(1, "b"), upperA = add(2, "A"), a = add(3, "a"), upperB = add(4, "B"),
             c = add(5, "c");
  using V = std::vector<std::int32_t>;
  // The name key ignores case, so "A" and "a" tie and the one added first comes first; "b" and "B"
  // do the same. Backwards, the ties are reversed too.
  EXPECT_EQ((V{upperA, a, b, upperB, c}), scan(kNameKey));
  EXPECT_EQ((V{c, upperB, b, a, upperA}), scan(kNameKey, false));
  EXPECT_EQ((V{b, upperA, a, upperB, c}), scan(kNumberKey));

  // Among equal values SetKeyValuePointer starts at the pointer asked for.
  part.set(0, "B");
  // The value comes from the buffer, here "B", and the pointer picks the entry among its equals.
  // The place lies just before that entry: NextRecord gives upperB itself, PreviousRecord gives b,
  // which ties with it but has the lower pointer.
  station.SetKeyValuePointer(part.decl, kNameKey, upperB);
  station.NextRecord(part.decl);
  EXPECT_EQ(upperB, station.RecordPointer(part.decl));
  station.SetKeyValuePointer(part.decl, kNameKey, upperB);
  station.PreviousRecord(part.decl);
  EXPECT_EQ(b, station.RecordPointer(part.decl));
}

TEST_P(PartTest, APlaceSetAfterAScanEndedIsWhereReadingStarts) {
  add(1, "a");
  const auto b = add(2, "b");
  const auto c = add(3, "c");
  // The first round ends with the scan run past the last record. The second then sets a place at
  // "b", and a station that still remembered the end would find nothing there.
  for (auto [from, expected] : {std::pair{"c", c}, std::pair{"b", b}}) {
    part.set(0, from);
    station.SetKeyValue(part.decl, kNameKey);
    station.NextRecord(part.decl);
    EXPECT_EQ(expected, station.RecordPointer(part.decl)) << "from " << from;
    while (station.ErrorCode() == 0) station.NextRecord(part.decl);
  }
}

TEST_P(PartTest, HighestAndLowestValuesReachTheEnds) {
  // Each record is an extreme in some key. "ZZ" beats "z" because case is ignored and the blank
  // after "z" sorts below a letter. The price key's ends match the flags 0 and 255 rather than the
  // prices: the lowest price, -9999.9, belongs to number 0, which is at neither end.
  add(10, "m", -5, -15, 1);
  add(-7, "z", 300, 99, 0);
  add(2000000, "\x01", 0, 0, 255);
  add(0, "ZZ", -32000, -99999, 1);
  struct Case {
    const KeyDesc& key;
    std::int32_t first, last;  // PAR:NUMBER of the first and last record in the key
  };
  const Case cases[] = {
      {kNumberKey, -7, 2000000},
      {kNameKey, 2000000, 0},
      {kQtyKey, 0, -7},
      {kPriceKey, -7, 2000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key.name));
    // Every field is filled with its highest value, so the place lies past the last entry and one
    // step back must meet the last record. Lowest does the same for the first.
    part.clear(ClearMode::Highest);
    station.SetKeyValue(part.decl, c.key);
    station.PreviousRecord(part.decl);
    ASSERT_EQ(0, station.ErrorCode());
    EXPECT_EQ(c.last, part.rec.NUMBER);
    part.clear(ClearMode::Lowest);
    station.SetKeyValue(part.decl, c.key);
    station.NextRecord(part.decl);
    ASSERT_EQ(0, station.ErrorCode());
    EXPECT_EQ(c.first, part.rec.NUMBER);
  }
}

TEST_P(PartTest, AnEmptyFileHasNothingInEitherDirection) {
  // Both ways of setting a place are tried, by value and by key order, and neither may fail before
  // the read reports that there is no record.
  part.clear(ClearMode::Highest);
  station.SetKeyValue(part.decl, kNumberKey);
  station.PreviousRecord(part.decl);
  EXPECT_EQ(kErrNoRecord, station.ErrorCode());
  station.SetKeyOrder(part.decl, kNameKey);
  station.NextRecord(part.decl);
  EXPECT_EQ(kErrNoRecord, station.ErrorCode());
  EXPECT_EQ(0, station.RecordCount(part.decl));
}

TEST_P(PartTest, ADuplicateUniqueKeyChangesNothing) {
  const auto first = add(5, "first", 1);
  add(6, "second", 2);
  part.set(5, "third", 3);
  station.AddRecord(part.decl);
  EXPECT_EQ(kErrDuplicate, station.ErrorCode());
  // The buffer still holds number 5 after the refused add, and DuplicateKey checks that value
  // against the stored records.
  EXPECT_TRUE(station.DuplicateKey(part.decl, kNumberKey));
  EXPECT_EQ(2, station.RecordCount(part.decl));

  // A change to an existing number is refused too, and the record keeps its bytes.
  part.set(6, "");
  // Reading record 6 makes it current, so the PutRecord that follows tries to change it into a
  // second number 5.
  station.GetByKey(part.decl, kNumberKey);
  part.rec.NUMBER = 5;
  station.PutRecord(part.decl);
  EXPECT_EQ(kErrDuplicate, station.ErrorCode());
  station.GetByPointer(part.decl, first);
  EXPECT_EQ("first   ", part.rec.NAME.view());
  part.set(6, "");
  station.GetByKey(part.decl, kNumberKey);
  EXPECT_EQ("second  ", part.rec.NAME.view());
  // The record's own value is not a duplicate of itself.
  EXPECT_FALSE(station.DuplicateKey(part.decl, kNumberKey));
}

TEST_P(PartTest, PointerZeroLeavesNoCurrentRecord) {
  add(1, "one");
  // The add left a current record, so there is one to let go. Pointer 0 is not an error;
  // afterwards there is no position to save and nothing for PutRecord to write.
  station.GetByPointer(part.decl, 0);
  EXPECT_EQ(0, station.ErrorCode());
  EXPECT_EQ(0, station.RecordPointer(part.decl));
  EXPECT_EQ("", station.KeyPosition(part.decl, kNameKey));
  station.PutRecord(part.decl);
  EXPECT_EQ(kErrNoCurrent, station.ErrorCode());
}

TEST_P(PartTest, PositionsFindTheirRecordAgain) {
  // The three records agree in quantity, price and flag, and two of them also in name. A key value
  // alone therefore cannot lead back to target; the position must tell it from its equals.
  add(3, "c", 1, 5);
  const auto target = add(1, "a", 1, 5);
  add(2, "a", 1, 5);
  for (const KeyDesc& key : kPartKeys) {
    SCOPED_TRACE(std::string(key.name));
    station.GetByPointer(part.decl, target);
    const std::string position = station.KeyPosition(part.decl, key);
    ASSERT_FALSE(position.empty());
    ASSERT_LE(position.size(), 255u);
    // Stored as the program stores it: in 255 characters, padded with blanks.
    Text<255> saved;
    saved = position;
    station.SetKeyOrder(part.decl, key);
    // Moves the place elsewhere first, so that the reset has something to undo.
    station.NextRecord(part.decl);
    station.ResetToPosition(part.decl, key, saved.view());
    EXPECT_EQ(0, station.ErrorCode());
    // The place after a reset lies before the saved record, so the next read gives that record and
    // not the one after it.
    station.NextRecord(part.decl);
    EXPECT_EQ(target, station.RecordPointer(part.decl));
    EXPECT_EQ(position, station.KeyPosition(part.decl, key));
  }
  // A refused position does not leave the earlier place in force: the read after it finds no
  // record.
  station.ResetToPosition(part.decl, kNameKey, "not a position");
  EXPECT_EQ(kErrBadPosition, station.ErrorCode());
  station.NextRecord(part.decl);
  EXPECT_EQ(kErrNoRecord, station.ErrorCode());
}

TEST_P(PartTest, ResetToADeletedRecordGivesTheNextOrNone) {
  add(1, "a");
  const auto b = add(2, "b");
  const auto c = add(3, "c");
  PartFile other;
  auto secondStation = place.station();
  Station& second = *secondStation;
  second.OpenFile(other.decl, kOpenShared);
  ASSERT_EQ(0, second.ErrorCode());

  // The rounds build on each other: with b gone the next record is c, and once c is gone too
  // nothing follows.
  for (auto [gone, expected] : {std::pair{b, c}, std::pair{c, 0}}) {
    station.GetByPointer(part.decl, gone);
    const std::string saved = station.KeyPosition(part.decl, kNameKey);
    second.GetByPointer(other.decl, gone);
    second.DeleteRecord(other.decl);
    ASSERT_EQ(0, second.ErrorCode()) << second.Error().text;
    station.ResetToPosition(part.decl, kNameKey, saved);
    station.NextRecord(part.decl);
    if (expected == 0) {
      EXPECT_EQ(kErrNoRecord, station.ErrorCode());
    } else {
      EXPECT_EQ(expected, station.RecordPointer(part.decl));
      // The differing position is how a caller can tell that it got a neighbour instead of the
      // record it saved.
      EXPECT_NE(saved, station.KeyPosition(part.decl, kNameKey));
    }
  }
}

TEST_P(PartTest, ReadingGoesOnFromWhatWasDeletedOrChanged) {
  const auto p1 = add(1, "x"), p2 = add(2, "x"), p3 = add(3, "x"), p4 = add(4, "y");
  // Deleting as it goes, a scan still meets every record of the range.
  part.set(0, "x");
  station.SetKeyValue(part.decl, kNameKey);
  std::vector<std::int32_t> deleted;
  // NAME is compared with its padding, as the field is eight characters wide. DeleteRecord must
  // leave the place where the record was, or the next read would skip or repeat one of the equal
  // names. The loop stops on "y", which stays current.
  for (station.NextRecord(part.decl);
       station.ErrorCode() == 0 && part.rec.NAME.view() == "x       ";
       station.NextRecord(part.decl)) {
    deleted.push_back(station.RecordPointer(part.decl));
    station.DeleteRecord(part.decl);
    ASSERT_EQ(0, station.ErrorCode());
  }
  EXPECT_EQ((std::vector<std::int32_t>{p1, p2, p3}), deleted);
  EXPECT_EQ(p4, station.RecordPointer(part.decl));

  // A change moves the record in the key, and reading goes on from its new place.
  add(5, "a");
  part.set(0, "a");
  station.GetByKey(part.decl, kNameKey);
  part.rec.NAME = "z";
  // The order is set before the change, so the place comes from PutRecord. The record moves from
  // "a", the first name, to "z", the last; one step back then meets "y". From its old place there
  // would be nothing before it.
  station.SetKeyOrder(part.decl, kNameKey);
  station.PutRecord(part.decl);
  station.PreviousRecord(part.decl);
  EXPECT_EQ(p4, station.RecordPointer(part.decl));

  // Past the end the place stays there: the way back starts at the last record.
  station.SetKeyOrder(part.decl, kNumberKey);
  // From a fresh order this reads the last record, number 5, so the next read runs off the end.
  // Stepping back must give number 5 again and not the one before it.
  station.PreviousRecord(part.decl);
  station.NextRecord(part.decl);
  EXPECT_EQ(kErrNoRecord, station.ErrorCode());
  station.PreviousRecord(part.decl);
  EXPECT_EQ(5, part.rec.NUMBER);
}

TEST_P(PartTest, OpeningTwiceInOneStationIsReported) {
  // The second open fails without closing the first, which the add below proves.
  station.OpenFile(part.decl, kOpenShared);
  EXPECT_EQ(kErrAlreadyOpen, station.ErrorCode());
  add(1, "still open");
}

}  // namespace
}  // namespace gw
