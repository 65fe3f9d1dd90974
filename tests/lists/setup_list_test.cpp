// The Setup list from the main menu: no company opens the company form at once, the keys on
// the name act as the buttons, the details follow the highlighted company, companies with the
// same name, and another station's additions.
#include "lists/setup_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/records.h"
#include "platform/data/sqlite_station.h"
#include "platform/screen/screen.h"
#include "platform/text/strings.h"
#include "procedures.h"
#include "support/headless_fixture.h"

namespace gw {
namespace {

// Companies are seeded and counted through a station of the fixture's own, with its own record
// buffer. The list under test therefore has to find them in the file, as it would another
// workstation's, and the seeding does not go through the program's own buffer.
class SetupListTest : public testing::HeadlessTest {
 protected:
  // The file is opened or created here, before the list runs, so it exists even in a test that
  // adds no company.
  SetupListTest() {
    ClearGlobals();
    EXPECT_EQ(testing::OpenOrCreate(other_, otherCompany_), 0);
  }
  ~SetupListTest() override { other_.CloseFile(otherCompany_); }

  // rec_ is reused for each company, so it is blanked first; otherwise fields not set here would
  // carry over from the one before. A failed ASSERT returns from this method only, and the calling
  // test goes on.
  void Add(const char* name, const char* address) {
    ClearVariable(BytesOf(rec_), COMPANY.fields, ClearMode::Blank);
    AssignString(rec_.NAME, name);
    AssignString(rec_.ADDRESS1, address);
    other_.AddRecord(otherCompany_);
    ASSERT_EQ(other_.ErrorCode(), 0);
  }
  std::int32_t Count() { return other_.RecordCount(otherCompany_); }

  // The text at a row and column of the list's window (counted from 1), `width` characters,
  // trimmed; "(no list)" when the window is not shown.
  static std::string At(const HeadlessBackend& b, int row, int column, int width) {
    const auto title = b.Find("Your Company Information");
    if (!title) return "(no list)";
    // The title stands on the window's row 3, column 25, which gives the window's corner. Row 4,
    // column 23 is then read from title->first + 1 and title->second - 2: the line below the
    // title, starting two columns to its left.
    const int top = title->first - 2;
    const int left = title->second - 24;
    std::string text;
    for (int c = 0; c < width; ++c)
      text += static_cast<char>(b.CharAt(top + row - 1, left + column - 1 + c));
    return Clip(text);
  }
  // The highlighted name and the first address line beside it.
  static KeyScript Look(std::string& name, std::string& address) {
    // The strings are filled when the script reaches this point, not when it is built, so they
    // must outlive the run of the list.
    return Checkpoint([&name, &address](HeadlessBackend& b) {
      name = At(b, 4, 23, 33);
      address = At(b, 5, 23, 31);
    });
  }
  static KeyScript Banner(std::string& into) {
    return Checkpoint([&into](HeadlessBackend& b) {
      into = b.Find("Record will be added")     ? "add"
             : b.Find("Record will be changed") ? "change"
             : b.Find("Select OK to delete")    ? "delete"
                                                : "none";
    });
  }

