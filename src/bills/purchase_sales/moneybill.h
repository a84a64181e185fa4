#pragma once

#include "bills/billdocument.h"
#include "core/tradeposting.h"
#include "reports/filtercondition.h"

namespace vorta {

// Payment bills ("Payment Bill", money paid to a supplier) and gathering bills ("Gathering
// Bill", money received from a client): one implementation, parameterised by side. A money
// bill's PayType says what it does: 1 settles open bills, 2 books an advance, 3 offsets the
// advance against open bills, 4 turns open balance into advance, 5 records money paid
// directly. Its lines, for types 1 and 3 only, each settle one receipt (delivery) or expense
// bill. Audit posts the partner's balances, the account and the settled bills; anti-audit
// and red reversal undo exactly that.
const BillKind &PaymentKind();
const BillKind &GatheringKind();
const BillKind &MoneyBillKind(const TradeSide &side);

struct MoneyBillTexts
{
    const char *noPartner, *noType, *noAccount, *noAmount, *notEqual;
    const char *importNotEditing, *importNoPartner, *imported, *allotNoAmount;
    const char *fromBill, *fromOrder, *fromReturnOrder, *fromExpense;
    const char *payTypes[5];
};
const MoneyBillTexts &MoneyBillTextsOf(const TradeSide &side);

QString CheckMoneyBill(const BillDocument &bill, const TradeSide &side);
void AuditMoneyBill(Connection &book, const BillDocument &bill, const TradeSide &side);
void UnAuditMoneyBill(Connection &book, const BillDocument &bill, const TradeSide &side);
void RedMoneyBill(Connection &book, const BillDocument &bill, const QString &redNumber,
                  const TradeSide &side);

// The pay type chosen while editing: types 3 and 4 move no money, so the account goes; types
// 2, 4 and 5 settle no bills, so the lines go.
void SetPayType(BillDocument &bill, int payType);
bool PayTypeSettles(int payType); // 1 and 3
bool PayTypeHasAccount(int payType); // not 3 nor 4

// The open bills of the partner a money bill may settle: audited, neither red copies nor
// reversed, with more due than settled so far. The list's dictionary entry by side.
QString OpenBillsDataNo(const TradeSide &side);
BuiltCondition OpenBillsCondition(const TradeSide &side, const QString &partner);
// Checks before the open-bill list is shown ("Import"): the refusal, empty when it may.
QString CanImportOpenBills(const BillDocument &bill, const TradeSide &side);
// Rows of the open-bill list as lines: each settles what its bill has open. A bill already
// on the lines is skipped with a hint; the hints come back.
QStringList ImportOpenBills(BillDocument &bill, const TradeSide &side, const DataSet &rows,
                            const QList<int> &chosen);
// "Auto allot": the header's amount over the lines from the first, each up to what its bill
// has open; what is left stays unallotted. The refusal's text, empty when done.
QString AutoAllot(BillDocument &bill, const TradeSide &side);

inline constexpr const char *NotSettleableMessage
    = "The bill [%1] is not an audited bill that is still open: it cannot be settled.";
inline constexpr const char *NoLinesForTypeMessage
    = "This payment type settles no bills: the bill list must be empty.";
inline constexpr const char *OverSettledMessage
    = "The bill [%1] has only %2 left to settle, but this bill settles %3 of it.";

} // namespace vorta
