// A key entry that disagrees with its record so that it sorts before or after every real
// value, where no read that starts at a value meets it, is found when the file is opened: 46,
// and the file marked damaged until BuildKeys makes the keys again.
#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/data/sqlite_station.h"

namespace gw {
namespace {

using namespace datatest;

TEST(KeyEnds, AnEntrySortedAwayIsFoundWhenTheFileOpens) {
  struct Case {
    const char* name;
    const char* damage;
    const char* key;
  };
  const Case cases[] = {
      {"name before every value", "UPDATE records SET k2 = CAST(x'00' || k2 AS BLOB) WHERE ptr = 2",
       "PAR:NAMEKEY"},
      {"name after every value", "UPDATE records SET k2 = CAST(x'FF' || k2 AS BLOB) WHERE ptr = 2",
       "PAR:NAMEKEY"},
      {"number before every value",
       "UPDATE records SET k1 = CAST(x'00' || k1 AS BLOB) WHERE ptr = 3", "PAR:NUMBERKEY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    {
      SqliteStation maker(dir.path());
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
      SqliteStation s(dir.path());
      PartFile p;
      s.OpenFile(p.decl, kOpenShared);
      EXPECT_EQ(s.ErrorCode(), kErrBadKeys);
      EXPECT_EQ(s.Error().text, std::string("Invalid key file: a key entry of ") + c.key +
                                    " disagrees with its record");
      s.OpenFile(p.decl, kOpenShared);
      EXPECT_EQ(s.ErrorCode(), kErrBadKeys);  // remembered
    }
    SqliteStation s(dir.path());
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
    s.CloseFile(p.decl);
    s.OpenFile(p.decl, kOpenShared);
    EXPECT_EQ(s.ErrorCode(), 0) << s.Error().text;
  }
}

}  // namespace
}  // namespace gw
