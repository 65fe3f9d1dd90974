// The write of one order line together with the stock it moves: one transaction over ITEM and
// PRODUCT writes the line (ITM) and books its quantity against the stock of the product it
// names, or of the two products a change moves it between. The item form calls it in place of
// its plain AddRecord, PutRecord or DeleteRecord.
//
// What stays true:
//   - The stock is booked exactly when the line is written: a write that fails or is refused
//     books nothing, and a line is booked once however often OK is pressed, since the form
//     closes after the write that succeeded.
//   - Each product is re-read under a hold inside the transaction and the line's change is
//     added to the on-hand figure as it stands in the file then, so two stations booking the
//     same product at once both count:
//         add     on hand - quantity
//         change  on hand + quantity as stored - new quantity (same product); otherwise the
//                 old product gets the stored quantity back and the new one gives the new
//                 quantity
//         delete  on hand + quantity as stored
//   - Of the product the line names after an add or a change, PRO.TAX and PRO.LABOR take what
//     the user typed on the form when it differs from what the form read (another station's
//     change of a figure the user left alone is kept); PRO.AVAIL becomes the new on-hand
//     figure (the line's quantity is off it now), and PRO.TAXAMOUNT the line's tax. Every other field
//     is the file's. A delete only gives the stock back.
//   - A line that names no product books nothing and is written all the same.
//   - A line is never added or changed for an order that is not in ORDERS (one another
//     station deleted meanwhile): that is looked at inside the transaction, and refused with
//     a message, nothing written or booked. ORDERS must be open too.
//   - A figure that would not fit its field refuses the write with a message; nothing is cut.
//   - Whatever the outcome, no product stays held, and unless the write succeeded PRO holds
//     the product as the form showed it again. ITEM and PRODUCT must be open.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "platform/text/number.h"

namespace gw {

enum class LineWrite : std::uint8_t { Add, Change, Delete };

// What the item form shows of the product the line names.
struct ProductOnForm {
  ProductRecord shown{};  // PRO as on the form, with the user's tax and labour
  Number taxAsRead;       // PRO.TAX and PRO.LABOR as the form read them from the file
  Number laborAsRead;
};

enum class Booking : std::uint8_t {
  Written,  // committed; ErrorCode is 0
  Refused,  // nothing written and a message shown (files or product locked, a figure out of
            // range); the user may press OK again
  Failed,   // nothing written; ErrorCode tells what failed, for the form's failed-write message
};

// Writes ITM to ITEM as `write` says and books its stock. storedLine is the line as the file
// holds it before the write (a change: the baseline its check confirmed; a delete: the line
// its check read); an add ignores it.
Booking WriteLineAndBookStock(LineWrite write, const ItemRecord& storedLine,
                              const ProductOnForm& product);

}  // namespace gw
