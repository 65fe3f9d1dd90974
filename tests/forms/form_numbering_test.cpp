// Automatic numbering of a new record: the placeholder that reserves the number, its hold,
// its removal on Cancel, two stations adding at once, collisions, and the end of the numbers.
// A small numbered form of the test's own runs the protocol, over a file with a long number
// and over PRODUCT, whose item numbers are shorts.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "core/open_data_file.h"
#include "core/records.h"
#include "forms/form_fixture.h"
#include "forms/form_protocol.h"
#include "platform/stop.h"
#include "platform/text/strings.h"

namespace gw::testing {
namespace {

namespace L = layout;
namespace F = form_layout;
using Lines = std::vector<std::string>;

// TICKET: a long number under a unique key, and a name. CLASH has the same records with a
// second unique key on CODE, so that every blank placeholder collides on it.
struct TicketRecord {
  Long NUMBER;
  Text<10> NAME;
  Text<2> CODE;
};
constexpr FieldDesc kTicketFields[] = {
    {"TIC:NUMBER", 0, FieldType::Long, 4, 0},
    {"TIC:NAME", 4, FieldType::Text, 10, 0},
    {"TIC:CODE", 14, FieldType::Text, 2, 0},
};
constexpr std::uint16_t kNumberComponent[] = {0};
constexpr std::uint16_t kCodeComponent[] = {2};
constexpr KeyDesc kTicketKeys[] = {{"TIC:NUMBERKEY", 6, kNumberComponent}};
constexpr KeyDesc kClashKeys[] = {{"TIC:NUMBERKEY", 6, kNumberComponent},
                                  {"TIC:CODEKEY", 6, kCodeComponent}};

TicketRecord TIC;
const FileDecl TICKET{"TICKET", sizeof(TicketRecord), kTicketFields, kTicketKeys, BytesOf(TIC)};
const FileDecl CLASH{"CLASH", sizeof(TicketRecord), kTicketFields, kClashKeys, BytesOf(TIC)};

constexpr L::Element kTicketElements[] = {
    L::Attribute{F::kBackground},  F::Banner(2, 4),
    F::Prompt(4, 6, "Number:"),    F::Field(4, 18, L::BoundLong(), "n_10", true),
    F::Prompt(5, 6, "Name:"),      F::Field(5, 18, L::BoundText(10), "s10"),
    F::OkButton(7, 7, "  &Ok  |"), F::CancelButton(7, 22, "  &Cancel  |"),
};
constexpr L::Element kProductElements[] = {
    L::Attribute{F::kBackground},  F::Banner(2, 4),
    F::Prompt(4, 6, "Number:"),    F::Field(4, 18, L::BoundShort(), "n_6", true),
    F::Prompt(5, 6, "Name:"),      F::Field(5, 18, L::BoundText(20), "s20"),
    F::OkButton(7, 7, "  &Ok  |"), F::CancelButton(7, 22, "  &Cancel  |"),
};
constexpr L::Screen kTicketScreen{F::Window(9, 40), kTicketElements};
constexpr L::Screen kProductScreen{F::Window(9, 40), kProductElements};

// A numbered file as the tests see it.
struct NumberedFile {
  const char* name;
  const FileDecl* file;
  const KeyDesc* key;
  std::int32_t highest;  // the highest value its number field holds
  void (*run)(const NumberedFile&);
};

void PrintTo(const NumberedFile& f, std::ostream* os) {
  *os << f.name;
}

template <class Record>
class NumberedForm final : public RecordForm<Record> {
 public:
  explicit NumberedForm(const NumberedFile& f) : RecordForm<Record>(constantsFor(f)), file_(f) {}

 protected:
  const L::Screen& Layout() const override {
    return file_.file == &PRODUCT ? kProductScreen : kTicketScreen;
  }
  void BindFields(ScreenHandle& screen) override {
    if constexpr (std::is_same_v<Record, ProductRecord>)
      BindScreen(screen, this->BannerText, PRO.ITEMNUMBER, PRO.DESCRIPTION);
    else
      BindScreen(screen, this->BannerText, TIC.NUMBER, TIC.NAME);
  }

