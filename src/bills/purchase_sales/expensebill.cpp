/*
 * Posts expense bills for both trade sides from the stored header row, never the window's copy.
 * readExpense loads the row, signOf turns its type into the direction of the partner's open
 * balance, and audit, anti-audit and red reversal move that balance. When the bill is paid on its
 * face, payOnBill also writes an audited money bill, and anti-audit or reversal takes that money
 * bill back. expenseKind builds each side's BillKind once and binds these four operations to it.
 * SetExpenseItem and SetExpenseAmount edit the lines in the window.
 */
#include "bills/purchase_sales/expensebill.h"
#include "bills/purchase_sales/tradeoptions.h"

#include "bills/posting.h"
#include "bills/purchase_sales/checkbill.h"
#include "core/dbroutines.h"
#include "platform/connection.h"
#include "platform/dataset.h"
#include "platform/money.h"

namespace vorta {

namespace {

// Turns the UTF-8 text constants into QString, so the English and Chinese texts come out the same.
QString expenseText(const char *s)
{
    return QString::fromUtf8(s);
}

// A null value, or one that is only whitespace, counts as blank: "  " is blank, but 0 is not,
// because its text is "0".
bool blankValue(const QVariant &v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}

// The header fields that the postings decide on. When no stored row matches the number, every
// field keeps its default, so signOf gives 0 and nothing moves.
struct StoredExpense
{
    QString partner, account, moneyBill;
    // 1 to 3 as ExpenseTypeOf matches the stored text; 0 when the text matches none of them.
    int type = 0;
    bool paid = false;
    double amount = 0;
    QDateTime orderDate;
    QString department, employee;
};

// The column and table names come from the side, so one query serves both the supplier and the
// client tables.
StoredExpense readExpense(Connection &book, const TradeSide &side, const QString &number)
{
    Query q = book.exec(QStringLiteral("SELECT %1, RePayType, %2, ExpenseType, "
                                       "COALESCE(CollateType,0), COALESCE(Amount,0), "
                                       "OrderDate, DepartmentNo, EmployeeNo FROM %3 WHERE "
                                       "OrderNo=:n")
                            .arg(side.partnerKey, side.moneyLink, side.expenseTable),
                        {{QStringLiteral("n"), number}});
    StoredExpense e;
    if (q.next()) {
        e.partner = q.value(0).toString();
        e.account = q.value(1).toString();
        e.moneyBill = q.value(2).toString();
        // The type is stored as its display text, so it is mapped back to a number through the
        // side's type list.
        e.type = ExpenseTypeOf(side, q.value(3).toString());
        // COALESCE makes a null CollateType read as unpaid; any nonzero value counts as paid on
        // the bill.
        e.paid = q.value(4).toInt() != 0;
        e.amount = q.value(5).toDouble();
        e.orderDate = q.value(6).toDateTime();
        e.department = q.value(7).toString();
        e.employee = q.value(8).toString();
    }
    return e;
}

// Which way a type moves the partner's open balance: the purchase side owes the supplier for
// type 1; on the sales side type 1 lowers what the client owes.
double signOf(const TradeSide &side, int type)
{
    // For example, purchase type 1 gives +1 (we owe the supplier) and sales type 1 gives −1. Type
    // 3 and an unknown type 0 give 0.
    if (type == 1)
        return side.sales ? -1 : 1;
    if (type == 2)
        return side.sales ? 1 : -1;
    return 0;
}

// The audited money bill that pays the expense bill `settles` for `amount`, and its postings:
// the open balance the expense raised is settled at once and the account moves.
void payOnBill(Connection &book, const BillDocument &bill, const TradeSide &side,
               const StoredExpense &e, const QString &settles, double amount, const QString &memo)
{
    // The money bill takes its partner, department, employee, account and date from the expense,
    // so it posts against the same partner and account.
    GeneratedMoneyBill m;
    m.partner = e.partner;
    m.department = e.department;
    m.employee = e.employee;
    m.operatorName = bill.session().UserName;
    m.account = e.account;
    m.orderDate = e.orderDate;
    // Pay type 1 is one that PayTypeSettles accepts, so the generated bill counts as settling a
    // bill.
    m.payType = 1;
    m.amount = amount;
    m.billOrderNo = settles;
    m.settles = settles;
    // TableType 2 makes settledTable point at the expense table, not the check table, when this
    // settlement is looked up.
    m.tableType = 2;
    m.memo = memo;
    m.checkMan = bill.session().UserName;
    // It is written already audited: the current user is the checker and the date is the server's
    // time, not the workstation's.
    m.checkDate = GetServerTime(book);
    // This link is what generatedFrom in the money-bill code finds, so anti-auditing the generated
    // money bill on its own is refused.
    m.link = {side.expenseTable, side.moneyLink, settles};
    GenerateMoneyBill(book, bill.session(), side, m);
}

// Builds one side's kind. Only the kind code, the search picker and the red memo differ by side;
// everything else comes from TradeSide.
BillKind expenseKind(const TradeSide &side)
{
    BillKind k
        = DescribedKind(side.sales ? QStringLiteral("XSExpens") : QStringLiteral("JHExpense"));
    k.searchPicker = side.sales ? QStringLiteral("TfrmSelectXSExpense")
                                : QStringLiteral("TfrmSelectJHExpense");
    k.footer = {QStringLiteral("ExpenseName"), QStringLiteral("Amount")};
    k.headerTotals = {QStringLiteral("Amount")};
    // A new bill starts with the first type text, so it is type 1 until the operator changes it.
    k.newHeader = {{QStringLiteral("ExpenseType"), expenseText(ExpenseTextsOf(side).types[0])}};
    k.redMemo = side.sales ? QStringLiteral("Invalided bill [%1]")
                           : QStringLiteral("Invalided Bill [%1]");
    // The money-bill link is one of the fields that a copy clears and a save keeps, so a copied
    // bill never points at the original's money bill.
    k.copyClears << side.moneyLink;
    k.keptOnSave << side.moneyLink;
    k.copyClearsLines = {};
    // The operations are bound together with this side, so each call gets the TradeSide that the
    // kind was made for.
    BindSideOperations(k, side,
                       {CheckExpenseBill, AuditExpenseBill, UnAuditExpenseBill, RedExpenseBill});
    AddTradeColumns(k);
    return k;
}

} // namespace

// Two fixed tables, chosen by side.sales. The order of types gives the numbers that ExpenseTypeOf
// returns.
const ExpenseTexts &ExpenseTextsOf(const TradeSide &side)
{
    static const ExpenseTexts purchase {
        "The supplier can not be empty! ",
        "The Expense Type can not be empty! ",
        "Please choose the Payment account when you pay for the money! ",
        "The bill has paid, unable to anti-audit!",
        "The payment generated from this bill has been invalided, unable to anti-audit!",
        "The bill is generated from Paid  of Purchase Expense Bill  '%1'",
        "The bill is generated from Paid  of Invalided Purchase Expense Bill  '%1'",
        {"supplier pay on behalf of us", "we pay on behalf of supplier", "self-operation fee"}};
    static const ExpenseTexts sales {
        "The Client can not be empty! ",
        "The the Expense type can not be empty! ",
        "Please choose the Gathering account when you  receive the money! ",
        "The bill has received  payment, unable to anti-audit!",
        "The receipt generated from this bill has been invalided, unable to anti-audit!",
        "The bill is generated from Gathering  of Sales Expense Bill  '%1'",
        "The bill is generated from Gathering  of invalided Sales Expense Bill  '%1'",
        {"client pay on behalf of us", "we pay on behalf of client", "self-operation fee"}};
    return side.sales ? sales : purchase;
}

// Compares the trimmed text with each of the side's type texts and returns its position plus one.
// For example, " self-operation fee " gives 3 on either side, and a sales type text on the
// purchase side gives 0.
int ExpenseTypeOf(const TradeSide &side, const QString &text)
{
    const QString t = text.trimmed();
    for (int i = 0; i < 3; ++i)
        if (t == expenseText(ExpenseTextsOf(side).types[i]))
            return i + 1;
    return 0;
}

const BillKind &PurchaseExpenseKind()
{
    static const BillKind kind = expenseKind(PurchaseSide());
    return kind;
}

const BillKind &SalesExpenseKind()
{
    static const BillKind kind = expenseKind(SalesSide());
    return kind;
}

const BillKind &ExpenseKind(const TradeSide &side)
{
    return side.sales ? SalesExpenseKind() : PurchaseExpenseKind();
}

// Checks in order: date, partner, type, at least one counting line, then the account. Only the
// first failure is reported.
QString CheckExpenseBill(const BillDocument &bill, const TradeSide &side)
{
    const ExpenseTexts &t = ExpenseTextsOf(side);
    if (blankValue(bill.header(QStringLiteral("OrderDate"))))
        return expenseText(NoBillDateMessage);
    if (blankValue(bill.header(side.partnerKey)))
        return expenseText(t.noPartner);
    if (ExpenseTypeOf(side, bill.header(QStringLiteral("ExpenseType")).toString()) == 0)
        return expenseText(t.noType);
    bool anyLine = false;
    // Stops at the first line that counts, since one is enough.
    for (int r = 0; r < bill.dtsDetail.rowCount() && !anyLine; ++r)
        anyLine = bill.lineCounts(r);
    if (!anyLine)
        return expenseText(NoLinesMessage);
    // An account is needed only when the bill is paid on its face (CollateType 1).
    if (bill.header(QStringLiteral("CollateType")).toInt() == 1
        && blankValue(bill.header(QStringLiteral("RePayType"))))
        return expenseText(t.noAccount);
    return {};
}

// Example, purchase type 1 with amount 100: the supplier's open balance goes up by 100. If the
// bill is paid, a money bill for 100 settles it at once and moves the account.
void AuditExpenseBill(Connection &book, const BillDocument &bill, const TradeSide &side)
{
    const QString number = bill.strMTableIDValue;
    const StoredExpense e = readExpense(book, side, number);
    const double owed = signOf(side, e.type) * e.amount;
    // The type-3 check comes after owed is computed, but it returns before any posting.
    if (e.type == 3)
        return; // the company's own cost moves nothing
    AddPartnerOpen(book, side, e.partner, owed);
    if (!e.paid)
        return;
    payOnBill(book, bill, side, e, number, owed,
              expenseText(ExpenseTextsOf(side).paidMemo).arg(number));
    // Settled with the sign of what it left owing, as money bills settle it: a reversal of the
    // money bill alone then brings it back to open.
    SetPaid(book, side.expenseTable, number, true, owed);
}

// Takes back exactly what audit posted, in reverse: first the generated money bill, then the open
// balance.
void UnAuditExpenseBill(Connection &book, const BillDocument &bill, const TradeSide &side)
{
    const ExpenseTexts &t = ExpenseTextsOf(side);
    const QString number = bill.strMTableIDValue;
    const StoredExpense e = readExpense(book, side, number);
    // An unpaid bill that another money bill has already settled, in full or in part (PayAmount or
    // AdjustAmount nonzero), cannot be taken back until that settlement is undone.
    if (!e.paid
        && book.scalar(QStringLiteral("SELECT OrderNo FROM %1 WHERE OrderNo=:n AND "
                                      "(COALESCE(PayAmount,0)<>0 OR COALESCE(AdjustAmount,0)<>0)")
                           .arg(side.expenseTable),
                       {{QStringLiteral("n"), number}})
               .isValid())
        throw PostingRefused(expenseText(t.settled));
    if (e.type == 3)
        return;
    const double owed = signOf(side, e.type) * e.amount;
    if (e.paid && !e.moneyBill.isEmpty()) {
        // Its money bill reversed on its own already gave the account back: taking the
        // expense back as well would move the account twice.
        if (IsBillFlagSet(book, side.moneyTable, QStringLiteral("HasRed"), e.moneyBill))
            throw PostingRefused(expenseText(t.moneyInvalided));
        if (!UndoGeneratedMoneyBill(book, side, e.moneyBill, number, MoneyPosting::Balances,
                                    {side.expenseTable, side.moneyLink, number}))
            throw PostingRefused(expenseText(t.moneyInvalided));
        // The settled amount written at audit goes back to 0, and the paid flag stays as it was.
        SetPaid(book, side.expenseTable, number, true, 0);
    }
    // Reverses audit's move with the opposite sign, for example −100 for the purchase type-1 bill
    // of 100.
    AddPartnerOpen(book, side, e.partner, -owed);
}

// Reverses the bill through its red copy, whose stored amount is the negative of the original's.
void RedExpenseBill(Connection &book, const BillDocument &bill, const QString &redNumber,
                    const TradeSide &side)
{
    const QString number = bill.strMTableIDValue;
    const StoredExpense e = readExpense(book, side, number);
    StoredExpense red = readExpense(book, side, redNumber);
    if (e.type == 3)
        return;
    // Example, purchase type 1 with A = 100: owed = 1 × −100, so the supplier's open balance drops
    // by 100.
    const double owed = signOf(side, e.type) * red.amount; // red.amount = − A
    AddPartnerOpen(book, side, e.partner, owed);
    if (!e.paid || e.moneyBill.isEmpty())
        return;
    // The money bill reversed on its own already: the open balance alone goes back.
    if (book.execAffected(QStringLiteral("UPDATE %1 SET HasRed=1 WHERE OrderNo=:p AND "
                                         "COALESCE(CheckFlag,0)=1 AND COALESCE(HasRed,0)=0")
                              .arg(side.moneyTable),
                          {{QStringLiteral("p"), e.moneyBill}})
        != 1)
        return;
    // The red money bill pays through the original's account, so the money comes back where it
    // left.
    red.account = e.account;
    payOnBill(book, bill, side, red, redNumber, owed,
              expenseText(ExpenseTextsOf(side).redPaidMemo).arg(number));
    // The red copy is recorded as settled by the red money bill, with the same negative amount.
    SetPaid(book, side.expenseTable, redNumber, true, owed);
}

// Looks the trimmed code up in JBExpense. When nothing matches, the line is left untouched.
bool SetExpenseItem(BillDocument &bill, int row, const QString &code)
{
    Query q = bill.book().exec(QStringLiteral("SELECT ExpenseNo, ExpenseCode, ExpenseName "
                                              "FROM JBExpense WHERE ExpenseCode=:c"),
                               {{QStringLiteral("c"), code.trimmed()}});
    if (!q.next())
        return false;
    // Edits a copy of the line and writes it back with setLine, so the three item fields change
    // together.
    BillLine l = bill.line(row);
    SetLineValue(l, QStringLiteral("ExpenseNo"), q.value(0));
    SetLineValue(l, QStringLiteral("ExpenseCode"), q.value(1));
    SetLineValue(l, QStringLiteral("ExpenseName"), q.value(2));
    bill.setLine(row, l);
    return true;
}

void SetExpenseAmount(BillDocument &bill, int row, double amount)
{
    BillLine l = bill.line(row);
    // Only rounded to money; no quantity or price is involved.
    SetLineValue(l, QStringLiteral("Amount"), RoundMoney(amount));
    bill.setLine(row, l);
}

} // namespace vorta
