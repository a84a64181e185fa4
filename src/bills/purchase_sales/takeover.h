#pragma once

#include "bills/billdocument.h"
#include "core/tradeposting.h"
#include "reports/filtercondition.h"

namespace vorta {

class Dialect;
struct SourcePicker;

// Taking the open lines of an audited order over into a new bill of the same side: a receipt
// (delivery) from an order, or from a return order when the bill is a return, and a return
// order from what an order has received (delivered). The values are computed here, never by
// the line rules, so no price is proposed over the order's.

// May the bill take lines over now? The refusal's text, empty when it may.
QString CanTakeOver(const BillDocument &bill, const TradeSide &side, bool intoReturnOrder);
// The list the operator chooses the source from, and its condition under the bill's header:
// the partner and warehouse when chosen, audited, neither stopped nor reversed, and for a
// receipt (delivery) not yet completed.
const SourcePicker &TakeOverPicker(const BillDocument &bill, const TradeSide &side,
                                   bool intoReturnOrder);
BuiltCondition TakeOverCondition(const BillDocument &bill, const TradeSide &side,
                                 bool intoReturnOrder);

// The lines of the source replace the bill's; the answer is a refusal or a hint (nothing was
// there to take), empty when taken.
QString TakeOverIntoCheckBill(BillDocument &bill, const TradeSide &side, const QString &number);
QString TakeOverIntoReturnOrder(BillDocument &bill, const TradeSide &side, const QString &number);
// One line (by its SerialNo) of the source appended to the bill's lines, as the whole take-over
// writes it; the row in *row. What the bill's header lacks (partner, warehouse, department,
// salesman, memo) comes from the source's, and the source must be of the bill's partner. Bills
// entered from files take their lines this way.
QString TakeOverLine(BillDocument &bill, const TradeSide &side, const QString &number, int serialNo,
                     bool intoReturnOrder, int *row = nullptr);

inline constexpr const char *NotEditingOrderMessage
    = "The bill is not in editor state! You can't choose order!";
inline constexpr const char *NotEditingReturnOrderMessage
    = "The bill is not in editor state! You can't choose order";
inline constexpr const char *NoPurchaseTypeMessage = "Please choose the Purchase Type!";
inline constexpr const char *NoSalesTypeMessage = "Please choose the Sales Type!";
inline constexpr const char *NothingReceivedMessage
    = "The goods under  this purchase order has not receipted in warehouse!";
inline constexpr const char *NoSuchSourceMessage
    = "Bill %1 is not an audited, open bill of the kind lines are taken over from.";
inline constexpr const char *NothingOpenOnLineMessage
    = "Line %2 of bill %1 has nothing left to take over.";
inline constexpr const char *OtherPartnerSourceMessage
    = "Bill %1 is another partner's: its lines cannot be taken over into this bill.";
inline constexpr const char *NothingDeliveredMessage
    = "The goods under  this purchase order has not delivered in warehouse!";

} // namespace vorta
