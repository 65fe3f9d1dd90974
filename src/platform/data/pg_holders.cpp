// Who holds a record on the server. A hold is the session's advisory lock; taking one also
// sets the session's application_name to "gearwick <lock> <since> <user>@<host>", in the same
// statement, so the hold costs no write. A station refused a record finds the session whose
// granted lock refused it in pg_locks and reads its name from pg_stat_activity. A dead
// station's session is gone from both, so it is never named. A session names only its latest
// hold: one that holds records of several files is named without the time of the others.
#include <ctime>

#include "platform/data/pg_station_impl.h"

namespace gw::data {
namespace {

constexpr std::string_view kTag = "gearwick ";
constexpr std::size_t kNameBytes = 63;  // the server keeps no more of an application_name

// The lock as pg_locks shows a bigint advisory key: its high and low halves.
std::string lockColumns(std::int64_t key) {
  const auto u = static_cast<std::uint64_t>(key);
  return "l.classid = '" + std::to_string(u >> 32) + "'::oid AND l.objid = '" +
         std::to_string(u & 0xFFFFFFFFu) + "'::oid AND l.objsubid = 1";
}

// What a holder's application_name tells about the hold of `key`; nullopt when it is not a
// station's.
std::optional<Holder> parseName(std::string_view name, std::int64_t key) {
  if (name.substr(0, kTag.size()) != kTag) return std::nullopt;
  name.remove_prefix(kTag.size());
  const auto lockEnd = name.find(' ');
  if (lockEnd == std::string_view::npos) return std::nullopt;
  const auto sinceEnd = name.find(' ', lockEnd + 1);
  if (sinceEnd == std::string_view::npos) return std::nullopt;
  const std::string_view who = name.substr(sinceEnd + 1);
  const auto at = who.rfind('@');
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  Holder h;
  h.user = std::string(who.substr(0, at));
  h.host = std::string(who.substr(at + 1));
  // The time belongs to the hold named; a session's earlier holds have none.
  if (name.substr(0, lockEnd) == std::to_string(key)) {
    try {
      h.since = std::stoll(std::string(name.substr(lockEnd + 1, sinceEnd - lockEnd - 1)));
    } catch (const std::exception&) {
      h.since = 0;
    }
  }
  return h;
}

}  // namespace

std::string PgStation::holdNameTail() {
  if (holderName_.empty()) {
    const Holder me = ThisStation();
    holderName_ = me.user + "@" + me.host;
    for (char& c : holderName_) {
      if (c == ' ') c = '?';
    }
  }
  std::string tail = " ";
  tail += std::to_string(static_cast<std::int64_t>(std::time(nullptr)));
  tail += ' ';
  tail += holderName_;
  return tail;
}

std::string PgStation::holdNameSql(const std::string& key, const std::string& tail) {
  return "set_config('application_name', left('" + std::string(kTag) + "' || (" + key +
         ")::text || " + tail + ", " + std::to_string(kNameBytes) + "), false) IS NOT NULL";
}

LockResult PgStation::holdLock(PgFile& f, std::int32_t pointer, Status& why) {
  const std::int64_t key = f.lockKey(pointer);
  std::string name = std::string(kTag) + std::to_string(key) + holdNameTail();
  name.resize(std::min(name.size(), kNameBytes));
  Params p;
  p.number(key);
  p.text(std::move(name));
  Result r = run("hold",
                 "SELECT CASE WHEN pg_try_advisory_lock($1::bigint) THEN "
                 "set_config('application_name', $2::text, false) IS NOT NULL ELSE false END",
                 p);
  if (!Succeeded(r.get()) || PQntuples(r.get()) != 1) {
    why = failure(r.get());
    return LockResult::Failed;
  }
  return PQgetvalue(r.get(), 0, 0)[0] ? LockResult::Taken : LockResult::Conflict;
}

Status PgStation::heldElsewhere(PgFile& f, std::int32_t pointer) {
  Status held{kErrHeld};
  const std::int64_t key = f.lockKey(pointer);
  // The activity view is kept still for a whole transaction unless its snapshot is dropped.
  const std::string sql =
      "SELECT pg_stat_clear_snapshot(); SELECT a.application_name FROM pg_locks l JOIN "
      "pg_stat_activity a ON a.pid = l.pid WHERE l.locktype = 'advisory' AND l.granted AND "
      "l.mode = 'ExclusiveLock' AND l.database = (SELECT oid FROM pg_database WHERE datname = "
      "current_database()) AND " +
      lockColumns(key) + " AND l.pid <> pg_backend_pid()";
  // Inside a transaction a failure here must not undo it.
  if (txn_.active && !Succeeded(exec("SAVEPOINT gearwick_holder").get())) return held;
  Result r = exec(sql);
  const bool ok = Succeeded(r.get());
  if (txn_.active) {
    exec(ok ? "RELEASE SAVEPOINT gearwick_holder" : "ROLLBACK TO SAVEPOINT gearwick_holder");
  }
  if (ok && PQntuples(r.get()) == 1) {
    if (auto holder = parseName(PQgetvalue(r.get(), 0, 0), key)) held.holder = Describe(*holder);
  }
  return held;
}

}  // namespace gw::data
