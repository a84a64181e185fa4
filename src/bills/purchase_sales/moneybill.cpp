/*
 * Handles payment (purchase side) and gathering (sales side) money bills. Check validates the
 * header and lines. Audit locks and limits the bills the lines settle, posts those settlements and
 * then moves the balances and account. Anti-audit does the reverse unless another bill's audit
 * wrote the money bill, and red reversal posts the red copy's negative figures as an audit. Pay
 * types 1 and 3 settle bills through lines, and types 3 and 4 use no account. The window helpers
 * import open bills as lines and share the header amount out among them.
 */
#include "bills/purchase_sales/moneybill.h"
#include "bills/purchase_sales/tradeoptions.h"

#include "bills/posting.h"
#include "bills/purchase_sales/checkbill.h"
#include "platform/connection.h"
#include "platform/dataset.h"
#include "platform/money.h"

#include <QMap>

namespace vorta {

namespace {

// Turns the UTF-8 text constants into QString.
QString moneyText(const char *s)
{
    return QString::fromUtf8(s);
}

// Null, or only whitespace, counts as blank.
bool isBlankValue(const QVariant &v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}

// Rounds to whole cents, so comparisons ignore floating noise: 0.1 + 0.2 gives 30, the same as
// 0.3.
qint64 cents(double v)
{
    return qRound64(v * 100.0);
}

// The bills a money bill of the side settles, by the kind of the settled bill.
QString settledView(const TradeSide &side)
{
    return side.sales ? QStringLiteral("V_XSReceiveBill") : QStringLiteral("V_JHPayBill");
}

QString settledTable(const TradeSide &side, int tableType)
{
    // TableType 2 means an expense bill; any other value means a check bill.
    return tableType == 2 ? side.expenseTable : side.checkTable;
}

// What the postings decide on comes from the stored bill, never the window's copy.
struct StoredMoneyBill
{
    QString partner, account, billOrderNo;
    int payType = 0;
    double amount = 0, adjust = 0;
};

// Reads by the stored number. When no row is found, payType stays 0, so nothing is settled and the
// balances move by 0.
StoredMoneyBill readMoneyBill(Connection &book, const TradeSide &side, const QString &number)
{
    Query q = book.exec(QStringLiteral("SELECT %1, RePayType, COALESCE(PayType,0), "
                                       "COALESCE(Amount,0), COALESCE(TAdjustAmount,0), "
                                       "BillOrderNo FROM %2 WHERE OrderNo=:n")
                            .arg(side.partnerKey, side.moneyTable),
                        {{QStringLiteral("n"), number}});
    StoredMoneyBill m;
    if (q.next()) {
        m.partner = q.value(0).toString();
        m.account = q.value(1).toString();
        m.payType = q.value(2).toInt();
        m.amount = q.value(3).toDouble();
        m.adjust = q.value(4).toDouble();
        m.billOrderNo = q.value(5).toString();
    }
    return m;
}

// No bill is settled beyond what it has open. The settled bills are locked in key order
// first, so of two money bills settling the same bill in full only the first audit passes.
void checkSettlements(Connection &book, const TradeSide &side, const DataSet &lines)
{
    // Lines that settle the same bill add up into one entry. Any TableType other than 2 is folded
    // to 1, so such lines merge too.
    QMap<std::pair<QString, int>, double> asked; // (bill, TableType) → what this bill settles
    for (int r = 0; r < lines.rowCount(); ++r) {
        const QString settled = lines.value(r, QStringLiteral("PayOrderNo")).toString().trimmed();
        if (!settled.isEmpty())
            asked[{settled, lines.value(r, QStringLiteral("TableType")).toInt() == 2 ? 2 : 1}]
                += lines.value(r, QStringLiteral("NowCollated")).toDouble()
                + lines.value(r, QStringLiteral("Adjust")).toDouble();
    }
    // The locking query appends the dialect's FOR UPDATE suffix. QMap's sorted keys give every
    // audit the same lock order.
    for (auto it = asked.cbegin(); it != asked.cend(); ++it)
        book.exec(QStringLiteral("SELECT OrderNo FROM %1 WHERE OrderNo=:n%2")
                      .arg(settledTable(side, it.key().second), book.dialect().forUpdate()),
                  {{QStringLiteral("n"), it.key().first}});
    for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
        Query q = book.exec(
            QStringLiteral("SELECT NeedPayAmount, RealPayAmount, COALESCE(CheckFlag,0), "
                           "COALESCE(RedFlag,0)+COALESCE(HasRed,0), %1 FROM %2 WHERE "
                           "PDOrderNo=:n AND TableType=:t")
                .arg(side.partnerKey, settledView(side)),
            {{QStringLiteral("n"), it.key().first}, {QStringLiteral("t"), it.key().second}});
        // Refused when the settled bill is missing, not audited, or red or reversed.
        if (!q.next() || q.value(2).toInt() != 1 || q.value(3).toInt() != 0)
            throw PostingRefused(moneyText(NotSettleableMessage).arg(it.key().first));
        const double need = q.value(0).toDouble();
        const double before = q.value(1).toDouble();
        const double now = it.value();
        // Absolute amounts with the bill's own sign: a return is settled by negative lines.
        const bool wrongWay = (need >= 0) != (now >= 0) && cents(now) != 0;
        if (wrongWay || std::abs(cents(before + now)) > std::abs(cents(need)))
            throw PostingRefused(moneyText(OverSettledMessage)
                                     .arg(it.key().first,
                                          QString::number(RoundMoney(need - before), 'f', 2),
                                          QString::number(RoundMoney(now), 'f', 2)));
    }
}

// The source bill a generated money bill came from, and the text that sends its anti-audit
// there; empty when the money bill was entered on its own.
QString generatedFrom(Connection &book, const TradeSide &side, const QString &number,
                      const QString &billOrderNo)
{
    // A money bill with no BillOrderNo was entered on its own, so no source is searched.
    if (billOrderNo.isEmpty())
        return {};
    const MoneyBillTexts &t = MoneyBillTextsOf(side);
    const QString moneyColumn = side.moneyTable + QStringLiteral("OrderNO");
    const struct
    {
        QString table, link;
        const char *text;
    } sources[] = {
        {side.checkTable, side.moneyLink, t.fromBill},
        {side.orderTable, moneyColumn, t.fromOrder},
        {side.returnOrderTable, moneyColumn, t.fromReturnOrder},
        {side.expenseTable, side.moneyLink, t.fromExpense},
    };
    for (const auto &s : sources)
        if (book.scalar(QStringLiteral("SELECT OrderNo FROM %1 WHERE OrderNo=:b AND %2=:n")
                            .arg(s.table, s.link),
                        {{QStringLiteral("b"), billOrderNo}, {QStringLiteral("n"), number}})
                .isValid())
            return moneyText(s.text);
    return {};
}

// New bills start with pay type 1. TAdjustAmount is kept as the sum of the lines' Adjust.
// redHeader and redLines name the amount columns of the red copy, whose negative figures
// RedMoneyBill posts.
BillKind moneyKind(const TradeSide &side)
{
    BillKind k = DescribedKind(side.moneyKind);
    k.searchPicker
        = side.sales ? QStringLiteral("TfrmSelectXSPay") : QStringLiteral("TfrmSelectJHPay");
    k.footer = {QStringLiteral("PayOrderNo"),  QStringLiteral("NeedPayAmount"),
                QStringLiteral("Amount"),      QStringLiteral("RealPayAmount"),
                QStringLiteral("NowCollated"), QStringLiteral("Adjust")};
    k.headerSums = {{QStringLiteral("TAdjustAmount"), QStringLiteral("Adjust")}};
    k.newHeader = {{QStringLiteral("PayType"), 1}};
    k.redHeader = {QStringLiteral("Amount"), QStringLiteral("TAdjustAmount")};
    k.redLines
        = {QStringLiteral("NowCollated"), QStringLiteral("Adjust"), QStringLiteral("Amount")};
    k.copyClearsLines = {};
    BindSideOperations(k, side, {CheckMoneyBill, AuditMoneyBill, UnAuditMoneyBill, RedMoneyBill});
    AddTradeColumns(k);
    return k;
}

} // namespace

