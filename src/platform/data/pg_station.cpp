// The server station: connection, opening, creating, closing and rebuilding files, and
// transactions.
#include "platform/data/pg_station.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "platform/data/file_schema.h"
#include "platform/data/pg_schema.h"
#include "platform/data/pg_station_impl.h"

namespace gw::data {

namespace {

// One count for all stations in the process, raised before a request goes out, so failed ones
// count too.
std::atomic<std::int64_t> gRoundTrips{0};

Status layoutsOf(const FileDecl& decl, std::vector<KeyLayout>& out) {
  std::string why;
  if (KeyLayoutsOf(decl, out, why)) return Status::Ok();
  return {kErrBadDeclaration, "Invalid file declaration: " + why};
}

// The results of `statements` sent in pipeline mode (if `sent`), after the sync that ends
// them; the connection leaves pipeline mode. A statement that never answered (the connection
// was lost) gets a null result, which counts as failed.
std::vector<Result> pipelineResults(PGconn* c, bool sent, std::size_t statements) {
  std::vector<Result> results;
  // Without a sync nothing would end the results, so a failed send skips the loop and each
  // statement gets a null result.
  sent = sent && PQpipelineSync(c);
  // Each statement's results end with a null; the sync ends them all. A lost connection
  // answers with nulls alone, so they are bounded.
  for (std::size_t nulls = 0; sent && nulls <= statements;) {
    Result r(PQgetResult(c));
    if (!r) {
      if (PQstatus(c) != CONNECTION_OK) break;
      ++nulls;
      continue;
    }
    if (PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC) break;
    results.push_back(std::move(r));
  }
  PQexitPipelineMode(c);
  // Callers index the results by statement without checking the size, so missing answers are
  // padded with nulls.
  results.resize(statements);
  return results;
}

std::string text(const PGresult* r, int row, int column) {
  return PQgetisnull(r, row, column) ? std::string() : std::string(PQgetvalue(r, row, column));
}

std::string millis(std::chrono::milliseconds ms) {
  // lock_timeout 0 would mean no limit at all.
  return "'" + std::to_string(std::max<std::int64_t>(1, ms.count())) + "ms'";
}

}  // namespace

std::int64_t ServerRoundTrips() {
  return gRoundTrips.load();
}

PgStation::PgStation(std::string connection, std::string schema)
    : connection_(std::move(connection)), schema_(std::move(schema)) {
  // The registry keeps this object's address, which the destructor looks for, so a station must
  // stay where it was constructed.
  registry().push_back(this);
}

PgStation::~PgStation() {
  // The session's end drops its locks and any transaction.
  auto& r = registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

bool PgStation::connected() const {
  return conn_ && PQstatus(conn_.get()) == CONNECTION_OK;
}

// Connects on first use, and again after a loss if no file is open and no transaction active. The
// new connection is kept in a local until its settings and schema are known, so a failure part way
// leaves none behind and the next call starts over.
Status PgStation::ensureConnection() {
  if (connected()) return Status::Ok();
  if (conn_ && (!files_.empty() || txn_.active)) {
    // Its holds and registrations went with the session; only a fresh start is safe.
    return {kErrBadFile, "Database server connection lost"};
  }
  conn_.reset();
  // Prepared statements belong to the server session; a name left here would make run execute one
  // the new session lacks.
  prepared_.clear();
  PgConnection c;
  gRoundTrips += 2;  // the handshake, and the session settings Connect makes
  if (Status s = data::Connect(connection_, c); !s.ok()) return s;
  PQsetNoticeProcessor(
      c.get(), [](void*, const char*) {}, nullptr);
  // The settings and the schema's name in one round trip.
  const std::string session = "SET lock_timeout = " + millis(lockWait_) +
                              "; SET standard_conforming_strings = on; SET client_min_messages "
                              "= error; SELECT current_schema()";
  ++gRoundTrips;
  // Sent directly, as exec works on conn_, which is not set yet. PQexec returns the last
  // statement's result, here the schema name, or the first failure.
  Result r(PQexec(c.get(), session.c_str()));
  if (!Succeeded(r.get())) return FromServer(c.get(), r.get());
  std::string schema = schema_;
  // current_schema() is null when the search_path names no existing schema, and text() turns that
  // into an empty string.
  if (schema.empty()) {
    schema = text(r.get(), 0, 0);
    if (schema.empty()) {
      return {kErrPathNotFound,
              "Path not found: the connection has no schema; set GEARWICK_SCHEMA or its "
              "search_path"};
    }
  }
  schema_ = schema;
  schemaSql_ = QuoteIdentifier(schema);
  conn_ = std::move(c);
  return Status::Ok();
}

// Deferred writes go out first, so the statement sees their effect. Several statements may be
// joined with semicolons: the server stops at the first error, and the one result returned is that
// error or the last statement's.
Result PgStation::exec(const std::string& sql) {
  sendDeferredWrites();
  ++gRoundTrips;
  return Result(PQexec(conn_.get(), sql.c_str()));
}

// Returns one result per statement reached. The server stops at the first error, so the last entry
// is the failure and its index tells which statement failed. The list is never empty, so callers
// may use back() unchecked.
std::vector<Result> PgStation::batch(const std::string& sql) {
  sendDeferredWrites();
  ++gRoundTrips;
  std::vector<Result> results;
  PGconn* c = conn_.get();
  if (!PQsendQuery(c, sql.c_str())) {
    results.emplace_back(PQgetResult(c));
    return results;
  }
  while (Result r{PQgetResult(c)}) results.push_back(std::move(r));
  if (results.empty()) results.emplace_back();  // a lost connection answers nothing
  return results;
}

// Parameter types are left to the server to infer, which is why the SQL casts its placeholders. A
// resultFormat of 0 asks for text and 1 for binary.
Result PgStation::query(const std::string& sql, const Params& params, int resultFormat) {
  sendDeferredWrites();
  ++gRoundTrips;
  return Result(PQexecParams(conn_.get(), sql.c_str(), params.count(), nullptr, params.values(),
                             params.lengths(), params.formats(), resultFormat));
}

// Runs a statement prepared once per session under its name. After the first run the SQL argument
// is ignored, so a name must always go with the same text. Results come back in binary.
Result PgStation::run(const std::string& name, const std::string& sql, const Params& params) {
  sendDeferredWrites();
  ++gRoundTrips;
  PGconn* c = conn_.get();
  if (prepared_.count(name)) {
    return Result(PQexecPrepared(c, name.c_str(), params.count(), params.values(), params.lengths(),
                                 params.formats(), 1));
  }
  // The preparation travels with its first run: a station's first screen costs no more round
  // trips than any other.
  const bool sent = PQenterPipelineMode(c) &&
                    PQsendPrepare(c, name.c_str(), sql.c_str(), 0, nullptr) &&
                    PQsendQueryPrepared(c, name.c_str(), params.count(), params.values(),
                                        params.lengths(), params.formats(), 1);
  std::vector<Result> results = pipelineResults(c, sent, 2);
  // A failed preparation is the answer, and the name stays unrecorded so the next call prepares
  // again. If only the execution failed, the statement does exist in the session, so its name is
  // recorded all the same.
  if (!Succeeded(results[0].get())) return std::move(results[0]);
  Result result = std::move(results[1]);
  prepared_.insert(name);
  return result;
}

// Queues a write to travel with the next request or the COMMIT. Pass exactly one statement a call,
// without a closing semicolon: commitTransaction uses writeCount to find the COMMIT's result among
// the answers.
void PgStation::deferWrite(std::string sql) {
  txn_.writes += sql + "; ";
  ++txn_.writeCount;
}

void PgStation::sendDeferredWrites() {
  if (txn_.writes.empty()) return;
  // The queue is emptied before batch is called, because batch calls this method again and would
  // otherwise recurse without end.
  const std::string sql = std::move(txn_.writes);
  txn_.writes.clear();
  txn_.writeCount = 0;
  std::vector<Result> results = batch(sql);
  // Nothing is returned to the caller here; failure() notes a broken transaction in txn_.lost, and
  // commitTransaction then rolls back.
  if (!Succeeded(results.back().get())) failure(results.back().get());
}

// Translates a failed result and notices when it has broken the open transaction. PostgreSQL
// refuses further work in such a transaction until it is rolled back, so lost is what keeps
// commitTransaction from sending COMMIT.
Status PgStation::failure(const PGresult* r, int corruptCode) {
  Status s = FromServer(conn_.get(), r, corruptCode);
  if (txn_.active && connected() && PQtransactionStatus(conn_.get()) == PQTRANS_INERROR) {
    txn_.lost = true;
  }
  return s;
}

// Answers at once instead of waiting: Conflict means another session holds the lock in a way that
// excludes this one, Failed that the question itself failed, with the reason in why.
LockResult PgStation::tryLock(std::int64_t key, bool shared, Status& why) {
  Params p;
  p.number(key);
  Result r = shared ? run("lock_shared", "SELECT pg_try_advisory_lock_shared($1::bigint)", p)
                    : run("lock", "SELECT pg_try_advisory_lock($1::bigint)", p);
  if (!Succeeded(r.get()) || PQntuples(r.get()) != 1) {
    why = failure(r.get());
    return LockResult::Failed;
  }
  // run returns binary, so the boolean is a byte of 0 or 1. In text format "f" would be non-zero
  // too and read as taken.
  return PQgetvalue(r.get(), 0, 0)[0] ? LockResult::Taken : LockResult::Conflict;
}

// The mode must be the one the lock was taken in, since the server keeps shared and exclusive
// holds apart. Session locks also count: one taken twice needs two unlocks.
void PgStation::unlock(std::int64_t key, bool shared) {
  Params p;
  p.number(key);
  if (shared) {
    run("unlock_shared", "SELECT pg_advisory_unlock_shared($1::bigint)", p);
  } else {
    run("unlock", "SELECT pg_advisory_unlock($1::bigint)", p);
  }
}

Status PgStation::reachable() {
  return connected() ? Status::Ok() : FromServer(conn_.get(), nullptr);
}

std::string PgStation::fileLabel(std::string_view name) const {
  return labelOf(name);
}

std::string_view PgStation::fileLabel(const PgFile& f) const {
  return f.label;
}

bool PgStation::inTransaction() const {
  return txn_.active;
}

bool PgStation::holdsLive() const {
  return connected();
}

std::string PgStation::labelOf(std::string_view name) const {
  return (schema_.empty() ? std::string() : schema_ + ".") + ServerTableName(name);
}

// Needs schemaSql_, so call it after ensureConnection has succeeded. labelOf also works earlier,
// leaving out a schema not yet known.
std::string PgStation::tableOf(std::string_view name) const {
  return schemaSql_ + "." + QuoteIdentifier(ServerTableName(name));
}

// Sends all queries in one round trip and returns their text results in the same order. After one
// fails the server skips those behind it, so a query that may fail belongs last.
std::vector<Result> PgStation::pipeline(
    std::initializer_list<std::pair<std::string, const Params*>> queries) {
  sendDeferredWrites();
  ++gRoundTrips;
  PGconn* c = conn_.get();
  bool sent = PQenterPipelineMode(c);
  for (const auto& [sql, params] : queries) {
    sent = sent && PQsendQueryParams(c, sql.c_str(), params->count(), nullptr, params->values(),
                                     params->lengths(), params->formats(), 0);
  }
  return pipelineResults(c, sent, queries.size());
}

// Checks the declaration against the server and registers the station as a user of the file. The
// registration is a session advisory lock, shared or exclusive, so the server itself refuses a
// clash and drops it if the station dies. A file whose keys are bad still opens when opened
// exclusively: the error is returned, but the file stays open for buildKeys to repair.
Status PgStation::openFile(const FileDecl& decl, std::uint8_t mode) {
  if (find(decl.name)) return {kErrAlreadyOpen, {}};
  if (txn_.active) return {kErrInTransaction, "A file cannot be opened inside a transaction"};
  auto f = std::make_unique<PgFile>();
  if (Status s = layoutsOf(decl, f->keys); !s.ok()) return s;
  if (Status s = ensureConnection(); !s.ok()) return s;
  f->name = std::string(decl.name);
  f->table = tableOf(decl.name);
  f->label = labelOf(decl.name);
  f->placeholders =
      schemaSql_ + "." + QuoteIdentifier(ServerTableName(decl.name) + "_placeholders");
  f->recordLength = decl.recordLength;
  // The high four bits choose the sharing: 0x12 gives 1 and is exclusive, 0x42 gives 4 and is
  // shared.
  f->exclusive = (mode >> 4) == 1;

  // The file's row, its indexes, its registration and its placeholder notes in one round
  // trip: a list's first screen is then one more. The notes go apart, as a file made before
  // they were kept has no table of them.
  Params p;
  const std::string regclass = f->table;
  p.bytes(reinterpret_cast<const unsigned char*>(f->name.data()), f->name.size());
  p.bytes(reinterpret_cast<const unsigned char*>(regclass.data()), regclass.size());
  // The query computes the key as the table's oid shifted left by 31 bits. It has to equal
  // lockKey(0), which later releases the lock. Record pointers start at 1, so 0 is free to stand
  // for the file itself.
  const char* lock = f->exclusive ? "pg_try_advisory_lock" : "pg_try_advisory_lock_shared";
  // to_regclass gives null for a missing table instead of an error, and the CASE then takes no
  // lock, so that failure has nothing to release.
  const std::string sql =
      "SELECT t.oid::text, format, record_length::text, keys, fields, records IS NULL, state, "
      "records::text, (SELECT string_agg(c.relname || ':' || i.indisunique::text || ':' || "
      "(i.indisvalid AND i.indisready)::text, ',' ORDER BY c.relname) FROM pg_index i JOIN "
      "pg_class c ON c.oid = i.indexrelid WHERE i.indrelid = t.oid AND NOT i.indisprimary), "
      "CASE WHEN t.oid IS NULL THEN NULL ELSE " +
      std::string(lock) + "(t.oid::bigint << 31) END FROM " + schemaSql_ +
      ".gearwick_files, LATERAL (SELECT to_regclass(convert_from($2::bytea, 'UTF8'))::oid AS "
      "oid) t WHERE file = convert_from($1::bytea, 'UTF8')";
  const Params none;
  // The query for the notes comes second because it fails when their table does not exist. The
  // registration survives that failure: session advisory locks are not undone with the transaction
  // they were taken in.
  std::vector<Result> results =
      pipeline({{sql, &p}, {"SELECT ptr FROM " + f->placeholders, &none}});
  const PGresult* r = results[0].get();
  if (!Succeeded(r)) return failure(r);
  if (PQntuples(r) == 0) return {kErrNotFound, {}};
  if (PQgetisnull(r, 0, 0)) {
    return {kErrBadFile, "Invalid data file: its table is missing on the server"};
  }
  f->oid = static_cast<std::uint32_t>(std::stoul(text(r, 0, 0)));
  if (text(r, 0, 9) != "t") {
    return {kErrLocked, f->exclusive ? "File is in use by another station"
                                     : "File is opened exclusively by another station"};
  }
  // From here on the registration is held, so each failing return has to pass through this to give
  // it back.
  auto unregistered = [&](Status s) {
    unlock(f->lockKey(0), !f->exclusive);
    return s;
  };
  if (text(r, 0, 1) != kFormatVersion) {
    return unregistered({kErrBadFile, "Invalid data file: unknown format"});
  }
  const std::string length = text(r, 0, 2);
  if (length != std::to_string(decl.recordLength)) {
    return unregistered({kErrBadFile, "Invalid data file: its records are " + length +
                                          " bytes, the program's " +
                                          std::to_string(decl.recordLength)});
  }
  const std::string fields = text(r, 0, 4);
  const bool uncounted = text(r, 0, 5) == "t";
  Status keys = keysAgree(*f, text(r, 0, 6), text(r, 0, 3), text(r, 0, 8));
  // Bad keys are tolerated only with exclusive use; any other failure ends the open in either
  // mode.
  if (!keys.ok() && (keys.code != kErrBadKeys || !f->exclusive)) return unregistered(keys);
  if (keys.ok() && fields != FieldSignature(decl)) {
    // Only the readable view follows the fields; bring it up to date when possible.
    const std::string table = ServerTableName(decl.name);
    Result v =
        exec("BEGIN; DROP VIEW IF EXISTS " + schemaSql_ + "." + QuoteIdentifier(table + "_fields") +
             "; " + ServerFieldsViewSql(schemaSql_, decl) + "; UPDATE " + schemaSql_ +
             ".gearwick_files SET fields = " + QuoteLiteral(FieldSignature(decl)) +
             " WHERE file = " + QuoteLiteral(decl.name) + "; COMMIT");
    // A failure here does not stop the open. The rollback leaves the old field signature in place,
    // so the next open tries again.
    if (!Succeeded(v.get())) exec("ROLLBACK");
  }
  if (keys.ok()) {
    if (Status s = removeLeftPlaceholders(*f, results[1].get()); !s.ok()) return unregistered(s);
  }
  if (uncounted) {
    // A file made before its count was kept: counted once, with its writers held off.
    Result c = exec("BEGIN; LOCK TABLE " + f->table + " IN SHARE MODE; UPDATE " + schemaSql_ +
                    ".gearwick_files SET records = (SELECT count(*) FROM " + f->table +
                    ") WHERE file = " + QuoteLiteral(f->name) + " AND records IS NULL; COMMIT");
    // The UPDATE applies only while records is still null, so a count stored by another station in
    // the meantime is kept. A failure has to be rolled back, or the session would stay in a broken
    // transaction.
    if (!Succeeded(c.get())) {
      Status s = FromServer(conn_.get(), c.get());
      exec("ROLLBACK");
      return unregistered(s);
    }
  } else if (Succeeded(results[1].get()) && PQntuples(results[1].get()) == 0) {
    // The list that opened the file asks for its count next (unless notes removed records).
    beginRead();
    answered();
    f->countRead = std::stoll(text(r, 0, 7));
    f->countLive = true;
  }
  f->keysValid = keys.ok();
  // The file joins the list only now, so a failed open leaves no trace in the station.
  files_.push_back(std::move(f));
  return keys;
}

// Gives a further WITH clause for a writing statement; written names an earlier clause in it that
// returns ptr. Record and note thus change in one statement, both or neither.
std::string PgStation::endingNote(const PgFile& f, const char* written) const {
  // By the rows written, not a pointer written into the text: the statement is prepared once.
  return ", ended AS (DELETE FROM " + f.placeholders + " WHERE ptr IN (SELECT ptr FROM " + written +
         "))";
}

// Clears records whose station ended before writing them. A placeholder's station holds an
// exclusive lock on it, so being able to take that lock shows that the station has gone or let go.
Status PgStation::removeLeftPlaceholders(PgFile& f, const PGresult* notes) {
  if (SqlState(notes) == "42P01") {
    // A file made before placeholders were noted.
    Result r = exec(ServerPlaceholdersSql(schemaSql_, f.name));
    return Succeeded(r.get()) ? Status::Ok() : FromServer(conn_.get(), r.get());
  }
  if (!Succeeded(notes)) return FromServer(conn_.get(), notes);
  for (int i = 0; i < PQntuples(notes); ++i) {
    const auto pointer = static_cast<std::int32_t>(std::stol(text(notes, i, 0)));
    Status why;
    const LockResult taken = tryLock(f.lockKey(pointer), false, why);
    if (taken == LockResult::Failed) return why;
    if (taken == LockResult::Conflict) continue;  // its station lives and holds it
    // Nobody holds it: its station ended without writing it, unless it wrote it and let it
    // go since the notes were read. So the record goes only with a note still there.
    const std::string ptr = std::to_string(pointer);
    Result gone =
        exec("WITH noted AS (DELETE FROM " + f.placeholders + " WHERE ptr = " + ptr +
             " RETURNING ptr), gone AS (DELETE FROM " + f.table +
             " WHERE ptr IN (SELECT ptr FROM noted) RETURNING ptr) UPDATE " + schemaSql_ +
             ".gearwick_files SET records = records - 1 WHERE file = " + QuoteLiteral(f.name) +
             " AND EXISTS (SELECT 1 FROM gone)");
    // Released before the result is examined, so a failed delete does not leave the record locked.
    unlock(f.lockKey(pointer));
    if (!Succeeded(gone.get())) return FromServer(conn_.get(), gone.get());
  }
  return Status::Ok();
}

// Asks the server afresh for what openFile read with the file's row, and judges it by the same
// keysAgree.
Status PgStation::checkKeys(PgFile& f) {
  Params p;
  p.number(f.oid);
  const std::string sql =
      "SELECT (SELECT state FROM " + schemaSql_ +
      ".gearwick_files WHERE file = " + QuoteLiteral(f.name) + "), (SELECT keys FROM " +
      schemaSql_ + ".gearwick_files WHERE file = " + QuoteLiteral(f.name) +
      "), (SELECT string_agg(c.relname || ':' || i.indisunique::text || ':' || "
      "(i.indisvalid AND i.indisready)::text, ',' ORDER BY c.relname) FROM pg_index i JOIN "
      "pg_class "
      "c ON c.oid = i.indexrelid WHERE i.indrelid = $1::oid AND NOT i.indisprimary)";
  Result r = query(sql, p, 0);
  if (!Succeeded(r.get())) return failure(r.get());
  return keysAgree(f, text(r.get(), 0, 0), text(r.get(), 0, 1), text(r.get(), 0, 2));
}

// Three things must hold: the file is marked ready, its stored key signature is this
// declaration's, and the table's indexes are exactly the expected ones. The first that fails gives
// the message.
Status PgStation::keysAgree(const PgFile& f, const std::string& state, const std::string& keys,
                            const std::string& indexes) const {
  if (state != kStateReady) {
    return {kErrBadKeys, "Invalid key file: " + (state == kStateRebuilding
                                                     ? std::string("a rebuild was interrupted")
                                                     : std::string("the keys are damaged"))};
  }
  if (keys != KeySignature(f.keys)) {
    return {kErrBadKeys, "Invalid key file: the keys were built for another declaration"};
  }
  std::vector<std::string> wanted;
  for (std::size_t i = 0; i < f.keys.size(); ++i) {
    // Each entry is index name, unique, usable, in the form the server's string_agg builds: a
    // unique key's ends in ":true:true", another's in ":false:true".
    wanted.push_back(ServerTableName(f.name) + "_" + KeyIndex(i) + ":" +
                     (f.keys[i].unique ? "true" : "false") + ":true");
  }
  std::sort(wanted.begin(), wanted.end());
  std::string expected;
  for (const auto& w : wanted) expected += (expected.empty() ? "" : ",") + w;
  // Both lists are ordered and compared as one text, so an extra index counts as wrong just as a
  // missing or unfinished one does. The primary key's index is left out by the queries.
  if (indexes != expected) {
    return {kErrBadKeys, "Invalid key file: an index of " + f.label + " is missing or wrong"};
  }
  return Status::Ok();
}

// Makes the file in one server transaction, so a failure at any step leaves neither half a file
// nor a new schema. The advisory lock taken with BEGIN includes a hash of the schema's name and
// ends with the transaction, whichever way that goes.
Status PgStation::createFile(const FileDecl& decl) {
  std::vector<KeyLayout> keys;
  if (Status s = layoutsOf(decl, keys); !s.ok()) return s;
  if (Status s = ensureConnection(); !s.ok()) return s;
  if (txn_.active) return {kErrInTransaction, "A file cannot be created inside a transaction"};
  // One creation at a time in the database, so two stations making the first files at once
  // neither collide nor both make one.
  Result r =
      exec("BEGIN; SELECT pg_advisory_xact_lock(7092017, hashtext(" + QuoteLiteral(schema_) + "))");
  if (!Succeeded(r.get())) {
    Status s = failure(r.get());
    exec("ROLLBACK");
    return s;
  }
  // The error is read before the ROLLBACK, which would replace the connection's last message.
  auto fail = [&](const PGresult* res) {
    Status s = FromServer(conn_.get(), res);
    exec("ROLLBACK");
    return s;
  };
  r = exec("SELECT 1 FROM pg_namespace WHERE nspname = " + QuoteLiteral(schema_));
  if (!Succeeded(r.get())) return fail(r.get());
  std::vector<std::string> sql;
  if (PQntuples(r.get()) == 0) sql.push_back("CREATE SCHEMA " + schemaSql_);
  // These are repeated for each new file, so they must do no harm when the objects already exist.
  sql.push_back(ServerFilesTableSql(schemaSql_));
  sql.push_back("ALTER TABLE " + schemaSql_ +
                ".gearwick_files ADD COLUMN IF NOT EXISTS records bigint");
  sql.push_back(ServerTextFunctionSql(schemaSql_));
  for (const auto& s : sql) {
    if (r = exec(s); !Succeeded(r.get())) return fail(r.get());
  }
  r = exec("SELECT to_regclass(" + QuoteLiteral(tableOf(decl.name)) +
           ") IS NOT NULL OR EXISTS(SELECT 1 FROM " + schemaSql_ +
           ".gearwick_files WHERE file = " + QuoteLiteral(decl.name) + ")");
  if (!Succeeded(r.get())) return fail(r.get());
  // Either a table or a row is enough to refuse. Table names are lower case, so "Cust" and "CUST"
  // would share one table, and the second is refused although its row would differ.
  if (text(r.get(), 0, 0) == "t") {
    exec("ROLLBACK");
    return {kErrFileExists, {}};
  }
  for (const auto& s : ServerCreateFileSql(schemaSql_, decl, keys)) {
    if (r = exec(s); !Succeeded(r.get())) return fail(r.get());
  }
  if (r = exec("COMMIT"); !Succeeded(r.get())) return fail(r.get());
  return Status::Ok();
}

// Gives back the held record and then the registration, in the mode it was taken. With the
// connection gone there is nothing to release, as the locks ended with the session.
void PgStation::detach(PgFile& f) {
  if (!connected()) return;
  if (f.held) unlock(f.lockKey(f.held));
  f.held = 0;
  unlock(f.lockKey(0), !f.exclusive);
}

// Recomputes every record's key columns from its data and makes the indexes anew. It needs the
// file to itself, so a station that shares it takes the exclusive lock for the duration on top of
// its shared one.
Status PgStation::buildKeys(PgFile& f) {
  if (txn_.active) return {kErrInTransaction, "Keys cannot be rebuilt inside a transaction"};
  const bool upgraded = !f.exclusive;
  if (upgraded) {
    Status why;
    // A session's own shared lock does not stand in its way here; a conflict means another station
    // has the file open.
    switch (tryLock(f.lockKey(0), false, why)) {
      case LockResult::Taken:
        break;
      case LockResult::Conflict:
        return {kErrLocked, "The keys cannot be rebuilt while another station uses the file"};
      case LockResult::Failed:
        return why;
    }
  }
  // The current record and the place in a key order refer to indexes about to be dropped, so both
  // are given up before the work starts.
  endBurst();
  f.current = 0;
  f.place = PgPlace::Unpositioned;
  f.order = -1;
  releaseHold(f, false);

  // One server transaction: a rebuild cut short leaves the file as it was.
  auto build = [&]() -> Status {
    Result r = exec("BEGIN; LOCK TABLE " + f.table + " IN ACCESS EXCLUSIVE MODE");
    if (!Succeeded(r.get())) return FromServer(conn_.get(), r.get());
    for (std::size_t i = 0;; ++i) {
      // Whatever indexes there are, made for this declaration or not, go first.
      const std::string drop = "DROP INDEX IF EXISTS " + schemaSql_ + "." +
                               QuoteIdentifier(ServerTableName(f.name) + "_" + KeyIndex(i));
      // Tries 16 numbers beyond the declared keys, to catch indexes of a declaration that had
      // more: with 3 keys, 0 to 18. Having no indexes also means the updates below cannot meet a
      // duplicate half way.
      if (i >= f.keys.size() + 16) break;
      if (r = exec(drop); !Succeeded(r.get())) return FromServer(conn_.get(), r.get());
    }
    std::string sets;
    for (std::size_t i = 0; i < f.keys.size(); ++i) {
      // $1 is the pointer, so key 0 takes $2 and key 1 takes $3; the parameters below are added in
      // that order.
      sets += (i ? ", " : "") + KeyColumn(i) + Numbered(" = $", i + 2) + "::bytea";
    }
    const std::string update = "UPDATE " + f.table + " SET " + sets + " WHERE ptr = $1::integer";
    // The whole file is read into memory in one result before the first update.
    r = query("SELECT ptr, data FROM " + f.table + " ORDER BY ptr", Params{}, 1);
    if (!Succeeded(r.get())) return FromServer(conn_.get(), r.get());
    ++gRoundTrips;
    // This is the unnamed statement, which the next exec or query would replace. The loop below
    // must therefore call PQexecPrepared directly and run nothing else in between.
    Result prepared(PQprepare(conn_.get(), "", update.c_str(), 0, nullptr));
    if (!f.keys.empty() && !Succeeded(prepared.get())) {
      return FromServer(conn_.get(), prepared.get());
    }
    std::vector<Bytes> columns(f.keys.size());
    for (int row = 0; row < PQntuples(r.get()) && !f.keys.empty(); ++row) {
      const std::int32_t pointer = ResultInt32(r.get(), row, 0);
      auto data = ResultBytes(r.get(), row, 1);
      // EncodeKeyColumn gets just a pointer to the data, so the length has to be right before it
      // is called. Returning here leads to the ROLLBACK below.
      if (data.size() != f.recordLength) {
        return {kErrBadFile, "Invalid data file: record " + std::to_string(pointer) + " has " +
                                 std::to_string(data.size()) + " bytes"};
      }
      Params p;
      p.number(pointer);
      for (std::size_t i = 0; i < f.keys.size(); ++i) {
        EncodeKeyColumn(f.keys, static_cast<int>(i), data.data(), pointer, columns[i]);
        p.bytes(columns[i]);
      }
      ++gRoundTrips;
      Result u(PQexecPrepared(conn_.get(), "", p.count(), p.values(), p.lengths(), p.formats(), 0));
      if (!Succeeded(u.get())) return FromServer(conn_.get(), u.get());
    }
    for (std::size_t i = 0; i < f.keys.size(); ++i) {
      r = exec(ServerIndexSql(schemaSql_, f.name, i, f.keys[i]));
      // 23505 is PostgreSQL's unique violation: two records have the same value in a key declared
      // unique, and the message can name that key.
      if (SqlState(r.get()) == "23505") {
        return {kErrDuplicate, "Creates duplicate key: records share a value of " + f.keys[i].name};
      }
      if (!Succeeded(r.get())) return FromServer(conn_.get(), r.get());
    }
    // The signature and the ready state commit together with the indexes they describe.
    r = exec("UPDATE " + schemaSql_ + ".gearwick_files SET state = " + QuoteLiteral(kStateReady) +
             ", keys = " + QuoteLiteral(KeySignature(f.keys)) +
             " WHERE file = " + QuoteLiteral(f.name) + "; COMMIT");
    if (!Succeeded(r.get())) return FromServer(conn_.get(), r.get());
    return Status::Ok();
  };
  Status status = build();
  if (!status.ok() && connected()) exec("ROLLBACK");
  prepared_.clear();  // the plans named the old indexes; the server re-plans, but be plain
  // Goes together with clearing prepared_: if the server kept the statements, run would try to
  // prepare names that are still in use.
  exec("DEALLOCATE ALL");
  // A build that went through is still checked against what the server now reports, and keysValid
  // follows that answer.
  if (status.ok()) status = checkKeys(f);
  f.keysValid = status.ok();
  // Takes off only the added exclusive lock; the station's shared registration remains.
  if (upgraded) unlock(f.lockKey(0));
  return status;
}

// Opens a server transaction and locks every named file for writing. Each must be open with valid
// keys, which is checked before anything is sent. A wait limit of 0 or less means not waiting at
// all.
Status PgStation::beginTransaction(int waitLimit, std::initializer_list<const FileDecl*> decls) {
  if (txn_.active) return {kErrInTransaction, "A transaction is already active"};
  std::vector<PgFile*> members;
  for (const FileDecl* decl : decls) {
    if (!decl) break;  // a null entry ends the list
    PgFile* f = find(decl->name);
    if (!f) return {kErrNotOpen, {}, labelOf(decl->name)};
    if (!f->keysValid) return {kErrBadKeys, {}, f->label};
    members.push_back(f);
  }
  if (!connected()) return FromServer(conn_.get(), nullptr);
  // One order for every station, so two transactions never wait for each other in a ring.
  std::sort(members.begin(), members.end(),
            [](const PgFile* a, const PgFile* b) { return a->name < b->name; });
  // Sorting has put a file named twice side by side, so it is locked once.
  members.erase(std::unique(members.begin(), members.end()), members.end());
  endBurst();
  // The start and every lock in one round trip; the statement that failed tells the file.
  std::string sql = "BEGIN ISOLATION LEVEL READ COMMITTED; SET LOCAL lock_timeout = " +
                    millis(std::chrono::seconds(std::max(0, waitLimit)));
  // This lock mode keeps out other writers and other such transactions, while plain reads go on.
  // The timeout counts for each lock separately: a limit of 5 seconds on 3 files can take up to
  // 15.
  for (const PgFile* f : members) {
    sql += "; LOCK TABLE " + f->table + " IN SHARE ROW EXCLUSIVE MODE" +
           (waitLimit <= 0 ? " NOWAIT" : "");
  }
  // The wait limit was for these locks alone; the rest of the transaction goes back to the
  // station's usual one.
  sql += "; SET LOCAL lock_timeout = " + millis(lockWait_);
  std::vector<Result> results = batch(sql);
  // A full run answers BEGIN, SET, one LOCK per file and SET, so 2 files give 5 results. If the
  // second LOCK fails there are 4; the last index is 3, and 3 - 2 = 1 picks the second member.
  if (results.size() != members.size() + 3 || !Succeeded(results.back().get())) {
    Status s = FromServer(conn_.get(), results.back().get());
    const std::size_t failed = results.size() - 1;
    if (failed >= 2 && failed < members.size() + 2) {
      s.file = members[failed - 2]->label;
      if (s.code == kErrLocked) s.text = "One of the files is locked by another station";
    }
    // BEGIN had already run, so the session would otherwise stay inside a failed transaction.
    if (connected()) exec("ROLLBACK");
    return s;
  }
  for (PgFile* f : members) f->inTransaction = true;
  txn_.active = true;
  txn_.lost = false;
  return Status::Ok();
}

// Sends the queued writes, the changed record counts, the COMMIT and the postponed unlocks as one
// batch. A transaction known to be lost is rolled back instead and reported as such.
Status PgStation::commitTransaction() {
  if (!txn_.active) return {kErrNoTransaction, {}};
  endAllBursts();
  if (txn_.lost) {
    txn_.writes.clear();
    txn_.writeCount = 0;
    const std::string unlocks = deferredUnlocks();
    std::vector<Result> results = batch("ROLLBACK" + unlocks);
    const bool unlocked =
        !unlocks.empty() && results.size() == 2 && Succeeded(results.back().get());
    for (auto& f : files_) refreshCurrent(*f);
    endTransaction(true, unlocked);
    return {kErrTransactionLost, {}};
  }
  // The deferred writes go first, with the COMMIT: one of them failing leaves the rest unrun.
  std::string counts = std::move(txn_.writes);
  // The COMMIT's index in the batch. With 2 queued writes and 1 changed count it is 3, and the
  // unlocking SELECT after it makes 5 results, the commitAt + 2 tested below.
  std::size_t commitAt = txn_.writeCount;
  txn_.writes.clear();
  txn_.writeCount = 0;
  for (const auto* list : {&files_, &closing_}) {
    for (const auto& f : *list) {
      if (f->pendingCount == 0) continue;
      // The change is added to the stored count, not written over it; a negative one gives
      // "records + -2", which is valid SQL. Files being closed are included, as they may have
      // changed in this transaction.
      counts += "UPDATE " + schemaSql_ + ".gearwick_files SET records = records + " +
                std::to_string(f->pendingCount) + " WHERE file = " + QuoteLiteral(f->name) + "; ";
      ++commitAt;
    }
  }
  const std::string unlocks = deferredUnlocks();
  std::vector<Result> results = batch(counts + "COMMIT" + unlocks);
  const bool unlocked =
      !unlocks.empty() && results.size() == commitAt + 2 && Succeeded(results.back().get());
  // If an earlier statement failed, the batch ended before the COMMIT, and the last result is that
  // failure.
  Result r = std::move(results[std::min(commitAt, results.size() - 1)]);
  // A transaction the server had already undone answers COMMIT with ROLLBACK.
  if (!Succeeded(r.get()) || std::string(PQcmdStatus(r.get())) != "COMMIT") {
    Status s =
        Succeeded(r.get()) ? Status{kErrTransactionLost, {}} : FromServer(conn_.get(), r.get());
    // After a COMMIT answered with ROLLBACK the session is idle again; a failed write leaves it in
    // the transaction.
    if (connected() && PQtransactionStatus(conn_.get()) != PQTRANS_IDLE) exec("ROLLBACK");
    s.text = StandardErrorText(s.code) + "; the changes were undone";
    // Has to follow the rollback, so that it reads the records as they were restored.
    for (auto& f : files_) refreshCurrent(*f);
    endTransaction(true, unlocked);
    return s;
  }
  endTransaction(false, unlocked);
  return Status::Ok();
}

// Queued writes are dropped unsent, as the server would undo them anyway. With the connection lost
// the server has no transaction left to end, so clearing the station's own state is enough.
Status PgStation::rollbackTransaction() {
  if (!txn_.active) return {kErrNoTransaction, {}};
  endBurst();
  txn_.writes.clear();
  txn_.writeCount = 0;
  bool unlocked = false;
  if (connected()) {
    const std::string unlocks = deferredUnlocks();
    std::vector<Result> results = batch("ROLLBACK" + unlocks);
    unlocked = !unlocks.empty() && results.size() == 2 && Succeeded(results.back().get());
  }
  for (auto& f : files_) refreshCurrent(*f);
  endTransaction(true, unlocked);
  return Status::Ok();
}

// Builds one SELECT that releases every record let go during the transaction, with a leading
// semicolon so it can follow COMMIT or ROLLBACK. It is empty when there is nothing to release, and
// being one statement it adds one result.
std::string PgStation::deferredUnlocks() const {
  std::string sql;
  for (auto [f, pointer] : deferredReleases_) {
    // The record has been taken hold of again since, so its lock must stay.
    if (f->held == pointer) continue;
    sql += (sql.empty() ? "; SELECT " : ", ") + std::string("pg_advisory_unlock(") +
           std::to_string(f->lockKey(pointer)) + "::bigint)";
  }
  return sql;
}

void PgStation::refreshCurrent(PgFile& f) {
  // The current record's bytes as the file now holds them again (or none, when the record
  // was added by what was undone).
  if (!f.current) return;
  PgRow row;
  if (connected() && locateByPointer(f, f.current, row).ok() && row.data.size() == f.recordLength) {
    f.currentData = std::move(row.data);
  } else {
    f.current = 0;
  }
}

// Puts the station's own state in line with how the transaction ended. Callers set undone when the
// changes were not kept, and unlocked when the batch has already released the postponed locks.
void PgStation::endTransaction(bool undone, bool unlocked) {
  if (undone) {
    // The writes that ended these placeholders were undone, so the records are placeholders again.
    for (auto [f, pointer] : txn_.unmarked) f->marked.insert(pointer);
  }
  txn_.unmarked.clear();
  txn_.active = false;
  txn_.lost = false;
  for (const auto* list : {&files_, &closing_}) {
    for (const auto& f : *list) {
      f->pendingCount = 0;
      f->inTransaction = false;
    }
  }
  for (auto [f, pointer] : deferredReleases_) {
    // Releases one by one what the batch did not get to. Skipped after a successful batch, since a
    // second unlock could take away a hold that is still counted.
    if (!unlocked && f->held != pointer && connected()) unlock(f->lockKey(pointer));
  }
  deferredReleases_.clear();
  detachClosed();
}

}  // namespace gw::data
