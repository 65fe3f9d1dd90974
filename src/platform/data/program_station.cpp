// The stations a program makes, and the program's own station.
#include <cstdlib>

#include "platform/data/datafile.h"
#include "platform/data/pg_station_impl.h"
#include "platform/data/sqlite_station.h"

namespace gw {

namespace {
// Decides which station the program's data goes through: an installed override first, otherwise
// one station built from the environment and kept until exit.
Station* programOverride = nullptr;
}  // namespace

std::unique_ptr<Station> FolderStation(std::filesystem::path directory) {
  return std::make_unique<SqliteStation>(std::move(directory));
}

std::unique_ptr<Station> ServerStation(std::string connection, std::string schema) {
  return std::make_unique<data::PgStation>(std::move(connection), std::move(schema));
}

std::unique_ptr<Station> StationFromEnvironment(const std::filesystem::path& directory) {
  const char* database = std::getenv("GEARWICK_DATABASE");
  if (database == nullptr || *database == 0) return FolderStation(directory);
  const char* schema = std::getenv("GEARWICK_SCHEMA");
  return ServerStation(database, schema ? schema : "");
}

Station& ProgramStation() {
  if (programOverride != nullptr) return *programOverride;
  // Built on the first call that finds no override, so later changes to the environment have no
  // effect.
  static const std::unique_ptr<Station> station = StationFromEnvironment();
  return *station;
}

// Overrides nest: each puts back the one it replaced, so they must end in reverse order, and the
// station must outlive its override.
ProgramStationOverride::ProgramStationOverride(Station& station) : previous_(programOverride) {
  programOverride = &station;
}
ProgramStationOverride::~ProgramStationOverride() {
  programOverride = previous_;
}

}  // namespace gw
