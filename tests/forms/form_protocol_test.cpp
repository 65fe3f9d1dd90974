// The update form protocol as the state form runs it (and the company form where every form
// must behave alike): requests and their outcome, Esc as Cancel, the checks against a second
// station, duplicate keys, failed writes and a failed save copy.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/open_data_file.h"
#include "core/records.h"
#include "forms/company_form.h"
#include "forms/form_fixture.h"
#include "forms/form_protocol.h"
#include "forms/state_form.h"
#include "platform/text/strings.h"

namespace gw::testing {
namespace {

namespace F = form_layout;
using Lines = std::vector<std::string>;

// The other station works through `states_`, which has its own buffer, so nothing it reads or
// writes between the form's keys disturbs STA, the buffer the form edits. Tests set up records and
// check results through it, so they look at the file itself and not at what the form left in
// memory.
class FormProtocolTest : public FormTest {
 protected:
  // Opening here creates STATE when the folder is still empty, so a test can add records before it
  // opens its own list.
  FormProtocolTest() : states_(STATE) { OpenOther(states_); }

  // The buffer is cleared first because an earlier read may have left another record in it. A
  // failed ASSERT leaves only this helper: the test goes on, already marked as failed.
  void AddOtherState(std::string_view code, std::string_view name) {
    ClearVariable(states_.decl.buffer, states_.decl.fields, ClearMode::Blank);
    states_.rec.STATECODE = code;
    states_.rec.STATENAME = name;
    other().AddRecord(states_.decl);
    ASSERT_EQ(other().ErrorCode(), 0) << other().Error().text;
  }
  // Reads a state in the other station; false when there is none.
  bool ReadOtherState(std::string_view code) {
    // The read replaces whatever `states_.rec` held. A HoldNext issued just before applies to this
    // read, which is how the tests take a record's hold.
    states_.rec.STATECODE = code;
    other().GetByKey(states_.decl, STA_STATEKEY);
    // Any error gives false, a record held by the form as well as a missing one; a caller that
    // must tell them apart asks other().ErrorCode() next.
    return other().ErrorCode() == 0;
  }
  std::string OtherName(std::string_view code) {
    return ReadOtherState(code) ? Clip(states_.rec.STATENAME.view()) : "<none>";
  }
  int OtherCount() { return other().RecordCount(states_.decl); }

  // As the States list calls the form: the record current in STATE, the request pending.
  Outcome RunStateForm(KeyCode request, std::string_view currentCode = {}) {
    // Without a code nothing is read, and the form starts from whatever the caller left current.
    // RecordThatCannotBeReadAgainIsReported depends on this.
    if (!currentCode.empty()) {
      STA.STATECODE = currentCode;
      GetByKey(STATE, STA_STATEKEY);
      EXPECT_EQ(ErrorCode(), 0);
    }
    // StateForm takes no arguments: it learns what to do from the pending key. The same request
    // then goes to FormResult, which turns what the form left behind into an outcome.
    SetPendingKey(request);
    StateForm();
    return FormResult(request, STATE, STA_STATEKEY);
  }

