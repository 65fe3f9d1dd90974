// What the tests over data files stand on: the temporary folder they work in
// (support/temp_folder.h), the program's station on it (TestStation), and the one way records
// are seeded into data files: through a station of their own, as another workstation would
// write them (OtherFile, OpenOrCreate, SeedRecords).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <span>

#include "platform/data/datafile.h"
#include "platform/data/sqlite_station.h"
#include "platform/error.h"
#include "support/temp_folder.h"

namespace gw::testing {

// The program's station on the test's own folder (the current directory), for as long as the
// test runs.
class TestStation {
 public:
  TestStation() : station_(std::filesystem::current_path()), override_(station_) {}
  Station& station() { return station_; }

 private:
  SqliteStation station_;
  ProgramStationOverride override_;
};

// A file as another station sees it: the same declaration over a buffer of its own.
template <class Record>
struct OtherFile {
  Record rec{};
  FileDecl decl;
  explicit OtherFile(const FileDecl& file) : decl(WithBuffer(file, BytesOf(rec))) {
    ClearVariable(decl.buffer, decl.fields, ClearMode::Blank);
  }
  OtherFile(const OtherFile&) = delete;
  OtherFile& operator=(const OtherFile&) = delete;
};

// Opens a file shared in `station`, creating it first when it does not exist yet; the error
// code of the open.
inline int OpenOrCreate(Station& station, const FileDecl& file) {
  station.OpenFile(file, kOpenShared);
  if (station.ErrorCode() == kErrNotFound) {
    station.CreateFile(file);
    station.OpenFile(file, kOpenShared);
  }
  return station.ErrorCode();
}

// Writes records into a data file of `folder` through a station of its own, creating the file
// when it is missing, and closes it again: the program's buffers and stations are left alone.
template <class Record>
void SeedRecords(const std::filesystem::path& folder, const FileDecl& file,
                 std::span<const Record> records) {
  SqliteStation other(folder);
  OtherFile<Record> target(file);
  ASSERT_EQ(OpenOrCreate(other, target.decl), 0) << other.Error().text;
  for (const Record& record : records) {
    target.rec = record;
    other.AddRecord(target.decl);
    ASSERT_EQ(other.ErrorCode(), 0) << other.Error().text;
  }
  other.CloseFile(target.decl);
}

}  // namespace gw::testing
