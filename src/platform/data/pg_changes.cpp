// The server's record of changes (datafile.h, CHANGES) and reads of many key values at once.
//
// name_changes(ptr, xid) holds, for every record written since the table was made, the
// transaction of its last write, put there by a row trigger on the file's table. A change
// point is a snapshot of the server's transactions (pg_current_snapshot): the changes after it
// are the rows whose transaction that snapshot did not see, which also finds a transaction
// that began before a later one and committed after it. The index on xid keeps the search to
// the transactions since the snapshot's oldest.
#include <cstring>

#include "platform/data/file_schema.h"
#include "platform/data/pg_schema.h"
#include "platform/data/pg_station_impl.h"

namespace gw::data {
namespace {

Status noChanges(std::string why) {
  return {kErrBadDeclaration, "Invalid change point: " + std::move(why)};
}

}  // namespace

// Made in one transaction that first locks the file's table against writers, so that no
// write runs half before the trigger exists and two stations making it do not collide.
Status PgStation::prepareChanges(PgFile& f) {
  if (!f.changes.empty()) return Status::Ok();
  const std::string table = ServerTableName(f.name);
  const std::string changes = schemaSql_ + "." + QuoteIdentifier(table + "_changes");
  Result r = exec("SELECT to_regclass(" + QuoteLiteral(changes) + ") IS NOT NULL");
  if (!Succeeded(r.get())) return failure(r.get());
  if (std::strcmp(PQgetvalue(r.get(), 0, 0), "t") != 0) {
    if (txn_.active) {
      return {kErrInTransaction, "A file's record of changes cannot be made inside a transaction"};
    }
    const std::string function = schemaSql_ + "." + QuoteIdentifier(table + "_changed");
    const std::string sql =
        "BEGIN; LOCK TABLE " + f.table +
        " IN SHARE ROW EXCLUSIVE MODE; CREATE TABLE IF NOT EXISTS " + changes +
        "(ptr integer PRIMARY KEY, xid xid8 NOT NULL); CREATE INDEX IF NOT EXISTS " +
        QuoteIdentifier(table + "_changes_xid") + " ON " + changes +
        "(xid); CREATE OR REPLACE FUNCTION " + function +
        "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN INSERT INTO " + changes +
        " VALUES(CASE WHEN TG_OP = 'DELETE' THEN OLD.ptr ELSE NEW.ptr END, pg_current_xact_id()) "
        "ON CONFLICT (ptr) DO UPDATE SET xid = excluded.xid; RETURN NULL; END $$; CREATE OR "
        "REPLACE TRIGGER " +
        QuoteIdentifier(table + "_changed") + " AFTER INSERT OR UPDATE OR DELETE ON " + f.table +
        " FOR EACH ROW EXECUTE FUNCTION " + function + "(); COMMIT";
    Result made = exec(sql);
    if (!Succeeded(made.get())) {
      Status s = failure(made.get());
      exec("ROLLBACK");
      return s;
    }
  }
  f.changes = changes;
  return Status::Ok();
}

Status PgStation::changePoint(PgFile& f, std::string& point) {
  if (Status s = prepareChanges(f); !s.ok()) return s;
  Result r = run("change_point", "SELECT pg_current_snapshot()::text", Params{});
  if (!Succeeded(r.get())) return failure(r.get());
  auto text = ResultBytes(r.get(), 0, 0);
  point.assign(text.begin(), text.end());
  return Status::Ok();
}

Status PgStation::changesSince(PgFile& f, std::string_view point, std::size_t limit,
                               FileChanges& changes) {
  changes = FileChanges{};
  if (point.empty()) return noChanges("none was given");
  if (Status s = prepareChanges(f); !s.ok()) return s;
  // The first row carries the new point; the statement's snapshot is the one its rows show.
  Params p;
  p.text(std::string(point));
  p.number(static_cast<std::int64_t>(limit) + 1);
  Result r = run(f.name + ":changes",
                 "SELECT ptr, data, point FROM (SELECT 0 AS part, NULL::xid8 AS xid, NULL::integer "
                 "AS ptr, NULL::bytea AS data, pg_current_snapshot()::text AS point UNION ALL "
                 "(SELECT 1, c.xid, c.ptr, r.data, NULL FROM " +
                     f.changes + " c LEFT JOIN " + f.table +
                     " r ON r.ptr = c.ptr WHERE c.xid >= pg_snapshot_xmin($1::pg_snapshot) AND "
                     "NOT pg_visible_in_snapshot(c.xid, $1::pg_snapshot) ORDER BY c.xid LIMIT "
                     "$2::bigint)) AS t ORDER BY part, xid",
                 p);
  if (!Succeeded(r.get())) {
    if (SqlState(r.get()) == "22P02") return noChanges("not a point of this file");
    return failure(r.get());
  }
  const int rows = PQntuples(r.get());
  if (rows < 1) return failure(r.get());
  auto text = ResultBytes(r.get(), 0, 2);
  changes.point.assign(text.begin(), text.end());
  changes.complete = static_cast<std::size_t>(rows - 1) <= limit;
  if (!changes.complete) return Status::Ok();
  changes.records.resize(static_cast<std::size_t>(rows - 1));
  for (int i = 1; i < rows; ++i) {
    RecordChange& c = changes.records[static_cast<std::size_t>(i - 1)];
    c.pointer = ResultInt32(r.get(), i, 0);
    if (PQgetisnull(r.get(), i, 1)) continue;
    auto data = ResultBytes(r.get(), i, 1);
    c.data.assign(reinterpret_cast<const char*>(data.data()), data.size());
    if (c.data.size() != f.recordLength) {
      return {kErrBadFile, "Invalid data file: record " + std::to_string(c.pointer) + " has " +
                               std::to_string(c.data.size()) + " bytes"};
    }
  }
  return Status::Ok();
}

// One statement for all the values: each is looked up by its own index seek, as GetByKey does.
Status PgStation::getEachByKey(PgFile& f, int key, std::span<const std::string> values,
                               std::vector<std::string>& records) {
  records.assign(values.size(), std::string());
  if (values.empty()) return Status::Ok();
  const KeyLayout& layout = f.keys[static_cast<std::size_t>(key)];
  const std::size_t width = layout.unique ? layout.valueBytes : layout.valueBytes + kPointerBytes;
  Bytes all(width * values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i].size() < f.recordLength) {
      return {kErrBadDeclaration, "Invalid key values: a value is shorter than the record"};
    }
    unsigned char* at = all.data() + i * width;
    EncodeKeyValue(layout, reinterpret_cast<const unsigned char*>(values[i].data()), at);
    if (!layout.unique) PutPointer(0, at + layout.valueBytes);
  }
  const std::string k = KeyColumn(static_cast<std::size_t>(key));
  Params p;
  p.bytes(all);
  p.number(static_cast<std::int64_t>(width));
  p.number(static_cast<std::int64_t>(values.size()));
  Result r = run(f.name + ":" + Numbered("each", static_cast<std::size_t>(key + 1)),
                 "SELECT i::integer, r.ptr, r.data, r." + k +
                     " FROM generate_series(0, $3::integer - 1) AS i, LATERAL (SELECT ptr, data, " +
                     k + " FROM " + f.table + " WHERE " + k +
                     " >= substring($1::bytea FROM i * $2::integer + 1 FOR $2::integer) ORDER BY " +
                     k + " LIMIT 1) AS r",
                 p);
  if (!Succeeded(r.get())) return failure(r.get(), kErrBadKeys);
  for (int row = 0; row < PQntuples(r.get()); ++row) {
    const auto i = static_cast<std::size_t>(ResultInt32(r.get(), row, 0));
    if (i >= values.size()) continue;
    PgRow found;
    found.pointer = ResultInt32(r.get(), row, 1);
    auto data = ResultBytes(r.get(), row, 2);
    found.data.assign(data.begin(), data.end());
    auto entry = ResultBytes(r.get(), row, 3);
    found.key.assign(entry.begin(), entry.end());
    // A seek past the value found another value: no record has it.
    if (found.key.size() < layout.valueBytes ||
        std::memcmp(found.key.data(), all.data() + i * width, layout.valueBytes) != 0) {
      continue;
    }
    if (layout.unique) {
      found.key.resize(found.key.size() + kPointerBytes);
      PutPointer(found.pointer, found.key.data() + found.key.size() - kPointerBytes);
    }
    if (Status s = verify(f, found, key); !s.ok()) return s;
    records[i].assign(reinterpret_cast<const char*>(found.data.data()), found.data.size());
  }
  return Status::Ok();
}

}  // namespace gw::data