  // `decl` is what the station calls take; `rec` gives typed access to the fields of the same
  // buffer. Set the key in `rec` before a read and the fields before a write.
  OtherFile<StateRecord> states_;
};

// --- Esc and Cancel ----------------------------------------------------------------------------

struct CancelCase {
  const char* name;
  KeyCode request;
  KeyScript keys;  // ends the form with Esc (or Cancel)
};

TEST_F(FormProtocolTest, EscOrCancelInEveryRequestEndsNotDoneAndWritesNothing) {
  // One record is enough for all six cases: since none may write, the count must still be 1 and
  // the name unchanged after each.
  AddOtherState("NY", "New York");
  const CancelCase cases[] = {
      {"add, Esc in the first field", AddRequest, Keys("OH") + key::Esc},
      {"change, Esc after an edit", ChangeRequest, key::Tab + Keys("Gotham") + key::Esc},
      {"change, Esc on the OK button", ChangeRequest, KeyScript(key::Tab) + key::Tab + key::Esc},
      {"change by double-click, Cancel pressed", key::DoubleClick, key::Alt('C')},
      {"delete, Esc", DeleteRequest, key::Esc},
      {"delete, Cancel pressed", DeleteRequest, key::Alt('C')},
  };
  OpenedFile list(STATE);
  for (const CancelCase& c : cases) {
    SCOPED_TRACE(c.name);
    Feed(c.keys);
    // NY is read again for each case, because a cancelled add or change has dropped the current
    // record by the time the next case starts.
    EXPECT_EQ(RunStateForm(c.request, "NY"), Outcome::NotDone);
    // The script must be used up: a form that closed too early would leave keys over, and these
    // would run into the next case.
    EXPECT_TRUE(screen().ScriptDone());
    // A change or add drops the current record; a delete leaves it current.
    EXPECT_EQ(KeyPosition(STATE, STA_STATEKEY).empty(), c.request != DeleteRequest);
    EXPECT_EQ(OtherCount(), 1);
    EXPECT_EQ(OtherName("NY"), "New York");
  }
}

TEST_F(FormProtocolTest, EscCancelsTheCompanyFormToo) {
  OtherFile<CompanyRecord> companies(COMPANY);
  OpenOther(companies);
  companies.rec.NAME = "Acme Garage";
  other().AddRecord(companies.decl);
  ASSERT_EQ(other().ErrorCode(), 0);
  OpenedFile list(COMPANY);
  for (KeyCode request : {AddRequest, ChangeRequest, DeleteRequest}) {
    SCOPED_TRACE(request);
    // The record is fetched afresh in each round, so no request depends on what the previous form
    // left current or typed into COM.
    COM.NAME = "Acme Garage";
    GetByKey(COMPANY, COM_NAMEKEY);
    ASSERT_EQ(ErrorCode(), 0);
    // The delete form starts on its OK button, where a bare O would press it.
    Feed(request == DeleteRequest ? KeyScript(key::Esc) : Keys("Other name") + key::Esc);
    SetPendingKey(request);
    CompanyForm();
    EXPECT_EQ(FormResult(request, COMPANY, COM_NAMEKEY), Outcome::NotDone);
    EXPECT_EQ(other().RecordCount(companies.decl), 1);
  }
}

// --- Requests carried out ----------------------------------------------------------------------

TEST_F(FormProtocolTest, AddChangeAndDeleteAreCarriedOutAndReportDone) {
  OpenedFile list(STATE);
  std::string banner;
  // The capture comes before the first key, so it shows the form as it opened. The later scripts
  // in this test do the same, which lets one `banner` string serve all three requests.
  Feed(Capture(banner) + Keys("NY") + key::Tab + Keys("New York") + key::Alt('O'));
  EXPECT_EQ(RunStateForm(AddRequest), Outcome::Done);
  // The blanks belong to the check: the banner text is centred in 30 columns, here 5 + 20 + 5.
  // "Select OK to delete" has 19 characters, so it gets 5 blanks before and 6 after.
  EXPECT_NE(banner.find("     Record will be added     "), std::string::npos);
  EXPECT_EQ(OtherName("NY"), "New York");
  // The program's own buffer is checked too, since the list goes on with the record the form
  // leaves there.
  EXPECT_EQ(Clip(STA.STATENAME.view()), "New York");

  Feed(Capture(banner) + key::Tab + Keys("Empire State") + key::Enter + key::Alt('O'));
  EXPECT_EQ(RunStateForm(ChangeRequest, "NY"), Outcome::Done);
  EXPECT_NE(banner.find("    Record will be changed    "), std::string::npos);
  EXPECT_EQ(OtherName("NY"), "Empire State");

  Feed(Capture(banner) + key::Alt('O'));
  EXPECT_EQ(RunStateForm(DeleteRequest, "NY"), Outcome::Done);
  EXPECT_NE(banner.find("     Select OK to delete      "), std::string::npos);
  EXPECT_EQ(OtherCount(), 0);
}

TEST_F(FormProtocolTest, OtherPendingKeyOnlyShowsTheRecordAndWritesNothing) {
  AddOtherState("NY", "New York");
  OpenedFile list(STATE);
  std::string shown;
  Feed(Capture(shown) + key::Tab + Keys("Changed") + key::Alt('O'));
  // F2 is none of the three requests, so there is no outcome to expect and the result is dropped.
  // The checks are on the screen and on the file.
  RunStateForm(key::F2, "NY");
  EXPECT_NE(shown.find("New York"), std::string::npos);
  EXPECT_EQ(shown.find("Record will be"), std::string::npos);
  EXPECT_EQ(OtherName("NY"), "New York");
  EXPECT_TRUE(screen().ScriptDone());
}

TEST_F(FormProtocolTest, DeleteFormOffersOnlyOkAndCancel) {
  AddOtherState("NY", "New York");
  OpenedFile list(STATE);
  int codeAttr = 0, nameAttr = 0, okAttr = 0, cancelAttr = 0;
  // The colours are read while the form is open. The offsets count from the prompt's first
  // character: "State Code:" is 11 long, so 12 skips one blank and lands on the entry's first
  // cell; -1 is the cell just left of a button's word.
  Feed(Checkpoint([&](HeadlessBackend&) {
         codeAttr = AttributeAfter("State Code:", 12);
         nameAttr = AttributeAfter("Full Name:", 11);
         okAttr = AttributeAfter("Ok  ", -1);
         cancelAttr = AttributeAfter("Cancel  ", -1);
       }) +
       Keys("XX") + key::Tab + key::Alt('O'));
  EXPECT_EQ(RunStateForm(DeleteRequest, "NY"), Outcome::Done);
  EXPECT_EQ(codeAttr, F::kEntryDimmed);
  EXPECT_EQ(nameAttr, F::kEntryDimmed);
  EXPECT_NE(okAttr, F::kButtonDimmed);
  EXPECT_NE(cancelAttr, F::kButtonDimmed);
  EXPECT_EQ(OtherCount(), 0);
}

// --- Another station between the form's keys ---------------------------------------------------

TEST_F(FormProtocolTest, ChangedElsewhereShowsTheirDataAndOkWritesIt) {
  AddOtherState("NY", "New York");
  OpenedFile list(STATE);
  std::string message, form;
  // Starts at -1 so that a checkpoint that never ran cannot pass for a successful read, which
  // gives 0.
  int holdWhileShown = -1;
  // This runs once the form is open but before its first key, so the form has already shown the
  // old name when the file changes under it.
  Feed(Checkpoint([&](HeadlessBackend&) {
         ASSERT_TRUE(ReadOtherState("NY"));
         states_.rec.STATENAME = "Their Name";
         other().PutRecord(states_.decl);
         ASSERT_EQ(other().ErrorCode(), 0);
       }) +
       key::Tab + Keys("My Name") + key::Alt('O') + Capture(message) + key::Enter + Capture(form) +
       Checkpoint([&](HeadlessBackend&) {
         // While the user looks at their data the form holds nothing.
         other().HoldNext(states_.decl, 0);
         // The read asks for the hold, so 0 means that the other station got it and the form had
         // let go.
         holdWhileShown = ReadOtherState("NY") ? 0 : other().ErrorCode();
         // The hold must be given back here, or the second OK would meet a locked record instead
         // of writing.
         other().ReleaseRecord(states_.decl);
       }) +
       key::Alt('O'));
  EXPECT_EQ(RunStateForm(ChangeRequest, "NY"), Outcome::Done);
  EXPECT_EQ(holdWhileShown, 0);
  EXPECT_EQ(MessageLines(message), (Lines{"The Record was changed by another station",
                                          "your screen now reflects the changed data",
                                          "OK button to continue, or CANCEL to abort"}));
  EXPECT_NE(form.find("Their Name"), std::string::npos);
  EXPECT_EQ(form.find("My Name"), std::string::npos);
  // The typed "My Name" is lost on purpose: the form replaced it with the data from the file, and
  // the second OK confirms that.
  EXPECT_EQ(OtherName("NY"), "Their Name");
}

TEST_F(FormProtocolTest, ChangeOfARecordDeletedElsewhereSaysSoAndEndsNotDone) {
  struct Case {
    const char* name;
    bool anotherAfter;  // the re-read finds the next record, or none at all
  };
  // Each case must end with an empty file, because the next one adds NY again. The form's file is
  // opened inside the loop, so each case also starts with a fresh open.
  for (const Case& c : {Case{"last record", false}, Case{"a record follows", true}}) {
    SCOPED_TRACE(c.name);
    AddOtherState("NY", "New York");
    if (c.anotherAfter) AddOtherState("OH", "Ohio");
    OpenedFile list(STATE);
    std::string message;
    Feed(Checkpoint([&](HeadlessBackend&) {
           ASSERT_TRUE(ReadOtherState("NY"));
           other().DeleteRecord(states_.decl);
         }) +
         key::Tab + Keys("My Name") + key::Alt('O') + Capture(message) + key::Enter);
    EXPECT_EQ(RunStateForm(ChangeRequest, "NY"), Outcome::NotDone);
    EXPECT_EQ(MessageLines(message), (Lines{"", "The Record was deleted by another station.", ""}));
    EXPECT_TRUE(screen().ScriptDone());
    EXPECT_EQ(OtherCount(), c.anotherAfter ? 1 : 0);
    if (c.anotherAfter) {
      EXPECT_EQ(OtherName("OH"), "Ohio");
      // NY is already gone, deleted in the checkpoint, so only OH is left to remove.
      ASSERT_TRUE(ReadOtherState("OH"));
      other().DeleteRecord(states_.decl);
    }
  }
}

TEST_F(FormProtocolTest, DeleteOfARecordDeletedElsewhereClosesWithoutAMessage) {
  AddOtherState("NY", "New York");
  AddOtherState("OH", "Ohio");
  OpenedFile list(STATE);
  Feed(Checkpoint([&](HeadlessBackend&) {
         ASSERT_TRUE(ReadOtherState("NY"));
         other().DeleteRecord(states_.decl);
       }) +
       key::Alt('O'));
  EXPECT_EQ(RunStateForm(DeleteRequest, "NY"), Outcome::NotDone);
  EXPECT_TRUE(screen().ScriptDone());
  // OH comes right after NY in key order. That it survives shows that the form did not delete the
  // next record in place of the missing one.
  EXPECT_EQ(OtherName("OH"), "Ohio");
}

TEST_F(FormProtocolTest, RecordHeldElsewhereKeepsTheFormAndTheEditsUntilReleased) {
  for (KeyCode request : {ChangeRequest, DeleteRequest}) {
    SCOPED_TRACE(request);
    AddOtherState("NY", "New York");
    OpenedFile list(STATE);
    std::string message, form;
    // A delete form has no entries to type in, so its script goes straight to OK.
    const KeyScript edit = request == ChangeRequest ? key::Tab + Keys("My Name") : KeyScript();
    Feed(Checkpoint([&](HeadlessBackend&) {
           // HoldNext only prepares the hold; the read that follows takes it. It lasts through the
           // first OK and the message, until the second checkpoint releases it and the second OK
           // can succeed.
           other().HoldNext(states_.decl, 0);
           ASSERT_TRUE(ReadOtherState("NY"));
         }) +
         edit + key::Alt('O') + Capture(message) + key::Enter + Capture(form) +
         Checkpoint([&](HeadlessBackend&) { other().ReleaseRecord(states_.decl); }) +
         key::Alt('O'));
    EXPECT_EQ(RunStateForm(request, "NY"), Outcome::Done);
    EXPECT_EQ(MessageLines(message), (Lines{"The Record is locked by another workstation",
                                            "when you return to the entry FORM choose OK",
                                            "to try the update again, or CANCEL to abort"}));
    if (request == ChangeRequest) {
      EXPECT_NE(form.find("My Name"), std::string::npos);
      EXPECT_EQ(OtherName("NY"), "My Name");
      // A change leaves NY in the file, where the AddOtherState of the next round would collide
      // with it. A delete has removed it already.
      ASSERT_TRUE(ReadOtherState("NY"));
      other().DeleteRecord(states_.decl);
    } else {
      EXPECT_EQ(OtherCount(), 0);
    }
  }
}

// A change or delete called without a current record cannot find it again: the error report
// names the cause; a change then leaves only Cancel, a delete says so and closes.
TEST_F(FormProtocolTest, RecordThatCannotBeReadAgainIsReported) {
  AddOtherState("NY", "New York");
  OpenedFile list(STATE);
  struct Case {
    KeyCode request;
    const char* cause;
    KeyScript afterReport;
  };
  // After a failed change, Alt+O tries the dimmed OK and Esc then ends the form. After a failed
  // delete, Enter answers the closing message and no further key is needed.
  const Case cases[] = {
      {ChangeRequest, "Cause: File Access Error", KeyScript(key::Alt('O')) + key::Esc},
      {DeleteRequest, "Cause: Unable to process current Record", KeyScript(key::Enter)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    GetByPointer(STATE, 0);  // the caller leaves no record current
    std::string report, message;
    int okAttr = 0;
    // One checkpoint takes both the screen and the button's colour, so they belong to the same
    // moment. For the change it shows the form again, for the delete the second message.
    Feed(key::Alt('O') + Capture(report) + key::Enter + Checkpoint([&](HeadlessBackend& b) {
           message = b.ScreenBytes();
           okAttr = AttributeAfter("Ok  ", -1);
         }) +
         c.afterReport);
    // No code is passed: reading NY here would make it current again and undo the GetByPointer
    // above.
    RunStateForm(c.request);
    EXPECT_NE(report.find(c.cause), std::string::npos) << report;
    if (c.request == ChangeRequest) {
      EXPECT_EQ(okAttr, F::kButtonDimmed);
    } else {
      EXPECT_EQ(MessageLines(message), (Lines{"", "Unable to continue, Press OK to exit", ""}));
    }
    EXPECT_TRUE(screen().ScriptDone());
    EXPECT_EQ(OtherName("NY"), "New York");
  }
}

// --- Keys, writes and save copies that fail ----------------------------------------------------

TEST_F(FormProtocolTest, DuplicateStateCodeNamesTheKeyAndKeepsTheData) {
  AddOtherState("NY", "New York");
  AddOtherState("OH", "Ohio");
  OpenedFile list(STATE);
  // The code NY first and PA after the message: an add with another state highlighted, an add
  // with NY itself highlighted (the driver's check must not pass over it), a change of OH.
  struct Case {
    KeyCode request;
    const char* highlighted;
  };
  // The change must come last. Each add leaves NY and OH once its PA is removed, but the change
  // turns OH into PA, and then there is no OH left to highlight.
  for (const Case& c : {Case{AddRequest, "OH"}, Case{AddRequest, "NY"}, Case{ChangeRequest, "OH"}}) {
    const KeyCode request = c.request;
    SCOPED_TRACE(std::to_string(request) + " over " + c.highlighted);
    std::string message, form;
    // PA is typed straight after the message without a Tab, so the test also needs the form to
    // return to the code field. The name is not typed again, yet it must be stored with PA.
    Feed(Keys("NY") + key::Tab + Keys("Second York") + key::Alt('O') + Capture(message) +
         key::Enter + Capture(form) + Keys("PA") + key::Alt('O'));
    EXPECT_EQ(RunStateForm(request, c.highlighted), Outcome::Done);
    EXPECT_EQ(MessageLines(message),
              (Lines{"This record creates a duplicate key entry",
                     "The unique key field(s) are listed below:", "[ STA:StateCode ]"}));
    EXPECT_NE(form.find("Second York"), std::string::npos);
    EXPECT_EQ(OtherName("NY"), "New York");
    EXPECT_EQ(OtherName("PA"), "Second York");
    if (request == AddRequest) {
      EXPECT_EQ(OtherName("OH"), "Ohio");
      ASSERT_TRUE(ReadOtherState("PA"));
      other().DeleteRecord(states_.decl);
    } else {
      EXPECT_EQ(OtherName("OH"), "<none>");
    }
  }
}

TEST_F(FormProtocolTest, FailedWriteSaysSoAndLeavesOnlyCancel) {
  struct Case {
    KeyCode request;
    KeyScript edit;
    const char* line1;
  };
  const Case cases[] = {
      {AddRequest, Keys("OH") + key::Tab + Keys("Ohio"), "Error attempting to ADD Record"},
      {ChangeRequest, key::Tab + Keys("My Name"), "Error attempting to CHANGE Record"},
      {DeleteRequest, KeyScript(), "Error attempting to DELETE Record"},
  };
  AddOtherState("NY", "New York");
  OpenedFile list(STATE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1);
    std::string message;
    int codeAttr = 0, okAttr = 0, cancelAttr = 0;
    // The fault is armed after the edit, just before OK, so that opening the form and typing run
    // undisturbed and the form's own write is the one that fails.
    Feed(c.edit + Checkpoint([](HeadlessBackend&) { ArmWriteFault(1, WriteFault::IoError); }) +
         key::Alt('O') + Capture(message) + key::Enter + Checkpoint([&](HeadlessBackend&) {
           // Writes work again from here on. The Alt+O that follows could therefore change the
           // file if OK were still active, and the count and name checked below would show it.
           DisarmWriteFault();
           codeAttr = AttributeAfter("State Code:", 12);
           okAttr = AttributeAfter("Ok  ", -1);
           cancelAttr = AttributeAfter("Cancel  ", -1);
         }) +
         key::Alt('O') + Keys("x") + key::Esc);
    EXPECT_EQ(RunStateForm(c.request, "NY"), Outcome::NotDone);
    const Lines lines = MessageLines(message);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], c.line1);
    EXPECT_EQ(lines[1], "The file: State could not be updated");
    // rfind with position 0 tests only whether the line starts with "Code:". The rest depends on
    // the error and is printed if the check fails.
    EXPECT_EQ(lines[2].rfind("Code:", 0), 0u) << lines[2];
    EXPECT_EQ(codeAttr, F::kEntryDimmed);
    EXPECT_EQ(okAttr, F::kButtonDimmed);
    EXPECT_NE(cancelAttr, F::kButtonDimmed);
    EXPECT_TRUE(screen().ScriptDone());
    EXPECT_EQ(OtherCount(), 1);
    EXPECT_EQ(OtherName("NY"), "New York");
  }
}

