#include "platform/data/sql_text.h"

namespace gw::data {

namespace {

// `text` between two `mark`s, each `mark` inside it doubled.
std::string quoted(std::string_view text, char mark) {
  std::string q(1, mark);
  for (char c : text) {
    if (c == mark) q += mark;
    q += c;
  }
  return q + mark;
}

}  // namespace

std::string QuoteIdentifier(std::string_view name) {
  return quoted(name, '"');
}

std::string QuoteLiteral(std::string_view text) {
  return quoted(text, '\'');
}

}  // namespace gw::data