// Two fixed tables of texts, chosen by side.sales.
const MoneyBillTexts &MoneyBillTextsOf(const TradeSide &side)
{
    static const MoneyBillTexts purchase {
        "The supplier can not be empty! ",
        "Payment type can not be empty ",
        "Payment account can not be empty! ",
        "The payment amount is not input! ",
        "The payment amount must equal to the total amount of the payment list! ",
        "The bill is not in editor state! You can't choose Purchase bill!",
        "The supplier can not be empty!",
        "The bill《%1》has impoted!",
        "Please input payment amount!",
        "The bill is generated from the Purchase Bill,unable to anti-audit!",
        "The bill is generated from the Purchase Order,unable to anti-audit!",
        "The bill is generated from the Purchase Return Order,unable to anti-audit!",
        "The bill is generated from the Purchase Expense Bill,unable to anti-audit!",
        {"Account payable", "Advance payment", "Advance payment offset account payable",
         "Account payable turn advance payment", "Direct payment"}};
    static const MoneyBillTexts sales {
        "The client can not be empty!  ",
        "The Gathering type can not be empty! ",
        "The Gathering account can not be empty! ",
        "The Receive amount is not input!  ",
        "The Receive  amount must equal to the total amount of the receive  list! ",
        "The bill is not in editor state! You can't choose Sales bill!",
        "The client can not be empty!",
        "The bill《%1》has impoted! ",
        "Please input receive amount!",
        "The bill is generated from the Sales Bill,unable to anti-audit!",
        "The bill is generated from the Sales Order,unable to anti-audit!",
        "The bill is generated from the Sales Return Order,unable to anti-audit!",
        "The bill is generated from the Sales Expense Bill,unable to anti-audit!",
        {"Account receivable", "Advance gathering", "Advance gathering offset account receivable",
         "Acccount receivable turn advance gathering", "Direct gathering"}};
    return side.sales ? sales : purchase;
}