 private:
  static FormConstants constantsFor(const NumberedFile& f) {
    FormConstants c;
    c.file = f.file;
    c.positionKey = f.key;
    c.duplicateKey = f.key;
    c.duplicateLabel = "Tic:Number";
    c.okField = 4;
    c.cancelField = 5;
    c.failureFileName = f.file->name;
    c.numberKey = f.key;
    c.numberField = 0;
    return c;
  }
  const NumberedFile& file_;
};

template <class Record>
void RunNumbered(const NumberedFile& f) {
  NumberedForm<Record>(f).Run();
}

// The number (field 1, a Short or a Long) and the name (field 2) of a record's bytes.
std::int32_t NumberIn(const FileDecl& file) {
  const unsigned char* b = file.buffer.data();
  if (file.fields[0].type == FieldType::Short)
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | b[1] << 8));
  return static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                   std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
}
void SetNumberIn(const FileDecl& file, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < file.fields[0].size; ++i)
    file.buffer[i] = static_cast<unsigned char>(u >> (8 * i));
}
std::string NameIn(const FileDecl& file) {
  const FieldDesc& f = file.fields[1];
  return Clip(
      std::string_view(reinterpret_cast<const char*>(file.buffer.data()) + f.offset, f.size));
}

class FormNumberingTest : public FormTest, public ::testing::WithParamInterface<NumberedFile> {
 protected:
  FormNumberingTest()
      : file_(*GetParam().file),
        bytes_(file_.recordLength),
        mine_(WithBuffer(file_, std::span<unsigned char>(bytes_))) {
    EXPECT_EQ(OpenOrCreate(other(), mine_), 0);
  }

  // The other station adds a record with this number (and holds it when asked).
  void AddOther(std::int32_t number, bool hold = false) {
    ClearVariable(mine_.buffer, mine_.fields, ClearMode::Blank);
    SetNumberIn(mine_, number);
    other().AddRecord(mine_);
    ASSERT_EQ(other().ErrorCode(), 0) << other().Error().text;
    if (hold) {
      other().HoldNext(mine_, 0);
      other().GetByKey(mine_, *GetParam().key);
      ASSERT_EQ(other().ErrorCode(), 0);
    }
  }
  // The name of the record with this number as the other station reads it; "<none>" when
  // there is no such record.
  std::string OtherName(std::int32_t number) {
    SetNumberIn(mine_, number);
    other().GetByKey(mine_, *GetParam().key);
    return other().ErrorCode() == 0 ? NameIn(mine_) : "<none>";
  }
  int OtherCount() { return other().RecordCount(mine_); }
  void DeleteOther(std::int32_t number) {
    SetNumberIn(mine_, number);
    other().GetByKey(mine_, *GetParam().key);
    ASSERT_EQ(other().ErrorCode(), 0) << number;
    other().DeleteRecord(mine_);
    ASSERT_EQ(other().ErrorCode(), 0);
  }

  // As a list calls the form for a new record: the outcome, and the number in the buffer.
  Outcome Add() {
    SetPendingKey(AddRequest);
    GetParam().run(GetParam());
    return FormResult(AddRequest, file_, *GetParam().key);
  }

  const FileDecl& file_;
  std::vector<unsigned char> bytes_;
  const FileDecl mine_;  // the file as the other station sees it
};

TEST_P(FormNumberingTest, FirstNumberIsOneAndLaterOnesFollowTheHighest) {
  OpenedFile list(file_);
  std::string shown;
  Feed(Capture(shown) + Keys("first") + key::Alt('O'));
  EXPECT_EQ(Add(), Outcome::Done);
  EXPECT_EQ(NumberIn(file_), 1);
  EXPECT_NE(shown.find("Record will be added"), std::string::npos);
  EXPECT_EQ(OtherName(1), "first");

  AddOther(7);  // 2 to 6 stay free
  Feed(Keys("eighth") + key::Alt('O'));
  EXPECT_EQ(Add(), Outcome::Done);
  EXPECT_EQ(NumberIn(file_), 8);
  EXPECT_EQ(OtherName(8), "eighth");
  EXPECT_EQ(OtherCount(), 3);
}

