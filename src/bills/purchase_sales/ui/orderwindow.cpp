/*
 * Builds the header of the order and return-order windows and holds helpers that the purchase and
 * sales windows share: the partner boxes, the money-bill variant of them, the client credit
 * figures, the take-over from an earlier order and the paid option. The three settlement check
 * boxes are not header columns; they stand for one header value, SettleTypeFlag, so headerChanged
 * turns a tick into SetSettlement, and refresh and headerRefreshed read the flag back to tick one
 * box and to show or hide the advance amount and account. The bill layer answers with a reason
 * text, empty when it agreed; a reason is shown as a hint, and the window is redrawn from the bill
 * either way.
 */
#include "bills/purchase_sales/ui/orderwindow.h"
#include "bills/purchase_sales/tradeoptions.h"

#include "bills/posting.h"
#include "bills/purchase_sales/orderbill.h"
#include "bills/purchase_sales/takeover.h"
#include "bills/sourcepicker.h"
#include "forms/messagesink.h"
#include "platform/dberror.h"

#include <QCheckBox>
#include <QLineEdit>

namespace vorta {

namespace {

// The settlement boxes stand for SettleTypeFlag 1, 2 and 3; they are not header columns.
const QString settleBox[]
    = {QStringLiteral("Settle1"), QStringLiteral("Settle2"), QStringLiteral("Settle3")};

} // namespace

// Fills the three credit boxes from GetClientCredit for the bill's ClientNo. Days are shown with
// no decimals and the two amounts with two, so a debt of 1500 shows "1500.00". A figure whose box
// is not in the header is skipped, and with no client every box is emptied.
void ShowClientCredit(TfrmRootOrder &window)
{
    const QString client = window.bill().header(QStringLiteral("ClientNo")).toString();
    const std::pair<const char *, ClientCredit> figures[] = {{"ClientDebt", ClientCredit::Debt},
                                                             {"SDayMax", ClientCredit::Days},
                                                             {"SAmountMax", ClientCredit::Amount}};
    for (const auto &[column, kind] : figures) {
        auto *box = qobject_cast<QLineEdit *>(window.headerBox(QString::fromLatin1(column)));
        if (!box)
            continue;
        QString shown;
        if (!client.isEmpty()) {
            // Each figure is read on its own, so a database error empties only that box and the
            // others are still shown.
            try {
                shown = QString::number(GetClientCredit(window.bill().book(), client, kind), 'f',
                                        kind == ClientCredit::Days ? 0 : 2);
            } catch (const DbError &) {
                shown.clear(); // the figures are a help; the bill stays usable without them
            }
        }
        // Set even when empty, so no figure of a previous client stays in the box.
        box->setText(shown);
    }
}

// CanTakeOver gives a reason when this bill cannot take lines over; only without one is the list
// opened, with the picker class and condition that suit the bill, the side and the direction.
void TakeOverInto(TfrmRootOrder &window, const TradeSide &side, bool intoReturnOrder)
{
    BillDocument &bill = window.bill();
    QString why = CanTakeOver(bill, side, intoReturnOrder);
    if (why.isEmpty()) {
        const QString number = [&] {
            const FocusReturn back;
            return window.pickSource(TakeOverPicker(bill, side, intoReturnOrder).className,
                                     TakeOverCondition(bill, side, intoReturnOrder));
        }();
        // An empty number is a cancelled list: nothing is taken over, no hint is shown and the
        // window is not redrawn.
        if (number.isEmpty())
            return;
        // The take-over's own refusal, if any, lands in why and is shown below like the first one.
        why = intoReturnOrder ? TakeOverIntoReturnOrder(bill, side, number)
                              : TakeOverIntoCheckBill(bill, side, number);
    }
    if (!why.isEmpty())
        window.messages.hint(why);
    window.showDocument();
}

// Each field is taken by value so its caption can be changed without touching the list
// PartnerFields returns.
QList<HeaderField> MoneyPartnerFields(const TradeSide &side)
{
    QList<HeaderField> fields;
    for (HeaderField f : PartnerFields(side)) {
        if (f.column == QLatin1String("StoreName"))
            continue; // money has no warehouse
        if (f.column == QLatin1String("EmployeeName"))
            f.caption = QStringLiteral("Seller");
        fields << f;
    }
    return fields;
}

// Only a value of 1 sets the option; any other value clears it. The window is redrawn even on
// refusal, so the box shows the bill's value again; the false result tells the caller the change
// was refused.
bool PaidOptionChanged(TfrmRootOrder &window, const QVariant &value)
{
    const QString why = SetPaidOnBill(window.bill(), value.toInt() == 1);
    if (!why.isEmpty())
        window.messages.hint(why);
    window.showDocument();
    return why.isEmpty();
}

// The lookup tags chosen here (1 supplier, 2 client, 3 warehouse, 5 department, 6 salesman) decide
// which picker runPicker opens. The three Shown boxes of the sales side are only read-only boxes;
// ShowClientCredit fills them.
QList<HeaderField> PartnerFields(const TradeSide &side)
{
    using F = HeaderField;
    QList<HeaderField> fields;
    if (side.sales)
        fields << HeaderField {QStringLiteral("ClientName"), QStringLiteral("Client"), F::Lookup, 2}
               << HeaderField {QStringLiteral("ClientDebt"), QStringLiteral("Client Debt:"),
                               F::Shown}
               << HeaderField {QStringLiteral("SDayMax"), QStringLiteral("Credit Days:"), F::Shown}
               << HeaderField {QStringLiteral("SAmountMax"), QStringLiteral("Credit Amount:"),
                               F::Shown};
    else
        fields << HeaderField {QStringLiteral("SupplierName"), QStringLiteral("Supplier"),
                               F::Lookup, 1};
    // Both sides share these three; MoneyPartnerFields drops the warehouse and renames the
    // salesman.
    fields << HeaderField {QStringLiteral("StoreName"), QStringLiteral("Warehouse"), F::Lookup, 3}
           << HeaderField {QStringLiteral("DepartmentName"), QStringLiteral("Department"),
                           F::Lookup, 5}
           << HeaderField {QStringLiteral("EmployeeName"), QStringLiteral("Salesman"), F::Lookup,
                           6};
    return fields;
}

// The bill kind is picked from the side and whether this is a return order, so each of the four
// windows works on its own kind.
OrderWindow::OrderWindow(const TradeSide &side, bool returnOrder, QWidget *parent)
    : TfrmRootOrderBill(side.sales
                            ? (returnOrder ? SalesReturnOrderKind() : SalesOrderKind())
                            : (returnOrder ? PurchaseReturnOrderKind() : PurchaseOrderKind()),
                        parent)
    , m_side(side)
    , m_returnOrder(returnOrder)
{
    using F = HeaderField;
    // setHeaderFields lays the fields out three to a row in the order they are added here, so the
    // order of this list is the order on screen.
    QList<HeaderField> fields {
        {QStringLiteral("OrderNo"), QStringLiteral("Bill No."), F::Shown},
        {QStringLiteral("OrderDate"), QStringLiteral("Date"), F::Date},
    };
    fields << PartnerFields(side)
           << HeaderField {QStringLiteral("DeliveryDate"), QStringLiteral("Delivery Date"), F::Date}
           << HeaderField {settleBox[0],
                           side.sales ? QStringLiteral("Stock-out") : QStringLiteral("Stock-in "),
                           F::Check}
           << HeaderField {settleBox[1],
                           side.sales ? QStringLiteral("Advance gathering")
                                      : QStringLiteral("Advance payment"),
                           F::Check}
           << HeaderField {settleBox[2],
                           side.sales ? QStringLiteral("Stock-out and Gathering")
                                      : QStringLiteral("Stock-in  and Paid"),
                           F::Check}
           << HeaderField {QStringLiteral("PreAmount"),
                           side.sales ? QStringLiteral("Advance gathering amount")
                                      : QStringLiteral("Advance payment amount"),
                           F::Number}
           << HeaderField {QStringLiteral("RePayName"),
                           side.sales ? QStringLiteral("Gathering account")
                                      : QStringLiteral("Payment account"),
                           F::Lookup, 4}
           << HeaderField {QStringLiteral("Memo"), QStringLiteral("Memo"), F::Text};
    // Only a return order has the Source box; its button runs takeOver.
    if (returnOrder)
        fields << HeaderField {QStringLiteral("ReturnOrderNo"), QStringLiteral("Order Bill No."),
                               F::Source};
    fields << HeaderField {QStringLiteral("Operator"), QStringLiteral("Operator"), F::Shown}
           << HeaderField {QStringLiteral("CheckMan"), QStringLiteral("Auditor"), F::Shown};
    setHeaderFields(fields);
}

// Flag 2 (advance) shows both the amount and the account, flag 3 (goods and money) only the
// account, and 0 or 1 hides both.
void OrderWindow::refresh()
{
    TfrmRootOrderBill::refresh();
    const int settle = bill().header(QStringLiteral("SettleTypeFlag")).toInt();
    setHeaderBoxVisible(QStringLiteral("PreAmount"), settle == 2);
    setHeaderBoxVisible(QStringLiteral("RePayName"), settle == 2 || settle == 3);
}

// Runs at the end of refreshHeader, while its guard is on, so the toggled signals these setChecked
// calls send are not taken as the operator's ticks. Only the box whose number equals the flag is
// ticked; a flag of 0 ticks none.
void OrderWindow::headerRefreshed()
{
    const int settle = bill().header(QStringLiteral("SettleTypeFlag")).toInt();
    for (int i = 0; i < 3; ++i)
        if (auto *box = qobject_cast<QCheckBox *>(headerBox(settleBox[i])))
            box->setChecked(settle == i + 1);
    if (m_side.sales)
        ShowClientCredit(*this);
}

// An order window has nothing to take over; only a return order takes the lines of an order.
void OrderWindow::takeOver()
{
    if (m_returnOrder)
        TakeOverInto(*this, m_side, true);
}

// Maps Settle1, Settle2 and Settle3 to flags 1 to 3; any other column goes to the base. Ticking
// Settle2 asks for flag 2, clearing it asks for 0.
bool OrderWindow::headerChanged(const QString &column, const QVariant &value)
{
    int flag = -1;
    for (int i = 0; i < 3; ++i)
        if (column == settleBox[i])
            flag = i + 1;
    if (flag < 0)
        return TfrmRootOrderBill::headerChanged(column, value);
    // The boxes exclude each other: ticking one chooses it, clearing it chooses none.
    const QString why = SetSettlement(bill(), value.toInt() == 1 ? flag : 0);
    if (!why.isEmpty())
        messages.hint(why);
    // A full refresh, not just the header, so the other boxes are unticked and the amount and
    // account boxes follow the new flag; on refusal it shows the bill's old flag again.
    refresh();
    return why.isEmpty();
}

} // namespace vorta