const BillKind &PaymentKind()
{
    static const BillKind kind = moneyKind(PurchaseSide());
    return kind;
}

const BillKind &GatheringKind()
{
    static const BillKind kind = moneyKind(SalesSide());
    return kind;
}

const BillKind &MoneyBillKind(const TradeSide &side)
{
    return side.sales ? GatheringKind() : PaymentKind();
}

// Only these two types carry lines that settle bills.
bool PayTypeSettles(int payType)
{
    return payType == 1 || payType == 3;
}

// Types 3 and 4 move no account, so they need none.
bool PayTypeHasAccount(int payType)
{
    return payType != 3 && payType != 4;
}

// Checks in order: date, partner, type 1–5, account, amount, then the lines. Example: type 2 with
// amount 0 fails on the amount, but type 1 with amount 0 passes when its lines net to 0, such as
// +100 and −100.
QString CheckMoneyBill(const BillDocument &bill, const TradeSide &side)
{
    const MoneyBillTexts &t = MoneyBillTextsOf(side);
    const int payType = bill.header(QStringLiteral("PayType")).toInt();
    if (isBlankValue(bill.header(QStringLiteral("OrderDate"))))
        return moneyText(NoBillDateMessage);
    if (isBlankValue(bill.header(side.partnerKey)))
        return moneyText(t.noPartner);
    if (payType < 1 || payType > 5)
        return moneyText(t.noType);
    if (PayTypeHasAccount(payType) && isBlankValue(bill.header(QStringLiteral("RePayType"))))
        return moneyText(t.noAccount);
    const QVariant amount = bill.header(QStringLiteral("Amount"));
    // Types 1 and 3 may net a receipt against a return, so only the others need money.
    if (isBlankValue(amount) || (!PayTypeSettles(payType) && cents(amount.toDouble()) == 0))
        return moneyText(t.noAmount);
    bool anyLine = false;
    for (int r = 0; r < bill.dtsDetail.rowCount() && !anyLine; ++r)
        anyLine = bill.lineCounts(r);
    // Types that do not settle bills must have no counting line.
    if (!PayTypeSettles(payType))
        return anyLine ? moneyText(NoLinesForTypeMessage) : QString();
    if (!anyLine)
        return moneyText(NoLinesMessage);
    // For settling types, the header amount must equal the sum of the lines' Amount to the cent.
    if (cents(amount.toDouble()) != cents(bill.lineSum(QStringLiteral("Amount"))))
        return moneyText(t.notEqual);
    return {};
}

