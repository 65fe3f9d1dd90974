// The automatic numbering of the customer, product and order forms: a new record's number is
// reserved by adding a blank placeholder that carries only that number, held by the form from
// its creation until the form closes, so that two stations adding at once never receive the
// same number and a cancelled add gives its number back.
//
// What stays true:
//   - Numbers never wrap and never loop: the next number is one more than that of the last
//     record in the number key; when that is already the field's highest value it is the
//     lowest free number above zero, and only when none is free does the form say so and
//     close without adding. A number that keeps colliding on AddRecord although no record
//     holds it (another unique key of the file) is reported from its second collision and
//     given up after the fourth. Both exits leave no record current (NotDone).
//   - Only the placeholder itself is ever deleted, never a record read in its place.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/data/datafile.h"
#include "platform/text/fields.h"

namespace gw {

class AutomaticNumbering {
 public:
  // Numbers the field `numberField` (a Short or a Long of `file`) in `numberKey`;
  // `fileLabel` names the file when every number is in use.
  AutomaticNumbering(const FileDecl& file, const KeyDesc& numberKey, int numberField,
                     std::string_view fileLabel);

  // Adds the placeholder with the next number and holds it; the record buffer holds it after.
  // False when no number could be reserved (the user has been told): the form closes.
  bool AssignNextNumber();
  // Deletes the placeholder (Cancel). False when the file failed and the failure was
  // reported: the form closes.
  bool RemovePlaceholder();
  // The same without a message and keeping the error register, for a form left by an
  // exception. Should the delete fail, the placeholder's note lets the next station to open
  // the file remove it.
  void RemovePlaceholderQuietly();

  // The form's locals of numbering, as the forms name them.
  std::int32_t NextNumber = 0;
  std::int32_t LastTried = 0;
  bool PlaceholderAdded = false;
  Text<255> PlaceholderPosition{};

 private:
  // The lowest number above zero no record holds; 0 when all are taken, -1 on a read error.
  std::int32_t lowestFreeNumber();
  std::int32_t numberValue() const;
  void setNumber(std::int32_t value);
  std::int32_t highestNumber() const;
  bool atPlaceholder() const;  // the current record is the placeholder itself

  const FileDecl& file_;
  const KeyDesc& key_;
  const FieldDesc& field_;
  std::string_view fileLabel_;
};

}  // namespace gw
