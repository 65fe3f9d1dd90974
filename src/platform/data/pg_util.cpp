/*
 * Opens libpq connections for the server stations and translates between C++ values and what libpq
 * sends and returns. Connecting checks the connection string first, then dials, then sets up the
 * session, and hands the connection over only when all three succeed. Statement arguments gather
 * in parallel arrays of pointer, length and format, binary for bytes and text for the rest.
 * Results are read back in binary, and a failed one becomes a Status through its SQLSTATE.
 */
#include "platform/data/pg_util.h"

#include <cstring>

#include "platform/data/datafile.h"

namespace gw::data {
namespace {

// The first line of a libpq message, which may run on with hints and context.
std::string firstLine(const char* message) {
  std::string s = message ? message : "";
  if (auto nl = s.find('\n'); nl != std::string::npos) s.resize(nl);
  return s;
}

// Most significant byte first, the order of binary results: 00 00 01 02 gives 258. Without the
// unsigned cast a byte of 0x80 or more could sign-extend and overwrite the higher bits.
std::uint64_t bigEndian(const char* p, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(p[i]);
  return v;
}

}  // namespace

// Parsing fills in no defaults, so only a password written in the string itself is refused; an
// empty one passes. The option array belongs to libpq and is freed before either outcome is
// returned.
Status CheckConnectionString(const std::string& connection) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
  if (!options) {
    // libpq's message may quote the string, password and all.
    PQfreemem(error);
    return {kErrBadFile, "Invalid data file: the database connection string cannot be read"};
  }
  bool password = false;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) password = true;
  }
  PQconninfoFree(options);
  if (password) {
    return {kErrAccessDenied,
            "Access denied: the database connection string holds a password; put it in a "
            "password file (~/.pgpass or PGPASSFILE) instead"};
  }
  return Status::Ok();
}

Status Connect(const std::string& connection, PgConnection& out) {
  if (Status s = CheckConnectionString(connection); !s.ok()) return s;
  const std::string idle = std::to_string(kKeepaliveIdle);
  const std::string interval = std::to_string(kKeepaliveInterval);
  const std::string count = std::to_string(kKeepaliveCount);
  // dbname comes last, so what the connection string itself says wins.
  const char* keywords[] = {"keepalives",
                            "keepalives_idle",
                            "keepalives_interval",
                            "keepalives_count",
                            "connect_timeout",
                            "application_name",
                            "dbname",
                            nullptr};
  const char* values[] = {"1",  idle.c_str(), interval.c_str(),   count.c_str(),
                          "10", "gearwick",   connection.c_str(), nullptr};
  // With expand_dbname set, libpq unpacks a connection string given as dbname into its separate
  // settings.
  PgConnection c(PQconnectdbParams(keywords, values, /*expand_dbname=*/1));
  if (!c || PQstatus(c.get()) != CONNECTION_OK) {
    return {kErrBadFile, "Database server unreachable: " +
                             firstLine(c ? PQerrorMessage(c.get()) : "out of memory")};
  }
  // The server's own probes of this station: only they end the session (and free the holds)
  // of a station whose machine vanished.
  const std::string session =
      "SET tcp_keepalives_idle = " + idle + "; SET tcp_keepalives_interval = " + interval +
      "; SET tcp_keepalives_count = " + count + "; SET client_min_messages = warning";
  // PQexec returns the result of the last statement run and stops at the first failure, so one
  // check covers all four SETs.
  Result r(PQexec(c.get(), session.c_str()));
  if (!Succeeded(r.get())) return FromServer(c.get(), r.get());
  out = std::move(c);
  return Status::Ok();
}

// Keeps the address, not a copy: the caller's buffer must stay in place until the statement is
// sent.
void Params::bytes(const unsigned char* data, std::size_t n) {
  // A zero-length binary value still needs an address: a null one means SQL NULL.
  static const char empty = 0;
  values_.push_back(n ? reinterpret_cast<const char*>(data) : &empty);
  lengths_.push_back(static_cast<int>(n));
  formats_.push_back(1);
}

// The pointer kept in values_ leads into texts_, so strings already there must not move as more
// are added. libpq ignores the length of a text value, hence 0.
void Params::number(std::int64_t n) {
  texts_.push_back(std::to_string(n));
  values_.push_back(texts_.back().c_str());
  lengths_.push_back(0);
  formats_.push_back(0);
}

void Params::text(std::string t) {
  texts_.push_back(std::move(t));
  values_.push_back(texts_.back().c_str());
  lengths_.push_back(0);
  formats_.push_back(0);
}

// Bytes 4A 0F become decode('4a0f', 'hex'). Only hex digits go between the quotes, so nothing
// needs escaping, and no bytes give an empty bytea, not NULL. The 9 reserved is the closing text.
std::string HexBytes(const unsigned char* data, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string sql = "decode('";
  sql.reserve(sql.size() + 2 * n + 9);
  for (std::size_t i = 0; i < n; ++i) {
    sql += kDigits[data[i] >> 4];
    sql += kDigits[data[i] & 15];
  }
  return sql + "', 'hex')";
}

bool Succeeded(const PGresult* r) {
  if (!r) return false;
  const auto st = PQresultStatus(r);
  return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
}

std::string SqlState(const PGresult* r) {
  const char* s = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  return s ? s : "";
}

// The connection is tested first, since a lost one may leave no SQLSTATE to go by.
Status FromServer(PGconn* c, const PGresult* r, int corruptCode) {
  if (!c || PQstatus(c) != CONNECTION_OK) {
    return {kErrBadFile, "Database server connection lost"};
  }
  const std::string state = SqlState(r);
  const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  const std::string why = primary ? primary : firstLine(PQerrorMessage(c));
  if (state == "23505") return {kErrDuplicate, {}};
  // Lock timeout, deadlock, cancelled statement and serialization failure all reach the program as
  // a locked file or record.
  if (state == "55P03" || state == "40P01" || state == "57014" || state == "40001") {
    return {kErrLocked, {}};
  }
  if (state == "42P01") return {kErrNotFound, {}};
  if (state == "42501") return {kErrAccessDenied, "Access denied: " + why};
  if (state == "53100") return {kErrDiskFull, {}};
  if (state == "53200") return {kErrMemory, {}};
  if (state == "25P02") return {kErrTransactionLost, {}};
  if (state == "2200H") {
    return {kErrFileSystem, "File system error: the file has used every record pointer"};
  }
  // The server reports damaged data or a damaged index; the caller chooses which error that means
  // for its operation.
  if (state == "XX001" || state == "XX002") return {corruptCode, {}};
  return {kErrFileSystem, "Database server error: " + why};
}

// Needs a non-null, four-byte integer column in binary format. The cast restores the sign: FF FF
// FF FF gives -1.
std::int32_t ResultInt32(const PGresult* r, int row, int column) {
  return static_cast<std::int32_t>(bigEndian(PQgetvalue(r, row, column), 4));
}

std::int64_t ResultInt64(const PGresult* r, int row, int column) {
  return static_cast<std::int64_t>(bigEndian(PQgetvalue(r, row, column), 8));
}

// A view into the result, valid only until that is cleared. NULL and zero-length values both come
// back empty.
std::span<const unsigned char> ResultBytes(const PGresult* r, int row, int column) {
  return {reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, column)),
          static_cast<std::size_t>(PQgetlength(r, row, column))};
}

}  // namespace gw::data
