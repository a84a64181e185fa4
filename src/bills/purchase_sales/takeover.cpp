#include "bills/purchase_sales/takeover.h"

#include "bills/purchase_sales/checkbill.h"
#include "bills/purchase_sales/orderbill.h"
#include "bills/sourcepicker.h"
#include "core/dbroutines.h"
#include "core/dictionary.h"
#include "core/pricerules.h"
#include "platform/connection.h"
#include "platform/dataset.h"
#include "platform/dberror.h"
#include "platform/money.h"

namespace vorta {

namespace {

QString takeText(const char *s)
{
    return QString::fromUtf8(s);
}

const SourcePicker &picker(const char *className)
{
    return *FindSourcePicker(QString::fromLatin1(className));
}

bool isReturnBill(const BillDocument &bill)
{
    return bill.header(QStringLiteral("InOutTypeNo")).toInt() == 2;
}

const BillKind &sourceKind(const TradeSide &side, bool returnOrder)
{
    if (side.sales)
        return returnOrder ? SalesReturnOrderKind() : SalesOrderKind();
    return returnOrder ? PurchaseReturnOrderKind() : PurchaseOrderKind();
}

// The source bill through its kind's dictionary entries, as its own window shows it.
// The answer is what went wrong, empty when the source was read (it may be empty).
QString openSource(Connection &book, const BillKind &kind, const QString &number,
                   const QString &lineCondition, DataSet &head, DataSet &lines,
                   const Params &lineParams = {})
{
    QString error;
    const QString headSql = GetDataSql(book, kind.headerDataNo, &error);
    const QString lineSql = GetDataSql(book, kind.lineDataNo, &error);
    if (headSql.isEmpty() || lineSql.isEmpty())
        return error;
    const Params p {{QStringLiteral("n"), number}};
    Params forLines = lineParams;
    forLines.insert(QStringLiteral("n"), number);
    try {
        OpenDataSet(book, head, FillDataSql(headSql, QStringLiteral("a.OrderNo=:n")), p);
        if (!head.isEmpty())
            OpenDataSet(book, lines,
                        FillDataSql(lineSql, QStringLiteral("a.OrderNo=:n AND ") + lineCondition),
                        forLines);
    } catch (const DbError &e) {
        return e.message();
    }
    return {};
}

// The source's header columns into the bill's: all of them, or (onlyGaps) each group the bill
// has not given yet, so that what the bill was given stays.
void copyHeader(BillDocument &bill, const DataSet &head, const TradeSide &side,
                const QStringList &extra, bool onlyGaps = false)
{
    const QList<QStringList> groups
        = {{side.partnerKey,
            side.sales ? QStringLiteral("ClientName") : QStringLiteral("SupplierName"),
            side.sales ? QStringLiteral("ClientCode") : QStringLiteral("SupplierCode")},
           {QStringLiteral("StoreNo"), QStringLiteral("StoreCode"), QStringLiteral("StoreName")},
           {QStringLiteral("DepartmentNo"), QStringLiteral("DepartmentName")},
           {QStringLiteral("EmployeeNo"), QStringLiteral("EmployeeName")},
           extra};
    for (const QStringList &group : groups) {
        if (group.isEmpty()
            || (onlyGaps && !bill.header(group.first()).toString().trimmed().isEmpty()))
            continue;
        for (const QString &c : group)
            if (head.hasField(c))
                bill.setHeader(c, head.value(0, c));
    }
}

// The goods, unit and price columns every taken line copies from its source line.
const QStringList &copiedLineColumns()
{
    static const QStringList columns
        = {QStringLiteral("GoodsNo"),      QStringLiteral("GoodsCode"),
           QStringLiteral("GoodsName"),    QStringLiteral("BarCode"),
           QStringLiteral("Model"),        QStringLiteral("BaseUnit"),
           QStringLiteral("SmallUnit"),    QStringLiteral("BigUnit"),
           QStringLiteral("BigUnitQty"),   QStringLiteral("SmallUnitQty"),
           QStringLiteral("ProduceArea"),  QStringLiteral("ProduceName"),
           QStringLiteral("DiscountFlag"), QStringLiteral("OrigPrice"),
           QStringLiteral("Price"),        QStringLiteral("Discount"),
           QStringLiteral("TaxRate"),      QStringLiteral("Unit"),
           QStringLiteral("UnitRate"),     QStringLiteral("UnitPrice")};
    return columns;
}

// One taken line: copied columns, then the quantity and everything that follows from it.
void writeTakenLine(BillDocument &bill, int row, const DataSet &source, int s, double quantity,
                    bool withCost, double costPrice, const QString &linkColumn)
{
    BillLine l = bill.line(row);
    for (const QString &c : copiedLineColumns())
        if (source.hasField(c))
            SetLineValue(l, c, source.value(s, c));
    const double rate = source.value(s, QStringLiteral("UnitRate")).toDouble() > 0
        ? source.value(s, QStringLiteral("UnitRate")).toDouble()
        : 1.0;
    SetLineValue(l, QStringLiteral("UnitRate"), rate);
    SetLineValue(l, QStringLiteral("Quantity"), quantity);
    SetLineValue(l, QStringLiteral("UnitQuantity"), quantity * rate);
    SetLineValue(l, QStringLiteral("MixUnit"),
                 MixUnitText(quantity * rate, source.value(s, QStringLiteral("Unit")).toString()));
    const double net = RoundMoney(quantity * source.value(s, QStringLiteral("Price")).toDouble());
    const double tax
        = RoundMoney(net * source.value(s, QStringLiteral("TaxRate")).toDouble() / 100.0);
    SetLineValue(l, QStringLiteral("BuyAmount"), net);
    SetLineValue(l, QStringLiteral("SaleAmount"), net);
    SetLineValue(l, QStringLiteral("TaxAmount"), tax);
    SetLineValue(l, QStringLiteral("Amount"), net + tax);
    if (withCost) {
        SetLineValue(l, QStringLiteral("CKPrice"), costPrice);
        SetLineValue(l, QStringLiteral("CKAmount"), RoundMoney(quantity * costPrice));
    }
    SetLineValue(l, linkColumn, source.value(s, QStringLiteral("OrderNo")));
    SetLineValue(l, QStringLiteral("OrderSerialNo"), source.value(s, QStringLiteral("SerialNo")));
    bill.setLine(row, l);
}

} // namespace

QString CanTakeOver(const BillDocument &bill, const TradeSide &side, bool intoReturnOrder)
{
    if (bill.intEdit != 1)
        return takeText(intoReturnOrder ? NotEditingReturnOrderMessage : NotEditingOrderMessage);
    if (!intoReturnOrder) {
        const int type = bill.header(QStringLiteral("InOutTypeNo")).toInt();
        if (type != 1 && type != 2)
            return takeText(side.sales ? NoSalesTypeMessage : NoPurchaseTypeMessage);
    }
    return {};
}

const SourcePicker &TakeOverPicker(const BillDocument &bill, const TradeSide &side,
                                   bool intoReturnOrder)
{
    const bool fromReturnOrder = !intoReturnOrder && isReturnBill(bill);
    if (side.sales)
        return picker(fromReturnOrder ? "TfrmSelectReSOrder" : "TfrmSelectSOrder");
    return picker(fromReturnOrder ? "TfrmSelectReBOrder" : "TfrmSelectBOrder");
}

BuiltCondition TakeOverCondition(const BillDocument &bill, const TradeSide &side,
                                 bool intoReturnOrder)
{
    BuiltCondition c;
    QStringList where;
    const QString partner = bill.header(side.partnerKey).toString();
    const QString store = bill.header(QStringLiteral("StoreNo")).toString();
    if (!partner.isEmpty()) {
        where << QStringLiteral("a.%1=:takePartner").arg(side.partnerKey);
        c.params.insert(QStringLiteral("takePartner"), partner);
    }
    if (!store.isEmpty()) {
        where << QStringLiteral("a.StoreNo=:takeStore");
        c.params.insert(QStringLiteral("takeStore"), store);
    }
    if (!intoReturnOrder)
        where << QStringLiteral("COALESCE(a.FinishFlag,0)=0");
    where << QStringLiteral("COALESCE(a.StopFlag,0)=0 AND a.CheckFlag=1 AND "
                            "COALESCE(a.RedFlag,0)<>1 AND COALESCE(a.HasRed,0)<>1");
    c.sql = where.join(QStringLiteral(" AND "));
    return c;
}

namespace {

// How a bill takes lines over: from which kind, which source lines are open, and how each
// taken line is written.
struct TakeOverRule
{
    const BillKind &source;
    QString openLines; // the condition of the source lines there are to take
    bool intoReturnOrder, fromReturnOrder;
};

TakeOverRule ruleFor(const BillDocument &bill, const TradeSide &side, bool intoReturnOrder)
{
    const bool fromReturnOrder = !intoReturnOrder && isReturnBill(bill);
    return {sourceKind(side, fromReturnOrder),
            intoReturnOrder ? QStringLiteral("COALESCE(a.%1,0)<>0").arg(side.doneColumn)
                            : QStringLiteral("ABS(COALESCE(a.Quantity,0))-ABS(COALESCE(a.%1,0))>0")
                                  .arg(side.doneColumn),
            intoReturnOrder, fromReturnOrder};
}

// Line s of the source appended to the bill: a receipt (delivery) takes what remains open,
// under a new line number; a return order what was received (delivered), under the source
// line's number.
int appendTaken(BillDocument &bill, const TradeSide &side, const TakeOverRule &rule,
                const DataSet &lines, int s)
{
    const QString goodsNo = lines.value(s, QStringLiteral("GoodsNo")).toString();
    if (rule.intoReturnOrder) {
        const int row = bill.appendLine(lines.value(s, QStringLiteral("SerialNo")).toInt());
        // Sales lines carry the goods' cost; purchase lines have no cost column to fill.
        const double cost = side.sales ? GetGoodsPrice(bill.book(), goodsNo, 1) : 0.0;
        writeTakenLine(bill, row, lines, s, lines.value(s, side.doneColumn).toDouble(), side.sales,
                       cost, QStringLiteral("RelateOrderNo"));
        return row;
    }
    const double remaining = lines.value(s, QStringLiteral("Quantity")).toDouble()
        - lines.value(s, side.doneColumn).toDouble();
    // Goods bought on an order come in at the order's price; everything else at the goods'
    // cost price as it stands.
    const double cost = !side.sales && !rule.fromReturnOrder
        ? lines.value(s, QStringLiteral("Price")).toDouble()
        : GetGoodsPrice(bill.book(), goodsNo, 1);
    const int row = bill.appendLine();
    writeTakenLine(bill, row, lines, s, remaining, true, cost, QStringLiteral("RelatedOrderNo"));
    return row;
}

// The source's partner, warehouse, department and salesman, its number as the bill's link,
// and the memo that names it. With onlyGaps (lines taken one by one into a bill that has some
// of its header already) what the bill has stays, the memo included.
void takeHeader(BillDocument &bill, const TradeSide &side, const TakeOverRule &rule,
                const DataSet &head, const QString &number, bool onlyGaps = false)
{
    const auto memo = [&](const QString &text) {
        if (!onlyGaps || bill.header(QStringLiteral("Memo")).toString().trimmed().isEmpty())
            bill.setHeader(QStringLiteral("Memo"), text);
    };
    if (rule.intoReturnOrder) {
        copyHeader(bill, head, side, {QStringLiteral("Discount"), QStringLiteral("TaxRate")},
                   onlyGaps);
        bill.setHeader(QStringLiteral("ReturnOrderNo"), number);
        memo(takeText(side.sales ? "The bill is generated from the Sales Order'%1'"
                                 : "The bill is generated from the Purchase Order'%1'")
                 .arg(number));
        return;
    }
    copyHeader(bill, head, side, {}, onlyGaps);
    bill.setHeader(QStringLiteral("BillOrderNo"), number);
    const char *text = side.sales
        ? (rule.fromReturnOrder ? "The bill is generated from the  Sales Return Order [%1]"
                                : "The bill is generated from the  Sales Order [%1]")
        : (rule.fromReturnOrder ? "The bill is generated from Purchase Return Order '%1'"
                                : "The bill is generated from the  Purchase Order [%1]");
    memo(takeText(text).arg(number));
}

QString takeOver(BillDocument &bill, const TradeSide &side, const QString &number,
                 bool intoReturnOrder)
{
    if (const QString why = CanTakeOver(bill, side, intoReturnOrder); !why.isEmpty())
        return why;
    const TakeOverRule rule = ruleFor(bill, side, intoReturnOrder);
    DataSet head, lines;
    if (const QString why
        = openSource(bill.book(), rule.source, number, rule.openLines, head, lines);
        !why.isEmpty())
        return why;
    if (head.isEmpty())
        return {};
    if (intoReturnOrder && lines.isEmpty())
        return takeText(side.sales ? NothingDeliveredMessage : NothingReceivedMessage);
    bill.clearLines();
    takeHeader(bill, side, rule, head, number);
    for (int s = 0; s < lines.rowCount(); ++s)
        appendTaken(bill, side, rule, lines, s);
    return {};
}

} // namespace

QString TakeOverIntoCheckBill(BillDocument &bill, const TradeSide &side, const QString &number)
{
    return takeOver(bill, side, number, false);
}

QString TakeOverIntoReturnOrder(BillDocument &bill, const TradeSide &side, const QString &number)
{
    return takeOver(bill, side, number, true);
}

QString TakeOverLine(BillDocument &bill, const TradeSide &side, const QString &number, int serialNo,
                     bool intoReturnOrder, int *row)
{
    if (const QString why = CanTakeOver(bill, side, intoReturnOrder); !why.isEmpty())
        return why;
    const TakeOverRule rule = ruleFor(bill, side, intoReturnOrder);
    DataSet head, lines;
    if (const QString why = openSource(bill.book(), rule.source, number,
                                       rule.openLines + QStringLiteral(" AND a.SerialNo=:serial"),
                                       head, lines, {{QStringLiteral("serial"), serialNo}});
        !why.isEmpty())
        return why;
    const auto flag = [&head](const char *column) {
        return head.value(0, QString::fromLatin1(column)).toInt();
    };
    // What the window's list offers, and no more: audited, neither stopped nor reversed, and
    // for a receipt (delivery) not completed.
    if (head.isEmpty() || flag("CheckFlag") != 1 || flag("StopFlag") != 0 || flag("RedFlag") != 0
        || flag("HasRed") != 0 || (!intoReturnOrder && flag("FinishFlag") != 0))
        return takeText(NoSuchSourceMessage).arg(number);
    if (lines.isEmpty())
        return takeText(NothingOpenOnLineMessage).arg(number).arg(serialNo);
    // Lines of another partner's bill would post to the wrong balance.
    const QString partner = bill.header(side.partnerKey).toString().trimmed();
    if (!partner.isEmpty() && head.hasField(side.partnerKey)
        && head.value(0, side.partnerKey).toString().trimmed() != partner)
        return takeText(OtherPartnerSourceMessage).arg(number);
    takeHeader(bill, side, rule, head, number, true);
    const int taken = appendTaken(bill, side, rule, lines, 0);
    if (row)
        *row = taken;
    return {};
}

} // namespace vorta
