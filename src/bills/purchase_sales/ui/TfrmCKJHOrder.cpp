/*
 * Builds the purchase receipt window on TfrmRootOrderBill with a fixed header, and registers it
 * under frmCKJHOrder. The paid check box is tied to the bill's setPaid, so the payment account and
 * paid amount boxes appear only on a paid bill.
 */
#include "bills/purchase_sales/ui/TfrmCKJHOrder.h"

#include "bills/purchase_sales/purchasereceipt.h"
#include "forms/windowregistry.h"

namespace vorta {

TfrmCKJHOrder::TfrmCKJHOrder(QWidget *parent)
    : TfrmRootOrderBill(PurchaseReceiptKind(), parent)
{
    using F = HeaderField;
    // The purchase type offers receiving and return; PatchAmount is only shown, because its value
    // comes from the bill's setPaid, not from typing.
    setHeaderFields({
        {QStringLiteral("OrderNo"), QStringLiteral("Bill No."), F::Shown},
        {QStringLiteral("OrderDate"), QStringLiteral("Date"), F::Date},
        {QStringLiteral("InOutTypeNo"),
         QStringLiteral("Purchase Type"),
         F::Choice,
         0,
         {QStringLiteral("Purchase receiving"), QStringLiteral("Purchase return")}},
        {QStringLiteral("SupplierName"), QStringLiteral("Supplier"), F::Lookup, 1},
        {QStringLiteral("StoreName"), QStringLiteral("Warehouse"), F::Lookup, 3},
        {QStringLiteral("DepartmentName"), QStringLiteral("Department"), F::Lookup, 5},
        {QStringLiteral("EmployeeName"), QStringLiteral("Salesman"), F::Lookup, 6},
        {QStringLiteral("BillOrderNo"), QStringLiteral("Order Bill No."), F::Shown},
        {QStringLiteral("Memo"), QStringLiteral("Memo"), F::Text},
        {QStringLiteral("CollateType"), QStringLiteral("Paid"), F::Check},
        {QStringLiteral("RePayName"), QStringLiteral("Payment account"), F::Lookup, 4},
        {QStringLiteral("PatchAmount"), QStringLiteral("Paid amount"), F::Shown},
        {QStringLiteral("Operator"), QStringLiteral("Operator"), F::Shown},
        {QStringLiteral("CheckMan"), QStringLiteral("Auditor"), F::Shown},
    });
}

void TfrmCKJHOrder::refresh()
{
    TfrmRootOrderBill::refresh();
    // Paid means CollateType 1; any other value hides both boxes.
    const bool paid = bill().header(QStringLiteral("CollateType")).toInt() == 1;
    setHeaderBoxVisible(QStringLiteral("RePayName"), paid);
    setHeaderBoxVisible(QStringLiteral("PatchAmount"), paid);
}

bool TfrmCKJHOrder::headerChanged(const QString &column, const QVariant &value)
{
    if (column != QLatin1String("CollateType"))
        return TfrmRootOrderBill::headerChanged(column, value);
    // The paid option is handed to the bill; a refusal is only shown as a hint.
    const QString why = bill().setPaid(value.toInt() == 1);
    if (!why.isEmpty())
        messages.hint(why);
    // Refreshed on a refusal too, so the boxes match the bill's stored option; the false return
    // tells the caller that the edit was not taken.
    refresh();
    return why.isEmpty();
}

void RegisterPurchaseSalesWindows()
{
    // The factory opens the window on the bill number passed under ArgBillNo, which may be empty.
    RegisterWindow(QStringLiteral("frmCKJHOrder"), [](QWidget *parent, const WindowArgs &args) {
        auto *window = new TfrmCKJHOrder(parent);
        window->setInitialBill(args.value(QLatin1String(ArgBillNo)).toString());
        return window;
    });
}

} // namespace vorta
