// The transactions that keep customers, their orders and the orders' lines consistent when
// CustomerForm or OrderForm changes or deletes an existing record. They run in place of the
// form's plain PutRecord or DeleteRecord, after its change or delete check:
//
//   CustomerChangeTransaction  opens ITEM, then ORDERS; locks CUSTOMER, ITEM, ORDERS. A changed
//                              account number moves every order of the old one to the new one.
//   CustomerDeleteTransaction  opens ORDERS; locks CUSTOMER, ORDERS. Refused while any order
//                              carries the customer's account number.
//   OrderChangeTransaction     opens ITEM; locks ORDERS, ITEM. A changed order number moves
//                              every line of the old one to the new one.
//   OrderDeleteTransaction     opens ITEM, then PRODUCT; locks ORDERS, ITEM, PRODUCT. The
//                              order's lines are deleted with it, and each gives its quantity
//                              back to its product's stock, as deleting the line alone does:
//                              on hand stays the starting stock less the lines that exist.
//
// What the caller must have done: the parent file (CUSTOMER or ORDERS) is open, and the
// parent's record is current in it, held by this station, with the user's edits in its global
// buffer (CUS or ORD). The number passed in is the linking value as it stood when the form
// opened (AccountNumberAtOpen, OrderNumberAtOpen); the screen of the form is the top one.
//
// What stays true:
//   - A transaction lives only inside one call, begun with the wait limit 2, and ends in
//     CommitTransaction or RollbackTransaction before the call returns. On every refusal and
//     failure it is rolled back, so the parent and every child are as they were before.
//   - Each cascade visits every child of the old value, although each rewrite moves the child
//     out of the range being scanned: the scan starts again at the old value after each one.
//     Deleting an order's lines touches no line of any other order.
//   - A child that cannot be rewritten or deleted, or a scan read that fails other than at the
//     end of the file, fails the whole transaction (the write-failed message, then the
//     rollback) instead of leaving an order or a line behind under a number that no longer
//     exists.
//   - The child files are opened with OpenDataFile and closed again only when this call
//     opened them. Their global buffers (ORD, ITM) serve as the scan buffers, so afterwards
//     they hold the last record scanned (and PRO the last product an order delete booked).
//   - The restricted-delete message is shown while the files are still locked and rolled back
//     after it; every other message is shown after the rollback.
//
// Each routine returns StayOnForm: true when it refused or failed (a message has been shown;
// the form selects its Cancel button and stays open). After a failed BeginTransaction only the
// Cancel field is left enabled on the top screen and selected. False after CommitTransaction;
// ErrorCode then tells the commit's outcome, which the form examines as after a plain write.
// After a failure ErrorCode holds the code of what failed (the begin, the write or the read);
// after the restricted-delete refusal it is 0.
#pragma once

#include <cstdint>

namespace gw {

bool CustomerChangeTransaction(std::int32_t accountNumberAtOpen, int cancelField);
bool CustomerDeleteTransaction(std::int32_t accountNumberAtOpen, int cancelField);
bool OrderChangeTransaction(std::int32_t orderNumberAtOpen, int cancelField);
bool OrderDeleteTransaction(std::int32_t orderNumberAtOpen, int cancelField);

}  // namespace gw