// The settlements are checked against the stored lines before anything posts, so a refusal leaves
// the settled bills and the balances untouched.
void AuditMoneyBill(Connection &book, const BillDocument &bill, const TradeSide &side)
{
    const QString number = bill.strMTableIDValue;
    const StoredMoneyBill m = readMoneyBill(book, side, number);
    if (PayTypeSettles(m.payType)) {
        DataSet lines;
        ReadStoredLines(book, side.moneyLineTable, number, lines);
        checkSettlements(book, side, lines);
        // The balances move in direction 1 after the settlements; anti-audit posts the same with
        // −1.
        PostSettledLines(book, side, lines, true);
    }
    PostMoneyBalances(book, side, m.partner, m.payType, m.amount, m.adjust, m.account, 1);
}

// Anti-audit needs no settlement check, because it only gives back what audit took.
void UnAuditMoneyBill(Connection &book, const BillDocument &bill, const TradeSide &side)
{
    const QString number = bill.strMTableIDValue;
    const StoredMoneyBill m = readMoneyBill(book, side, number);
    // A money bill another bill's audit wrote is taken back by that bill only.
    if (const QString source = generatedFrom(book, side, number, m.billOrderNo); !source.isEmpty())
        throw PostingRefused(source);
    if (PayTypeSettles(m.payType)) {
        DataSet lines;
        ReadStoredLines(book, side.moneyLineTable, number, lines);
        PostSettledLines(book, side, lines, false);
    }
    PostMoneyBalances(book, side, m.partner, m.payType, m.amount, m.adjust, m.account, -1);
}

// The reversed bill's own rows are not read; everything comes from the red copy.
void RedMoneyBill(Connection &book, const BillDocument &, const QString &redNumber,
                  const TradeSide &side)
{
    // The red copy's negative figures, posted as an audit, take the reversed bill's back.
    const StoredMoneyBill red = readMoneyBill(book, side, redNumber);
    if (PayTypeSettles(red.payType)) {
        DataSet lines;
        ReadStoredLines(book, side.moneyLineTable, redNumber, lines);
        PostSettledLines(book, side, lines, true);
    }
    PostMoneyBalances(book, side, red.partner, red.payType, red.amount, red.adjust, red.account, 1);
}

// Does nothing when the bill is not being edited. Types 3 and 4 clear the account fields, and
// types that do not settle bills drop their lines, so check's no-lines-for-type rule cannot fire.
void SetPayType(BillDocument &bill, int payType)
{
    if (bill.intEdit == 0)
        return;
    bill.setHeader(QStringLiteral("PayType"), payType);
    if (!PayTypeHasAccount(payType)) {
        bill.setHeader(QStringLiteral("RePayType"), QVariant());
        bill.setHeader(QStringLiteral("RePayName"), QVariant());
        bill.setHeader(QStringLiteral("BankNo"), QVariant());
    }
    if (!PayTypeSettles(payType))
        bill.clearLines();
}

// The id of the open-bills query for each side.
QString OpenBillsDataNo(const TradeSide &side)
{
    return side.sales ? QStringLiteral("SQLSelectReciveDetail")
                      : QStringLiteral("SQLSelectPayDetail");
}

// An open bill is audited, not red, not reversed, and has less settled than needed in absolute
// terms. For example, need −200 with −50 paid is still open. The partner filter is added only when
// a partner is given.
BuiltCondition OpenBillsCondition(const TradeSide &side, const QString &partner)
{
    BuiltCondition c;
    c.sql = QStringLiteral("a.CheckFlag=1 AND COALESCE(a.RedFlag,0)<>1 AND "
                           "COALESCE(a.HasRed,0)<>1 AND ABS(COALESCE(a.NeedPayAmount,0))>"
                           "ABS(COALESCE(a.PayAmount,0)+COALESCE(a.AdjustAmount,0))");
    if (!partner.isEmpty()) {
        c.sql += QStringLiteral(" AND a.%1=:openPartner").arg(side.partnerKey);
        c.params.insert(QStringLiteral("openPartner"), partner);
    }
    return c;
}

// Importing needs the bill in edit state with a partner chosen, checked in that order.
QString CanImportOpenBills(const BillDocument &bill, const TradeSide &side)
{
    const MoneyBillTexts &t = MoneyBillTextsOf(side);
    if (bill.intEdit == 0)
        return moneyText(t.importNotEditing);
    if (isBlankValue(bill.header(side.partnerKey)))
        return moneyText(t.importNoPartner);
    return {};
}

