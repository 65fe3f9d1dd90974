// Thin RAII over libpq as the server back end uses it: connecting with the station's settings,
// statements with byte parameters, and the one place where a server's SQLSTATE becomes one of
// the driver's error codes.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/key_codec.h"
#include "platform/data/sql_text.h"
#include "platform/data/status.h"

namespace gw::data {

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

struct PgConnectionDeleter {
  void operator()(PGconn* c) const { PQfinish(c); }
};
using PgConnection = std::unique_ptr<PGconn, PgConnectionDeleter>;

// TCP keepalives asked of both ends of a connection: a station or server that vanishes
// without closing (power lost, cable pulled) is noticed after idle + interval * count seconds,
// 10 + 5 * 4 = 30, and its holds and open registrations end then. Both sides matter: only the
// server's probes free what a dead station held.
inline constexpr int kKeepaliveIdle = 10;
inline constexpr int kKeepaliveInterval = 5;
inline constexpr int kKeepaliveCount = 4;

// Checks a libpq connection string or URI without connecting. A password written into it is
// refused: it would sit in the environment or on a command line in the clear; libpq's password
// file (.pgpass, PGPASSFILE or the string's passfile=) is the place for it.
Status CheckConnectionString(const std::string& connection);

// Connects with the keepalives above (the connection string may set others) and the session
// settings the back end relies on.
Status Connect(const std::string& connection, PgConnection& out);

// Parameters of one statement: byte strings go as binary, numbers as text.
class Params {
 public:
  void bytes(const unsigned char* data, std::size_t n);
  void bytes(const Bytes& b) { bytes(b.data(), b.size()); }
  void number(std::int64_t n);
  void text(std::string t);
  int count() const { return static_cast<int>(values_.size()); }
  const char* const* values() const { return values_.data(); }
  const int* lengths() const { return lengths_.data(); }
  const int* formats() const { return formats_.data(); }

 private:
  std::deque<std::string> texts_;
  std::vector<const char*> values_;
  std::vector<int> lengths_;
  std::vector<int> formats_;
};

// Bytes as an SQL bytea expression, whatever the session's string settings.
std::string HexBytes(const unsigned char* data, std::size_t n);

bool Succeeded(const PGresult* r);
// The SQLSTATE of a failed result, or empty.
std::string SqlState(const PGresult* r);

// What a server failure means to the program. `corruptCode` as for FromSqlite.
Status FromServer(PGconn* c, const PGresult* r, int corruptCode = kErrBadFile);

// Column values of a binary result.
std::int32_t ResultInt32(const PGresult* r, int row, int column);
std::int64_t ResultInt64(const PGresult* r, int row, int column);
std::span<const unsigned char> ResultBytes(const PGresult* r, int row, int column);

}  // namespace gw::data
