// SQL run on the test server beside the stations, as the shop's administrator could with psql.
#pragma once

#include <libpq-fe.h>

#include <string>

#include "support/test_server.h"

namespace gw::datatest {

inline bool OnServer(const std::string& sql) {
  PGconn* c = PQconnectdb(testsupport::TestServer::Get().connection().c_str());
  PGresult* r = PQexec(c, sql.c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
  PQclear(r);
  PQfinish(c);
  return ok;
}

}  // namespace gw::datatest