// Rows are the picked open bills, and chosen holds their row indexes. Each one becomes a line
// unless its number is already on a line, in which case a hint is returned instead.
QStringList ImportOpenBills(BillDocument &bill, const TradeSide &side, const DataSet &rows,
                            const QList<int> &chosen)
{
    const MoneyBillTexts &t = MoneyBillTextsOf(side);
    QStringList hints;
    // Lines that settle nothing go first, so the new ones follow the real ones; with none
    // left, numbering starts again from 1.
    bool anyLine = false;
    for (int r = 0; r < bill.dtsDetail.rowCount() && !anyLine; ++r)
        anyLine = bill.lineCounts(r);
    if (!anyLine)
        bill.clearLines();
    // Deletes from the end, so the indexes still to be visited stay valid.
    for (int r = bill.dtsDetail.rowCount() - 1; r >= 0; --r)
        if (!bill.lineCounts(r))
            bill.dtsDetail.deleteRow(r);
    const struct
    {
        const char *line, *row;
    } copied[] = {{"PayOrderNo", "PDOrderNo"},        {"PDOrderDate", "OrderDate"},
                  {"PDRelateOrderNo", "BillOrderNo"}, {"CollateType", "CollateType"},
                  {"StoreName", "StoreName"},         {"PDOperator", "Operator"},
                  {"PDCheckMan", "CheckMan"},         {"PDCheckDate", "CheckDate"},
                  {"PDDptNAme", "DepartmentName"},    {"PDEployName", "EmployeeName"},
                  {"TableType", "TableType"},         {"NeedPayAmount", "NeedPayAmount"},
                  {"RealPayAmount", "RealPayAmount"}};
    for (int row : chosen) {
        const QString number = rows.value(row, QStringLiteral("PDOrderNo")).toString();
        bool onLines = false;
        for (int r = 0; r < bill.dtsDetail.rowCount() && !onLines; ++r)
            onLines = bill.dtsDetail.value(r, QStringLiteral("PayOrderNo")).toString() == number;
        if (onLines) {
            hints << moneyText(t.imported).arg(number);
            continue;
        }
        const int line = bill.appendLine();
        BillLine l = bill.line(line);
        for (const auto &c : copied)
            SetLineValue(l, QString::fromLatin1(c.line),
                         rows.value(row, QString::fromLatin1(c.row)));
        const QVariant real = rows.value(row, QStringLiteral("RealPayAmount"));
        const double need = rows.value(row, QStringLiteral("NeedPayAmount")).toDouble();
        // Example: need 500 and real 120 give 380 open, used for both NowCollated and Amount. A
        // null real counts as nothing settled yet.
        const double open = RoundMoney(real.isNull() ? need : need - real.toDouble());
        SetLineValue(l, QStringLiteral("NowCollated"), open);
        SetLineValue(l, QStringLiteral("Adjust"), 0.0);
        SetLineValue(l, QStringLiteral("Amount"), open);
        bill.setLine(line, l);
    }
    return hints;
}

QString AutoAllot(BillDocument &bill, const TradeSide &side)
{
    // Not run outside edit state or for pay type 2.
    if (bill.intEdit == 0 || bill.header(QStringLiteral("PayType")).toInt() == 2)
        return {};
    const double amount = bill.header(QStringLiteral("Amount")).toDouble();
    if (cents(amount) == 0)
        return moneyText(MoneyBillTextsOf(side).allotNoAmount);
    // Walks the counting lines in order, each taking its open amount until the remainder is
    // smaller. Example: amount 300 with open 200, 150 and 80 gives 200, then 100, then 0.
    double left = amount;
    for (int r = 0; r < bill.dtsDetail.rowCount(); ++r) {
        if (!bill.lineCounts(r))
            continue;
        const BillLine l = bill.line(r);
        const double open = RoundMoney(LineNumber(l, QStringLiteral("NeedPayAmount"))
                                       - LineNumber(l, QStringLiteral("RealPayAmount")));
        double now = 0;
        if (cents(left) != 0) {
            // Compared in absolute cents, so negative return lines take their share the same way.
            now = std::abs(cents(open)) > std::abs(cents(left)) ? left : open;
            left = RoundMoney(left - now);
        }
        bill.editLine(r, QStringLiteral("NowCollated"), now);
    }
    return {};
}

} // namespace vorta
