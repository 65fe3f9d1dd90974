#include "core/copy_data.h"

#include <array>
#include <cstdlib>

#include "core/records.h"

namespace gw {

namespace {

const std::array<const FileDecl*, 6>& shopFiles() {
  static const std::array<const FileDecl*, 6> files = {&COMPANY, &CUSTOMER, &ORDERS,
                                                       &ITEM,    &PRODUCT,  &STATE};
  return files;
}

std::string why(const Station& s) {
  const ErrorState& e = s.Error();
  return e.text.empty() ? StandardErrorText(e.code) : e.text;
}

}  // namespace

// An equals sign anywhere is enough, as in host=db dbname=shop, so a folder whose path contains
// one is taken for a server.
bool PlaceIsServer(std::string_view place) {
  return place.starts_with("postgresql://") || place.starts_with("postgres://") ||
         place.find('=') != std::string_view::npos;
}

std::unique_ptr<Station> StationAt(const std::string& place) {
  if (!PlaceIsServer(place)) return FolderStation(place);
  const char* schema = std::getenv("GEARWICK_SCHEMA");
  return ServerStation(place, schema ? schema : "");
}

int CopyData(const std::string& from, const std::string& to, std::ostream& out, std::ostream& err) {
  // The connection strings are never echoed: a message names the side, not what it says.
  if (from == to) {
    err << "gearwick: --copy-data: FROM and TO are the same place\n";
    return 1;
  }
  auto source = StationAt(from);
  auto target = StationAt(to);
  std::array<bool, 6> present{};
  // Every file is looked at before anything is written.
  for (std::size_t i = 0; i < shopFiles().size(); ++i) {
    const FileDecl& file = *shopFiles()[i];
    // Nothing closes the files between the passes, so the exclusive hold lasts from this check
    // through the copying.
    source->OpenFile(file, kOpenExclusive);
    // A file missing from the source is no error; its entry in present stays false and the
    // target's file is not touched.
    if (source->ErrorCode() == kErrNotFound) continue;
    if (source->ErrorCode() == kErrBadKeys) {
      err << "gearwick: FROM: " << file.name
          << ": the keys are damaged; start Gearwick on it once to rebuild them\n";
      return 1;
    }
    if (source->ErrorCode() != 0) {
      err << "gearwick: FROM: " << file.name << ": " << why(*source) << "\n";
      return 1;
    }
    present[i] = true;
    target->OpenFile(file, kOpenExclusive);
    if (target->ErrorCode() == kErrNotFound) {
      // A file made here stays behind, empty, when a later check refuses the job. If making it
      // fails, the check below reports that error.
      target->CreateFile(file);
      if (target->ErrorCode() == 0) target->OpenFile(file, kOpenExclusive);
    }
    if (target->ErrorCode() != 0) {
      err << "gearwick: TO: " << file.name << ": " << why(*target) << "\n";
      return 1;
    }
    const std::int32_t held = target->RecordCount(file);
    if (target->ErrorCode() != 0 || held != 0) {
      err << "gearwick: TO: " << file.name << " already holds records; nothing was copied\n";
      return 1;
    }
  }
  for (std::size_t i = 0; i < shopFiles().size(); ++i) {
    const FileDecl& file = *shopFiles()[i];
    if (!present[i]) {
      out << file.name << ": not in FROM, left out\n";
      continue;
    }
    target->BeginTransaction(2, {&file, nullptr});
    if (target->ErrorCode() != 0) {
      err << "gearwick: TO: " << file.name << ": " << why(*target) << "\n";
      return 1;
    }
    // Pointer order (no key set), so records with equal keys keep their order.
    std::int32_t copied = 0;
    // Both stations get the same FileDecl, and its record buffer carries each record from
    // NextRecord to AddRecord, so nothing may change the buffer between the two calls.
    for (source->NextRecord(file); source->ErrorCode() == 0; source->NextRecord(file)) {
      target->AddRecord(file);
      if (target->ErrorCode() != 0) break;
      ++copied;
    }
    const bool readAll = source->ErrorCode() == kErrNoRecord;
    if (!readAll || target->ErrorCode() != 0) {
      const std::string reason = readAll ? "TO: " + why(*target) : "FROM: " + why(*source);
      target->RollbackTransaction();
      err << "gearwick: " << file.name << ": " << reason << "; nothing of it was copied\n";
      return 1;
    }
    // The commit can fail although each record was added, so its result is checked before anything
    // is reported as copied.
    target->CommitTransaction();
    if (target->ErrorCode() != 0) {
      err << "gearwick: TO: " << file.name << ": " << why(*target) << "\n";
      return 1;
    }
    // Three counts have to agree: if 120 records were read and added but the source holds 121, the
    // copy is refused as incomplete. The commit is already done by then, so the records remain in
    // the target.
    const std::int32_t had = source->RecordCount(file), has = target->RecordCount(file);
    if (had != has || has != copied) {
      err << "gearwick: " << file.name << ": FROM holds " << had << " records, TO " << has
          << " after the copy\n";
      return 1;
    }
    out << file.name << ": " << copied << " records copied\n";
  }
  return 0;
}

}  // namespace gw
