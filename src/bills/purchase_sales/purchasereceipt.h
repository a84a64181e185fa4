#pragma once

#include "bills/billdocument.h"

namespace vorta {

// The purchase receipt ("Purchase Bill"): goods received from a supplier into a warehouse,
// or returned to it (InOutTypeNo 2). Until audits post stock and payables it has no audit,
// anti-audit or reversal: an audit that posted nothing would lie about the stock.
const BillKind &PurchaseReceiptKind();

// The checks of a receipt before it is saved, in the order the operator corrects them.
QString CheckPurchaseReceipt(const BillDocument &bill);

inline constexpr const char *NoBillDateMessage = "Billing date can not be empty!";
inline constexpr const char *NoSupplierMessage = "The supplier can not be empty! ";
inline constexpr const char *NoWarehouseMessage = "The warehouse can not be empty!";
inline constexpr const char *NoLinesMessage = "Bill list can not be empty! ";
inline constexpr const char *NoPayAccountMessage
    = "Please choose the payment account when you pay for the money! ";

} // namespace vorta
