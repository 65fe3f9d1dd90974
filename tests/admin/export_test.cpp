/*
 * Builds small shops, runs the CSV export on them and checks the result with a reader that shares
 * no code with the exporter: Python's csv module, started as a child process. The first test
 * follows values from the record buffers through the stored files and the CSV text back to UTF-8.
 * The second feeds raw bytes straight to the conversion of a single field. The last two check that
 * an export which cannot be done returns 2 and leaves no output behind.
 */
#include <cstdio>
#include <fstream>
#include <map>

#include "admin/export_command.h"
#include "admin/shop_fixture.h"
#include "platform/data/sqlite_station.h"

namespace gw::admintest {
namespace {

using Row = std::map<std::string, std::string>;  // header name -> field

// Takes two digits at a time, so "c3bc" becomes the bytes 0xC3 0xBC. An empty string gives an
// empty string, and std::stoi throws if a pair does not start with a hex digit.
std::string unhex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// The rows of a CSV file as Python's csv module reads it, each field passed back as the hex
// of its UTF-8 bytes so that nothing is lost on the way.
std::vector<Row> readWithPython(const std::filesystem::path& csv) {
  // newline='' keeps a \r\n inside a field as it was stored, utf-8-sig drops a leading byte order
  // mark so that it does not stick to the first header name, and strict=True turns malformed
  // quoting into an error. Hex holds no tab or line break, so these can separate fields and rows.
  // The 'x' before each value keeps an empty field visible.
  const std::string script =
      "import csv,sys\n"
      "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
      "    for row in csv.reader(f, strict=True):\n"
      "        print('\\t'.join('x' + v.encode('utf-8').hex() for v in row))\n";
  const auto scriptPath = csv.parent_path() / "read.py";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python opens it.
  std::ofstream(scriptPath) << script;
  const std::string command = "python3 '" + scriptPath.string() + "' '" + csv.string() + "'";
  std::vector<std::vector<std::string>> table;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    std::string line;
    // An int, not a char, so that EOF stays distinct from a byte of 0xFF.
    for (int c; (c = std::fgetc(p)) != EOF;) {
      if (c != '\n') {
        line += static_cast<char>(c);
        continue;
      }
      std::vector<std::string> fields;
      std::size_t start = 0;
      for (;;) {
        const std::size_t tab = line.find('\t', start);
        // Skips the 'x' and takes what follows up to the tab or the end. In "x41\tx" the first
        // field starts at 0 with its tab at 3, giving the two digits "41"; the second starts at 4
        // and gives an empty string.
        fields.push_back(unhex(std::string_view(line).substr(
            start + 1, (tab == std::string::npos ? line.size() : tab) - start - 1)));
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
      table.push_back(std::move(fields));
      line.clear();
    }
    // A missing python3, an unreadable file and a strict-mode error all end in a nonzero status
    // here, so a bad file cannot pass for an empty one.
    EXPECT_EQ(::pclose(p), 0) << "python3 could not read " << csv;
  }
  std::vector<Row> rows;
  // Row 0 is the header. With a header alone, or no output at all, the loop does not run and the
  // result is empty.
  for (std::size_t r = 1; r < table.size(); ++r) {
    Row row;
    // Stops at the shorter of the two rows to stay inside both; the length check below then
    // reports the difference.
    for (std::size_t i = 0; i < table[0].size() && i < table[r].size(); ++i) {
      row[table[0][i]] = table[r][i];
    }
    EXPECT_EQ(table[r].size(), table[0].size()) << "row " << r;
    rows.push_back(std::move(row));
  }
  return rows;
}

TEST(ExportTest, TextWithCommasQuotesLineBreaksAndCodePageCharactersReadsBackWhole) {
  ShopFolder shop;
  // Code page 437: 0x81 u-umlaut, 0x9C pound sign, 0xE1 sharp s, 0xB0 light shade.
  shop.addCustomer(7, "M\x81ller, \"Big\" Joe", "Stra\xE1" "e\nOst", 2134);
  StoreDecimal(CUS.PHONEAREA, Number(61));
  StoreDecimal(CUS.PHONENUMBER, Number(5550123));
  StoreDecimal(CUS.TAX, Number::FromUnits(-125, 2));
  // The literal is split after \x9C because a hex escape takes in every hex digit that follows,
  // and 5 is one. The city above is split before its "e" for the same reason.
  CUS.ADDRESS1 = "\x9C" "5 \xB0 yard\r\nline two";
  shop.station().PutRecord(CUSTOMER);
  ASSERT_EQ(shop.station().ErrorCode(), 0);
  shop.addCustomer(8, "Plain", "Akron", 0);
  shop.addOrder(100, 7);
  shop.addProduct(10, "Oil filter", 1250);
  shop.addLine(100, 10, 3);
  shop.closeAll();

  SqliteStation station(shop.path());
  const auto dir = shop.path() / "export";
  std::ostringstream out, err;
  ASSERT_EQ(admin::ExportFiles(station, dir, out, err), 0) << err.str();

  const auto customers = readWithPython(dir / "CUSTOMER.csv");
  ASSERT_EQ(customers.size(), 2u);
  const Row& c = customers[0];
  // ADDRESS2 was not set and comes back empty, without padding blanks. ZIP 2134 and area code 61
  // regain their leading zeros.
  const std::pair<const char*, const char*> expected[] = {
      {"CUS:ACCOUNTNUMBER", "7"},
      {"CUS:NAME", "M\u00fcller, \"Big\" Joe"},
      {"CUS:ADDRESS1", "\u00a35 \u2591 yard\r\nline two"},
      {"CUS:ADDRESS2", ""},
      {"CUS:CITY", "Stra\u00dfe\nOst"},
      {"CUS:STATE", "OH"},
      {"CUS:ZIP", "02134"},
      {"CUS:PHONEAREA", "061"},
      {"CUS:PHONENUMBER", "5550123"},
      {"CUS:TAX", "-1.25"},
  };
  for (const auto& [field, value] : expected) {
    ASSERT_TRUE(c.count(field)) << field;
    EXPECT_EQ(c.at(field), value) << field;
  }
  // No ZIP or phone is an empty field, not zeros.
  EXPECT_EQ(customers[1].at("CUS:ZIP"), "");
  EXPECT_EQ(customers[1].at("CUS:PHONEAREA"), "");

  const auto orders = readWithPython(dir / "ORDERS.csv");
  ASSERT_EQ(orders.size(), 1u);
  // The date is not set in this test: it is the one addOrder gives, as is the stock of 10 from
  // addProduct.
  EXPECT_EQ(orders[0].at("ORD:ORDERDATE"), "2026-03-14");
  EXPECT_EQ(orders[0].at("ORD:SHIPZIP"), "");
  const auto products = readWithPython(dir / "PRODUCT.csv");
  ASSERT_EQ(products.size(), 1u);
  // addProduct was given 1250, which is the price in hundredths.
  EXPECT_EQ(products[0].at("PRO:UNITPRICE"), "12.50");
  EXPECT_EQ(products[0].at("PRO:ONHAND"), "10");
  const auto lines = readWithPython(dir / "ITEM.csv");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("ITM:QUANTITY"), "3");
  EXPECT_EQ(lines[0].at("ITM:DISCOUNTAMOUNT"), "0.00");
  // Files with no records yet: a header alone.
  EXPECT_TRUE(readWithPython(dir / "STATE.csv").empty());
  EXPECT_TRUE(std::filesystem::exists(dir / "COMPANY.csv"));
}

TEST(ExportTest, ValuesTheStoredBytesDoNotHoldAreNamedAndLeftEmpty) {
  // In the packed decimals each half byte is a digit and the last one the sign: 12 5D is 125 with
  // a minus, at two decimals -1.25, and 00 00 7C is 00007 with a plus. Four zero bytes are a
  // missing date, which is valid and empty, while a value that cannot be converted is also empty
  // but returns false.
  struct Case {
    const char* field;
    std::vector<unsigned char> bytes;  // what the record holds at the field
    bool ok;
    const char* text;
  } cases[] = {
      {"CUS:TAX", {0x12, 0x5D}, true, "-1.25"},
      {"CUS:TAX", {0xAB, 0xCD}, false, ""},  // no packed decimal
      {"CUS:ZIP", {0x00, 0x00, 0x7C}, true, "00007"},
      {"ORD:ORDERDATE", {0, 0, 0, 0}, true, ""},
      {"ORD:ORDERDATE", {0xFF, 0xFF, 0xFF, 0x7F}, false, ""},  // past 9999
      {"ORD:ORDERNUMBER", {0xFF, 0xFF, 0xFF, 0xFF}, true, "-1"},
  };
  for (const Case& c : cases) {
    const FileDecl& file = std::string_view(c.field).starts_with("CUS") ? CUSTOMER : ORDERS;
    const FieldDesc* field = nullptr;
    for (const FieldDesc& f : file.fields) {
      if (f.name == c.field) field = &f;
    }
    ASSERT_TRUE(field) << c.field;
    // Blanks fill the rest of the record, so the bytes under test are the ones at the field's
    // offset.
    std::vector<unsigned char> record(file.recordLength, ' ');
    std::copy(c.bytes.begin(), c.bytes.end(), record.begin() + field->offset);
    // A value that no case expects, so an empty result proves that FieldText cleared the text
    // itself, on failure too.
    std::string text = "unset";
    EXPECT_EQ(admin::FieldText(*field, record, text), c.ok) << c.field;
    EXPECT_EQ(text, c.text) << c.field;
  }
}

// A file that cannot be read, at its open or on the way through it, is reported before any
// file is: nothing is said to be written, and nothing is.
TEST(ExportTest, AFileThatCannotBeReadWritesNothing) {
  // The first case changes the state kept in the file's meta table. The second cuts record 2 to 10
  // bytes, with check constraints off so that SQLite accepts the update.
  const struct {
    const char* file;
    const char* sql;
    const char* said;
  } cases[] = {
      {"ORDERS", "UPDATE meta SET value = 'damaged' WHERE name = 'state'",
       "gearwick check --repair"},
      {"ITEM",
       "PRAGMA ignore_check_constraints = 1; "
       "UPDATE records SET data = substr(data, 1, 10) WHERE ptr = 2",
       "ITEM: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ShopFolder shop;
    shop.addSoundShop();
    shop.closeAll();
    ASSERT_EQ(shop.sql(c.file, c.sql), SQLITE_OK);
    SqliteStation station(shop.path());
    const auto dir = shop.path() / "export";
    std::ostringstream out, err;
    EXPECT_EQ(admin::ExportFiles(station, dir, out, err), 2);
    EXPECT_NE(err.str().find(c.said), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("nothing written"), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
    // The folder may be absent or empty. Its existence is tested first because is_empty throws on
    // a missing path.
    EXPECT_TRUE(!std::filesystem::exists(dir) || std::filesystem::is_empty(dir));
  }
}

TEST(ExportTest, AFolderWithNoDataFilesIsLeftAsItIs) {
  testing::TempFolder folder;
  std::ofstream(folder.path() / "notes.txt") << "not a data file\n";
  std::ostringstream out, err;
  EXPECT_EQ(admin::ExportShop(folder.path(), folder.path() / "export", out, err), 2);
  EXPECT_NE(err.str().find("no data files in " + folder.path().string()), std::string::npos)
      << err.str();
  EXPECT_EQ(out.str(), "");
  std::vector<std::string> left;
  // Listing the whole folder shows that neither the export folder nor a new data file was created
  // on the way to the refusal.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"notes.txt"});
}

}  // namespace
}  // namespace gw::admintest
