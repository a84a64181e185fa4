/*
 * Implements the money window and the expense window for either side. The money window adds Import
 * and Auto allot to the toolbar and enables them only while editing with a pay type that settles.
 * It routes them to CanImportOpenBills, ImportOpenBills and AutoAllot, and its pay type edits go
 * through SetPayType. The expense window resolves each line's item by code or name, falls back to
 * a picker, parses typed amounts itself and hands other edits to TfrmRootOrder.
 */
#include "bills/purchase_sales/ui/moneywindows.h"

#include "bills/purchase_sales/expensebill.h"
#include "bills/purchase_sales/moneybill.h"
#include "bills/purchase_sales/ui/orderwindow.h"
#include "bills/sourcepicker.h"
#include "bills/ui/TfrmRootSelectOrder.h"
#include "forms/datagrid.h"
#include "forms/picker.h"
#include "masterdata/ui/partnersui.h"

#include <QAction>
#include <QToolBar>

namespace vorta {

MoneyBillWindow::MoneyBillWindow(const TradeSide &side, QWidget *parent)
    : TfrmRootOrder(MoneyBillKind(side), parent)
    , m_side(side)
{
    using F = HeaderField;
    const MoneyBillTexts &t = MoneyBillTextsOf(side);
    QStringList types;
    for (const char *label : t.payTypes)
        types << QString::fromUtf8(label);
    QList<HeaderField> fields {
        {QStringLiteral("OrderNo"), QStringLiteral("Bill No."), F::Shown},
        {QStringLiteral("OrderDate"), QStringLiteral("Date"), F::Date},
        {QStringLiteral("PayType"),
         side.sales ? QStringLiteral("Gathering type") : QStringLiteral("Payment type"), F::Choice,
         0, types},
    };
    fields << MoneyPartnerFields(side);
    fields << HeaderField {QStringLiteral("RePayName"),
                           side.sales ? QStringLiteral("Gathering account")
                                      : QStringLiteral("Payment account"),
                           F::Lookup, 4}
           << HeaderField {QStringLiteral("Amount"),
                           side.sales ? QStringLiteral("Receive amount")
                                      : QStringLiteral("Payment amount"),
                           F::Number}
           << HeaderField {QStringLiteral("TAdjustAmount"), QStringLiteral("Adjusted"), F::Shown}
           << HeaderField {QStringLiteral("Memo"), QStringLiteral("Memo"), F::Text}
           << HeaderField {QStringLiteral("Operator"), QStringLiteral("Operator"), F::Shown}
           << HeaderField {QStringLiteral("CheckMan"), QStringLiteral("Auditor"), F::Shown};
    setHeaderFields(fields);
    // Both actions go onto the toolbar ahead of the bCopy action, under the object names btBB and
    // spbtAutoPay.
    m_import = new QAction(QStringLiteral("Import"), this);
    m_import->setObjectName(QStringLiteral("btBB"));
    m_allot = new QAction(QStringLiteral("Auto allot"), this);
    m_allot->setObjectName(QStringLiteral("spbtAutoPay"));
    // importOpenBills gets its choice through this member; by default the list runs modally and
    // only an accepted dialog counts.
    chooseOpenBills = [](TfrmRootSelectOrder &list) {
        return list.exec() == QDialog::Accepted;
    };
    connect(m_import, &QAction::triggered, this, &MoneyBillWindow::importOpenBills);
    connect(m_allot, &QAction::triggered, this, &MoneyBillWindow::autoAllot);
    toolBar()->insertAction(action(QStringLiteral("bCopy")), m_import);
    toolBar()->insertAction(action(QStringLiteral("bCopy")), m_allot);
}

void MoneyBillWindow::refresh()
{
    TfrmRootOrder::refresh();
    const int payType = bill().header(QStringLiteral("PayType")).toInt();
    // Import and allot need both editing and a settling pay type, while the account box needs
    // editing and a pay type with an account, so the two states can differ.
    const bool settles = editing() && PayTypeSettles(payType);
    m_import->setEnabled(settles);
    m_allot->setEnabled(settles);
    if (QWidget *account = headerBox(QStringLiteral("RePayName")))
        account->setEnabled(editing() && PayTypeHasAccount(payType));
}

bool MoneyBillWindow::headerChanged(const QString &column, const QVariant &value)
{
    if (column != QLatin1String("PayType"))
        return TfrmRootOrder::headerChanged(column, value);
    // Pay type edits are always accepted; the refresh then re-evaluates which actions and whether
    // the account box are enabled.
    SetPayType(bill(), value.toInt());
    refresh();
    return true;
}

void MoneyBillWindow::importOpenBills()
{
    const int payType = bill().header(QStringLiteral("PayType")).toInt();
    // The pay type is checked again here, so a call that bypasses the disabled action still does
    // nothing for a pay type that does not settle.
    if (!PayTypeSettles(payType))
        return;
    if (const QString why = CanImportOpenBills(bill(), m_side); !why.isEmpty()) {
        messages.hint(why);
        return;
    }
    // The open-bill picker is chosen by side: TfrmSelectReciveDetail for sales and
    // TfrmSelectPayDetail for purchase.
    const SourcePicker *picker
        = FindSourcePicker(m_side.sales ? QStringLiteral("TfrmSelectReciveDetail")
                                        : QStringLiteral("TfrmSelectPayDetail"));
    TfrmRootSelectOrder list(*picker, this);
    list.setRightsModule(rightsModule());
    // Only open bills of the header's partner are listed; the partner is read from the side's
    // partnerKey column.
    list.strWhere = OpenBillsCondition(m_side, bill().header(m_side.partnerKey).toString());
    if (!chooseOpenBills(list))
        return;
    // Each hint returned is shown in turn, and then the window is refreshed.
    for (const QString &hint : ImportOpenBills(bill(), m_side, list.rows(), list.chosenRows))
        messages.hint(hint);
    refresh();
}

void MoneyBillWindow::autoAllot()
{
    // An allotment refusal is shown as an error, not a hint, and the focus moves to the Amount box
    // when that box exists.
    if (const QString why = AutoAllot(bill(), m_side); !why.isEmpty()) {
        messages.error(why);
        if (QWidget *amount = headerBox(QStringLiteral("Amount")))
            amount->setFocus();
    }
    refresh();
}

ExpenseWindow::ExpenseWindow(const TradeSide &side, QWidget *parent)
    : TfrmRootOrder(ExpenseKind(side), parent)
    , m_side(side)
{
    using F = HeaderField;
    const ExpenseTexts &t = ExpenseTextsOf(side);
    QStringList types;
    for (const char *label : t.types)
        types << QString::fromUtf8(label);
    HeaderField type {QStringLiteral("ExpenseType"), QStringLiteral("Expense type"), F::Choice, 0,
                      types};
    // Unlike the pay type, the expense type sets choiceText on its choice.
    type.choiceText = true;
    QList<HeaderField> fields {
        {QStringLiteral("OrderNo"), QStringLiteral("Bill No."), F::Shown},
        {QStringLiteral("OrderDate"), QStringLiteral("Date"), F::Date},
        type,
    };
    fields << MoneyPartnerFields(side);
    fields << HeaderField {QStringLiteral("CollateType"),
                           side.sales ? QStringLiteral("Gathering") : QStringLiteral("Paid"),
                           F::Check}
           << HeaderField {QStringLiteral("RePayName"),
                           side.sales ? QStringLiteral("Gathering account")
                                      : QStringLiteral("Payment account"),
                           F::Lookup, 4}
           << HeaderField {QStringLiteral("Memo"), QStringLiteral("Memo"), F::Text}
           << HeaderField {QStringLiteral("Operator"), QStringLiteral("Operator"), F::Shown}
           << HeaderField {QStringLiteral("CheckMan"), QStringLiteral("Auditor"), F::Shown};
    setHeaderFields(fields);
    // The picker is filtered by the typed text in both arguments and is owned by the unique_ptr,
    // so it is deleted on return. Only an accepted dialog with blnSelect set yields its
    // returnCodeValue; otherwise the code is empty.
    pickItem = [this](const QString &typed) {
        std::unique_ptr<TfrmSelect> picker(NewExpensePicker(this));
        picker->setRightsModule(rightsModule());
        picker->setFilter(typed, typed);
        return picker->exec() == QDialog::Accepted && picker->blnSelect ? picker->returnCodeValue
                                                                        : QString();
    };
}

void ExpenseWindow::refresh()
{
    TfrmRootOrder::refresh();
    // Only the payment account follows the paid option here; the expense header has no paid amount
    // box.
    setHeaderBoxVisible(QStringLiteral("RePayName"),
                        bill().header(QStringLiteral("CollateType")).toInt() == 1);
}

bool ExpenseWindow::headerChanged(const QString &column, const QVariant &value)
{
    if (column != QLatin1String("CollateType"))
        return TfrmRootOrder::headerChanged(column, value);
    return PaidOptionChanged(*this, value);
}

bool ExpenseWindow::lineEdited(int row, const QString &column, const QVariant &value)
{
    // Outside editing the edit is refused without calling lineTaken.
    if (!editing())
        return false;
    if (column.compare(QLatin1String("ExpenseCode"), Qt::CaseInsensitive) == 0
        || column.compare(QLatin1String("ExpenseName"), Qt::CaseInsensitive) == 0) {
        // The trimmed text is tried first as the item, and the picker opens, filtered by the same
        // text, only when SetExpenseItem rejects it. For example, typing an unknown "fuel" opens
        // the picker on "fuel"; cancelling, or choosing a code that still fails, rejects the line.
        const QString typed = value.toString().trimmed();
        QString code = typed;
        if (!SetExpenseItem(bill(), row, code)) {
            code = pickItem(typed);
            if (code.isEmpty() || !SetExpenseItem(bill(), row, code))
                return lineTaken(false);
        }
        refresh();
        return lineTaken(true);
    }
    if (column.compare(QLatin1String("Amount"), Qt::CaseInsensitive) == 0) {
        bool ok = false;
        // The amount is parsed from the value's text; anything that is not a number is rejected
        // rather than set as 0.
        const double amount = value.toString().toDouble(&ok);
        if (!ok)
            return lineTaken(false);
        SetExpenseAmount(bill(), row, amount);
        refresh();
        return lineTaken(true);
    }
    // Other columns keep the base window's rules.
    return TfrmRootOrder::lineEdited(row, column, value);
}

} // namespace vorta
