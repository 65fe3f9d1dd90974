// gearwick --copy-data FROM TO: moves the shop's six files between the two stores, a folder of
// SQLite files and a PostgreSQL schema, in either direction.
//
// What stays true: nothing is written to TO unless every one of its files is empty or
// missing; each file is copied in one transaction of TO, so an interrupted copy leaves that
// file empty again; both sides are opened exclusively, so no station changes them meanwhile;
// records keep their order (pointer order, hence the order of equal keys), and the counts of
// both sides are compared afterwards.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/data/datafile.h"

namespace gw {

// A place names a server when it is a libpq URI (postgresql://, postgres://) or a key=value
// connection string; anything else is a folder.
bool PlaceIsServer(std::string_view place);
// A station on the place; a server's schema is GEARWICK_SCHEMA or the connection's own.
std::unique_ptr<Station> StationAt(const std::string& place);

// Returns the program's exit status: 0 copied, 1 refused or failed (said on `err`).
int CopyData(const std::string& from, const std::string& to, std::ostream& out, std::ostream& err);

}  // namespace gw
