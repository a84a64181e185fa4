#pragma once

#include <QString>

namespace vorta {

class BillDocument;
struct BillKind;

// What the purchase and sales kinds add to the bill framework: the settlement of orders and
// the paid option, with their columns and rights.

// The settlement of an order being entered (0 none, 1 goods, 2 money, 3 both), with its right;
// the refusal's text, empty when set.
QString SetSettlement(BillDocument &bill, int flag);
// A bill paid on itself (CollateType 1, PatchAmount its lines' Amount), with the right
// bCollate.
QString SetPaidOnBill(BillDocument &bill, bool paid);

// The trade columns in a kind's lists (what a red copy negates, a save keeps, a copy clears),
// the options' defaults, the paid amount written at save and the options' rights asked again
// at save.
void AddTradeColumns(BillKind &kind);

} // namespace vorta
