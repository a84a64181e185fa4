/*
 * Check-bill handling for purchase receipts and sales deliveries, where the TradeSide given picks
 * the tables, columns and texts. checkBillKind fills in a BillKind and binds CheckCheckBill,
 * AuditCheckBill, UnAuditCheckBill and RedCheckBill to one side. Audit, un-audit and reversal each
 * reread the stored header with readCheckBill and act on its return flag. They then move stock
 * with PostCheckBillStock, update payment and order progress, and for returns also the return
 * order. jxFlag and auditDirection derive the ledger leg and the stock direction from the side and
 * the return flag.
 */
#include "bills/purchase_sales/checkbill.h"
#include "bills/purchase_sales/tradeoptions.h"

#include "bills/posting.h"
#include "core/dbroutines.h"
#include "core/session.h"
#include "platform/connection.h"
#include "platform/dataset.h"

namespace vorta {

namespace {

// True for null and for text that is empty once trimmed, so a value of only spaces counts as
// missing.
bool blank(const QVariant &v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}

QString text(const char *s)
{
    return QString::fromUtf8(s);
}

// What the audit decides on comes from the stored bill, not the window's copy.
struct StoredCheckBill
{
    QString partner, account, billOrderNo;
    bool isReturn = false, paid = false;
    double amount = 0;
    QDateTime orderDate;
};

// When no row has the number, the default StoredCheckBill comes back: empty strings, not a return,
// unpaid, amount 0.
StoredCheckBill readCheckBill(Connection &book, const TradeSide &side, const QString &number)
{
    Query q = book.exec(QStringLiteral("SELECT %1, RePayType, BillOrderNo, "
                                       "COALESCE(InOutTypeNo,1), COALESCE(CollateType,0), "
                                       "COALESCE(Amount,0), OrderDate FROM %2 WHERE "
                                       "OrderNo=:n")
                            .arg(side.partnerKey, side.checkTable),
                        {{QStringLiteral("n"), number}});
    StoredCheckBill r;
    if (q.next()) {
        r.partner = q.value(0).toString();
        r.account = q.value(1).toString();
        r.billOrderNo = q.value(2).toString();
        // InOutTypeNo 2 marks a return; a NULL is read as 1, so it counts as an ordinary receipt
        // or delivery.
        r.isReturn = q.value(3).toInt() == 2;
        // Any nonzero CollateType counts as paid, not only the 1 that CheckCheckBill ties to an
        // account.
        r.paid = q.value(4).toInt() != 0;
        r.amount = q.value(5).toDouble();
        r.orderDate = q.value(6).toDateTime();
    }
    return r;
}

// The stock figures of a side and type: which way the audit moves the goods (0 in, 1 out) and
// the leg the ledger knows the bill's lines by, which is also the code of its order progress.
int auditDirection(const TradeSide &side, bool isReturn)
{
    // Purchase receipt false!=false gives 0 (in), purchase return gives 1 (out), sales delivery
    // gives 1 (out), sales return true!=true gives 0 (in).
    return side.sales != isReturn ? 1 : 0;
}

int jxFlag(const TradeSide &side, bool isReturn)
{
    // Purchase receipt 0, purchase return 1, sales delivery 2, sales return 3.
    return (side.sales ? 2 : 0) + (isReturn ? 1 : 0);
}

// Payment is always posted with 0 in the fourth and last arguments; only the paid flag, isUnCheck
// and addFlag vary between audit and un-audit.
void updatePay(Connection &book, const BillDocument &bill, const TradeSide &side,
               const QString &number, bool paid, int isUnCheck, int addFlag)
{
    UpdateTradePay(book, &bill.session(), side, number, 0, paid ? 1 : 0, bill.session().UserName,
                   isUnCheck, addFlag, 0);
}

// One entry per line in row order, blank and repeated order numbers included.
QStringList takenFrom(const DataSet &lines)
{
    QStringList orders;
    for (int r = 0; r < lines.rowCount(); ++r)
        orders << lines.value(r, QStringLiteral("RelatedOrderNo")).toString();
    return orders;
}

// The net-amount footer column and the search picker follow the side; new bills start with
// InOutTypeNo 1, which readCheckBill treats as not a return.
BillKind checkBillKind(const TradeSide &side)
{
    BillKind k = DescribedKind(side.checkTable);
    const QString net = side.sales ? QStringLiteral("SaleAmount") : QStringLiteral("BuyAmount");
    k.searchPicker = side.sales ? QStringLiteral("TfrmSelectCKXSOrder")
                                : QStringLiteral("TfrmSelectCKJHOrder");
    k.footer = {QStringLiteral("GoodsCode"), QStringLiteral("Quantity"), net,
                QStringLiteral("TaxAmount"), QStringLiteral("Amount")};
    k.headerTotals = {QStringLiteral("Amount"), QStringLiteral("CKAmount")};
    k.priceSide = side.sales ? PriceSide::Sale : PriceSide::Buy;
    k.newHeader = {{QStringLiteral("InOutTypeNo"), 1}};
    // Only sales bills get a red memo format; a purchase kind keeps whatever DescribedKind gave.
    if (side.sales)
        k.redMemo = QStringLiteral("冲红单据[%1]");
    BindSideOperations(k, side, {CheckCheckBill, AuditCheckBill, UnAuditCheckBill, RedCheckBill});
    AddTradeColumns(k);
    return k;
}

} // namespace

// direction 0 moves goods in and 1 out; the last LineLeg flag is set when it is the opposite of
// the audit's direction, as un-audit passes.
void PostCheckBillStock(Connection &book, const TradeSide &side, const QString &number,
                        bool isReturn, int direction)
{
    // A purchase comes in at what it cost; sales returns at the cost price.
    PostLineLeg(book,
                LineLeg {side.checkTable, number, jxFlag(side, isReturn), direction, !side.sales,
                         direction != auditDirection(side, isReturn)});
    // A purchase received is the goods' last purchase, unless a later one is already recorded.
    if (!side.sales && !isReturn && direction == 0)
        book.exec(QStringLiteral("UPDATE JBGoods SET LastBuyPrice=(SELECT d.Price FROM "
                                 "%1Detail d WHERE d.OrderNo=:n AND d.GoodsNo=JBGoods.GoodsNo "
                                 "ORDER BY d.SerialNo DESC LIMIT 1), LastBuyDate=(SELECT "
                                 "OrderDate FROM %1 WHERE OrderNo=:n) WHERE GoodsNo IN (SELECT "
                                 "GoodsNo FROM %1Detail WHERE OrderNo=:n) AND (LastBuyDate IS "
                                 "NULL OR LastBuyDate<=(SELECT OrderDate FROM %1 WHERE "
                                 "OrderNo=:n))")
                      .arg(side.checkTable),
                  {{QStringLiteral("n"), number}});
}

// The lambdas keep a reference to side, so the TradeSide must outlive the BillKind they are stored
// in.
void BindSideOperations(BillKind &kind, const TradeSide &side, const SideOperations &ops)
{
    kind.check = [&side, f = ops.check](const BillDocument &b) {
        return f(b, side);
    };
    kind.audit = [&side, f = ops.audit](Connection &c, const BillDocument &b) {
        f(c, b, side);
    };
    kind.unAudit = [&side, f = ops.unAudit](Connection &c, const BillDocument &b) {
        f(c, b, side);
    };
    kind.red = [&side, f = ops.red](Connection &c, const BillDocument &b, const QString &red) {
        f(c, b, red, side);
    };
}

// Two static text sets built on first use; side.sales alone chooses between them.
const CheckBillTexts &CheckBillTextsOf(const TradeSide &side)
{
    static const CheckBillTexts purchase {
        NoSupplierMessage,
        NoWarehouseMessage,
        NoLinesMessage,
        NoPayAccountMessage,
        SourceFinishedMessage,
        SourceStoppedMessage,
        ReceiptPaidMessage,
        ReceiptFromOrderMessage,
        "Purchase receiving",
        "Purchase return",
        "The bill is generated from the Paid  of invalided Purchase Bill(%1) '%2'"};
    static const CheckBillTexts sales {
        NoClientMessage,
        NoDeliveryWarehouseMessage,
        NoDeliveryLinesMessage,
        NoGatheringAccountMessage,
        SalesSourceFinishedMessage,
        SalesSourceStoppedMessage,
        DeliveryPaidMessage,
        DeliveryFromOrderMessage,
        "Sales deliver",
        "Sales return",
        "The bill is generated from the Gathering  of invalided Sales Bill(%1) '%2'"};
    return side.sales ? sales : purchase;
}

// Checks run in a fixed order and the first failure is returned; an empty string means the bill
// passes.
QString CheckCheckBill(const BillDocument &bill, const TradeSide &side)
{
    const CheckBillTexts &t = CheckBillTextsOf(side);
    if (blank(bill.header(QStringLiteral("OrderDate"))))
        return text(NoBillDateMessage);
    if (blank(bill.header(side.partnerKey)))
        return text(t.noPartner);
    if (blank(bill.header(QStringLiteral("StoreNo"))))
        return text(t.noWarehouse);
    bool anyGoods = false;
    // Stops at the first line that names a goods; rows without GoodsNo alone count as no lines.
    for (int r = 0; r < bill.dtsDetail.rowCount() && !anyGoods; ++r)
        anyGoods = !blank(bill.dtsDetail.value(r, QStringLiteral("GoodsNo")));
    if (!anyGoods)
        return text(t.noLines);
    // An account is demanded only for CollateType 1; other nonzero values pass without one.
    if (bill.header(QStringLiteral("CollateType")).toInt() == 1
        && blank(bill.header(QStringLiteral("RePayType"))))
        return text(t.noAccount);
    return {};
}

void AuditCheckBill(Connection &book, const BillDocument &bill, const TradeSide &side)
{
    const CheckBillTexts &t = CheckBillTextsOf(side);
    const QString number = bill.strMTableIDValue;
    const StoredCheckBill r = readCheckBill(book, side, number);
    // The source order is checked only when the bill names one; a return is checked against the
    // return order table.
    if (!r.billOrderNo.isEmpty()) {
        const SourceState source = GetSourceState(
            book, side.checkTable, r.isReturn ? side.returnOrderTable : side.orderTable, number);
        if (source.finished)
            throw PostingRefused(text(t.sourceFinished));
        if (source.stopped)
            throw PostingRefused(text(t.sourceStopped));
        // A reversed order takes no more goods: its reversal has reopened its lines.
        if (source.reversed)
            throw PostingRefused(text(SourceReversedMessage));
    }
    // Lines taken over from an order (a return order) count against it: what they ask is
    // checked again under the order's lock, since other bills may have taken it meanwhile.
    DataSet lines;
    ReadStoredLines(book, side.checkTable + QStringLiteral("Detail"), number, lines);
    const int jx = jxFlag(side, r.isReturn);
    // The orders are locked before the remaining quantities are read, so two bills taking the same
    // order are checked one after the other.
    LockOrders(book, takenFrom(lines), jx);
    CheckTakenQuantities(
        book, lines, QStringLiteral("RelatedOrderNo"),
        r.isReturn ? side.returnOrderLineTable : side.orderLineTable,
        QStringLiteral("ABS(COALESCE(a.Quantity,0))-ABS(COALESCE(a.%1,0))").arg(side.doneColumn));
    PostCheckBillStock(book, side, number, r.isReturn, auditDirection(side, r.isReturn));
    // addFlag is 1 for a receipt or delivery and 0 for a return; un-audit passes the opposite
    // pair.
    updatePay(book, bill, side, number, r.paid, 0, r.isReturn ? 0 : 1);
    PostOrderProgress(book, lines, 0, 1, jx);
    if (r.isReturn)
        PostReturnViaReturnOrder(book, side, lines, true);
}

void UnAuditCheckBill(Connection &book, const BillDocument &bill, const TradeSide &side)
{
    const CheckBillTexts &t = CheckBillTextsOf(side);
    const QString number = bill.strMTableIDValue;
    // Any row found means money was paid or adjusted on the bill, so un-audit is refused before
    // anything moves.
    if (book.scalar(QStringLiteral("SELECT OrderNo FROM %1 WHERE OrderNo=:n AND "
                                   "(COALESCE(PayAmount,0)<>0 OR COALESCE(AdjustAmount,0)<>0)")
                        .arg(side.checkTable),
                    {{QStringLiteral("n"), number}})
            .isValid())
        throw PostingRefused(text(t.paid));
    // A bill an order or a return order generated is undone through that order only.
    for (const QString &orders : {side.orderTable, side.returnOrderTable})
        if (IsFromSettledOrder(book, side.checkTable, orders,
                               side.checkTable + QStringLiteral("OrderNO"), number, false))
            throw PostingRefused(text(t.fromOrder));
    const StoredCheckBill r = readCheckBill(book, side, number);
    // 1 minus the audit direction moves the goods back: a purchase receipt audited in (0) goes out
    // (1).
    PostCheckBillStock(book, side, number, r.isReturn, 1 - auditDirection(side, r.isReturn));
    updatePay(book, bill, side, number, r.paid, 1, r.isReturn ? 1 : 0);
    DataSet lines;
    ReadStoredLines(book, side.checkTable + QStringLiteral("Detail"), number, lines);
    // Progress is posted with the first argument 1 where audit passes 0, taking back what the
    // lines had counted on their orders.
    PostOrderProgress(book, lines, 1, 1, jxFlag(side, r.isReturn));
    if (r.isReturn)
        PostReturnViaReturnOrder(book, side, lines, false);
}

void RedCheckBill(Connection &book, const BillDocument &bill, const QString &redNumber,
                  const TradeSide &side)
{
    const CheckBillTexts &t = CheckBillTextsOf(side);
    const QString number = bill.strMTableIDValue;
    // The original decides the return flag, partner and account; the red copy supplies the date
    // and the amount that go back.
    const StoredCheckBill r = readCheckBill(book, side, number);
    const StoredCheckBill red = readCheckBill(book, side, redNumber);
    // The stock comes back as the ledger recorded it for this bill, never at today's cost.
    ReverseStockForRed(book, side.checkTable, number, redNumber, red.orderDate,
                       jxFlag(side, r.isReturn), auditDirection(side, r.isReturn));
    DataSet redLines;
    ReadStoredLines(book, side.checkTable + QStringLiteral("Detail"), redNumber, redLines);
    const QString paidBy = GetBillColumn(book, side.checkTable, side.moneyLink, number).toString();
    // The money bill is marked reversed here only while it stands audited and not reversed,
    // decided in the statement that marks it; one reversed (or taken back) on its own already
    // leaves the open balance alone to go back.
    const bool paymentStands = r.paid && !paidBy.isEmpty()
        && book.execAffected(QStringLiteral("UPDATE %1 SET HasRed=1 WHERE OrderNo=:p AND "
                                            "COALESCE(CheckFlag,0)=1 AND COALESCE(HasRed,0)=0")
                                 .arg(side.moneyTable),
                             {{QStringLiteral("p"), paidBy}})
            == 1;
    if (paymentStands) {
        // A red money bill settles the red copy, and the money goes back the way it came.
        GeneratedMoneyBill m;
        m.partner = r.partner;
        m.account = r.account;
        m.orderDate = red.orderDate;
        m.payType = 1;
        // For a return the red copy's amount is negated, so a red amount of X becomes a money bill
        // of -X; the open balance below uses the same sign.
        m.amount = r.isReturn ? -red.amount : red.amount;
        m.billOrderNo = redNumber;
        m.settles = redNumber;
        m.memo = text(t.redPaidMemo).arg(text(r.isReturn ? t.returning : t.receiving), number);
        m.checkMan = bill.session().UserName;
        m.checkDate = GetServerTime(book);
        m.operatorName = bill.session().UserName;
        m.posting = MoneyPosting::AccountOnly;
        m.link = {side.checkTable, side.moneyLink, redNumber};
        GenerateMoneyBill(book, bill.session(), side, m);
    } else {
        // Unpaid, or its money bill reversed on its own already: the open balance alone goes
        // back.
        AddPartnerOpen(book, side, r.partner, r.isReturn ? -red.amount : red.amount);
    }
    // Progress and return orders are posted from the red copy's lines with the audit's arguments,
    // not the original's lines with un-audit's.
    PostOrderProgress(book, redLines, 0, 1, jxFlag(side, r.isReturn));
    if (r.isReturn)
        PostReturnViaReturnOrder(book, side, redLines, true);
    else if (!side.sales)
        PostLastBuyPrice(book, redLines, red.orderDate);
}

const BillKind &PurchaseReceiptKind()
{
    // Each kind is built once on first call and kept for the life of the program.
    static const BillKind kind = checkBillKind(PurchaseSide());
    return kind;
}

const BillKind &SalesDeliveryKind()
{
    static const BillKind kind = checkBillKind(SalesSide());
    return kind;
}

} // namespace vorta
