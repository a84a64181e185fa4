#include "bills/purchase_sales/purchasereceipt.h"

namespace vorta {

namespace {

bool blank(const QVariant &v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}

} // namespace

QString CheckPurchaseReceipt(const BillDocument &bill)
{
    if (blank(bill.header(QStringLiteral("OrderDate"))))
        return QString::fromLatin1(NoBillDateMessage);
    if (blank(bill.header(QStringLiteral("SupplierNo"))))
        return QString::fromLatin1(NoSupplierMessage);
    if (blank(bill.header(QStringLiteral("StoreNo"))))
        return QString::fromLatin1(NoWarehouseMessage);
    bool anyGoods = false;
    for (int r = 0; r < bill.dtsDetail.rowCount() && !anyGoods; ++r)
        anyGoods = !blank(bill.dtsDetail.value(r, QStringLiteral("GoodsNo")));
    if (!anyGoods)
        return QString::fromLatin1(NoLinesMessage);
    if (bill.header(QStringLiteral("CollateType")).toInt() == 1
        && blank(bill.header(QStringLiteral("RePayType"))))
        return QString::fromLatin1(NoPayAccountMessage);
    return {};
}

const BillKind &PurchaseReceiptKind()
{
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
        k.newHeader = {{QStringLiteral("InOutTypeNo"), 1}};
        k.check = CheckPurchaseReceipt;
        return k;
    }();
    return kind;
}

} // namespace vorta
