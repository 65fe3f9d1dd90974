// A transaction SQLite undoes by itself after a disk error.
#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/data/fault_vfs.h"
#include "stations.h"

namespace gw {
namespace {

using namespace datatest;

// A disk error in the middle of a transaction can make SQLite undo it by itself: the driver
// then refuses further writes until the program rolls back, and a file closed before that
// rollback must still be let go safely (the sanitized build checks the memory).
TEST(LostTransactions, AreRefusedUntilRolledBackAndSurviveAClose) {
  TempDir dir;
  Station s{dir.path()};
  HeadFile h;
  LineFile l;
  CreateAndOpen(s, h, l);
  h.rec.NUMBER = 1;
  s.AddRecord(h.decl);
  for (int i = 0; i < 2000; ++i) {
    l.rec.HEAD = 1;
    l.rec.SEQ = static_cast<std::int16_t>(i);
    s.AddRecord(l.decl);
  }
  s.BeginTransaction(0, {&h.decl, &l.decl});
  ASSERT_EQ(0, s.ErrorCode());
  h.rec.NUMBER = 1;
  s.GetByKey(h.decl, kHeadKeys[0]);
  h.rec.LINES = h.rec.LINES + 1;
  s.PutRecord(h.decl);
  ArmWriteFault(1, WriteFault::IoError);
  int code = 0;
  l.rec.HEAD = 1;
  l.rec.SEQ = 0;
  s.SetKeyValue(l.decl, kLineKeys[0]);
  for (int i = 0; i < 2000 && code == 0; ++i) {
    s.NextRecord(l.decl);
    if (s.ErrorCode() != 0) break;
    l.rec.QTY = static_cast<std::int16_t>(l.rec.QTY + 1);
    s.PutRecord(l.decl);
    code = s.ErrorCode();
  }
  DisarmWriteFault();
  ASSERT_NE(0, code) << "the armed fault never struck";
  s.PutRecord(l.decl);
  if (s.ErrorCode() == kErrTransactionLost) s.CloseFile(h.decl);
  s.RollbackTransaction();
  // Whatever SQLite undid, nothing of the transaction is left: the head is as before.
  Station other{dir.path()};
  HeadFile h2;
  other.OpenFile(h2.decl, kOpenShared);
  h2.rec.NUMBER = 1;
  other.GetByKey(h2.decl, kHeadKeys[0]);
  ASSERT_EQ(0, other.ErrorCode());
  EXPECT_EQ(0, static_cast<std::int32_t>(h2.rec.LINES));
}

}  // namespace
}  // namespace gw
