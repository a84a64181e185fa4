/*
 * Posts the money side of purchase and sales bills: partners' open amounts and advances, account
 * balances, generated money bills, audit columns and order completion. PurchaseSide and SalesSide
 * hold the table and column names for each trade, and every routine builds its SQL from the side
 * it is given. Each balance change goes through addTo, which refuses a change that would reach
 * NumberBound. GenerateMoneyBill writes an audited money bill and posts it with sign 1, and
 * UndoGeneratedMoneyBill takes it back with sign -1 and clears the link. UpdateTradePay drives the
 * audit and anti-audit of either a money bill itself or a check bill that may generate one.
 */
#include "core/tradeposting.h"

#include "core/dbroutines.h"
#include "core/numbering.h"
#include "core/session.h"
#include "platform/connection.h"
#include "platform/numbers.h"

#include <stdexcept>

namespace vorta {

namespace {

QString s(const char *text)
{
    return QString::fromLatin1(text);
}

// Drops the milliseconds, so 10:15:30.742 becomes 10:15:30 and stored audit dates hold whole
// seconds.
QDateTime wholeSeconds(const QDateTime &t)
{
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

// A balance moved by amount, never beyond the bound: the update that would take it there
// changes nothing, and the command is refused.
void addTo(Connection &book, const QString &table, const QString &column, const QString &key,
           const QString &value, double amount)
{
    // An empty key or a zero amount updates nothing and skips the bound check.
    if (value.isEmpty() || amount == 0)
        return;
    // The amount on its own must lie within the bound before any row is touched.
    RequireInBounds(amount, QStringLiteral("%1 of %2").arg(column, value));
    // The bound is part of the WHERE clause, so an update that would reach it matches no row and
    // changes nothing; execAffected counts the rows changed.
    const int changed
        = book.execAffected(QStringLiteral("UPDATE %1 SET %2=COALESCE(%2,0)+:a WHERE %3=:k AND "
                                           "ABS(COALESCE(%2,0)+:a) < :bound")
                                .arg(table, column, key),
                            {{QStringLiteral("a"), amount},
                             {QStringLiteral("k"), value},
                             {QStringLiteral("bound"), NumberBound}});
    // Exactly one changed row means the balance moved.
    if (changed == 1)
        return;
    // No row changed means either no row has this key or the bound stopped the update; reading the
    // current value tells the two apart.
    const QVariant was = book.scalar(
        QStringLiteral("SELECT COALESCE(%1,0) FROM %2 WHERE %3=:k").arg(column, table, key),
        {{QStringLiteral("k"), value}});
    // An invalid value means the key has no row, and the call returns without a change or an
    // error. Otherwise the new total is the one that would pass the bound, and the check refuses
    // it.
    if (was.isValid())
        RequireInBounds(was.toDouble() + amount, QStringLiteral("%1 of %2").arg(column, value));
}

} // namespace

// Built on the first call and shared after that; a function-local static is initialised once, even
// with several threads.
const TradeSide &PurchaseSide()
{
    static const TradeSide side = [] {
        TradeSide t;
        t.sales = false;
        t.partnerTable = s("JBSupplier");
        t.partnerKey = s("SupplierNo");
        t.openColumn = s("NeedPay");
        t.checkTable = s("CKJHCheck");
        t.moneyTable = s("JHPay");
        t.moneyLineTable = s("JHPayDetail");
        t.moneyKind = s("JHPay");
        t.moneyLink = s("JHPayOrderNo");
        t.expenseTable = s("JHExpense");
        t.orderTable = s("JHOrder");
        t.orderLineTable = s("JHOrderDetail");
        t.returnOrderTable = s("JHReOrder");
        t.returnOrderLineTable = s("JHReOrderDetail");
        t.doneColumn = s("InStoreQty");
        // A negative sign makes purchase payments lower the account balance, as PostMoneyBalances
        // multiplies account moves by it.
        t.accountSign = -1;
        return t;
    }();
    return side;
}

// Mirror of the purchase side: receipts raise the account balance because accountSign is 1.
const TradeSide &SalesSide()
{
    static const TradeSide side = [] {
        TradeSide t;
        t.sales = true;
        t.partnerTable = s("JBClient");
        t.partnerKey = s("ClientNo");
        t.openColumn = s("NeedRecive");
        t.checkTable = s("CKXSCheck");
        t.moneyTable = s("XSReceive");
        t.moneyLineTable = s("XSReceiveDetail");
        t.moneyKind = s("XSReceive");
        t.moneyLink = s("XSReceiveOrderNo");
        t.expenseTable = s("XSExpense");
        t.orderTable = s("XSOrder");
        t.orderLineTable = s("XSOrderDetail");
        t.returnOrderTable = s("XSReOrder");
        t.returnOrderLineTable = s("XSReOrderDetail");
        t.doneColumn = s("OutStoreQty");
        t.accountSign = 1;
        return t;
    }();
    return side;
}

void AddPartnerOpen(Connection &book, const TradeSide &side, const QString &partner, double amount)
{
    addTo(book, side.partnerTable, side.openColumn, side.partnerKey, partner, amount);
}

void AddPartnerAdvance(Connection &book, const TradeSide &side, const QString &partner,
                       double amount)
{
    addTo(book, side.partnerTable, QStringLiteral("AdvanceAmount"), side.partnerKey, partner,
          amount);
}

// Account balances are rows of JBAccountDetail keyed by AccSubjectNo.
void AddAccountBalance(Connection &book, const QString &account, double amount)
{
    addTo(book, QStringLiteral("JBAccountDetail"), QStringLiteral("Amount"),
          QStringLiteral("AccSubjectNo"), account, amount);
}

// sign 1 posts and -1 reverses; a is the signed amount. Example, purchase side, payType 1, amount
// 100, adjust 10, sign 1: the partner's NeedPay falls by 100 and the account moves by -1*1*90 =
// -90; with sign -1 the same call adds 100 and 90 back.
void PostMoneyBalances(Connection &book, const TradeSide &side, const QString &partner, int payType,
                       double amount, double adjust, const QString &account, int sign)
{
    const double a = sign * amount;
    switch (payType) {
    case 1: // settles bills: the adjusted part moves no money
        AddPartnerOpen(book, side, partner, -a);
        AddAccountBalance(book, account, side.accountSign * sign * (amount - adjust));
        break;
    case 2: // an advance
        AddPartnerAdvance(book, side, partner, a);
        AddAccountBalance(book, account, side.accountSign * a);
        break;
    case 3: // the advance pays open bills
        AddPartnerOpen(book, side, partner, -a);
        AddPartnerAdvance(book, side, partner, -a);
        break;
    case 4: // open balance becomes advance
        AddPartnerOpen(book, side, partner, a);
        AddPartnerAdvance(book, side, partner, a);
        break;
    case 5: // paid directly
        AddPartnerOpen(book, side, partner, -a);
        AddAccountBalance(book, account, side.accountSign * a);
        break;
    // An unknown pay type throws before any balance moves.
    default:
        throw std::runtime_error(
            QStringLiteral("The payment type %1 is unknown.").arg(payType).toStdString());
    }
}

namespace {

// Points the generating bill at its money bill (none: clears it).
void setLink(Connection &book, const MoneyLink &link, const QVariant &number)
{
    // A link with no table keeps no link, and nothing is written.
    if (link.table.isEmpty())
        return;
    // A null number clears the column, which is how UndoGeneratedMoneyBill unlinks.
    book.exec(QStringLiteral("UPDATE %1 SET %2=:m WHERE OrderNo=:n").arg(link.table, link.column),
              {{QStringLiteral("m"), number}, {QStringLiteral("n"), link.orderNo}});
}

// Balances applies the pay-type rules; any other posting moves only the account, ignoring pay type
// and adjust.
void postMoney(Connection &book, const TradeSide &side, MoneyPosting posting,
               const QString &partner, int payType, double amount, double adjust,
               const QString &account, int sign)
{
    if (posting == MoneyPosting::Balances)
        PostMoneyBalances(book, side, partner, payType, amount, adjust, account, sign);
    else
        AddAccountBalance(book, account, sign * side.accountSign * amount);
}

} // namespace

// Numbers, writes, posts and links a money bill that is audited from the start (CheckFlag 1), and
// returns its number.
QString GenerateMoneyBill(Connection &book, const Session &session, const TradeSide &side,
                          const GeneratedMoneyBill &bill)
{
    QString error;
    // An empty number throws with GetBillNo's error, or with MoneyBillNumberFailed when it gave
    // none.
    const QString number = GetBillNo(book, session, side.moneyKind, 1, &error);
    if (number.isEmpty())
        throw std::runtime_error(
            (error.isEmpty() ? s(MoneyBillNumberFailed) : error).toStdString());
    // Empty partner, department, employee and account go in as NULL; the account is stored in
    // RePayType, where the undo and UpdateTradePay read it back.
    book.exec(QStringLiteral("INSERT INTO %1(OrderNo, OrderDate, %2, DepartmentNo, EmployeeNo, "
                             "Operator, PayType, RePayType, CheckFlag, CheckMan, CheckDate, "
                             "LastAmount, Amount, TAdjustAmount, RecordCount, Memo, RedFlag, "
                             "HasRed, BillOrderNo) VALUES (:n, :d, :p, :dep, :emp, :op, :pt, "
                             ":acc, 1, :cm, :cd, 0, :a, 0, 1, :memo, 0, 0, :src)")
                  .arg(side.moneyTable, side.partnerKey),
              {{QStringLiteral("n"), number},
               {QStringLiteral("d"), bill.orderDate},
               {QStringLiteral("p"), bill.partner.isEmpty() ? QVariant() : bill.partner},
               {QStringLiteral("dep"), bill.department.isEmpty() ? QVariant() : bill.department},
               {QStringLiteral("emp"), bill.employee.isEmpty() ? QVariant() : bill.employee},
               {QStringLiteral("op"), bill.operatorName},
               {QStringLiteral("pt"), bill.payType},
               {QStringLiteral("acc"), bill.account.isEmpty() ? QVariant() : bill.account},
               {QStringLiteral("cm"), bill.checkMan},
               {QStringLiteral("cd"), bill.checkDate},
               {QStringLiteral("a"), bill.amount},
               {QStringLiteral("memo"), bill.memo},
               {QStringLiteral("src"), bill.billOrderNo}});
    // A detail line is written only when the bill settles another bill; it collates the whole
    // amount with no adjustment.
    if (!bill.settles.isEmpty())
        book.exec(QStringLiteral("INSERT INTO %1(OrderNo, SerialNo, PayOrderNo, TableType, "
                                 "NowCollated, Adjust, Amount, Memo) VALUES (:n, 1, :b, :tt, :a, "
                                 "0, :a, :memo)")
                      .arg(side.moneyLineTable),
                  {{QStringLiteral("n"), number},
                   {QStringLiteral("b"), bill.settles},
                   {QStringLiteral("tt"), bill.tableType},
                   {QStringLiteral("a"), bill.amount},
                   {QStringLiteral("memo"), bill.memo}});
    // A generated bill has no adjustment and posts with sign 1.
    postMoney(book, side, bill.posting, bill.partner, bill.payType, bill.amount, 0, bill.account,
              1);
    setLink(book, bill.link, number);
    return number;
}

// Returns the amount taken back, or nullopt when the number is empty or no audited, unreversed
// bill with this number and source stands.
std::optional<double> UndoGeneratedMoneyBill(Connection &book, const TradeSide &side,
                                             const QString &number, const QString &billOrderNo,
                                             MoneyPosting posting, const MoneyLink &link)
{
    const Params key {{QStringLiteral("m"), number}, {QStringLiteral("src"), billOrderNo}};
    // Taken back once: the audit goes in the statement that decides, so a second undo finds
    // nothing standing. A bill reversed on its own had its postings taken back by its red
    // copy already: it stays as that left it.
    if (number.isEmpty()
        || book.execAffected(QStringLiteral("UPDATE %1 SET CheckFlag=0 WHERE OrderNo=:m AND "
                                            "BillOrderNo=:src AND COALESCE(CheckFlag,0)=1 AND "
                                            "COALESCE(HasRed,0)=0")
                                 .arg(side.moneyTable),
                             key)
            != 1)
        return std::nullopt;
    // The row exists, since the update above matched it, so the result of next is not checked.
    Query q = book.exec(QStringLiteral("SELECT %1, PayType, COALESCE(Amount,0), "
                                       "COALESCE(TAdjustAmount,0), RePayType FROM %2 WHERE "
                                       "OrderNo=:m")
                            .arg(side.partnerKey, side.moneyTable),
                        {{QStringLiteral("m"), number}});
    q.next();
    const QString partner = q.value(0).toString(), account = q.value(4).toString();
    const int payType = q.value(1).toInt();
    const double amount = q.value(2).toDouble(), adjust = q.value(3).toDouble();
    // The query is finished before further statements run on the connection.
    q.finish();
    // Reversing with sign -1 uses the amount, adjust and account stored on the bill, not the
    // caller's values.
    postMoney(book, side, posting, partner, payType, amount, adjust, account, -1);
    // Detail lines are removed before their header.
    book.exec(QStringLiteral("DELETE FROM %1 WHERE OrderNo=:m").arg(side.moneyLineTable),
              {{QStringLiteral("m"), number}});
    book.exec(QStringLiteral("DELETE FROM %1 WHERE OrderNo=:m").arg(side.moneyTable),
              {{QStringLiteral("m"), number}});
    setLink(book, link, QVariant());
    // The stored amount is returned so callers take back what was actually paid.
    return amount;
}

// Auditing keeps an existing CheckMan and CheckDate through COALESCE, so a repeated audit does not
// overwrite them; anti-auditing clears both.
void SetAuditColumns(Connection &book, const QString &table, const QString &orderNo, bool audited,
                     const QString &checkMan)
{
    if (audited)
        book.exec(QStringLiteral("UPDATE %1 SET CheckFlag=1, CheckMan=COALESCE(CheckMan,:m), "
                                 "CheckDate=COALESCE(CheckDate,:d) WHERE OrderNo=:n")
                      .arg(table),
                  {{QStringLiteral("m"), checkMan},
                   {QStringLiteral("d"), wholeSeconds(GetServerTime(book))},
                   {QStringLiteral("n"), orderNo}});
    else
        book.exec(QStringLiteral("UPDATE %1 SET CheckFlag=0, CheckMan=NULL, CheckDate=NULL WHERE "
                                 "OrderNo=:n")
                      .arg(table),
                  {{QStringLiteral("n"), orderNo}});
}

// blnAddFlag 1 posts and any other value reverses. blnGetJHPay 1 means orderNo is a money bill;
// otherwise it is a check bill. isUnCheck 0 audits and 1 anti-audits; other values post without
// touching the audit columns.
void UpdateTradePay(Connection &book, const Session *session, const TradeSide &side,
                    const QString &orderNo, int intType, int isQingKuan, const QString &checkMan,
                    int isUnCheck, int blnAddFlag, int blnGetJHPay)
{
    const int sign = blnAddFlag == 1 ? 1 : -1;
    if (blnGetJHPay == 1) {
        // The dialect's locking suffix holds the bill's row for the rest of the transaction.
        Query q = book.exec(QStringLiteral("SELECT %1, PayType, COALESCE(Amount,0), "
                                           "COALESCE(TAdjustAmount,0), RePayType FROM %2 "
                                           "WHERE OrderNo=:n%3")
                                .arg(side.partnerKey, side.moneyTable, book.dialect().forUpdate()),
                            {{QStringLiteral("n"), orderNo}});
        if (!q.next())
            throw std::runtime_error(
                QStringLiteral("The money bill %1 does not exist.").arg(orderNo).toStdString());
        // intType 1 requires an advance (pay type 2) and intType 2 a settling bill (pay type 1);
        // any other intType accepts any pay type.
        const int payType = q.value(1).toInt();
        // intType names what the order generated; the bill's own pay type must agree.
        if ((intType == 1 && payType != 2) || (intType == 2 && payType != 1))
            throw std::runtime_error(QStringLiteral("The money bill %1 is not of the kind its "
                                                    "order generates.")
                                         .arg(orderNo)
                                         .toStdString());
        const QString partner = q.value(0).toString();
        const double amount = q.value(2).toDouble(), adjust = q.value(3).toDouble();
        const QString account = q.value(4).toString();
        q.finish();
        // Taken back once: the flag that says it is posted goes in the same statement that
        // decides, so a second anti-audit cannot take the money back twice.
        if (isUnCheck == 1
            && book.execAffected(QStringLiteral("UPDATE %1 SET CheckFlag=0, CheckMan=NULL, "
                                                "CheckDate=NULL WHERE OrderNo=:n AND "
                                                "COALESCE(CheckFlag,0)=1")
                                     .arg(side.moneyTable),
                                 {{QStringLiteral("n"), orderNo}})
                != 1)
            throw std::runtime_error(
                QStringLiteral("The bill  has not  audited,unable to anti-audit!").toStdString());
        // The balances are posted before the audit columns are set, so a failed posting leaves the
        // bill unaudited.
        PostMoneyBalances(book, side, partner, payType, amount, adjust, account, sign);
        if (isUnCheck == 0)
            SetAuditColumns(book, side.moneyTable, orderNo, true, checkMan);
        return;
    }

    // The check bill's money-link column names the money bill its audit generated, if any.
    Query q = book.exec(
        QStringLiteral("SELECT %1, COALESCE(Amount,0), RePayType, OrderDate, DepartmentNo, "
                       "EmployeeNo, Operator, %2 FROM %3 WHERE OrderNo=:n%4")
            .arg(side.partnerKey, side.moneyLink, side.checkTable, book.dialect().forUpdate()),
        {{QStringLiteral("n"), orderNo}});
    if (!q.next())
        throw std::runtime_error(
            QStringLiteral("The bill %1 does not exist.").arg(orderNo).toStdString());
    const QString partner = q.value(0).toString();
    const double amount = q.value(1).toDouble();
    const QString account = q.value(2).toString();
    const QDateTime orderDate = q.value(3).toDateTime();
    const QString department = q.value(4).toString(), employee = q.value(5).toString(),
                  operatorName = q.value(6).toString(), paidBy = q.value(7).toString();
    q.finish();
    // The partner's open amount moves by the signed total whether or not the bill pays itself.
    AddPartnerOpen(book, side, partner, sign * amount);
    // Only an audit with isQingKuan 1 generates a paying money bill.
    if (isQingKuan == 1 && isUnCheck == 0) {
        if (!session)
            throw std::runtime_error("a bill paid on itself needs the operator's session");
        // Paid on the bill: an audited money bill pays it in full.
        GeneratedMoneyBill m;
        m.partner = partner;
        m.department = department;
        m.employee = employee;
        m.operatorName = operatorName;
        m.account = account;
        m.orderDate = orderDate;
        m.payType = 1;
        // The amount carries the sign, so a reversing call generates a negative money bill.
        m.amount = sign * amount;
        m.billOrderNo = orderNo;
        m.settles = orderNo;
        m.tableType = 1;
        m.memo = (side.sales ? QStringLiteral("The bill is generated from the Gathering  of "
                                              "Sales Bill '")
                             : QStringLiteral("The bill is generated from the Paid  of Purchase "
                                              "Bill '"))
            + orderNo + QLatin1Char('\'');
        m.checkMan = checkMan.isEmpty() ? session->UserName : checkMan;
        m.checkDate = wholeSeconds(GetServerTime(book));
        // Links the check bill's money-link column to the new money bill, which lets its
        // anti-audit find it.
        m.link = {side.checkTable, side.moneyLink, orderNo};
        GenerateMoneyBill(book, *session, side, m);
        // PayAmount rises by the same signed amount the money bill carries.
        book.exec(QStringLiteral("UPDATE %1 SET PayAmount=COALESCE(PayAmount,0)+:a WHERE "
                                 "OrderNo=:n")
                      .arg(side.checkTable),
                  {{QStringLiteral("a"), m.amount}, {QStringLiteral("n"), orderNo}});
    } else if (isQingKuan == 1 && isUnCheck == 1 && !paidBy.isEmpty()) {
        // Its anti-audit takes back the money bill its audit wrote, as that bill stands.
        if (const std::optional<double> paid
            = UndoGeneratedMoneyBill(book, side, paidBy, orderNo, MoneyPosting::Balances,
                                     {side.checkTable, side.moneyLink, orderNo}))
            book.exec(QStringLiteral("UPDATE %1 SET PayAmount=COALESCE(PayAmount,0)-:a WHERE "
                                     "OrderNo=:n")
                          .arg(side.checkTable),
                      {{QStringLiteral("a"), *paid}, {QStringLiteral("n"), orderNo}});
    }
    // Audit columns change only for audit (0) and anti-audit (1).
    if (isUnCheck == 0 || isUnCheck == 1)
        SetAuditColumns(book, side.checkTable, orderNo, isUnCheck == 0, checkMan);
}

// SQL fragment for the quantity that audited, unreversed return bills already claim against order
// line a. A head not yet reversed counts its line's Quantity, and a reversed head counts only its
// done column. The caller must alias the order line table as a and bind claimingOrder, whose own
// lines are left out.
QString ReturnClaimsExpression(const TradeSide &side)
{
    return QStringLiteral(
               "COALESCE((SELECT SUM(CASE WHEN COALESCE(h.HasRed,0)=0 THEN "
               "ABS(COALESCE(d.Quantity,0)) ELSE ABS(COALESCE(d.%1,0)) END) FROM %2 d JOIN %3 h "
               "ON h.OrderNo=d.OrderNo WHERE d.RelateOrderNo=a.OrderNo AND "
               "d.OrderSerialNo=a.SerialNo AND COALESCE(d.GoodsNo,'')<>'' AND h.CheckFlag=1 AND "
               "COALESCE(h.RedFlag,0)=0 AND h.OrderNo<>:claimingOrder),0)")
        .arg(side.doneColumn, side.returnOrderLineTable, side.returnOrderTable);
}

// jxFlag 0 is purchase orders, 1 purchase returns, 2 sales orders and 3 sales returns. Sorting and
// removing duplicates makes every caller lock rows in the same order, so two transactions do not
// wait on each other's locks. Empty numbers are skipped.
void LockOrders(Connection &book, QStringList orderNos, int jxFlag)
{
    const TradeSide &side = jxFlag >= 2 ? SalesSide() : PurchaseSide();
    const QString head = jxFlag == 1 || jxFlag == 3 ? side.returnOrderTable : side.orderTable;
    std::sort(orderNos.begin(), orderNos.end());
    orderNos.erase(std::unique(orderNos.begin(), orderNos.end()), orderNos.end());
    for (const QString &n : std::as_const(orderNos))
        if (!n.isEmpty())
            book.exec(QStringLiteral("SELECT OrderNo FROM %1 WHERE OrderNo=:n%2")
                          .arg(head, book.dialect().forUpdate()),
                      {{QStringLiteral("n"), n}});
}

// addFlag 1 lowers the line's done quantity and any other value raises it. Example: a line of 10
// with 6 done gets 4 more with addFlag 0, reaches 10, and FinishFlag becomes 1 if every other
// goods line is also done.
void UpdateOrderFinish(Connection &book, const QString &orderNo, int serialNo, double quantity,
                       int addFlag, int jxFlag)
{
    const TradeSide &side = jxFlag >= 2 ? SalesSide() : PurchaseSide();
    const bool ret = jxFlag == 1 || jxFlag == 3;
    const QString head = ret ? side.returnOrderTable : side.orderTable;
    const QString lines = ret ? side.returnOrderLineTable : side.orderLineTable;
    // An empty order number or an order that does not exist changes nothing.
    if (orderNo.isEmpty())
        return;
    // The order's row is held first: two bills finishing its last lines at once must each see
    // the other's quantity when they decide whether the order is complete.
    if (!book.scalar(QStringLiteral("SELECT OrderNo FROM %1 WHERE OrderNo=:n%2")
                         .arg(head, book.dialect().forUpdate()),
                     {{QStringLiteral("n"), orderNo}})
             .isValid())
        return;
    book.exec(QStringLiteral("UPDATE %1 SET %2=COALESCE(%2,0)+:q WHERE OrderNo=:n AND SerialNo=:s")
                  .arg(lines, side.doneColumn),
              {{QStringLiteral("q"), addFlag == 1 ? -quantity : quantity},
               {QStringLiteral("n"), orderNo},
               {QStringLiteral("s"), serialNo}});
    // The tolerance of 0.0000001 lets a floating-point remainder count as done; lines without
    // GoodsNo are ignored.
    book.exec(QStringLiteral("UPDATE %1 SET FinishFlag=CASE WHEN EXISTS (SELECT 1 FROM %2 d WHERE "
                             "d.OrderNo=:n AND COALESCE(d.GoodsNo,'')<>'' AND "
                             "COALESCE(d.%3,0) < COALESCE(d.Quantity,0) - 0.0000001) THEN 0 ELSE "
                             "1 END WHERE OrderNo=:n")
                  .arg(head, lines, side.doneColumn),
              {{QStringLiteral("n"), orderNo}});
}

} // namespace vorta