TEST_P(FormNumberingTest, CancelledAddRemovesItsPlaceholderAndTheNumberIsReused) {
  AddOther(5);
  OpenedFile list(file_);
  int whileOpen = 0;
  int holdCode = 0;
  Feed(Checkpoint([&](HeadlessBackend&) {
         whileOpen = OtherCount();
         other().HoldNext(mine_, 0);
         SetNumberIn(mine_, 6);
         other().GetByKey(mine_, *GetParam().key);
         holdCode = other().ErrorCode();
       }) +
       Keys("dropped") + key::Esc);
  EXPECT_EQ(Add(), Outcome::NotDone);
  EXPECT_EQ(whileOpen, 2);        // the placeholder reserved number 6
  EXPECT_EQ(holdCode, kErrHeld);  // and the form held it
  EXPECT_EQ(OtherCount(), 1);
  EXPECT_EQ(OtherName(6), "<none>");

  Feed(Keys("kept") + key::Alt('O'));
  EXPECT_EQ(Add(), Outcome::Done);
  EXPECT_EQ(NumberIn(file_), 6);
  EXPECT_EQ(OtherName(6), "kept");
}

TEST_P(FormNumberingTest, TwoStationsAddingAtOnceGetDifferentNumbers) {
  OpenedFile list(file_);
  // The other station is first: its placeholder, held, has number 1.
  AddOther(1, /*hold=*/true);
  Feed(Keys("second") + key::Alt('O'));
  EXPECT_EQ(Add(), Outcome::Done);
  EXPECT_EQ(NumberIn(file_), 2);
  other().ReleaseRecord(mine_);

  // This station is first: while its form is open the other station finds number 3 taken.
  int addSame = 0;
  Feed(Checkpoint([&](HeadlessBackend&) {
         ClearVariable(mine_.buffer, mine_.fields, ClearMode::Highest);
         other().SetKeyValue(mine_, *GetParam().key);
         other().PreviousRecord(mine_);
         ASSERT_EQ(other().ErrorCode(), 0);
         EXPECT_EQ(NumberIn(mine_), 3);
         const std::int32_t taken = NumberIn(mine_);
         ClearVariable(mine_.buffer, mine_.fields, ClearMode::Blank);
         SetNumberIn(mine_, taken);
         other().AddRecord(mine_);
         addSame = other().ErrorCode();
         AddOther(taken + 1);
       }) +
       Keys("third") + key::Alt('O'));
  EXPECT_EQ(Add(), Outcome::Done);
  EXPECT_EQ(addSame, kErrDuplicate);
  EXPECT_EQ(NumberIn(file_), 3);
  EXPECT_EQ(OtherName(3), "third");
  EXPECT_EQ(OtherName(4), "");
  EXPECT_EQ(OtherCount(), 4);
}

// A record at the highest number (a typed or copied number) must not block every add: the
// lowest free number above zero is given instead, past records at zero and below.
TEST_P(FormNumberingTest, HighestNumberTakenGivesTheLowestFreeNumber) {
  const std::int32_t top = GetParam().highest;
  struct Case {
    std::vector<std::int32_t> taken;
    std::int32_t expected;
  };
  const Case cases[] = {
      {{top}, 1},
      {{0, -4, 1, 2, 3, 5, top}, 4},
      {{1, 2, top - 1, top}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.taken));
    for (std::int32_t n : c.taken) AddOther(n);
    {
      OpenedFile list(file_);
      Feed(Keys("free") + key::Alt('O'));
      EXPECT_EQ(Add(), Outcome::Done);
      EXPECT_EQ(NumberIn(file_), c.expected);
    }
    EXPECT_EQ(OtherName(c.expected), "free");
    EXPECT_EQ(OtherCount(), static_cast<int>(c.taken.size()) + 1);
    for (std::int32_t n : c.taken) DeleteOther(n);
    DeleteOther(c.expected);
  }
}

