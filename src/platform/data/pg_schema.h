// The SQL of a data file on the server: its table, sequence, indexes and readable view as built
// from a declaration (see pg_station.h). Pure text; nothing here talks to a server.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/datafile.h"
#include "platform/data/key_codec.h"

namespace gw::data {

// The unquoted table name of a file: its name in lower case.
std::string ServerTableName(std::string_view file);

// The table of files, created when the schema's first file is.
std::string ServerFilesTableSql(std::string_view schemaSql);
// gearwick_text(bytea): code page 437 bytes as text, trailing blanks dropped.
std::string ServerTextFunctionSql(std::string_view schemaSql);
std::string ServerFieldsViewSql(std::string_view schemaSql, const FileDecl& file);
// The records a station noted as placeholders (MarkPlaceholder) and has not written yet.
std::string ServerPlaceholdersSql(std::string_view schemaSql, std::string_view file);
std::string ServerIndexSql(std::string_view schemaSql, std::string_view file, std::size_t i,
                           const KeyLayout& key);
// Every statement that makes a new, empty file (its row in gearwick_files included).
std::vector<std::string> ServerCreateFileSql(std::string_view schemaSql, const FileDecl& file,
                                             std::span<const KeyLayout> keys);

}  // namespace gw::data
