// The SQL of a data file: its tables, indexes and readable view as built from a declaration,
// and what OpenFile expects to find. Pure text; nothing here touches a database.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/datafile.h"
#include "platform/data/key_codec.h"

namespace gw::data {

inline constexpr const char* kFormatVersion = "1";
inline constexpr std::string_view kStateReady = "ready";
inline constexpr std::string_view kStateRebuilding = "rebuilding";
inline constexpr std::string_view kStateDamaged = "damaged";
// The readable view's version, in meta 'view': 2 shows text as UTF-8 through the cp437 table
// (byte, utf8) kept in the file. A file with an older view gets the new one when opened.
inline constexpr const char* kViewVersion = "2";
inline constexpr const char* kTextTable = "cp437";

// Column and index names of key number i (0-based).
std::string KeyColumn(std::size_t i);
std::string KeyIndex(std::size_t i);

// "CREATE TABLE" of the records table, in `schema`, under `table`.
std::string RecordsTableSql(std::string_view schema, std::string_view table,
                            std::uint16_t recordLength, std::size_t keyCount);
// The text SQLite keeps for the index of key i (as sqlite_master shows it), and its CREATE.
std::string IndexSql(std::size_t i, const KeyLayout& key);
std::string CreateIndexSql(std::string_view schema, std::size_t i, const KeyLayout& key);
std::string FieldsViewSql(std::string_view schema, const FileDecl& file);
// The cp437 table the view reads text through, made or filled again.
std::vector<std::string> TextTableSql(std::string_view schema);
// The placeholders table (see sqlite_placeholders.cpp) and the triggers that end a note
// when its record is changed or deleted.
std::vector<std::string> PlaceholderTableSql(std::string_view schema);
// Brings the readable view of a file up to date: the table, the view, meta 'fields' and 'view'.
std::vector<std::string> ReadableViewSql(std::string_view schema, const FileDecl& file);

// Every statement that makes a new, empty data file in `schema` (meta included); without the
// indexes when they are to be made after the records are in.
std::vector<std::string> CreateFileSql(std::string_view schema, const FileDecl& file,
                                       std::span<const KeyLayout> keys, bool withIndexes = true);

}  // namespace gw::data