// Only a file that holds every number from 1 to the highest is full. Filled for short
// numbers only: a long's numbers cannot all be written.
class FullFileTest : public FormNumberingTest {};

TEST_P(FullFileTest, SaysSoAndAddsNothing) {
  other().BeginTransaction(0, {&mine_});
  for (std::int32_t n = 1; n <= GetParam().highest; ++n) AddOther(n);
  other().CommitTransaction();
  ASSERT_EQ(other().ErrorCode(), 0);
  OpenedFile list(file_);
  std::string message;
  Feed(Capture(message) + key::Enter);
  EXPECT_EQ(Add(), Outcome::NotDone);
  EXPECT_TRUE(screen().ScriptDone());
  EXPECT_EQ(MessageLines(message),
            (Lines{"The highest possible number is in use.",
                   std::string("No record can be added to the file: ") + file_.name.data(),
                   "Highest number: " + std::to_string(GetParam().highest)}));
  EXPECT_EQ(OtherCount(), GetParam().highest);
}

// A signal that asks the program to end unwinds the form as Cancel would: its placeholder is
// gone and nothing stays held, whatever the user had typed.
TEST_P(FormNumberingTest, StopRequestedWhileAddingRemovesThePlaceholder) {
  AddOther(5);
  OpenedFile list(file_);
  Feed(Keys("half") + Checkpoint([](HeadlessBackend&) { RequestStop(SIGTERM); }) + key::Tab +
       key::Tab);
  int signal = 0;
  try {
    Add();
  } catch (const ProgramStop& stop) {
    signal = stop.signal;
  }
  RequestStop(0);
  EXPECT_EQ(signal, SIGTERM);
  EXPECT_EQ(OtherCount(), 1);
  EXPECT_EQ(OtherName(6), "<none>");
  // Nothing held: the other station can take number 5's hold and add number 6 itself.
  other().HoldNext(mine_, 0);
  SetNumberIn(mine_, 5);
  other().GetByKey(mine_, *GetParam().key);
  EXPECT_EQ(other().ErrorCode(), 0);
  other().ReleaseRecord(mine_);
  AddOther(6);
}

const NumberedFile kNumberedFiles[] = {
    {"LongNumbers", &TICKET, &kTicketKeys[0], std::numeric_limits<std::int32_t>::max(),
     RunNumbered<TicketRecord>},
    {"ShortNumbers", &PRODUCT, &PRO_ITEMKEY, std::numeric_limits<std::int16_t>::max(),
     RunNumbered<ProductRecord>},
};
INSTANTIATE_TEST_SUITE_P(Files, FormNumberingTest, ::testing::ValuesIn(kNumberedFiles),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Files, FullFileTest, ::testing::Values(kNumberedFiles[1]),
                         [](const auto& info) { return std::string(info.param.name); });

// A placeholder that collides on a unique key other than the number's: DuplicateKey sees
// nothing, so the form retries the same number. The first collision passes without a word,
// the second and later ones say so, and the form gives up instead of trying for ever.
TEST_F(FormTest, RepeatedCollisionOnOneNumberIsReportedAndEndsTheForm) {
  const NumberedFile clash{"Clash", &CLASH, &kClashKeys[0], 0, RunNumbered<TicketRecord>};
  OpenedFile list(CLASH);
  ClearVariable(CLASH.buffer, CLASH.fields, ClearMode::Blank);
  TIC.NUMBER = 1;
  AddRecord(CLASH);  // its blank code is what every placeholder repeats
  ASSERT_EQ(ErrorCode(), 0);
  std::string message;
  Feed(Capture(message) + key::Enter + key::Enter + key::Enter);
  SetPendingKey(AddRequest);
  clash.run(clash);
  EXPECT_TRUE(screen().ScriptDone());
  EXPECT_EQ(MessageLines(message), (Lines{"When adding a record, an unexplained",
                                          "Duplicate error was encountered.", ""}));
  EXPECT_EQ(RecordCount(CLASH), 1);
  EXPECT_EQ(FormResult(AddRequest, CLASH, kClashKeys[0]), Outcome::NotDone);
}

}  // namespace
}  // namespace gw::testing
