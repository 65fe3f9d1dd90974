// A key entry that disagrees with its record so that it sorts before or after every real
// value, where no read that starts at a value meets it, is found by the first read through
// its key: 46, and the file marked damaged until BuildKeys makes the keys again.
#include <gtest/gtest.h>

#include "fixture.h"

namespace gw {
namespace {

using namespace datatest;

TEST(KeyEnds, AnEntrySortedAwayIsFoundByTheFirstReadThroughItsKey) {
  struct Case {
    const char* name;
    const char* damage;
  };
  const Case cases[] = {
      {"before every value", "UPDATE records SET k2 = CAST(x'00' || k2 AS BLOB) WHERE ptr = 2"},
      {"after every value", "UPDATE records SET k2 = CAST(x'FF' || k2 AS BLOB) WHERE ptr = 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    {
      Station maker(dir.path());
      PartFile p;
      maker.CreateFile(p.decl);
      maker.OpenFile(p.decl, kOpenShared);
      for (const auto& [number, name] : {std::pair{1, "axle"}, {2, "brake"}, {3, "clutch"}}) {
        p.set(number, name);
        maker.AddRecord(p.decl);
      }
      ASSERT_EQ(maker.ErrorCode(), 0);
    }
    ASSERT_EQ(ExecuteOn(dir.path() / "PART.gwd", c.damage), SQLITE_OK);
    {
      Station s(dir.path());
      PartFile p;
      s.OpenFile(p.decl, kOpenShared);
      ASSERT_EQ(s.ErrorCode(), 0);
      p.set(2, "");
      s.GetByKey(p.decl, kNumberKey);  // another key: sound
      EXPECT_EQ(s.ErrorCode(), 0);
      // As a list starts: at the blank name, which sorts after the entry.
      p.set(0, "");
      s.SetKeyValue(p.decl, kNameKey);
      s.NextRecord(p.decl);
      EXPECT_EQ(s.ErrorCode(), kErrBadKeys);
      EXPECT_EQ(s.Error().text,
                "Invalid key file: a key entry of PAR:NAMEKEY disagrees with its record");
      s.CloseFile(p.decl);
      s.OpenFile(p.decl, kOpenShared);
      EXPECT_EQ(s.ErrorCode(), kErrBadKeys);  // remembered
    }
    Station s(dir.path());
    PartFile p;
    s.OpenFile(p.decl, kOpenExclusive);  // open, to rebuild, though its keys cannot be used
    EXPECT_EQ(s.ErrorCode(), kErrBadKeys);
    s.BuildKeys(p.decl);
    ASSERT_EQ(s.ErrorCode(), 0) << s.Error().text;
    std::string names;
    s.SetKeyOrder(p.decl, kNameKey);
    for (s.NextRecord(p.decl); s.ErrorCode() == 0; s.NextRecord(p.decl))
      names += std::string(p.rec.NAME.view()) + "|";
    EXPECT_EQ(names, "axle    |brake   |clutch  |");
  }
}

}  // namespace
}  // namespace gw
