/*
 * Audits, anti-audits, checks and red-reverses purchase receipts, and builds the BillKind that
 * hands these four routines to the bill framework. Each posting routine first reads the stored
 * header through readReceipt, so its decisions rest on saved data rather than on the window's
 * edits. Audit and anti-audit call PostBillStock and P_UpdateJHPay with mirrored flags, so one
 * undoes the other. The red reversal reads both the original and its red copy. It reverses stock
 * from the ledger, then either issues a red payment or puts the payable back.
 */
#include "bills/purchase_sales/purchasereceipt.h"

#include "bills/posting.h"
#include "core/dbroutines.h"
#include "core/procedures.h"
#include "core/session.h"
#include "platform/connection.h"
#include "platform/dataset.h"

namespace vorta {

namespace {

// A null value and a string of only whitespace both count as blank, so a header holding spaces
// fails the checks below.
bool blank(const QVariant &v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}

// What the audit decides on comes from the stored bill, not the window's copy.
struct StoredReceipt
{
    QString supplier, account, billOrderNo;
    bool isReturn = false, paid = false;
    double amount = 0;
    QDateTime orderDate;
};

// When no row matches, the defaults come back: empty supplier and link, not a return, unpaid,
// amount 0.
StoredReceipt readReceipt(Connection &book, const QString &number)
{
    QSqlQuery q = book.exec(QStringLiteral("SELECT SupplierNo, RePayType, BillOrderNo, "
                                           "COALESCE(InOutTypeNo,1), COALESCE(CollateType,0), "
                                           "COALESCE(Amount,0), OrderDate FROM CKJHCheck WHERE "
                                           "OrderNo=:n"),
                            {{QStringLiteral("n"), number}});
    StoredReceipt r;
    if (q.next()) {
        r.supplier = q.value(0).toString();
        r.account = q.value(1).toString();
        r.billOrderNo = q.value(2).toString();
        // A missing InOutTypeNo is read as 1, so only an explicit 2 marks a return.
        r.isReturn = q.value(3).toInt() == 2;
        // Any nonzero CollateType counts as paid here, while CheckPurchaseReceipt asks for an
        // account only when it is exactly 1.
        r.paid = q.value(4).toInt() != 0;
        r.amount = q.value(5).toDouble();
        r.orderDate = q.value(6).toDateTime();
    }
    return r;
}

// intType and blnGetJHPay are always 0 here; audit passes isUnCheck 0, anti-audit passes 1, and
// each passes the opposite addFlag for the same bill kind.
void updatePay(Connection &book, const BillDocument &bill, const QString &number, bool paid,
               int isUnCheck, int addFlag)
{
    CallProcedure(book, QStringLiteral("P_UpdateJHPay"),
                  {{QStringLiteral("OrderNo"), number},
                   {QStringLiteral("intType"), 0},
                   {QStringLiteral("IsQingKuan"), paid ? 1 : 0},
                   {QStringLiteral("CheckMan"), bill.session().UserName},
                   {QStringLiteral("IsUnCheck"), isUnCheck},
                   {QStringLiteral("blnAddFlag"), addFlag},
                   {QStringLiteral("blnGetJHPay"), 0}},
                  &bill.session());
}

} // namespace

void AuditPurchaseReceipt(Connection &book, const BillDocument &bill)
{
    const QString number = bill.strMTableIDValue;
    const StoredReceipt r = readReceipt(book, number);
    // Only a receipt linked to an order is checked. A return is checked against JHReOrder, a
    // receipt against JHOrder.
    if (!r.billOrderNo.isEmpty()) {
        const SourceState source = GetSourceState(
            book, QStringLiteral("CKJHCheck"),
            r.isReturn ? QStringLiteral("JHReOrder") : QStringLiteral("JHOrder"), number);
        if (source.finished)
            throw PostingRefused(QString::fromLatin1(SourceFinishedMessage));
        if (source.stopped)
            throw PostingRefused(QString::fromLatin1(SourceStoppedMessage));
    }
    // The two calls differ in the second and fourth arguments. UnAuditPurchaseReceipt passes the
    // same calls with the fourth argument inverted.
    if (r.isReturn)
        PostBillStock(book, number, QStringLiteral("CKJHCheck"), QString(), 4, 1, 1, 1);
    else
        PostBillStock(book, number, QStringLiteral("CKJHCheck"), QString(), 4, 0, 1, 0);
    // A receipt passes addFlag 1 and a return 0; anti-audit swaps them.
    updatePay(book, bill, number, r.paid, 0, r.isReturn ? 0 : 1);
}

void UnAuditPurchaseReceipt(Connection &book, const BillDocument &bill)
{
    const QString number = bill.strMTableIDValue;
    // Any recorded payment or adjustment, even a negative one, blocks anti-audit, because scalar
    // returns a valid value as soon as one row matches.
    if (book.scalar(QStringLiteral("SELECT OrderNo FROM CKJHCheck WHERE OrderNo=:n AND "
                                   "(COALESCE(PayAmount,0)<>0 OR COALESCE(AdjustAmount,0)<>0)"),
                    {{QStringLiteral("n"), number}})
            .isValid())
        throw PostingRefused(QString::fromLatin1(ReceiptPaidMessage));
    if (IsFromSettledOrder(book, QStringLiteral("CKJHCheck"), QStringLiteral("JHOrder"),
                           QStringLiteral("CKJHCheckOrderNO"), number, false))
        throw PostingRefused(QString::fromLatin1(ReceiptFromOrderMessage));
    // The stored bill is read only after both refusals, so a refused anti-audit touches nothing.
    const StoredReceipt r = readReceipt(book, number);
    if (r.isReturn)
        PostBillStock(book, number, QStringLiteral("CKJHCheck"), QString(), 4, 1, 1, 0);
    else
        PostBillStock(book, number, QStringLiteral("CKJHCheck"), QString(), 4, 0, 1, 1);
    updatePay(book, bill, number, r.paid, 1, r.isReturn ? 1 : 0);
}

void RedPurchaseReceipt(Connection &book, const BillDocument &bill, const QString &redNumber)
{
    const QString number = bill.strMTableIDValue;
    const StoredReceipt r = readReceipt(book, number);
    const StoredReceipt red = readReceipt(book, redNumber);
    // The stock comes back as the ledger recorded it for this receipt, never at today's cost.
    ReverseStockForRed(book, QStringLiteral("CKJHCheck"), number, redNumber, red.orderDate,
                       r.isReturn ? 1 : 0);
    DataSet redLines;
    ReadStoredLines(book, QStringLiteral("CKJHCheckDetail"), redNumber, redLines);
    // The number of the money bill that paid this receipt; it is empty when none did.
    const QString paidBy
        = GetBillColumn(book, QStringLiteral("CKJHCheck"), QStringLiteral("JHPayOrderNo"), number)
              .toString();
    // The payment is marked reversed here only while it stands audited and not reversed,
    // decided in the statement that marks it; one reversed (or taken back) on its own already
    // leaves the payable alone to go back.
    const bool paymentStands = r.paid && !paidBy.isEmpty()
        && book.execAffected(QStringLiteral("UPDATE JHPay SET HasRed=1 WHERE OrderNo=:p AND "
                                            "COALESCE(CheckFlag,0)=1 AND COALESCE(HasRed,0)=0"),
                             {{QStringLiteral("p"), paidBy}})
            == 1;
    // The UPDATE runs only when paid and paidBy is non-empty, thanks to short-circuiting. Exactly
    // one affected row means this call marked the payment reversed.
    if (paymentStands) {
        // A red payment settles the red copy, and the money goes back the way it came: in to
        // the account for a receipt, out again for a return.
        GeneratedMoneyBill m;
        m.partner = r.supplier;
        m.account = r.account;
        m.orderDate = red.orderDate;
        m.payType = 1;
        // The red copy's amount is negated for a return, so the receipt and return cases move the
        // account in opposite directions.
        m.amount = r.isReturn ? -red.amount : red.amount;
        m.billOrderNo = redNumber;
        m.settles = redNumber;
        m.memo = QStringLiteral("The bill is generated from the Paid  of invalided Purchase "
                                "Bill(%1) '%2'")
                     .arg(r.isReturn ? QStringLiteral("Purchase return")
                                     : QStringLiteral("Purchase receiving"),
                          number);
        m.checkMan = bill.session().UserName;
        m.checkDate = GetServerTime(book);
        m.operatorName = bill.session().UserName;
        const QString redPayment = InsertMoneyBill(book, bill.session(), PurchaseSide(), m);
        // The red copy now points at its own red payment, as the original points at paidBy.
        SetBillColumn(book, QStringLiteral("CKJHCheck"), QStringLiteral("JHPayOrderNo"), redNumber,
                      redPayment);
        // accountSign turns the money bill's amount into the account's movement for the purchase
        // side.
        AddAccountBalance(book, r.account, PurchaseSide().accountSign * m.amount);
    } else {
        // Unpaid, or its payment reversed on its own already: the payable alone goes back.
        PostSupplierBalance(book, r.supplier, false, !r.isReturn, red.amount);
    }
    // Order progress and the follow-up posting use the red copy's lines, not the original's.
    PostOrderProgress(book, redLines, 0, 1, r.isReturn ? 1 : 0);
    if (r.isReturn)
        PostReturnViaReturnOrder(book, PurchaseSide(), redLines, true);
    else
        PostLastBuyPrice(book, redLines, red.orderDate);
}

QString CheckPurchaseReceipt(const BillDocument &bill)
{
    if (blank(bill.header(QStringLiteral("OrderDate"))))
        return QString::fromLatin1(NoBillDateMessage);
    if (blank(bill.header(QStringLiteral("SupplierNo"))))
        return QString::fromLatin1(NoSupplierMessage);
    if (blank(bill.header(QStringLiteral("StoreNo"))))
        return QString::fromLatin1(NoWarehouseMessage);
    bool anyGoods = false;
    // The loop stops at the first line with goods, so blank rows are tolerated as long as one real
    // line exists.
    for (int r = 0; r < bill.dtsDetail.rowCount() && !anyGoods; ++r)
        anyGoods = !blank(bill.dtsDetail.value(r, QStringLiteral("GoodsNo")));
    if (!anyGoods)
        return QString::fromLatin1(NoLinesMessage);
    // The account is needed only when the operator pays on the bill itself (CollateType 1).
    if (bill.header(QStringLiteral("CollateType")).toInt() == 1
        && blank(bill.header(QStringLiteral("RePayType"))))
        return QString::fromLatin1(NoPayAccountMessage);
    return {};
}

const BillKind &PurchaseReceiptKind()
{
    // The lambda runs once, on the first call; later calls return the same object.
    static const BillKind kind = [] {
        BillKind k;
        k.moduleNo = QStringLiteral("frmCKJHOrder");
        k.caption = QStringLiteral("Purchase Bill");
        k.numbering = QStringLiteral("CKJHCheck");
        k.headerDataNo = QStringLiteral("SQLCKJHCheck");
        k.lineDataNo = QStringLiteral("SQLCKJHCheckeDetail");
        k.headerTable = QStringLiteral("CKJHCheck");
        k.lineTable = QStringLiteral("CKJHCheckDetail");
        k.footer
            = {QStringLiteral("GoodsCode"), QStringLiteral("Quantity"), QStringLiteral("BuyAmount"),
               QStringLiteral("TaxAmount"), QStringLiteral("Amount")};
        k.headerTotals = {QStringLiteral("Amount"), QStringLiteral("CKAmount")};
        k.priceSide = PriceSide::Buy;
        // New bills start as receipts; a return needs InOutTypeNo set to 2 on the header.
        k.newHeader = {{QStringLiteral("InOutTypeNo"), 1}};
        k.check = CheckPurchaseReceipt;
        k.audit = AuditPurchaseReceipt;
        k.unAudit = UnAuditPurchaseReceipt;
        k.red = RedPurchaseReceipt;
        return k;
    }();
    return kind;
}

} // namespace vorta
