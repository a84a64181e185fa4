#pragma once

#include "bills/billdocument.h"

namespace vorta {

// The purchase receipt ("Purchase Bill"): goods received from a supplier into a warehouse,
// or returned to it (InOutTypeNo 2). Its audit posts stock, cost and the payable (and, paid
// on the bill, the payment); anti-audit and red reversal undo exactly that.
const BillKind &PurchaseReceiptKind();

void AuditPurchaseReceipt(Connection &book, const BillDocument &bill);
void UnAuditPurchaseReceipt(Connection &book, const BillDocument &bill);
void RedPurchaseReceipt(Connection &book, const BillDocument &bill, const QString &redNumber);

// The checks of a receipt before it is saved, in the order the operator corrects them.
QString CheckPurchaseReceipt(const BillDocument &bill);

inline constexpr const char *NoBillDateMessage = "Billing date can not be empty!";
inline constexpr const char *NoSupplierMessage = "The supplier can not be empty! ";
inline constexpr const char *NoWarehouseMessage = "The warehouse can not be empty!";
inline constexpr const char *NoLinesMessage = "Bill list can not be empty! ";
inline constexpr const char *SourceFinishedMessage
    = "The purchase order quoted in this bill is completed, and can't re-enter stocks";
inline constexpr const char *SourceStoppedMessage
    = "The purchase order quoted in this bill is stopped, and can't re-enter stocks";
inline constexpr const char *ReceiptPaidMessage = "The Bill has paid, unable to anti-audit!";
inline constexpr const char *ReceiptFromOrderMessage
    = "The bill is generated from the Purchase Order,unable to anti-audit!";
inline constexpr const char *NoPayAccountMessage
    = "Please choose the payment account when you pay for the money! ";

} // namespace vorta
