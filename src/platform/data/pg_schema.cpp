/*
 * Turns a file declaration into the PostgreSQL statements that store it: a table holding each
 * record as raw bytes beside one encoded column per key, and a view that decodes those bytes field
 * by field. ServerCreateFileSql calls the other builders and puts their statements in an order
 * where nothing is named before it exists. It relies on two things made earlier in the schema: the
 * gearwick_files table, which its last statement inserts into, and the gearwick_text function,
 * which the view calls for text fields.
 */
#include "platform/data/pg_schema.h"

#include <set>

#include "platform/data/file_schema.h"
#include "platform/data/sql_text.h"
#include "platform/text/cp437.h"

namespace gw::data {
namespace {

// The schema goes in as given, so it must arrive already quoted; only the name is quoted here.
std::string qualified(std::string_view schemaSql, std::string_view name) {
  return std::string(schemaSql) + "." + QuoteIdentifier(name);
}

std::string byteAt(std::size_t offset) {
  return "get_byte(data, " + std::to_string(offset) + ")";
}

// Bytes are widened to bigint before scaling, because 255 * 16777216 would overflow an integer.
// Offset 4 with 2 bytes gives "get_byte(data, 4)::bigint + get_byte(data, 5)::bigint * 256".
std::string littleEndian(std::size_t offset, std::size_t bytes) {
  std::string sum;
  std::uint64_t scale = 1;
  for (std::size_t i = 0; i < bytes; ++i, scale *= 256) {
    if (!sum.empty()) sum += " + ";
    sum += byteAt(offset + i) + "::bigint";
    if (scale > 1) sum += " * " + std::to_string(scale);
  }
  return sum;
}

std::string fieldExpression(const FieldDesc& f) {
  // substring counts bytes from 1 while get_byte counts from 0, hence the + 1 here and not in
  // byteAt.
  const std::string slice = "substring(data from " + std::to_string(f.offset + 1) + " for " +
                            std::to_string(f.size) + ")";
  switch (f.type) {
    case FieldType::Text:
      return "gearwick_text(" + slice + ")";
    case FieldType::Byte:
      return byteAt(f.offset);
    case FieldType::Short:
      // Shifts the unsigned sum into the signed range: 65535 + 32768 is 98303, modulo 65536 is
      // 32767, minus 32768 is -1.
      return "((" + littleEndian(f.offset, 2) + " + 32768) % 65536 - 32768)::smallint";
    case FieldType::Long:
      return "((" + littleEndian(f.offset, 4) +
             " + 2147483648) % 4294967296 - 2147483648)::integer";
    case FieldType::Packed: {
      // Digits, then the sign nibble (d: negative); bytes that are no packed decimal show null.
      const std::string h = "encode(" + slice + ", 'hex')";
      // Two nibbles a byte less the sign: 3 bytes hold 5 digits. With 2 decimals, hex 12345d shows
      // as -123.45.
      const std::size_t digits = 2u * f.size - 1;
      const std::string digitText = "substr(" + h + ", 1, " + std::to_string(digits) + ")";
      const std::string sign = "substr(" + h + ", " + std::to_string(digits + 1) + ", 1)";
      return "CASE WHEN " + digitText + " ~ '^[0-9]+$' THEN (CASE WHEN " + sign +
             " = 'd' THEN -1 ELSE 1 END * " + digitText + "::numeric / 10 ^ " +
             std::to_string(f.decimals) + ")::numeric(" + std::to_string(digits) + ", " +
             std::to_string(f.decimals) + ") END";
    }
  }
  return "NULL";
}

// Drops a prefix up to the first colon: "CUS:Name" becomes "Name".
std::string columnName(std::string_view fieldName) {
  const auto colon = fieldName.find(':');
  return std::string(colon == std::string_view::npos ? fieldName : fieldName.substr(colon + 1));
}

}  // namespace

std::string ServerTableName(std::string_view file) {
  std::string s(file);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string ServerFilesTableSql(std::string_view schemaSql) {
  return "CREATE TABLE IF NOT EXISTS " + qualified(schemaSql, "gearwick_files") +
         "(file text PRIMARY KEY, format text NOT NULL, record_length integer NOT NULL, "
         "keys text NOT NULL, fields text NOT NULL, state text NOT NULL, records bigint)";
}

std::string ServerTextFunctionSql(std::string_view schemaSql) {
  // Each byte's character; NUL shows as a blank, since text cannot hold it.
  std::string map = "{";
  for (int b = 0; b < 256; ++b) {
    if (b) map += ',';
    // PostgreSQL arrays start at 1, so byte b is looked up as element b + 1.
    map += std::to_string(b == 0 ? 32
                                 : static_cast<int>(Cp437ToUnicode(static_cast<unsigned char>(b))));
  }
  map += "}";
  // STRICT gives null for null; empty bytes yield no rows, which coalesce turns into an empty
  // text. Trimming follows the mapping, so trailing NULs go as well.
  return "CREATE OR REPLACE FUNCTION " + qualified(schemaSql, "gearwick_text") +
         "(b bytea) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT "
         "rtrim(coalesce(string_agg(chr(('" +
         map +
         "'::integer[])[get_byte(b, i) + 1]), '' ORDER BY i), '')) FROM generate_series(0, "
         "length(b) - 1) AS i $$";
}

std::string ServerFieldsViewSql(std::string_view schemaSql, const FileDecl& file) {
  const std::string table = ServerTableName(file.name);
  std::string sql =
      "CREATE VIEW " + qualified(schemaSql, table + "_fields") + " AS SELECT ptr AS pointer";
  std::set<std::string> used{"pointer"};
  for (const FieldDesc& f : file.fields) {
    // A field reaching past the record gets no column: get_byte beyond the data would fail every
    // read of the view.
    if (std::size_t{f.offset} + f.size > file.recordLength) continue;
    std::string name = ServerTableName(columnName(f.name));
    // A short name already taken falls back to the full declared one: "A:Name" and "B:Name" become
    // the columns "name" and "B:Name".
    if (!used.insert(name).second) name = std::string(f.name);
    used.insert(name);
    std::string e = fieldExpression(f);
    // The text expression starts with the function's name, so the schema in front makes it resolve
    // whatever the search_path is.
    if (f.type == FieldType::Text) e = std::string(schemaSql) + "." + e;
    sql += ", " + e + " AS " + QuoteIdentifier(name);
  }
  return sql + " FROM " + qualified(schemaSql, table);
}

std::string ServerPlaceholdersSql(std::string_view schemaSql, std::string_view file) {
  return "CREATE TABLE IF NOT EXISTS " +
         qualified(schemaSql, ServerTableName(file) + "_placeholders") +
         "(ptr integer PRIMARY KEY)";
}

std::string ServerIndexSql(std::string_view schemaSql, std::string_view file, std::size_t i,
                           const KeyLayout& key) {
  const std::string table = ServerTableName(file);
  // keysAgree expects exactly this index name and uniqueness when a file is opened.
  return std::string(key.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
         QuoteIdentifier(table + "_" + KeyIndex(i)) + " ON " + qualified(schemaSql, table) + "(" +
         KeyColumn(i) + ")";
}

std::vector<std::string> ServerCreateFileSql(std::string_view schemaSql, const FileDecl& file,
                                             std::span<const KeyLayout> keys) {
  const std::string table = ServerTableName(file.name);
  const std::string sequence = qualified(schemaSql, table + "_ptr");
  std::vector<std::string> sql;
  sql.push_back("CREATE SEQUENCE " + sequence + " AS integer MINVALUE 1");
  std::string create = "CREATE TABLE " + qualified(schemaSql, table) +
                       "(ptr integer PRIMARY KEY, data bytea NOT NULL CHECK (length(data) = " +
                       std::to_string(file.recordLength) + ")";
  for (std::size_t i = 0; i < keys.size(); ++i) create += ", " + KeyColumn(i) + " bytea NOT NULL";
  sql.push_back(create + ")");
  // Ownership can be set only once the table exists; from then on, dropping the table drops the
  // sequence too.
  sql.push_back("ALTER SEQUENCE " + sequence + " OWNED BY " + qualified(schemaSql, table) + ".ptr");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    sql.push_back(ServerIndexSql(schemaSql, file.name, i, keys[i]));
  }
  sql.push_back(ServerPlaceholdersSql(schemaSql, file.name));
  sql.push_back(ServerFieldsViewSql(schemaSql, file));
  sql.push_back("INSERT INTO " + qualified(schemaSql, "gearwick_files") + " VALUES(" +
                QuoteLiteral(file.name) + ", " + QuoteLiteral(kFormatVersion) + ", " +
                std::to_string(file.recordLength) + ", " + QuoteLiteral(KeySignature(keys)) + ", " +
                QuoteLiteral(FieldSignature(file)) + ", " + QuoteLiteral(kStateReady) + ", 0)");
  return sql;
}

}  // namespace gw::data
