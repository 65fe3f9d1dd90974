#include "forms/automatic_numbering.h"

#include <cstring>
#include <limits>
#include <string>

#include "core/message_box.h"
#include "core/records.h"
#include "platform/error.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

constexpr int kPlaceholderWait = 4;  // HoldNext wait when reserving a new number

// A number that collides again and again on AddRecord, while DuplicateKey sees nothing, is a
// damaged or foreign unique key rather than another station racing for it; after this many
// collisions the form gives up instead of asking the user to acknowledge the same message
// for ever.
constexpr int kMostCollisions = 4;

void showUnreadable(int code) {
  PopString(MESSAGE_LINE1, "Unable to READ keyed record");
  PopString(MESSAGE_LINE2, "Cannot continue update....");
  PopString(MESSAGE_LINE3, "Error: " + std::to_string(code) + " " + ErrorText());
  MessageBox();
}

}  // namespace

AutomaticNumbering::AutomaticNumbering(const FileDecl& file, const KeyDesc& numberKey,
                                       int numberField, std::string_view fileLabel)
    : file_(file),
      key_(numberKey),
      field_(file.fields[static_cast<std::size_t>(numberField)]),
      fileLabel_(fileLabel) {}

bool AutomaticNumbering::AssignNextNumber() {
  NextNumber = 0;
  LastTried = 0;
  int collisions = 0;
  for (;;) {
    // The last record in the key's order holds the highest number. Positioning at the
    // highest value instead would pass over a record that holds that very value.
    SetKeyOrder(file_, key_);
    PreviousRecord(file_);
    const int code = ErrorCode();
    if (code == kErrNoRecord) {
      NextNumber = 1;
    } else if (code != 0) {
      showUnreadable(code);
      return false;
    } else {
      const std::int32_t highest = numberValue();
      if (highest < highestNumber()) {
        NextNumber = highest + 1;
      } else {
        // One more would wrap. One stray record at the top (a typed or copied number) must
        // not block every add: the lowest free number is given instead.
        NextNumber = lowestFreeNumber();
        if (NextNumber < 0) {
          showUnreadable(ErrorCode());
          return false;
        }
        if (NextNumber == 0) {
          PopString(MESSAGE_LINE1, "The highest possible number is in use.");
          PopString(MESSAGE_LINE2, Concat("No record can be added to the file: ", fileLabel_));
          PopString(MESSAGE_LINE3, "Highest number: " + std::to_string(highest));
          MessageBox();
          GetByPointer(file_, 0);  // nothing was added: the caller must not see the record read
          return false;
        }
      }
    }
    setNumber(NextNumber);
    if (DuplicateKey(file_, key_)) continue;

    ClearVariable(file_.buffer, file_.fields, ClearMode::Blank);
    setNumber(NextNumber);
    AddRecord(file_);
    const int added = ErrorCode();
    if (added == 0) {
      PlaceholderAdded = true;
      AssignString(PlaceholderPosition, KeyPosition(file_, key_));
      ResetToPosition(file_, key_, PlaceholderPosition.view());
      HoldNext(file_, kPlaceholderWait);
      NextRecord(file_);
      if (ReportFileError("Could not READ Record")) return false;
      // Should this station be killed while the user types, the next one to open the file
      // removes the placeholder. Without the note the add still works.
      MarkPlaceholder(file_);
      ClearError();
      return true;
    }
    if (added == kErrDuplicate) {
      if (numberValue() == LastTried) {
        ++collisions;
        SetMessageLines("When adding a record, an unexplained Duplicate", "error was encountered.",
                        "");
        MessageBox();
        if (collisions + 1 >= kMostCollisions) {
          GetByPointer(file_, 0);
          return false;
        }
      } else {
        LastTried = numberValue();  // a station racing for it: retry without a word
        collisions = 0;
      }
      continue;
    }
    if (ReportFileError("Record could not be ADDed")) return false;
  }
}

std::int32_t AutomaticNumbering::lowestFreeNumber() {
  ClearVariable(file_.buffer, file_.fields, ClearMode::Blank);
  setNumber(1);
  SetKeyValue(file_, key_);
  // One pass in number order from 1: the first number the records skip is free. It runs only
  // once the highest number is taken, and stops at the first gap.
  std::int32_t expected = 1;
  for (;;) {
    NextRecord(file_);
    if (ErrorCode() == kErrNoRecord) break;
    if (ErrorCode() != 0) return -1;
    const std::int32_t number = numberValue();
    if (number > expected) break;
    if (number == expected) {
      if (expected == highestNumber()) {
        expected = 0;  // every number from 1 up is taken
        break;
      }
      ++expected;
    }
  }
  GetByPointer(file_, 0);
  ClearError();
  return expected;
}

bool AutomaticNumbering::RemovePlaceholder() {
  ResetToPosition(file_, key_, PlaceholderPosition.view());
  NextRecord(file_);
  if (ReportFileError("Could not READ Record")) return false;
  if (!atPlaceholder()) {
    PlaceholderAdded = false;
    return true;
  }
  DeleteRecord(file_);
  if (ReportFileError("Record could not be Deleted")) return false;
  PlaceholderAdded = false;
  return true;
}

void AutomaticNumbering::RemovePlaceholderQuietly() {
  const ErrorState kept = CurrentError();
  ResetToPosition(file_, key_, PlaceholderPosition.view());
  if (ErrorCode() == 0) NextRecord(file_);
  if (ErrorCode() == 0 && atPlaceholder()) DeleteRecord(file_);
  PlaceholderAdded = false;
  SetError(kept);
}

bool AutomaticNumbering::atPlaceholder() const {
  return CompareStrings(KeyPosition(file_, key_), PlaceholderPosition.view()) == 0;
}

std::int32_t AutomaticNumbering::numberValue() const {
  const unsigned char* at = file_.buffer.data() + field_.offset;
  if (field_.type == FieldType::Short) {
    Short s;
    std::memcpy(s.b, at, sizeof s.b);
    return static_cast<std::int16_t>(s);
  }
  Long l;
  std::memcpy(l.b, at, sizeof l.b);
  return static_cast<std::int32_t>(l);
}

void AutomaticNumbering::setNumber(std::int32_t value) {
  unsigned char* at = file_.buffer.data() + field_.offset;
  if (field_.type == FieldType::Short) {
    Short s;
    s = static_cast<std::int16_t>(value);
    std::memcpy(at, s.b, sizeof s.b);
    return;
  }
  Long l;
  l = value;
  std::memcpy(at, l.b, sizeof l.b);
}

std::int32_t AutomaticNumbering::highestNumber() const {
  return field_.type == FieldType::Short ? std::numeric_limits<std::int16_t>::max()
                                         : std::numeric_limits<std::int32_t>::max();
}

}  // namespace gw
