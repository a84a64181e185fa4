/*
 * Implements the receipt and delivery window shared by both sides and registers all ten purchase
 * and sales windows. The side given at construction picks the bill kind, the type choice's texts
 * and the labels. The kept side later decides whether the client's credit is shown. Edits to the
 * paid option go to PaidOptionChanged, taking lines over goes to TakeOverInto, and every other
 * header edit goes to TfrmRootOrderBill.
 */
#include "bills/purchase_sales/kinds.h"
#include "bills/purchase_sales/ui/checkbillwindow.h"

#include "bills/purchase_sales/checkbill.h"
#include "bills/purchase_sales/ui/TfrmBuyOrder.h"
#include "bills/purchase_sales/ui/TfrmBuyReturnOrder.h"
#include "bills/purchase_sales/ui/TfrmCKJHOrder.h"
#include "bills/purchase_sales/ui/TfrmCKXSOrder.h"
#include "bills/purchase_sales/ui/TfrmJHExpense.h"
#include "bills/purchase_sales/ui/TfrmJHPay.h"
#include "bills/purchase_sales/ui/TfrmSaleOrder.h"
#include "bills/purchase_sales/ui/TfrmSaleReturnOrder.h"
#include "bills/purchase_sales/ui/TfrmXSExpense.h"
#include "bills/purchase_sales/ui/TfrmXSPay.h"
#include "bills/purchase_sales/ui/orderwindow.h"
#include "forms/windowregistry.h"

#include <QLineEdit>

namespace vorta {

// m_side is a reference, so the side passed in must outlive the window; the sales side builds on
// the delivery kind and the purchase side on the receipt kind.
CheckBillWindow::CheckBillWindow(const TradeSide &side, QWidget *parent)
    : TfrmRootOrderBill(side.sales ? SalesDeliveryKind() : PurchaseReceiptKind(), parent)
    , m_side(side)
{
    using F = HeaderField;
    const CheckBillTexts &t = CheckBillTextsOf(side);
    // The type choice's two entries come from the side's texts, with receiving listed before
    // returning.
    QList<HeaderField> fields {
        {QStringLiteral("OrderNo"), QStringLiteral("Bill No."), F::Shown},
        {QStringLiteral("OrderDate"), QStringLiteral("Date"), F::Date},
        {QStringLiteral("InOutTypeNo"),
         side.sales ? QStringLiteral("Sales Type") : QStringLiteral("Purchase Type"),
         F::Choice,
         0,
         {QString::fromLatin1(t.receiving), QString::fromLatin1(t.returning)}},
    };
    // The partner fields sit between the type and the source order number; only the labels differ
    // by side, not the column names.
    fields << PartnerFields(side)
           << HeaderField {QStringLiteral("BillOrderNo"), QStringLiteral("Order Bill No."),
                           F::Source}
           << HeaderField {QStringLiteral("Memo"), QStringLiteral("Memo"), F::Text}
           << HeaderField {QStringLiteral("CollateType"),
                           side.sales ? QStringLiteral("Gathering") : QStringLiteral("Paid"),
                           F::Check}
           << HeaderField {QStringLiteral("RePayName"),
                           side.sales ? QStringLiteral("Gathering account")
                                      : QStringLiteral("Payment account"),
                           F::Lookup, 4}
           << HeaderField {QStringLiteral("PatchAmount"),
                           side.sales ? QStringLiteral("Gathered amount")
                                      : QStringLiteral("Paid amount"),
                           F::Shown}
           << HeaderField {QStringLiteral("Operator"), QStringLiteral("Operator"), F::Shown}
           << HeaderField {QStringLiteral("CheckMan"), QStringLiteral("Auditor"), F::Shown};
    setHeaderFields(fields);
}

void CheckBillWindow::refresh()
{
    TfrmRootOrderBill::refresh();
    // The account and amount boxes show only on a paid bill, meaning CollateType 1.
    const bool paid = bill().header(QStringLiteral("CollateType")).toInt() == 1;
    setHeaderBoxVisible(QStringLiteral("RePayName"), paid);
    setHeaderBoxVisible(QStringLiteral("PatchAmount"), paid);
}

void CheckBillWindow::headerRefreshed()
{
    // Only the sales side shows the client's credit after a header refresh; the purchase side does
    // nothing here.
    if (m_side.sales)
        ShowClientCredit(*this);
}

void CheckBillWindow::takeOver()
{
    // false: the lines come into this receipt or delivery, not into a return order.
    TakeOverInto(*this, m_side, false);
}

bool CheckBillWindow::headerChanged(const QString &column, const QVariant &value)
{
    if (column != QLatin1String("CollateType"))
        return TfrmRootOrderBill::headerChanged(column, value);
    // Paid option edits go to the shared handler that the expense window also uses.
    return PaidOptionChanged(*this, value);
}

// One factory per window type, each opening the bill named by ArgBillNo.
template<typename Window> static void registerBillWindow(const char *module)
{
    RegisterWindow(QString::fromLatin1(module), [](QWidget *parent, const WindowArgs &args) {
        auto *window = new Window(parent);
        window->setInitialBill(args.value(QLatin1String(ArgBillNo)).toString());
        return window;
    });
}

void RegisterPurchaseSalesWindows()
{
    // The kinds are registered first, then the ten windows, each under its module name.
    RegisterPurchaseSalesKinds();
    registerBillWindow<TfrmCKJHOrder>("frmCKJHOrder");
    registerBillWindow<TfrmCKXSOrder>("frmCKXSOrder");
    registerBillWindow<TfrmBuyOrder>("frmBuyOrder");
    registerBillWindow<TfrmSaleOrder>("frmSaleOrder");
    registerBillWindow<TfrmBuyReturnOrder>("frmBuyReturnOrder");
    registerBillWindow<TfrmSaleReturnOrder>("frmSaleReturnOrder");
    registerBillWindow<TfrmJHPay>("frmJHPay");
    registerBillWindow<TfrmXSPay>("frmXSPay");
    registerBillWindow<TfrmJHExpense>("frmJHExpense");
    registerBillWindow<TfrmXSExpense>("frmXSExpense");
}

} // namespace vorta
