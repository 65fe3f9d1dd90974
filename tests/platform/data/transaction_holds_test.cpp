// Hold reads inside a transaction, as the stock booking makes them (SetKeyValue, HoldNext,
// NextRecord or PreviousRecord): the record at or past the place, held; a record another
// station holds refused with its holder named; and the hold kept until it is let go.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/data/two_stations.h"

namespace gw::datatest {
namespace {

class TransactionHolds : public TwoStationsOnPart {
 protected:
  void SetUp() override { Open({10, 20, 30}); }

  // b's hold read in a transaction over PART, from number `from`; the error code.
  int heldRead(std::int32_t from, bool forward, bool exact = false) {
    b->BeginTransaction(1, {&pb.decl});
    EXPECT_EQ(0, b->ErrorCode());
    pb.set(from, "");
    if (exact) {
      b->GetByKey(pb.decl, kNumberKey);  // the place is then at the record, not before it
    } else {
      b->SetKeyValue(pb.decl, kNumberKey);
    }
    b->HoldNext(pb.decl, 0);
    if (forward) {
      b->NextRecord(pb.decl);
    } else {
      b->PreviousRecord(pb.decl);
    }
    const int code = b->ErrorCode();
    holder = b->Error().holder;
    b->RollbackTransaction();
    return code;
  }

  // Whether a's change of `number` is refused as held by another station.
  bool heldForA(std::int32_t number) {
    pa.set(number, "");
    a->GetByKey(pa.decl, kNumberKey);
    pa.rec.NAME = "changed";
    a->PutRecord(pa.decl);
    return a->ErrorCode() == kErrHeld;
  }

  std::string holder;  // whom b's last hold read named
};
GW_BOTH_STORES(TransactionHolds);

TEST_P(TransactionHolds, TheRecordAtOrPastThePlaceIsReadAndHeld) {
  struct Case {
    std::int32_t from;
    bool forward, exact;
    std::int32_t found;  // 0: none
  };
  const Case cases[] = {
      {20, true, false, 20}, {15, true, false, 20},  {20, true, true, 30},
      {31, true, false, 0},  {20, false, false, 10}, {25, false, false, 20},
      {20, false, true, 10}, {10, false, false, 0},  {0, true, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.from << (c.forward ? " on" : " back") << (c.exact ? " from the record" : ""));
    const int code = heldRead(c.from, c.forward, c.exact);
    if (c.found == 0) {
      EXPECT_EQ(kErrNoRecord, code);
      continue;
    }
    ASSERT_EQ(0, code) << b->Error().text;
    EXPECT_EQ(c.found, pb.rec.NUMBER);
    EXPECT_TRUE(heldForA(c.found)) << "held after the transaction, until let go";
    b->ReleaseRecord(pb.decl);
    EXPECT_FALSE(heldForA(c.found));
  }
}

TEST_P(TransactionHolds, ARecordHeldElsewhereIsRefusedWithItsHolder) {
  pa.set(20, "");
  a->HoldNext(pa.decl, 0);
  a->GetByKey(pa.decl, kNumberKey);
  ASSERT_EQ(0, a->ErrorCode());
  EXPECT_EQ(kErrHeld, heldRead(20, true));
  const std::string user = ::getpwuid(::geteuid())->pw_name;
  EXPECT_EQ(0u, holder.rfind(user + " on ", 0)) << holder;
  // Let go, it is b's to hold; and a refused hold left nothing held.
  a->ReleaseRecord(pa.decl);
  ASSERT_EQ(0, heldRead(20, true));
  EXPECT_TRUE(heldForA(20));
  b->ReleaseRecord(pb.decl);
  EXPECT_FALSE(heldForA(20));
}

}  // namespace
}  // namespace gw::datatest
