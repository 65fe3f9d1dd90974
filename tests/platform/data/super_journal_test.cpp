// Commits over several files killed midway while another station stays open the whole time:
// the super-journals killed commits leave are removed by the stations that start after them,
// though none of them is ever alone in the folder, and every commit stays whole.
#include <gtest/gtest.h>

#include "order_commits.h"

namespace gw {
namespace {

using namespace datatest;

TEST(SuperJournals, StationsRemoveThoseKilledCommitsLeaveWhileAnotherStaysOpen) {
  TempDir dir;
  MakeOrderFiles(dir.path());
  OrderFiles open(dir.path());
  ASSERT_EQ("", open.open());
  open.station.EndReadBurst();
  std::mt19937 random(99);
  int left = 0;
  for (int i = 0; i < 80; ++i) {
    ASSERT_EQ("", KillCommitsMidway(dir.path(), static_cast<unsigned>(i), random))
        << "at kill " << i;
    if (!UnnamedSuperJournals(dir.path()).empty()) ++left;
    ASSERT_EQ("", CheckOrders(dir.path())) << "after kill " << i;
    ASSERT_EQ(UnnamedSuperJournals(dir.path()), std::vector<std::string>()) << "after kill " << i;
  }
  // Some kills left a super-journal that no journal names.
  EXPECT_GT(left, 0);
}

}  // namespace
}  // namespace gw