 private:
  CompanyRecord rec_{};
  // Bound to rec_: an add through this declaration stores whatever rec_ holds at that moment.
  FileDecl otherCompany_ = WithBuffer(COMPANY, BytesOf(rec_));
  SqliteStation other_{folder()};
};

TEST_F(SetupListTest, WithNoCompanyTheFormOpensAtOnce) {
  struct Case {
    const char* what;
    KeyScript inForm;
    bool listStays;
  };
  // The cancelled case has to come first: the saved one leaves Acme in the file, and the form
  // opens by itself on an empty file.
  const Case cases[] = {
      {"cancelled: the list closes", Keys("Acme") + key::Esc, false},
      {"saved: the list stays", Keys("Acme") + key::Alt('O'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string banner, name, address, change, erase;
    Feed(Banner(banner) + c.inForm);
    // This second Feed extends the script. Without it nothing follows the form's Esc, so a list
    // that stayed open would wait for a key that does not come. With it the three Escs leave the
    // change form, the delete form and the list in turn.
    if (c.listStays) {
      // Change and Delete work again.
      Feed(Look(name, address) + key::Alt('C') + Banner(change) + key::Esc + key::Alt('D') +
           Banner(erase) + key::Esc + key::Esc);
    }
    SetupList();
    EXPECT_TRUE(screen().ScriptDone());
    EXPECT_EQ(banner, "add");
    EXPECT_EQ(Count(), c.listStays ? 1 : 0);
    if (c.listStays) {
      EXPECT_EQ(name, "Acme");
      EXPECT_EQ(change, "change");
      EXPECT_EQ(erase, "delete");
    }
  }
}

TEST_F(SetupListTest, KeysOnTheNameActAsTheButtons) {
  Add("Acme", "1 Main Street");
  struct Case {
    const char* what;
    KeyScript keys;
    const char* banner;
  };
  const Case cases[] = {
      {"Ins", key::Ins, "add"},
      {"the Insert button", key::Alt('I'), "add"},
      {"Enter", key::Enter, "change"},
      {"a double-click on the name", DoubleClickAt(7, 33), "change"},  // window row 4
      {"the Change button", key::Alt('C'), "change"},
      {"Del", key::Del, "delete"},
      {"the Delete button", key::Alt('D'), "delete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string banner;
    // If the key opened no form, the banner would read "none", the first Esc would close the list
    // and the second would be left unread.
    Feed(c.keys + Banner(banner) + key::Esc + key::Esc);
    SetupList();
    EXPECT_EQ(banner, c.banner);
    EXPECT_TRUE(screen().ScriptDone()) << "Esc in the form cancelled it, Esc in the list left";
  }
  // The forms, the delete form among them, were all cancelled, so the file still holds its one
  // company.
  EXPECT_EQ(Count(), 1);
}

TEST_F(SetupListTest, EscOnAnyFieldLeavesWithoutCallingTheForm) {
  Add("Acme", "1 Main Street");
  struct Case {
    const char* what;
    KeyScript toField;
  };
  // The focus starts on the name, so Shift+Tab goes backwards from there, round to the Exit
  // button.
  const Case cases[] = {
      {"the Change button", key::Tab},
      {"the Delete button", KeyScript(key::Tab) + key::Tab},
      {"the Exit button", key::ShiftTab},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A form opened by the Esc would wait for keys the script does not have.
    Feed(c.toField + key::Esc);
    SetupList();
    EXPECT_TRUE(screen().ScriptDone());
  }
  EXPECT_EQ(Count(), 1);
}

TEST_F(SetupListTest, TheDetailsFollowTheHighlightAndNamesMayRepeat) {
  Add("Acme", "1 Main Street");
  std::string name1, address1, name2, address2, name3, address3;
  // With equal names, the address is what tells the two companies apart. Up goes from the added
  // one to the first, so equal names stand in the order in which they were added.
  Feed(Look(name1, address1) + key::Ins + Keys("Acme") + key::Tab + Keys("2 Side Road") +
       key::Alt('O') + Look(name2, address2) + key::Up + Look(name3, address3) + key::Esc);
  SetupList();
  EXPECT_EQ(Count(), 2) << "a second company with the same name is stored";
  EXPECT_EQ(name1, "Acme");
  EXPECT_EQ(address1, "1 Main Street");
  EXPECT_EQ(name2, "Acme");
  EXPECT_EQ(address2, "2 Side Road") << "the added company is highlighted";
  EXPECT_EQ(name3, "Acme");
  EXPECT_EQ(address3, "1 Main Street");
}

TEST_F(SetupListTest, DeletingTheLastCompanyStartsAnAdd) {
  Add("Acme", "1 Main Street");
  std::string banner;
  // Alt+O confirms the delete. The banner is read with no key in between, so the add form must
  // have opened by itself, and the single Esc has to end both that form and the list.
  Feed(KeyScript(key::Del) + key::Alt('O') + Banner(banner) + key::Esc);
  SetupList();
  EXPECT_EQ(banner, "add");
  EXPECT_EQ(Count(), 0);
  EXPECT_TRUE(screen().ScriptDone()) << "cancelling that add left the list";
}

TEST_F(SetupListTest, AnotherStationsCompanyShowsAfterTheNextFormCall) {
  Add("Acme", "1 Main Street");
  std::string name1, address1, name2, address2;
  // The company is added while the list is already open. The first Down finds no second row and
  // stays on Acme. Enter and Esc open and cancel the change form, after which the list has read
  // the file again and the same Down reaches Zenith.
  Feed(Checkpoint([&](HeadlessBackend&) { Add("Zenith", "9 Far Lane"); }) + key::Down +
       Look(name1, address1) + key::Enter + key::Esc + key::Down + Look(name2, address2) +
       key::Esc);
  SetupList();
  EXPECT_EQ(name1, "Acme") << "not yet read";
  EXPECT_EQ(name2, "Zenith");
  EXPECT_EQ(address2, "9 Far Lane");
}

}  // namespace
}  // namespace gw