TEST_F(FormProtocolTest, SaveCopyThatCannotBeStoredLeavesOnlyCancel) {
  AddOtherState("NY", "New York");
  OpenedFile list(STATE);
  // RunStateForm is not used because it calls StateForm, which gives no access to the form object.
  // This test has to set a limit on it before Run, so it does the read and the pending key itself.
  STA.STATECODE = "NY";
  GetByKey(STATE, STA_STATEKEY);
  std::string message;
  int codeAttr = 0, okAttr = 0;
  // The message is captured before any key is sent: the copy fails while the form is opening, not
  // when OK is pressed.
  Feed(Capture(message) + key::Enter + Checkpoint([&](HeadlessBackend&) {
         codeAttr = AttributeAfter("State Code:", 12);
         okAttr = AttributeAfter("Ok  ", -1);
       }) +
       Keys("ZZ") + key::Alt('O') + key::Esc);
  SetPendingKey(ChangeRequest);
  StateFormProcedure form;
  form.saveQueueForTests().SetEntryLimit(1);  // the second copy does not fit
  form.Run();
  EXPECT_EQ(FormResult(ChangeRequest, STATE, STA_STATEKEY), Outcome::NotDone);
  EXPECT_EQ(MessageLines(message),
            (Lines{"Not Enough Memory to proceed", "", "with this operation . . . ."}));
  EXPECT_EQ(codeAttr, F::kEntryDimmed);
  EXPECT_EQ(okAttr, F::kButtonDimmed);
  EXPECT_TRUE(screen().ScriptDone());
  // ZZ and Alt+O were sent after the failure, so an unchanged NY shows that neither the entry nor
  // OK still worked.
  EXPECT_EQ(OtherName("NY"), "New York");
}

}  // namespace
}  // namespace gw::testing
