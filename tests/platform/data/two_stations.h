// Two stations of one place, a and b, with PART made by a and open on both, for the tests of
// what one station's holds do to the other.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "platform/data/fixture.h"

namespace gw::datatest {

class TwoStationsOnPart : public ::testing::TestWithParam<Store> {
 protected:
  // Makes PART, opens it on both stations and adds a record of each number through a.
  void Open(std::initializer_list<std::int32_t> numbers) {
    ASSERT_EQ("", place.unusable());
    a->CreateFile(pa.decl);
    a->OpenFile(pa.decl, kOpenShared);
    b->OpenFile(pb.decl, kOpenShared);
    ASSERT_EQ(0, b->ErrorCode());
    for (std::int32_t number : numbers) {
      pa.set(number, "one");
      a->AddRecord(pa.decl);
    }
    ASSERT_EQ(0, a->ErrorCode());
  }

  StorePlace place{GetParam()};
  std::unique_ptr<Station> a = place.station(), b = place.station();
  PartFile pa, pb;
};

}  // namespace gw::datatest
