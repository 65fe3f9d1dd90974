// The company form: its window, the fields it writes, and the ones it carries through.
#include <gtest/gtest.h>

#include <string>

#include "core/open_data_file.h"
#include "core/records.h"
#include "forms/company_form.h"
#include "forms/form_fixture.h"
#include "platform/text/number.h"
#include "platform/text/strings.h"

namespace gw::testing {
namespace {

// Runs the form as this station and checks its work through another one, whose own buffer shows
// what reached the file and not what is left in COM.
class CompanyFormTest : public FormTest {
 protected:
  CompanyFormTest() : companies_(COMPANY) { OpenOther(companies_); }

  // Reads the first company (in name order) in the other station.
  bool ReadFirst() {
    // Setting the key order puts the position before the first record, so the NextRecord that
    // follows reads the first one into companies_.rec. On an empty file it fails and the result is
    // false.
    other().SetKeyOrder(companies_.decl, COM_NAMEKEY);
    other().NextRecord(companies_.decl);
    return other().ErrorCode() == 0;
  }

  // Builds the script without running it. Nine fields in screen order, each left with Tab; the
  // last Tab completes "Doe" before a caller captures the window.
  static KeyScript TypeEveryField() {
    return Keys("Acme Garage") + key::Tab + Keys("1 Main St") + key::Tab + Keys("Suite 2") +
           key::Tab + Keys("Springfield") + key::Tab + Keys("IL") + key::Tab + Keys("555") +
           key::Tab + Keys("1234567") + key::Tab + Keys("Jane") + key::Tab + Keys("Doe") + key::Tab;
  }

  // Declaration and buffer of the other station, kept apart from the global COM that the form
  // edits.
  OtherFile<CompanyRecord> companies_;
};

TEST_F(CompanyFormTest, AddShowsEveryFieldInPlaceAndWritesItWithZipAndTaxZero) {
  // Keeps COMPANY open around the form, as the list that calls it would.
  OpenedFile list(COMPANY);
  std::string shown;
  // The capture has to come before Alt-O, which accepts the form and closes its window.
  Feed(TypeEveryField() + CaptureWindow(shown, 19, 76) + key::Alt('O'));
  // The form learns from the pending key whether it is to add or change, so this must be set
  // before the call.
  SetPendingKey(AddRequest);
  CompanyForm();
  EXPECT_EQ(FormResult(AddRequest, COMPANY, COM_NAMEKEY), Outcome::Done);
  // The picture shows the phone fields edited, 555 as (555) and 1234567 as 123-4567, while the
  // record below holds the bare digits. No row exists for zip or tax.
  EXPECT_EQ(shown,
            "████████████████████████████████████████████████████████████████████████████\n"
            "█                           Record will be added                           █\n"
            "█                                                                          █\n"
            "█                                                                          █\n"
            "█                       Name:Acme Garage                                   █\n"
            "█                    Address:1 Main St                                     █\n"
            "█                            Suite 2                                       █\n"
            "█                       City:Springfield                                   █\n"
            "█                      State:IL                                            █\n"
            "█                 Phone area:(555)                                         █\n"
            "█                   Phone no:123-4567                                      █\n"
            "█                 First name:Jane                                          █\n"
            "█                  Last name:Doe                                           █\n"
            "█                                                                          █\n"
            "█                                                                          █\n"
            "█                                                                          █\n"
            "█                      Ok                  Cancel                          █\n"
            "█                                                                          █\n"
            "█▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█\n");

  // Stops the test if nothing was read, as the buffer checked below would then not come from the
  // file.
  ASSERT_TRUE(ReadFirst());
  const CompanyRecord& c = companies_.rec;
  EXPECT_EQ(Clip(c.NAME.view()), "Acme Garage");
  EXPECT_EQ(Clip(c.ADDRESS1.view()), "1 Main St");
  EXPECT_EQ(Clip(c.ADDRESS2.view()), "Suite 2");
  EXPECT_EQ(Clip(c.CITY.view()), "Springfield");
  EXPECT_EQ(c.STATE.view(), "IL");
  EXPECT_EQ(LoadDecimal(c.PHONEAREA).ToText(), "555");
  EXPECT_EQ(LoadDecimal(c.PHONENUMBER).ToText(), "1234567");
  EXPECT_EQ(Clip(c.FIRSTNAME.view()), "Jane");
  EXPECT_EQ(Clip(c.LASTNAME.view()), "Doe");
  // Neither field can be typed on the form, so an added record must carry zeros here and not
  // leftovers from the buffer.
  EXPECT_EQ(LoadDecimal(c.ZIP).ToText(), "0");
  EXPECT_EQ(LoadDecimal(c.TAX).ToText(), "0.00");
}

TEST_F(CompanyFormTest, TwoCompaniesMayShareAName) {
  OpenedFile list(COMPANY);
  for (int i = 0; i < 2; ++i) {
    // The script and the pending key are set anew for each pass. Only the name is typed: the form
    // accepts a company whose other fields are empty.
    Feed(Keys("Acme Garage") + key::Alt('O'));
    SetPendingKey(AddRequest);
    CompanyForm();
    EXPECT_EQ(FormResult(AddRequest, COMPANY, COM_NAMEKEY), Outcome::Done);
  }
  // Two records prove that the name key takes duplicates and the second add did not replace the
  // first.
  EXPECT_EQ(other().RecordCount(companies_.decl), 2);
}

TEST_F(CompanyFormTest, ChangeWritesZipAndTaxBackAsTheyStand) {
  // The other station plants a record with a zip and a tax, values this form has no field for.
  companies_.rec.NAME = "Acme Garage";
  StoreDecimal(companies_.rec.ZIP, Number(62701));
  StoreDecimal(companies_.rec.TAX, Number::FromUnits(625, 2));
  other().AddRecord(companies_.decl);
  ASSERT_EQ(other().ErrorCode(), 0);

  OpenedFile list(COMPANY);
  // The name is the lookup value. GetByKey then fills COM with the whole record, and the form
  // changes that copy.
  COM.NAME = "Acme Garage";
  GetByKey(COMPANY, COM_NAMEKEY);
  ASSERT_EQ(ErrorCode(), 0);
  // Three Tabs go from the name past both address lines to the city, the only field that is
  // changed.
  Feed(KeyScript(key::Tab) + key::Tab + key::Tab + Keys("Shelbyville") + key::Alt('O'));
  SetPendingKey(ChangeRequest);
  CompanyForm();
  EXPECT_EQ(FormResult(ChangeRequest, COMPANY, COM_NAMEKEY), Outcome::Done);
  // The buffer still holds the zip and tax planted above, so the checks below mean something only
  // after a successful read. The city, never set in this buffer, confirms that the record is the
  // changed one.
  ASSERT_TRUE(ReadFirst());
  EXPECT_EQ(Clip(companies_.rec.CITY.view()), "Shelbyville");
  EXPECT_EQ(LoadDecimal(companies_.rec.ZIP).ToText(), "62701");
  // 625 units with two decimals come back as 6.25, unchanged by the trip through the form.
  EXPECT_EQ(LoadDecimal(companies_.rec.TAX).ToText(), "6.25");
}

}  // namespace
}  // namespace gw::testing
