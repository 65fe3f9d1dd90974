// Thin RAII over the SQLite C API as the driver uses it, and the one place where SQLite's
// result codes become the driver's error codes.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/sql_text.h"
#include "platform/data/status.h"
#include "platform/error.h"

namespace gw::data {

struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct ConnectionDeleter {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionDeleter>;

// Prepared to be kept: the driver caches it for the life of the open file.
int Prepare(sqlite3* db, std::string_view sql, Statement& out);
// Runs SQL that returns no rows.
int Execute(sqlite3* db, const char* sql);
// Runs each in turn; stops at the first failure and returns its code.
int ExecuteAll(sqlite3* db, const std::vector<std::string>& sql);
// Ready to bind and step again. (A statement that ran to its end is not "busy" but still
// refuses new bindings until it is reset.)
inline void Rewind(sqlite3_stmt* s) {
  sqlite3_reset(s);
}

// The URI that opens or attaches the file at `path` in `mode` ("ro", "rw"): every byte but
// letters, digits and / . - _ ~ written as %XX, so no name can add a parameter of its own.
std::string FileUri(const std::filesystem::path& path, std::string_view mode);

// What an SQLite failure means to the program. `corruptCode` is what damage means where it
// was found: 47 when opening, 46 under a key.
Status FromSqlite(sqlite3* db, int rc, int corruptCode = kErrBadFile);

// What a failed system call on `path` means to the program.
Status FromErrno(int e, const std::string& path);

}  // namespace gw::data
