#pragma once

#include "bills/billdocument.h"
#include "core/tradeposting.h"

namespace vorta {

// Expense bills: costs around the trade with a supplier ("Purchase Expense Bill") or a client
// ("Sales Expense Bill"), one implementation parameterised by side. Type 1: the partner paid a
// cost for the company (the company owes it); type 2: the company paid for the partner (the
// partner owes it); type 3: the company's own cost, which posts nothing. Audit moves the
// partner's open balance, or, paid on the bill, writes the audited money bill that pays it
// and moves the account at once.
const BillKind &PurchaseExpenseKind();
const BillKind &SalesExpenseKind();
const BillKind &ExpenseKind(const TradeSide &side);

struct ExpenseTexts
{
    const char *noPartner, *noType, *noAccount, *settled, *moneyInvalided;
    const char *paidMemo, *redPaidMemo;
    const char *types[3];
};
const ExpenseTexts &ExpenseTextsOf(const TradeSide &side);
// The type of a stored or typed text (blanks trimmed): 1, 2 or 3; 0 for none.
int ExpenseTypeOf(const TradeSide &side, const QString &text);

QString CheckExpenseBill(const BillDocument &bill, const TradeSide &side);
void AuditExpenseBill(Connection &book, const BillDocument &bill, const TradeSide &side);
void UnAuditExpenseBill(Connection &book, const BillDocument &bill, const TradeSide &side);
void RedExpenseBill(Connection &book, const BillDocument &bill, const QString &redNumber,
                    const TradeSide &side);

// An item typed into a line by its code: false when no item has that code.
bool SetExpenseItem(BillDocument &bill, int row, const QString &code);
// A line's amount, as typed: no goods arithmetic follows it.
void SetExpenseAmount(BillDocument &bill, int row, double amount);

} // namespace vorta
