// A station for bench/server/power_loss.sh, on a PostgreSQL server through the data layer.
//   power_loss_station CONNECTION SCHEMA hold   holds record 1 of PEOPLE (making the file and
//                                              the record first if need be), prints "held"
//                                              and waits until killed
//   power_loss_station CONNECTION SCHEMA take   tries the same hold every 100 ms and prints
//                                              the seconds until it got it (at most 300)
// Exit status 0 on success, 1 when the hold could not be had.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/data/datafile.h"
#include "platform/text/fields.h"
#include "support/people_file.h"

namespace {

using namespace gw;

using bench::kPersonKeys;
using bench::PEOPLE;
using bench::PER;

int holdFirst(Station& s) {
  PER = {};
  PER.NUMBER = 1;
  s.HoldNext(PEOPLE, 0);
  s.GetByKey(PEOPLE, kPersonKeys[0]);
  return s.ErrorCode();
}

bool fail(const Station& s, const char* what) {
  std::fprintf(stderr, "power_loss_station: %s: %d %s\n", what, s.Error().code,
               s.Error().text.c_str());
  return false;
}

bool hold(Station& s) {
  s.OpenFile(PEOPLE, kOpenShared);
  if (s.ErrorCode() == kErrNotFound) {
    s.CreateFile(PEOPLE);
    if (s.ErrorCode() != 0 && s.ErrorCode() != kErrFileExists) return fail(s, "create");
    s.OpenFile(PEOPLE, kOpenShared);
  }
  if (s.ErrorCode() != 0) return fail(s, "open");
  if (const int e = holdFirst(s); e == kErrNotFound || e == kErrNoRecord) {
    PER = {};
    PER.NUMBER = 1;
    PER.NAME = "Power loss";
    s.AddRecord(PEOPLE);
    if (s.ErrorCode() != 0) return fail(s, "add");
    holdFirst(s);
  }
  if (s.ErrorCode() != 0) return fail(s, "hold");
  std::printf("held\n");
  std::fflush(stdout);
  for (;;) ::pause();
}

bool take(Station& s) {
  s.OpenFile(PEOPLE, kOpenShared);
  if (s.ErrorCode() != 0) return fail(s, "open");
  const auto start = std::chrono::steady_clock::now();
  const auto limit = start + std::chrono::seconds(300);
  while (holdFirst(s) != 0) {
    if (s.ErrorCode() != kErrHeld && s.ErrorCode() != kErrLocked) return fail(s, "hold");
    if (std::chrono::steady_clock::now() > limit) return fail(s, "still held after 300 s");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.1f\n", took.count());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc == 4 ? argv[3] : "";
  if (what != "hold" && what != "take") {
    std::fprintf(stderr, "usage: power_loss_station CONNECTION SCHEMA hold|take\n");
    return 2;
  }
  auto station = ServerStation(argv[1], argv[2]);
  return (what == "hold" ? hold(*station) : take(*station)) ? 0 : 1;
}
