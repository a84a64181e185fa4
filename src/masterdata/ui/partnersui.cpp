/*
 * Builds the base lists for clients, suppliers, employees, warehouses, expense kinds, payment
 * accounts, client levels and in-and-out kinds, plus read-only payment methods, the pickers for
 * those tables, and the registrations that link module names to windows. Most lists go through
 * newList, which pairs a TfrmBaseList with a record dialog made from a field list and a check.
 * That dialog saves through SaveMasterRow unless a per-list hook replaces the saver. The
 * registrations also add type-tree windows and the choosers used by the condition dialog, keyed by
 * number.
 */
#include "masterdata/ui/partnersui.h"

#include "core/session.h"
#include "forms/TfrmFilterCondition.h"
#include "forms/formcontext.h"
#include "forms/picker.h"
#include "forms/typetree.h"
#include "forms/windowregistry.h"
#include "masterdata/goods.h"
#include "masterdata/partners.h"

#include <QDialog>
#include <QVBoxLayout>

namespace vorta {

using forms::book;
using K = EditField;

namespace {

const QString basic;
// The page name of the second tab in the client and supplier dialogs.
const QString business = QStringLiteral("Business");

QString salesmenSql()
{
    return QStringLiteral("Select EmployeeNo, EmployeeName From JBEmployee Where "
                          "CountermanFlag=1 And COALESCE(StopFlag,0)=0 Order By EmployeeCode");
}

// The choices for a price level. For "Sales" it yields "Select 0, 'None' Union All Select 1,
// 'Sales price 1' ... Union All Select 4, 'Sales price 4'", giving five rows.
QString levelsSql(const char *side)
{
    QString sql = QStringLiteral("Select 0, 'None'");
    for (int i = 1; i <= 4; ++i)
        sql += QStringLiteral(" Union All Select %1, '%2 price %1'")
                   .arg(i)
                   .arg(QLatin1String(side));
    return sql;
}

// The choices for the reckoning kind: 0 and 1, with their captions.
const QString reckoningSql = QStringLiteral("Select 0, 'Receipt' Union All Select 1, 'Statement'");

// The default save, through SaveMasterRow, for the given table with the current session.
SaveResult commonSave(const MasterTable &t, const QVariantMap &v, const QString &key)
{
    return SaveMasterRow(book(), *FormContext::current().session, t, v, key);
}

// A list whose dialog is the common one, with the list's own checks and save.
TfrmBaseList *newList(const MasterTable &t, const QString &caption, const QString &dialogCaption,
                      const QList<EditField> &fields,
                      const std::function<QString(const QVariantMap &)> &check,
                      const std::function<void(TfrmRecordEdit &)> &more, QWidget *parent)
{
    // The factory copies the table, fields, caption, check and hook by value, so every dialog made
    // later gets its own copies. The hook runs last, so a saver it sets replaces the common one.
    return new TfrmBaseList(
        t, caption,
        [t, fields, dialogCaption, check, more](QWidget *p) {
            auto *edit = new TfrmRecordEdit(t, fields, dialogCaption, p);
            edit->check = check;
            edit->saver = [t](const QVariantMap &v, const QString &key) {
                return commonSave(t, v, key);
            };
            if (more)
                more(*edit);
            return edit;
        },
        parent);
}

} // namespace

// Clients use CheckClient and save through SaveClient. The seller choice offers only active
// salesmen, and the price level is built from the "Sales" side.
TfrmBaseList *NewClientInfo(QWidget *parent)
{
    const QList<EditField> fields = {
        {QStringLiteral("ClientCode"), QStringLiteral("Code"), K::Text, basic},
        {QStringLiteral("ClientName"), QStringLiteral("Name"), K::Text, basic},
        {QStringLiteral("TypeNo"), QStringLiteral("Client Type"), K::Type, basic},
        {QStringLiteral("EmployeeNo"),
         QStringLiteral("Seller"),
         K::Lookup,
         basic,
         {},
         salesmenSql()},
        {QStringLiteral("LinkMan"), QStringLiteral("Contactor"), K::Text, basic},
        {QStringLiteral("TelePhone"), QStringLiteral("Tel"), K::Text, basic},
        {QStringLiteral("MobilePhone"), QStringLiteral("MobilePhone"), K::Text, basic},
        {QStringLiteral("Fax"), QStringLiteral("Fax"), K::Text, basic},
        {QStringLiteral("PostNo"), QStringLiteral("Postalcode"), K::Text, basic},
        {QStringLiteral("Email"), QStringLiteral("Email"), K::Text, basic},
        {QStringLiteral("Url"), QStringLiteral("Url"), K::Text, basic},
        {QStringLiteral("Address"), QStringLiteral("Address"), K::Text, basic},
        {QStringLiteral("SendAddress"), QStringLiteral("Address 2"), K::Text, basic},
        {QStringLiteral("LegMan"), QStringLiteral("Legal "), K::Text, basic},
        {QStringLiteral("StopFlag"), QStringLiteral("Not used"), K::Flag, basic},
        {QStringLiteral("NewFlag"), QStringLiteral("New Client"), K::Flag, basic},
        {QStringLiteral("PriceLevel"),
         QStringLiteral("Price Level"),
         K::Lookup,
         business,
         {},
         levelsSql("Sales")},
        {QStringLiteral("AccounType"),
         QStringLiteral("Reckoning Type "),
         K::Lookup,
         business,
         {},
         reckoningSql},
        {QStringLiteral("ClientLevelNo"),
         QStringLiteral("Client Level"),
         K::Lookup,
         business,
         {},
         QStringLiteral("Select ClientLevelNo, LevelName From JBClientLevel Order By LevelCode")},
        {QStringLiteral("SDayMax"), QStringLiteral("Credit Days"), K::Number, business},
        {QStringLiteral("SAmountMax"), QStringLiteral("Credit Amount"), K::Number, business},
        {QStringLiteral("BankNo"), QStringLiteral("Bank"), K::Text, business},
        {QStringLiteral("BankAccount"), QStringLiteral("Bank ID"), K::Text, business},
        {QStringLiteral("PreAmount"), QStringLiteral("Initial Receivable"), K::Number, business},
        {QStringLiteral("Demand"), QStringLiteral("Requirement description"), K::Memo, business},
        {QStringLiteral("Memo"), QStringLiteral("Memo"), K::Memo, business},
    };
    return newList(
        ClientTable(), QStringLiteral("Client"), QStringLiteral("Client Edit"), fields, CheckClient,
        [](TfrmRecordEdit &edit) {
            edit.saver = [](const QVariantMap &v, const QString &key) {
                return SaveClient(book(), *FormContext::current().session, v, key);
            };
            // "Go on adding" starts without the category and salesman.
            edit.prepareNext = [](QVariantMap &v) {
                v.remove(QStringLiteral("TypeNo"));
                v.remove(QStringLiteral("EmployeeNo"));
            };
        },
        parent);
}

// The supplier list mirrors the client one. It has its own type, credit fields on the P columns,
// the "Purchase" price levels, and SaveSupplier.
TfrmBaseList *NewSupplierInfo(QWidget *parent)
{
    const QList<EditField> fields = {
        {QStringLiteral("SupplierCode"), QStringLiteral("Code"), K::Text, basic},
        {QStringLiteral("SupplierName"), QStringLiteral("Name"), K::Text, basic},
        {QStringLiteral("SupplierTypeNo"), QStringLiteral("Supplier Type"), K::Type, basic},
        {QStringLiteral("EmployeeNo"),
         QStringLiteral("Seller"),
         K::Lookup,
         basic,
         {},
         salesmenSql()},
        {QStringLiteral("LinkMan"), QStringLiteral("Contactor"), K::Text, basic},
        {QStringLiteral("TelePhone"), QStringLiteral("Tel"), K::Text, basic},
        {QStringLiteral("MobilePhone"), QStringLiteral("MobilePhone"), K::Text, basic},
        {QStringLiteral("Fax"), QStringLiteral("Fax"), K::Text, basic},
        {QStringLiteral("PostNo"), QStringLiteral("Postalcode"), K::Text, basic},
        {QStringLiteral("Email"), QStringLiteral("Email"), K::Text, basic},
        {QStringLiteral("Url"), QStringLiteral("Url"), K::Text, basic},
        {QStringLiteral("Address"), QStringLiteral("Address"), K::Text, basic},
        {QStringLiteral("SendAddress"), QStringLiteral("Address 2"), K::Text, basic},
        {QStringLiteral("StopFlag"), QStringLiteral("Not used"), K::Flag, basic},
        {QStringLiteral("PriceLevel"),
         QStringLiteral("Price Level"),
         K::Lookup,
         business,
         {},
         levelsSql("Purchase")},
        {QStringLiteral("AccounType"),
         QStringLiteral("Reckoning Type "),
         K::Lookup,
         business,
         {},
         reckoningSql},
        {QStringLiteral("PDayMax"), QStringLiteral("Credit Days"), K::Number, business},
        {QStringLiteral("PAmountMax"), QStringLiteral("Credit Amount"), K::Number, business},
        {QStringLiteral("BankNo"), QStringLiteral("Bank"), K::Text, business},
        {QStringLiteral("BankAccount"), QStringLiteral("Bank ID"), K::Text, business},
        {QStringLiteral("PreAmount"), QStringLiteral("Initial Payable"), K::Number, business},
        {QStringLiteral("Memo"), QStringLiteral("Memo"), K::Memo, business},
    };
    return newList(
        SupplierTable(), QStringLiteral("Supplier"), QStringLiteral("Supplier Edit"), fields,
        CheckSupplier,
        [](TfrmRecordEdit &edit) {
            edit.saver = [](const QVariantMap &v, const QString &key) {
                return SaveSupplier(book(), *FormContext::current().session, v, key);
            };
            // Going on adding starts without the supplier type and salesman.
            edit.prepareNext = [](QVariantMap &v) {
                v.remove(QStringLiteral("SupplierTypeNo"));
                v.remove(QStringLiteral("EmployeeNo"));
            };
        },
        parent);
}

// Employees have no named pages and use CheckEmployee with the common save.
TfrmBaseList *NewEmployeeInfo(QWidget *parent)
{
    const QList<EditField> fields = {
        {QStringLiteral("EmployeeCode"), QStringLiteral("Code"), K::Text},
        {QStringLiteral("EmployeeName"), QStringLiteral("Name"), K::Text},
        {QStringLiteral("DepartmentNo"), QStringLiteral("Department"), K::Type},
        {QStringLiteral("Sex"),
         QStringLiteral("Sex"),
         K::Lookup,
         {},
         {},
         QStringLiteral("Select 'Male', 'Male' Union All Select 'Fmale', 'Fmale'")},
        {QStringLiteral("Age"), QStringLiteral("Age"), K::Number},
        {QStringLiteral("Diploma"), QStringLiteral("Education"), K::Text},
        {QStringLiteral("Duty"), QStringLiteral("Position"), K::Text},
        {QStringLiteral("Telephoe"), QStringLiteral("Tel"), K::Text},
        {QStringLiteral("MobilePhone"), QStringLiteral("MobilePhone"), K::Text},
        {QStringLiteral("Fax"), QStringLiteral("Fax"), K::Text},
        {QStringLiteral("Email"), QStringLiteral("Email"), K::Text},
        {QStringLiteral("IdCard"), QStringLiteral("ID Card"), K::Text},
        {QStringLiteral("Wage"), QStringLiteral("Base pay"), K::Number},
        {QStringLiteral("TSRate"), QStringLiteral("Royalty rate(%)"), K::Number},
        {QStringLiteral("CountermanFlag"), QStringLiteral("Seller"), K::Flag},
        {QStringLiteral("StopFlag"), QStringLiteral("Not Used"), K::Flag},
        {QStringLiteral("Memo"), QStringLiteral("Memo"), K::Memo},
    };
    return newList(
        EmployeeTable(), QStringLiteral("Employee"), QStringLiteral("Employee Edit"), fields,
        CheckEmployee,
        [](TfrmRecordEdit &edit) {
            // A new employee is a salesman unless told otherwise.
            edit.newRowDefaults = [](QVariantMap &v) {
                v.insert(QStringLiteral("CountermanFlag"), 1);
            };
        },
        parent);
}

// Warehouses can pick any active employee as keeper, not only salesmen. They use the common save.
TfrmBaseList *NewStoreInfo(QWidget *parent)
{
    const QList<EditField> fields = {
        {QStringLiteral("StoreCode"), QStringLiteral("Code"), K::Text},
        {QStringLiteral("StoreName"), QStringLiteral("Name"), K::Text},
        {QStringLiteral("Place"), QStringLiteral("Location"), K::Text},
        {QStringLiteral("LAndHeight"), QStringLiteral("Acreage"), K::Number},
        {QStringLiteral("EmployeeNo"),
         QStringLiteral("Warehouse Keeper "),
         K::Lookup,
         {},
         {},
         QStringLiteral("Select EmployeeNo, EmployeeName From JBEmployee Where "
                        "COALESCE(StopFlag,0)=0 Order By EmployeeCode")},
        {QStringLiteral("StopFlag"), QStringLiteral("Not used"), K::Flag},
        {QStringLiteral("Memo"), QStringLiteral("Memo"), K::Memo},
    };
    return newList(StoreTable(), QStringLiteral("Warehouse"), QStringLiteral("Warehouse Edit"),
                   fields, CheckStore, {}, parent);
}

// Expense and income kinds use CheckExpense and the common save.
TfrmBaseList *NewExpenseInfo(QWidget *parent)
{
    const QList<EditField> fields = {
        {QStringLiteral("ExpenseCode"), QStringLiteral("Code"), K::Text},
        {QStringLiteral("ExpenseName"), QStringLiteral("Name"), K::Text},
        {QStringLiteral("TypeNo"), QStringLiteral("Expense/Income Type"), K::Type},
        {QStringLiteral("Memo"), QStringLiteral("Memo"), K::Memo},
    };
    return newList(ExpenseTable(), QStringLiteral("Expense/Income "),
                   QStringLiteral("Expense/Income Edit"), fields, CheckExpense, {}, parent);
}

// The type choices come from the AccountTypesSql text.
static QList<EditField> accountFields()
{
    return {
        {QStringLiteral("AccSubjectCode"), QStringLiteral("Code"), K::Text},
        {QStringLiteral("AccSubjectName"), QStringLiteral("Name"), K::Text},
        {QStringLiteral("BankNo"), QStringLiteral("Bank No"), K::Text},
        {QStringLiteral("TypeNo"),
         QStringLiteral("Type"),
         K::Lookup,
         {},
         {},
         QString::fromUtf8(AccountTypesSql)},
        {QStringLiteral("BeginAmount"), QStringLiteral("Begining Amount"), K::Number},
    };
}

// Payment accounts share the account fields and save through SaveAccount instead of the common
// save.
TfrmBaseList *NewRePayTypeInfo(QWidget *parent)
{
    return newList(
        AccountTable(), QStringLiteral("Payment Account"), QStringLiteral("Payment Account Edit"),
        accountFields(), CheckAccount,
        [](TfrmRecordEdit &edit) {
            edit.saver = [](const QVariantMap &v, const QString &key) {
                return SaveAccount(book(), *FormContext::current().session, v, key);
            };
        },
        parent);
}

TfrmBaseList *NewBalanceType(QWidget *parent)
{
    // Its dialog has no fields of its own: the list is there to be looked at and searched.
    auto *list = new TfrmBaseList(BalanceTypeTable(), QStringLiteral("Payment method"), {}, parent);
    // Set on the list, which has no dialog factory.
    list->setBrowseOnly();
    return list;
}

// Client levels have a code and a name only, and use the common save.
TfrmBaseList *NewClientLevelInfo(QWidget *parent)
{
    const QList<EditField> fields = {
        {QStringLiteral("LevelCode"), QStringLiteral("Code"), K::Text},
        {QStringLiteral("LevelName"), QStringLiteral("Name"), K::Text},
    };
    return newList(ClientLevelTable(), QStringLiteral("Client Level"),
                   QStringLiteral("Client Level Edit"), fields, CheckClientLevel, {}, parent);
}

// The in-and-out kind chooses 0 or 1 for the InOutFlag.
TfrmBaseList *NewInOutTypeInfo(QWidget *parent)
{
    const QList<EditField> fields = {
        {QStringLiteral("Name"), QStringLiteral("Name"), K::Text},
        {QStringLiteral("InOutFlag"),
         QStringLiteral("Type"),
         K::Lookup,
         {},
         {},
         QStringLiteral("Select 0, 'In-Warehouse Type' Union All Select 1, 'Out-Warehouse Type'")},
    };
    auto *list = newList(InOutTypeTable(), QStringLiteral("Other in-and-out warehouse types"),
                         QStringLiteral("Other in-and-out warehouse types edit"), fields,
                         CheckInOutType, {}, parent);
    // Shipped kinds (SysFlag) are refused on delete by the framework.
    return list;
}

// Shared maker of the single-table pickers. The picker is created on the heap under the given
// parent.
static TfrmSelect *picker(const MasterTable &t, const char *dataNo, const char *caption,
                          QWidget *parent)
{
    return new TfrmSelect(t, QLatin1String(dataNo), QString::fromUtf8(caption), false, parent);
}

TfrmSelect *NewClientPicker(QWidget *parent)
{
    return picker(ClientTable(), "SQLSelectClient", "Choose client", parent);
}

TfrmSelect *NewSupplierPicker(QWidget *parent)
{
    return picker(SupplierTable(), "SQLSelectSupplier", "Choose supplier", parent);
}

// With salesmenOnly, only employees whose CountermanFlag is 1 are offered.
TfrmSelect *NewEmployeePicker(bool salesmenOnly, QWidget *parent)
{
    TfrmSelect *p = picker(EmployeeTable(), "SQLSelectEmployee", "Choose employee", parent);
    if (salesmenOnly)
        p->strWhereSelect = QStringLiteral("a.CountermanFlag=1");
    return p;
}

TfrmSelect *NewStorePicker(QWidget *parent)
{
    return picker(StoreTable(), "SQLSelectStore", "Choose warehouse", parent);
}

TfrmSelect *NewExpensePicker(QWidget *parent)
{
    return picker(ExpenseTable(), "SQLSelectExpense", "Choose Expense/Income", parent);
}

TfrmSelect *NewRePayPicker(QWidget *parent)
{
    return picker(AccountTable(), "SQLSelectRePay", "Choose payment account", parent);
}

void RegisterPartnerWindows()
{
    // Each entry pairs a module name with a factory. The parent handed in at registration is not
    // passed on to these lists.
    const QList<std::pair<const char *, std::function<TfrmBaseList *()>>> lists = {
        {"frmClientInfo",
         [] {
             return NewClientInfo();
         }},
        {"frmSupplierInfo",
         [] {
             return NewSupplierInfo();
         }},
        {"frmEmployeeInfo",
         [] {
             return NewEmployeeInfo();
         }},
        {"frmStoreInfo",
         [] {
             return NewStoreInfo();
         }},
        {"frmExpenseInfo",
         [] {
             return NewExpenseInfo();
         }},
        {"frmRePayTypeInfo",
         [] {
             return NewRePayTypeInfo();
         }},
        {"frmClientLevelInfo",
         [] {
             return NewClientLevelInfo();
         }},
        {"frmInOutTypeInFo",
         [] {
             return NewInOutTypeInfo();
         }},
    };
    // The init-capture copies each factory into the registered lambda, so it still works after
    // this local list is gone.
    for (const auto &[module, make] : lists)
        RegisterWindow(QLatin1String(module),
                       [make = make](QWidget *, const WindowArgs &) { return make(); });
    // The menu opens the payment methods modally.
    RegisterWindow(QStringLiteral("frmBalanceType"), [](QWidget *parent, const WindowArgs &) {
        // Wraps the browse-only payment-method list in a plain QDialog of its own, which owns the
        // list.
        auto *dialog = new QDialog(parent);
        dialog->setWindowTitle(QStringLiteral("Payment method"));
        dialog->resize(900, 560);
        (new QVBoxLayout(dialog))->addWidget(NewBalanceType(dialog));
        return dialog;
    });
    // Each tree window is registered with a pointer to its type table. The pointer is copied into
    // the factory and dereferenced only when a window is made.
    const QList<std::tuple<const char *, const char *, const TypeTable *>> trees = {
        {"frmClientTpye", "Client Type", &ClientTypeTable()},
        {"frmSupplierType", "Supplier Type ", &SupplierTypeTable()},
        {"frmDepartMent", "Department", &DepartmentTable()},
        {"frmExpenseType", "Expense/Income Type", &ExpenseTypeTable()},
        {"frmAccountObj", "会计科目", &AccountObjTable()},
    };
    for (const auto &[module, caption, types] : trees)
        RegisterWindow(QLatin1String(module),
                       [module = module, caption = caption, types = types](QWidget *parent,
                                                                           const WindowArgs &) {
                           return new TfrmTypeBase(QLatin1String(module),
                                                   QString::fromUtf8(caption), *types, false,
                                                   parent);
                       });

    // What the condition dialog chooses values with.
    const auto chooser = [](const MasterTable &t, const char *dataNo, const char *caption,
                            const char *where = "", const QString &shown = {}) {
        // A chooser over one table: data number, caption, an optional where clause, an optional
        // column to show, and an empty last member.
        return ConditionChooser {
            t, QLatin1String(dataNo), QString::fromUtf8(caption), QLatin1String(where), shown, {}};
    };
    // Each number is the key under which the condition dialog finds its chooser.
    RegisterConditionChooser(10, chooser(GoodsTable(), "SQLGoodsSelect", "Choose Goods"));
    RegisterConditionChooser(11, chooser(ClientTable(), "SQLSelectClient", "Choose client"));
    RegisterConditionChooser(12, chooser(SupplierTable(), "SQLSelectSupplier", "Choose supplier"));
    RegisterConditionChooser(13, chooser(StoreTable(), "SQLSelectStore", "Choose warehouse"));
    // Number 14 offers only salesmen, and number 15 offers every employee.
    RegisterConditionChooser(
        14, chooser(EmployeeTable(), "SQLSelectEmployee", "Choose employee", "a.CountermanFlag=1"));
    RegisterConditionChooser(15, chooser(EmployeeTable(), "SQLSelectEmployee", "Choose employee"));
    // Number 16 also passes the expense table's code column as the column to show.
    RegisterConditionChooser(16,
                             chooser(ExpenseTable(), "SQLSelectExpense", "Choose Expense/Income",
                                     "", ExpenseTable().codeColumn));
    RegisterConditionChooser(17,
                             chooser(AccountTable(), "SQLSelectRePay", "Choose payment account"));
    // A tree chooser sets only the caption and the type table. Every other member keeps its
    // default.
    const auto tree = [](const TypeTable &t, const char *caption) {
        ConditionChooser c;
        c.caption = QString::fromUtf8(caption);
        c.types = t;
        return c;
    };
    // These numbers register type trees rather than tables.
    RegisterConditionChooser(20, tree(SupplierTypeTable(), "Supplier Type "));
    RegisterConditionChooser(21, tree(GoodsTypeTable(), "Goods Type"));
    RegisterConditionChooser(22, tree(ClientTypeTable(), "Client Type"));
    RegisterConditionChooser(25, tree(ExpenseTypeTable(), "Expense/Income Type"));
    RegisterConditionChooser(26, tree(DepartmentTable(), "Department"));
}

} // namespace vorta
