// A Station on a PostgreSQL server: the shop's files as tables of one schema, reached through
// libpq. It keeps the whole contract of datafile.h; what differs is where things live.
//
// ON THE SERVER. One schema per shop: GEARWICK_SCHEMA, or else the connection's own current
// schema (the first of its search_path that exists). In it:
//   gearwick_files       one row per data file: file, format, record_length, keys, fields (the
//                        declarations its indexes and view were built from) and state, as in
//                        the SQLite files' meta table; records, its record count, kept by each
//                        add and delete in the same statement
//   name (lower case)    ptr integer, the record pointer, from the sequence name_ptr (never
//                        given twice, within 32 bits); data bytea, the record's bytes; k1..kN
//                        bytea, one column per key in the SQLite files' encoding (bytea
//                        compares as bytes, so the orders agree), each under an index
//                        name_key1..N, UNIQUE for a unique key
//   name_fields          a view of every record's fields as text and numbers, text decoded
//                        from code page 437 by the function gearwick_text
// A file is created on first use, in one server transaction, so no station sees half of one.
//
// LOCKS. Holds and open registrations are session advisory locks on the number
// (table oid << 31) + pointer, pointer 0 being the registration (shared for a shared open,
// exclusive for an exclusive one or a rebuild). The server drops them when the station's
// session ends, a killed station's too; TCP keepalives (pg_util.h) bound how long a vanished
// machine keeps them. A write outside a transaction takes the record's hold for the statement
// and waits up to the lock wait for a transaction over its file (lock_timeout), then gives 32.
//
// TRANSACTIONS run at READ COMMITTED. BeginTransaction locks every file named, in name order,
// in SHARE ROW EXCLUSIVE mode: other writers wait (and get 32), readers go on, and no two
// transactions lock in a ring. With every written file closed to other writers from the start,
// each statement already sees the state a stricter isolation would show, which would only add
// serialization failures the program has no answer to. A refused write (40, 43) leaves the
// transaction usable, as in the SQLite files: an add skips a repeated unique value (ON
// CONFLICT DO NOTHING), a change or delete runs under a savepoint.
// A station that dies inside one leaves nothing: the server rolls back a session it loses.
//
// READING. NextRecord and PreviousRecord read a page of records with one statement: from a new
// place the records on both sides of it, then, while a scan goes on, growing pages ahead. Every
// read that falls inside the stretch of the key a page covers (a read by pointer of one of its
// records too) is served from it while the station's read burst lasts: until EndReadBurst, any
// write or commit of a station of the process, any wait, or about 20 milliseconds after the
// server's last answer (a page itself is never served longer), so a slow link's delay does not
// end a burst. A list screen, a PgDn or an End so costs one round trip, an open one more, and
// each sees one moment's records. A hold read always asks the server.
#pragma once

#include <cstdint>

namespace gw::data {

// Test and benchmark seam: the round trips every server station of the process has waited
// on so far, each a statement or a batch of statements sent together (a connection's set-up
// counts its statements and one for the handshake). A change that adds one per record shows
// in it at once.
std::int64_t ServerRoundTrips();

}  // namespace gw::data
