// The state form: its window, and what a change or delete leaves alone.
#include <gtest/gtest.h>

#include <string>

#include "core/open_data_file.h"
#include "core/records.h"
#include "forms/form_fixture.h"
#include "forms/state_form.h"
#include "platform/text/number.h"
#include "platform/text/strings.h"

namespace gw::testing {
namespace {

// Scripts keys into the state form and compares what it draws and stores with fixed values. Each
// run sets the request with SetPendingKey before calling StateForm, with the keys already fed. The
// form works on the STATE buffer STA, while records are written and read back through other() into
// the separate buffer states_.rec, so a check sees what reached the file.
class StateFormTest : public FormTest {
 protected:
  StateFormTest() : states_(STATE) { OpenOther(states_); }
  OtherFile<StateRecord> states_;
};

TEST_F(StateFormTest, WindowShowsBannerFieldsAndButtonsInPlace) {
  std::string shown;
  Feed(Keys("NY") + key::Tab + Keys("New York") + key::Tab + CaptureWindow(shown, 9, 39) +
       key::Esc);
  SetPendingKey(AddRequest);
  StateForm();
  EXPECT_EQ(shown,
            "███████████████████████████████████████\n"
            "█       Record will be added          █\n"
            "█                                     █\n"
            "█    State Code: NY                   █\n"
            "█     Full Name: New York             █\n"
            "█                                     █\n"
            "█       Ok             Cancel         █\n"
            "█                                     █\n"
            "█▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█\n");
}

TEST_F(StateFormTest, ChangeKeepsTheTaxRateAndDeleteLeavesCustomersAlone) {
  states_.rec.STATECODE = "NY";
  states_.rec.STATENAME = "New York";
  // 725 units with 2 decimals are 7.25. The script never types a tax, so the change must carry it
  // over.
  StoreDecimal(states_.rec.TAX, Number::FromUnits(725, 2));
  other().AddRecord(states_.decl);
  OtherFile<CustomerRecord> customers(CUSTOMER);
  OpenOther(customers);
  customers.rec.ACCOUNTNUMBER = 1;
  customers.rec.NAME = "Jane Doe";
  customers.rec.STATE = "NY";
  other().AddRecord(customers.decl);
  ASSERT_EQ(other().ErrorCode(), 0);

  OpenedFile list(STATE);
  STA.STATECODE = "NY";
  GetByKey(STATE, STA_STATEKEY);
  // Tab leaves the code NY as it is, so only the name is retyped.
  Feed(key::Tab + Keys("Empire State") + key::Alt('O'));
  SetPendingKey(ChangeRequest);
  StateForm();
  // The lookup takes its key from the buffer, and the read replaces the old "New York" copy.
  states_.rec.STATECODE = "NY";
  other().GetByKey(states_.decl, STA_STATEKEY);
  ASSERT_EQ(other().ErrorCode(), 0);
  EXPECT_EQ(Clip(states_.rec.STATENAME.view()), "Empire State");
  EXPECT_EQ(LoadDecimal(states_.rec.TAX).ToText(), "7.25");

  Feed(key::Alt('O'));
  SetPendingKey(DeleteRequest);
  StateForm();
  EXPECT_EQ(FormResult(DeleteRequest, STATE, STA_STATEKEY), Outcome::Done);
  EXPECT_EQ(other().RecordCount(states_.decl), 0);
  // The customer must still be found and still carry NY although that state is gone.
  customers.rec.ACCOUNTNUMBER = 1;
  other().GetByKey(customers.decl, CUS_ACCOUNTKEY);
  ASSERT_EQ(other().ErrorCode(), 0);
  EXPECT_EQ(customers.rec.STATE.view(), "NY");
}

}  // namespace
}  // namespace gw::testing
