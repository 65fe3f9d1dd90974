// Exclusive opens and key rebuilds against other stations' shared opens.
#include <gtest/gtest.h>

#include <vector>

#include "fixture.h"
#include "stations.h"

namespace gw {
namespace {

using namespace datatest;

class ExclusiveUse : public ::testing::TestWithParam<Store> {};
GW_BOTH_STORES(ExclusiveUse);

TEST_P(ExclusiveUse, ExclusiveOpensAndRebuildsWaitForTheFileToBeFree) {
  StorePlace place{GetParam()};
  ASSERT_EQ("", place.unusable());
  auto sa = place.station(), sb = place.station();
  Station &a = *sa, &b = *sb;
  PartFile pa, pb;
  AddTwentyParts(a, pa);
  ASSERT_EQ(0, a.ErrorCode()) << a.Error().text;
  b.OpenFile(pb.decl, kOpenExclusive);
  EXPECT_EQ(kErrLocked, b.ErrorCode());
  b.OpenFile(pb.decl, kOpenShared);
  ASSERT_EQ(0, b.ErrorCode());
  // Neither may rebuild while the other has the file open.
  a.BuildKeys(pa.decl);
  EXPECT_EQ(kErrLocked, a.ErrorCode());
  b.CloseFile(pb.decl);
  a.BuildKeys(pa.decl);
  ASSERT_EQ(0, a.ErrorCode()) << a.Error().text;
  b.OpenFile(pb.decl, kOpenShared);
  ASSERT_EQ(0, b.ErrorCode()) << b.Error().text;
  // The rebuilt keys give every record in the order they gave before.
  std::vector<std::int32_t> byName;
  b.SetKeyOrder(pb.decl, kNameKey);
  for (b.NextRecord(pb.decl); b.ErrorCode() == 0; b.NextRecord(pb.decl)) {
    byName.push_back(pb.rec.NUMBER);
  }
  ASSERT_EQ(20u, byName.size());
  EXPECT_EQ(7, byName[0]);  // "n0", the first of 7, 14
  EXPECT_EQ(14, byName[1]);
  // An exclusive open keeps every other station out until it ends.
  a.CloseFile(pa.decl);
  b.CloseFile(pb.decl);
  a.OpenFile(pa.decl, kOpenExclusive);
  ASSERT_EQ(0, a.ErrorCode());
  b.OpenFile(pb.decl, kOpenShared);
  EXPECT_EQ(kErrLocked, b.ErrorCode());
  a.CloseFile(pa.decl);
  b.OpenFile(pb.decl, kOpenShared);
  EXPECT_EQ(0, b.ErrorCode());
}

}  // namespace
}  // namespace gw
