// Opening files on a server that cannot be used.
#include <gtest/gtest.h>

#include "fixture.h"

namespace gw {
namespace {

using namespace datatest;

// A server that cannot be reached, or a password written into the connection string, is the
// open's failure with a message that fits the message box and names nothing secret.
TEST(ServerConnection, FailuresAreReportedAsAFileThatCannotBeUsed) {
  struct Case {
    std::string connection;
    int code;
    std::string starts;
  };
  const Case cases[] = {
      {"host=/nonexistent-gearwick-server port=5432", kErrBadFile, "Database server unreachable"},
      {"host=/nonexistent password=Sesame-77", kErrAccessDenied, "Access denied"},
      {"postgresql://shop:Sesame-77@server/db", kErrAccessDenied, "Access denied"},
      {"host='unclosed", kErrBadFile, "Invalid data file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connection);
    auto s = ServerStation(c.connection, "shop");
    PartFile p;
    s->OpenFile(p.decl, kOpenShared);
    EXPECT_EQ(c.code, s->ErrorCode());
    EXPECT_EQ(0u, s->Error().text.rfind(c.starts, 0)) << s->Error().text;
    EXPECT_EQ(std::string::npos, s->Error().text.find("Sesame"));
    s->CreateFile(p.decl);
    EXPECT_EQ(c.code, s->ErrorCode());
  }
}

}  // namespace
}  // namespace gw
