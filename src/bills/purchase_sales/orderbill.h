#pragma once

#include "bills/billdocument.h"
#include "core/tradeposting.h"

namespace vorta {

// Orders: what is agreed with a supplier ("Purchase Order") or a client ("Sales Order"). One
// implementation, parameterised by side. Audit carries out the settlement the order was saved
// with (SettleTypeFlag): 1 generates the audited receipt (delivery) and posts it, 2 the
// audited advance money bill, 3 both, the money bill paying the receipt in full. Anti-audit
// takes back what the audit generated, and is refused while another bill relies on it.
// Return orders ("Purchase Return Order", "Sales Return Order") run the same flow backwards:
// their goods bill is a return, their money bill negative.
const BillKind &PurchaseOrderKind();
const BillKind &SalesOrderKind();
const BillKind &PurchaseReturnOrderKind();
const BillKind &SalesReturnOrderKind();

QString CheckOrderBill(const BillDocument &bill, const TradeSide &side, bool returnOrder);
void AuditOrderBill(Connection &book, const BillDocument &bill, const TradeSide &side,
                    bool returnOrder);
void UnAuditOrderBill(Connection &book, const BillDocument &bill, const TradeSide &side,
                      bool returnOrder);
// The red reversal: what the audit generated is reversed by red copies of its own (unless it
// was reversed on its own already), from the ledger and at the figures of then.
void RedOrderBill(Connection &book, const BillDocument &bill, const QString &redNumber,
                  const TradeSide &side, bool returnOrder);

// The texts of a side, where the two differ.
struct OrderTexts
{
    const char *noPartner, *noWarehouse, *noLines, *noAdvance, *noAccount;
    const char *received; // anti-audit of an order without settlement that has moved goods
    const char *generatedPaid;
    const char *goodsMemo, *advanceMemo, *bothMemo;
    const char *redCopyMemo, *redGoodsMemo, *redAdvanceMemo, *redBothMemo;
};
const OrderTexts &OrderTextsOf(const TradeSide &side, bool returnOrder = false);

inline constexpr const char *OrderQuantityBelowReceivedMessage = "订货数量不能小于入库数量!";
inline constexpr const char *GeneratedInvalidedMessage
    = "The bill generated from this order has been invalided, unable to anti-audit!";
inline constexpr const char *GeneratedQuotedMessage
    = "The bill generated from this order is quoted by other bills, unable to anti-audit!";

} // namespace vorta
