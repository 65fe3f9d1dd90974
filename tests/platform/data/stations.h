// What the tests of several stations on one set of files share.
#pragma once

#include "fixture.h"

namespace gw::datatest {

// Seconds to wait for a server to end a dead station's session and let go of its locks: the
// waits end as soon as they are free.
inline constexpr int kSessionEndWait = 30;

// The parts the key tests read back: 20 records under 7 names ("n0" is 7 and 14), so the
// name key has duplicates, and 3 quantities.
inline void AddTwentyParts(Station& s, PartFile& p) {
  s.CreateFile(p.decl);
  s.OpenFile(p.decl, kOpenShared);
  for (int i = 1; i <= 20; ++i) {
    p.set(i, std::string("n").append(std::to_string(i % 7)), static_cast<std::int16_t>(i % 3));
    s.AddRecord(p.decl);
  }
}

// Both files of an order made and opened shared on one station.
inline void CreateAndOpen(Station& s, HeadFile& h, LineFile& l) {
  s.CreateFile(h.decl);
  s.CreateFile(l.decl);
  s.OpenFile(h.decl, kOpenShared);
  s.OpenFile(l.decl, kOpenShared);
}

}  // namespace gw::datatest
