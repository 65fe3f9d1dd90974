// A server file's key edited by hand: found, remembered and rebuilt.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "fixture.h"
#include "stations.h"

namespace gw {
namespace {

using namespace datatest;

// Runs SQL on the test server, as the shop's administrator could with psql.
bool OnServer(const std::string& sql) {
  PGconn* c = PQconnectdb(testsupport::TestServer::Get().connection().c_str());
  PGresult* r = PQexec(c, sql.c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
  PQclear(r);
  PQfinish(c);
  return ok;
}

// A key entry changed by hand is found by the read that meets it; the file remembers it, and
// the rebuild the program then makes puts every key right again.
TEST(ServerKeyRepair, AKeyEditedByHandIsFoundRememberedAndRebuilt) {
  StorePlace place{Store::Server};
  ASSERT_EQ("", place.unusable());
  auto s = place.station();
  PartFile p;
  AddTwentyParts(*s, p);
  ASSERT_EQ(0, s->ErrorCode());
  const std::string table = place.fileName("PART");
  ASSERT_TRUE(OnServer("UPDATE " + table + " SET k2 = '\\x00'::bytea || k2 WHERE ptr = 5"));
  s->SetKeyOrder(p.decl, kNameKey);
  int code = 0;
  while ((code = (s->NextRecord(p.decl), s->ErrorCode())) == 0) {
  }
  EXPECT_EQ(kErrBadKeys, code);
  s->CloseFile(p.decl);
  s->OpenFile(p.decl, kOpenShared);
  EXPECT_EQ(kErrBadKeys, s->ErrorCode());
  // As the program repairs it: an exclusive open, then the rebuild.
  s->OpenFile(p.decl, kOpenExclusive);
  EXPECT_EQ(kErrBadKeys, s->ErrorCode());
  s->BuildKeys(p.decl);
  ASSERT_EQ(0, s->ErrorCode()) << s->Error().text;
  s->CloseFile(p.decl);
  s->OpenFile(p.decl, kOpenShared);
  ASSERT_EQ(0, s->ErrorCode()) << s->Error().text;
  s->SetKeyOrder(p.decl, kNameKey);
  int records = 0;
  while ((code = (s->NextRecord(p.decl), s->ErrorCode())) == 0) ++records;
  EXPECT_EQ(kErrNoRecord, code);
  EXPECT_EQ(20, records);
  EXPECT_EQ(20, s->RecordCount(p.decl));
}

}  // namespace
}  // namespace gw
