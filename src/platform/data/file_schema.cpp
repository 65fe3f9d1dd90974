/*
 * Builds, as strings, the SQL that lays out a record file in SQLite: the records table with its
 * key columns and indexes, the cp437 lookup, the placeholder notes, the meta rows and a readable
 * view. Nothing here executes SQL; the caller runs the returned statements in order, since later
 * ones name tables that earlier ones create. CreateFileSql assembles a whole new file, while
 * ReadableViewSql replaces only the view and what it depends on in an existing one.
 */
#include "platform/data/file_schema.h"

#include <set>

#include "platform/data/sqlite_util.h"
#include "platform/text/cp437.h"

namespace gw::data {
namespace {

std::string prefix(std::string_view schema) {
  return std::string(schema) + ".";
}

// One byte of the record, 0..255, from SQL alone (for the view: the sqlite3 tool has no
// functions of ours).
std::string byteAt(std::size_t offset) {
  // SQL substr counts from 1, hence the +1. The digit string omits 0 because instr gives 0 for a
  // character it can't find, which is that digit's value: byte A3 gives 10*16+3 = 163.
  const std::string h = "hex(substr(data," + std::to_string(offset + 1) + ",1))";
  return "(instr('123456789ABCDEF',substr(" + h + ",1,1))*16+instr('123456789ABCDEF',substr(" + h +
         ",2,1)))";
}

// Bytes 34 12 become 52+18*256 = 4660. The sum comes back without outer parentheses, so a caller
// must add them before applying another operator.
std::string littleEndian(std::size_t offset, std::size_t bytes) {
  std::string sum;
  std::uint64_t scale = 1;
  for (std::size_t i = 0; i < bytes; ++i, scale *= 256) {
    if (!sum.empty()) sum += '+';
    sum += byteAt(offset + i);
    if (scale > 1) sum += '*' + std::to_string(scale);
  }
  return sum;
}

std::string fieldExpression(const FieldDesc& f) {
  const std::string at = std::to_string(f.offset + 1);
  switch (f.type) {
    case FieldType::Text: {
      // Each byte through the file's own cp437 table: the sqlite3 tool shows UTF-8.
      std::string text;
      for (std::size_t i = 0; i < f.size; ++i) {
        if (!text.empty()) text += "||";
        // The lookup compares blob with blob. A byte without a row would give NULL and turn the
        // whole concatenation NULL, so the table needs all 256 rows.
        text += "(SELECT utf8 FROM cp437 WHERE byte=substr(data," +
                std::to_string(f.offset + i + 1) + ",1))";
      }
      return "rtrim(" + text + ")";
    }
    case FieldType::Byte:
      return byteAt(f.offset);
    case FieldType::Short:
      // Turns the unsigned sum into a signed value: 65535+32768 is 98303, modulo 65536 is 32767,
      // less 32768 is -1. The four-byte case works alike in SQLite's 64-bit integers.
      return "((" + littleEndian(f.offset, 2) + ")+32768)%65536-32768";
    case FieldType::Long:
      return "((" + littleEndian(f.offset, 4) + ")+2147483648)%4294967296-2147483648";
    case FieldType::Packed: {
      const std::string h = "hex(substr(data," + at + "," + std::to_string(f.size) + "))";
      // Each byte holds two digits except the last, whose low half is the sign; three bytes hold
      // five digits.
      const std::size_t digits = 2u * f.size - 1;
      const std::string digitText = "substr(" + h + ",1," + std::to_string(digits) + ")";
      const std::string negative = "substr(" + h + "," + std::to_string(digits + 1) + ",1)='D'";
      if (f.decimals == 0) {
        return "CASE WHEN " + negative + " THEN -1 ELSE 1 END*CAST(" + digitText + " AS INTEGER)";
      }
      // With two decimals, hex 12345D splits into 123 and 45 and shows as -123.45. The result is
      // text, which keeps trailing zeros; the test for zero prevents -0.00. The decimals must not
      // exceed the digits, or this unsigned subtraction wraps.
      const std::size_t whole = digits - f.decimals;
      return "CASE WHEN " + negative + " AND CAST(" + digitText +
             " AS INTEGER)<>0 THEN '-' ELSE '' END||CAST(substr(" + h + ",1," +
             std::to_string(whole) + ") AS INTEGER)||'.'||substr(" + h + "," +
             std::to_string(whole + 1) + "," + std::to_string(f.decimals) + ")";
    }
  }
  return "NULL";
}

std::string columnName(std::string_view fieldName) {
  const auto colon = fieldName.find(':');
  return std::string(colon == std::string_view::npos ? fieldName : fieldName.substr(colon + 1));
}

}  // namespace

std::string KeyColumn(std::size_t i) {
  return Numbered("k", i + 1);
}
std::string KeyIndex(std::size_t i) {
  return Numbered("key", i + 1);
}

std::string RecordsTableSql(std::string_view schema, std::string_view table,
                            std::uint16_t recordLength, std::size_t keyCount) {
  // AUTOINCREMENT keeps SQLite from giving a deleted record's pointer to a new one. The typeof
  // check matters to the length check too, as length counts bytes only for a blob.
  std::string sql = "CREATE TABLE " + prefix(schema) + std::string(table) +
                    "(ptr INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB NOT NULL CHECK(typeof(data)"
                    "='blob' AND length(data)=" +
                    std::to_string(recordLength) + ")";
  // A key of another type would sort outside every seek and hide its record.
  for (std::size_t i = 0; i < keyCount; ++i) {
    sql += ", " + KeyColumn(i) + " BLOB NOT NULL CHECK(typeof(" + KeyColumn(i) + ")='blob')";
  }
  return sql + ")";
}

std::string IndexSql(std::size_t i, const KeyLayout& key) {
  return std::string(key.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + KeyIndex(i) +
         " ON records(" + KeyColumn(i) + ")";
}

std::string CreateIndexSql(std::string_view schema, std::size_t i, const KeyLayout& key) {
  // SQLite takes the schema on the index name and refuses it on the table, which it looks up in
  // the index's own schema.
  return std::string(key.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + prefix(schema) +
         KeyIndex(i) + " ON records(" + KeyColumn(i) + ")";
}

std::string FieldsViewSql(std::string_view schema, const FileDecl& file) {
  std::string sql = "CREATE VIEW " + prefix(schema) + "fields AS SELECT ptr AS pointer";
  std::set<std::string> used{"pointer"};
  for (const FieldDesc& f : file.fields) {
    // A field reaching past the record's end gets no column.
    if (std::size_t{f.offset} + f.size > file.recordLength) continue;
    std::string name = columnName(f.name);
    // When two fields share the part after the colon, the first takes the short name and the later
    // one keeps its full name, prefix included.
    if (!used.insert(name).second) name = std::string(f.name);
    used.insert(name);
    sql += ", " + fieldExpression(f) + " AS " + QuoteIdentifier(name);
  }
  return sql + " FROM records";
}

std::vector<std::string> TextTableSql(std::string_view schema) {
  std::vector<std::string> sql{"CREATE TABLE IF NOT EXISTS " + prefix(schema) + kTextTable +
                               "(byte BLOB PRIMARY KEY, utf8 TEXT NOT NULL) WITHOUT ROWID"};
  std::string rows = "INSERT OR REPLACE INTO " + prefix(schema) + kTextTable + " VALUES";
  for (int b = 0; b < 256; ++b) {
    // The high and low halves of b index the hex digits: 225 gives x'E1'.
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string hex{kHex[b >> 4], kHex[b & 15]};
    rows += std::string(b ? "," : "") + "(x'" + hex + "'," +
            QuoteLiteral(Cp437ToUtf8(std::string(1, static_cast<char>(b)))) + ")";
  }
  sql.push_back(rows);
  return sql;
}

std::vector<std::string> PlaceholderTableSql(std::string_view schema) {
  const std::string p = prefix(schema);
  return {
      "CREATE TABLE " + p + "placeholders(ptr INTEGER PRIMARY KEY)",
      "CREATE TRIGGER " + p +
          "placeholder_written AFTER UPDATE ON records BEGIN DELETE FROM placeholders WHERE "
          "ptr=OLD.ptr; END",
      "CREATE TRIGGER " + p +
          "placeholder_deleted AFTER DELETE ON records BEGIN DELETE FROM placeholders WHERE "
          "ptr=OLD.ptr; END",
  };
}

std::vector<std::string> ReadableViewSql(std::string_view schema, const FileDecl& file) {
  std::vector<std::string> sql = TextTableSql(schema);
  sql.push_back("DROP VIEW IF EXISTS " + prefix(schema) + "fields");
  sql.push_back(FieldsViewSql(schema, file));
  // This changes nothing unless the meta row already exists, whereas the view row below is
  // inserted when absent.
  sql.push_back("UPDATE " + prefix(schema) +
                "meta SET value=" + QuoteLiteral(FieldSignature(file)) + " WHERE name='fields'");
  sql.push_back("INSERT OR REPLACE INTO " + prefix(schema) + "meta VALUES('view', " +
                QuoteLiteral(kViewVersion) + ")");
  return sql;
}

std::vector<std::string> CreateFileSql(std::string_view schema, const FileDecl& file,
                                       std::span<const KeyLayout> keys, bool withIndexes) {
  std::vector<std::string> sql;
  sql.push_back("CREATE TABLE " + prefix(schema) +
                "meta(name TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID");
  sql.push_back(RecordsTableSql(schema, "records", file.recordLength, keys.size()));
  // Without indexes the key columns are still created and the meta row still describes the keys,
  // so the caller has to run CreateIndexSql for each key itself.
  for (std::size_t i = 0; withIndexes && i < keys.size(); ++i) {
    sql.push_back(CreateIndexSql(schema, i, keys[i]));
  }
  for (std::string& text : TextTableSql(schema)) sql.push_back(std::move(text));
  for (std::string& text : PlaceholderTableSql(schema)) sql.push_back(std::move(text));
  sql.push_back(FieldsViewSql(schema, file));
  const std::pair<std::string, std::string> meta[] = {
      {"format", kFormatVersion},
      {"file", std::string(file.name)},
      {"record_length", std::to_string(file.recordLength)},
      {"keys", KeySignature(keys)},
      {"fields", FieldSignature(file)},
      {"state", std::string(kStateReady)},
      {"view", kViewVersion},
  };
  for (const auto& [name, value] : meta) {
    sql.push_back("INSERT INTO " + prefix(schema) + "meta VALUES(" + QuoteLiteral(name) + ", " +
                  QuoteLiteral(value) + ")");
  }
  return sql;
}

}  // namespace gw::data
