// Hold reads inside a transaction, as the stock booking makes them (SetKeyValue, HoldNext,
// NextRecord or PreviousRecord): the record at or past the place, held; a record another
// station holds refused with its holder named; the hold kept until it is let go; and the change
// of the record read so, the station's at once and the file's at the commit, or not at all.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/data/on_server.h"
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

  // b's hold read of `number` in a transaction over PART, changed to `name`; the change's code.
  int changeHeld(std::int32_t number, const char* name) {
    b->BeginTransaction(1, {&pb.decl});
    EXPECT_EQ(0, b->ErrorCode());
    pb.set(number, "");
    b->SetKeyValue(pb.decl, kNumberKey);
    b->HoldNext(pb.decl, 0);
    b->NextRecord(pb.decl);
    EXPECT_EQ(0, b->ErrorCode());
    pb.rec.NAME = name;
    b->PutRecord(pb.decl);
    return b->ErrorCode();
  }

  // The name of `number` as station s reads it afresh.
  static std::string nameAt(Station& s, PartFile& p, std::int32_t number) {
    s.EndReadBurst();
    p.set(number, "");
    s.GetByKey(p.decl, kNumberKey);
    return s.ErrorCode() == 0 ? std::string(p.rec.NAME.view()) : "(error)";
  }

  std::string holder;  // whom b's last hold read named
};
GW_BOTH_STORES(TransactionHolds);

TEST_P(TransactionHolds, AHeldChangeIsTheStationsAtOnceAndTheFilesOnlyAtTheCommit) {
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    const std::string before = nameAt(*a, pa, 20);
    ASSERT_EQ(0, changeHeld(20, commit ? "kept" : "undone")) << b->Error().text;
    pb.set(30, "");
    b->GetByKey(pb.decl, kNumberKey);  // another read in the transaction
    EXPECT_EQ(0, b->ErrorCode()) << b->Error().text;
    EXPECT_EQ(commit ? "kept    " : "undone  ", nameAt(*b, pb, 20));
    EXPECT_EQ(before, nameAt(*a, pa, 20)) << "not the file's before the commit";
    if (commit) {
      b->CommitTransaction();
    } else {
      b->RollbackTransaction();
    }
    ASSERT_EQ(0, b->ErrorCode()) << b->Error().text;
    EXPECT_EQ(commit ? "kept    " : before, nameAt(*a, pa, 20));
    EXPECT_EQ(commit ? "kept    " : before, nameAt(*b, pb, 20));
    EXPECT_FALSE(heldForA(20)) << "the hold went with the transaction";
    pa.rec.NAME = "one";
    a->PutRecord(pa.decl);
  }
}

// A change the server refuses (a check no record named "bad" passes), whenever the refusal
// comes: with the change, the transaction's next statement or its commit. The commit fails,
// the whole transaction is undone, the record added after the change included, and the
// record is free again.
class RefusedHeldChanges : public TransactionHolds {
 protected:
  void SetUp() override {
    TransactionHolds::SetUp();
    ASSERT_TRUE(OnServer("ALTER TABLE " + place.fileName("PART") +
                         " ADD CONSTRAINT no_bad CHECK (position('\\x626164'::bytea in data) = "
                         "0) NOT VALID"));
  }
};
INSTANTIATE_TEST_SUITE_P(Stores, RefusedHeldChanges, ::testing::Values(Store::Server), StoreName);

TEST_P(RefusedHeldChanges, UndoTheWholeTransaction) {
  for (bool readFirst : {false, true}) {
    SCOPED_TRACE(readFirst ? "a read before the commit" : "the commit next");
    b->BeginTransaction(1, {&pb.decl});
    pb.set(40, "added");
    b->AddRecord(pb.decl);
    ASSERT_EQ(0, b->ErrorCode()) << b->Error().text;
    b->CommitTransaction();
    ASSERT_EQ(0, b->ErrorCode()) << b->Error().text;
    changeHeld(20, "bad");  // refused here, or later
    pb.set(41, "added");
    b->AddRecord(pb.decl);
    if (readFirst) {
      pb.set(10, "");
      b->GetByKey(pb.decl, kNumberKey);
    }
    b->CommitTransaction();
    EXPECT_NE(0, b->ErrorCode()) << "the commit cannot succeed";
    EXPECT_EQ("one     ", nameAt(*a, pa, 20));
    pa.set(41, "");
    a->GetByKey(pa.decl, kNumberKey);
    EXPECT_NE(0, a->ErrorCode()) << "the line added with the change is undone too";
    EXPECT_FALSE(heldForA(20));
    pa.rec.NAME = "one";
    a->PutRecord(pa.decl);
    pa.set(40, "");
    a->GetByKey(pa.decl, kNumberKey);
    a->DeleteRecord(pa.decl);
    ASSERT_EQ(0, a->ErrorCode()) << a->Error().text;
  }
}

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
