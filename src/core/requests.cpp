/*
 * Turns a file's key position into a form's outcome: an empty position means success after a
 * delete, failure after other requests.
 */
#include "core/requests.h"

namespace gw {

Outcome FormResult(KeyCode request, const FileDecl& file, const KeyDesc& key) {
  const bool recordCurrent = !KeyPosition(file, key).empty();
  if (request == DeleteRequest) return recordCurrent ? Outcome::NotDone : Outcome::Done;
  return recordCurrent ? Outcome::Done : Outcome::NotDone;
}

}  // namespace gw
