/*
 * Describes the partner lists and the other small base lists as MasterTable and TypeTable
 * descriptions, each built once on first use, together with the required-field checks of their
 * dialogs. Clients, suppliers and accounts are saved through saveWithOpening. It strips the
 * posting columns so a dialog cannot write running totals, validates the opening amount and,
 * inside the same SaveMasterRow transaction, moves the running balance by the change in the
 * opening amount. Saving a new client also calls SetClientOperatorRight for the saving user.
 */
#include "masterdata/partners.h"

#include "core/rights.h"
#include "core/session.h"
#include "platform/connection.h"
#include "platform/numbers.h"

#include <optional>

namespace vorta {

namespace {

// ASCII column names go in as Latin-1 and the display name as UTF-8. An empty code name, as for
// the in/out types, leaves codeColumn empty.
MasterTable table(const char *module, const char *name, const char *dataNo, const char *tableName,
                  const char *key, const char *code, const char *nameColumn, int codeWidth)
{
    MasterTable t;
    t.moduleNo = QLatin1String(module);
    t.displayName = QString::fromUtf8(name);
    t.dataNo = QLatin1String(dataNo);
    t.table = QLatin1String(tableName);
    t.keyColumn = QLatin1String(key);
    t.codeColumn = QLatin1String(code);
    t.nameColumn = QLatin1String(nameColumn);
    t.codeWidth = codeWidth;
    return t;
}

// Copies the type table's names into the master table's type fields, which file the list under
// those types.
void fileUnder(MasterTable &t, const TypeTable &types)
{
    t.typeTable = types.table;
    t.typeKey = types.keyColumn;
    t.typeCode = types.codeColumn;
    t.typeName = types.nameColumn;
}

QString text(const QVariantMap &v, const char *name)
{
    // Column names match in any case and the value is trimmed, so "  " counts as empty, and a
    // missing column reads as empty too.
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return it.value().toString().trimmed();
    return {};
}

// The first message of the first column that is empty.
QString required(const QVariantMap &v,
                 std::initializer_list<std::pair<const char *, const char *>> checks)
{
    // The checks run in the order given, and only the first failing one is reported.
    for (const auto &[column, message] : checks)
        if (text(v, column).isEmpty())
            return QString::fromUtf8(message);
    return {};
}

// Removes the column (any case) from the values; the value it had, or an invalid one.
std::optional<QVariant> take(QVariantMap &values, const QString &column)
{
    // Removes only the first key that matches in any case. std::nullopt means the column was
    // absent, which saveWithOpening treats differently from a present but blank value.
    for (auto it = values.begin(); it != values.end(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0) {
            const QVariant v = it.value();
            values.erase(it);
            return v;
        }
    return std::nullopt;
}

SaveResult saveWithOpening(Connection &book, const Session &session, const MasterTable &t,
                           QVariantMap values, const QString &key, const QString &opening,
                           const QString &running,
                           const std::function<void(Connection &, const QString &)> &more = {})
{
    // The posting totals are dropped from the dialog's values so they are never written directly;
    // the running balance moves only by the delta below.
    for (const QString &column : PostingColumns())
        take(values, column);
    // The opening amount is taken out so SaveMasterRow does not write it; it is written in the
    // callback together with the running balance.
    std::optional<QVariant> newOpening = take(values, opening);
    // A blank opening amount is none: 0, on both backends, and a new partner starts at it.
    if ((newOpening && (newOpening->isNull() || newOpening->toString().trimmed().isEmpty()))
        || (!newOpening && key.isEmpty()))
        newOpening = 0.0;
    if (newOpening) {
        // A refused number stops the save before any row is written, and the reason is returned
        // with a full stop added.
        const QString why = NumberRefusal(*newOpening, opening);
        if (!why.isEmpty()) {
            SaveResult refused;
            refused.message = why + QLatin1Char('.');
            return refused;
        }
    }
    // The callback runs after the master row is written, in the same transaction, with k as the
    // row's key, new or existing.
    return SaveMasterRow(book, session, t, values, key, [&](Connection &c, const QString &k) {
        // The row is written above and so held by this transaction: the stored opening read
        // here is the one the running balance was last moved from.
        if (newOpening) {
            const QVariant stored = c.scalar(
                QStringLiteral("SELECT %1 FROM %2 WHERE %3=:k").arg(opening, t.table, t.keyColumn),
                {{QStringLiteral("k"), k}});
            // With 100 stored and 150 typed, the delta is 50 and a running balance of 30 becomes
            // 80; COALESCE counts a null balance as 0, and a null stored opening converts to 0.
            const double delta = newOpening->toDouble() - stored.toDouble();
            c.exec(QStringLiteral("UPDATE %1 SET %2=:o, %3=COALESCE(%3,0)+:d WHERE %4=:k")
                       .arg(t.table, opening, running, t.keyColumn),
                   {{QStringLiteral("o"), newOpening->toDouble()},
                    {QStringLiteral("d"), delta},
                    {QStringLiteral("k"), k}});
        }
        // The caller's extra step runs last, still inside the transaction.
        if (more)
            more(c, k);
    });
}

} // namespace

const TypeTable &ClientTypeTable()
{
    // A static local is built on the first call, and the returned reference stays valid for the
    // program's life.
    static const TypeTable t {QStringLiteral("JBClientType"), QStringLiteral("TypeNo"),
                              QStringLiteral("TypeCode"), QStringLiteral("TypeName")};
    return t;
}

const TypeTable &SupplierTypeTable()
{
    static const TypeTable t {QStringLiteral("JBSupplierType"), QStringLiteral("SupplierTypeNo"),
                              QStringLiteral("SupplierTypeCode"),
                              QStringLiteral("SupplierTypeName")};
    return t;
}

const TypeTable &DepartmentTable()
{
    static const TypeTable t {QStringLiteral("JBDepartMent"), QStringLiteral("DepartmentNo"),
                              QStringLiteral("DepartmentCode"), QStringLiteral("DepartmentName")};
    return t;
}

const TypeTable &ExpenseTypeTable()
{
    static const TypeTable t {QStringLiteral("JBExpenseType"), QStringLiteral("TypeNo"),
                              QStringLiteral("TypeCode"), QStringLiteral("TypeName")};
    return t;
}

const TypeTable &AccountObjTable()
{
    static const TypeTable t {QStringLiteral("JBAccountObj"), QStringLiteral("TypeNo"),
                              QStringLiteral("TypeCode"), QStringLiteral("TypeName")};
    return t;
}

const MasterTable &ClientTable()
{
    static const MasterTable t = [] {
        MasterTable t = table("frmClientInfo", "Client", "SQLClient", "JBClient", "ClientNo",
                              "ClientCode", "ClientName", 4);
        // Only the client list sets clientRights.
        t.clientRights = true;
        t.duplicateMessage = QStringLiteral("saving data has failed. The same code exists!");
        fileUnder(t, ClientTypeTable());
        return t;
    }();
    return t;
}

const MasterTable &SupplierTable()
{
    static const MasterTable t = [] {
        MasterTable t = table("frmSupplierInfo", "Supplier", "SQLSupplier", "JBSupplier",
                              "SupplierNo", "SupplierCode", "SupplierName", 4);
        t.duplicateMessage = QStringLiteral("saving data has failed. The same code exists!");
        fileUnder(t, SupplierTypeTable());
        return t;
    }();
    return t;
}

const MasterTable &EmployeeTable()
{
    static const MasterTable t = [] {
        MasterTable t = table("frmEmployeeInfo", "Employee", "SQLEmployee", "JBEmployee",
                              "EmployeeNo", "EmployeeCode", "EmployeeName", 3);
        t.duplicateMessage = QStringLiteral("saving data has failed. The same code exists");
        fileUnder(t, DepartmentTable());
        return t;
    }();
    return t;
}

// Warehouses have no type table, so their type fields stay empty.
const MasterTable &StoreTable()
{
    static const MasterTable t = table("frmStoreInfo", "Warehouse", "SQLStore", "JBstore",
                                       "StoreNo", "StoreCode", "StoreName", 3);
    return t;
}

const MasterTable &ExpenseTable()
{
    static const MasterTable t = [] {
        MasterTable t = table("frmExpenseInfo", "Expense/Income ", "SQLExpense", "JBExpense",
                              "ExpenseNo", "ExpenseCode", "ExpenseName", 0);
        fileUnder(t, ExpenseTypeTable());
        return t;
    }();
    return t;
}

const MasterTable &AccountTable()
{
    // Accounts and payment methods describe the same table and columns; they differ only in
    // module, display name and data number.
    static const MasterTable t
        = table("frmRePayTypeInfo", "Payment Account", "SQLRePayTypeInfo", "JBAccountDetail",
                "AccSubjectNo", "AccSubjectCode", "AccSubjectName", 0);
    return t;
}

const MasterTable &BalanceTypeTable()
{
    static const MasterTable t
        = table("frmBalanceType", "Payment method", "SQLBalanceType", "JBAccountDetail",
                "AccSubjectNo", "AccSubjectCode", "AccSubjectName", 0);
    return t;
}

const MasterTable &ClientLevelTable()
{
    static const MasterTable t
        = table("frmClientLevelInfo", "Client Level", "SQLClientLevel", "JBClientLevel",
                "ClientLevelNo", "LevelCode", "LevelName", 0);
    return t;
}

const MasterTable &InOutTypeTable()
{
    static const MasterTable t = [] {
        MasterTable t = table("frmInOutTypeInFo", "Other in-and-out warehouse types",
                              "SQLSTInOutType", "JBSTInOutType", "STInOutTypeNo", "", "Name", 0);
        // In/out types have no code column and set plainKey instead.
        t.plainKey = true;
        return t;
    }();
    return t;
}

QString CheckClient(const QVariantMap &v)
{
    return required(v, {{"ClientName", "The name of client can not be empty"}});
}

QString CheckSupplier(const QVariantMap &v)
{
    return required(v, {{"SupplierName", "The name of supplier can not be empty"}});
}

QString CheckEmployee(const QVariantMap &v)
{
    return required(v, {{"EmployeeName", "The name of employee can not be empty!"}});
}

QString CheckStore(const QVariantMap &v)
{
    return required(v, {{"StoreName", "The name can not be  is empty!"}});
}

QString CheckExpense(const QVariantMap &v)
{
    // Expense and account checks also require a TypeNo, so these rows cannot be saved without a
    // type.
    return required(v,
                    {{"ExpenseCode", "The code can not be empty!"},
                     {"ExpenseName", "The name can not be empty!"},
                     {"TypeNo", "The type can not be empty!"}});
}

QString CheckAccount(const QVariantMap &v)
{
    return required(v,
                    {{"AccSubjectCode", "The code of account can not be empty!"},
                     {"AccSubjectName", "The name of account can not be empty!"},
                     {"TypeNo", "The Type of account can not be empty!"}});
}

QString CheckClientLevel(const QVariantMap &v)
{
    return required(v,
                    {{"LevelCode", "The level code can not be empty!"},
                     {"LevelName", "The level name can not be empty!"}});
}

QString CheckInOutType(const QVariantMap &v)
{
    return required(v,
                    {{"Name", "The name can not be empty!"},
                     {"InOutFlag", "Please choose In-and-Out Warehouse Type !"}});
}

const QStringList &PostingColumns()
{
    // Every one of these names is stripped from the values by saveWithOpening; Amount is here too,
    // so an account's running Amount moves only through BeginAmount.
    static const QStringList columns = {
        QStringLiteral("NeedRecive"), QStringLiteral("NeedPay"),    QStringLiteral("AdvanceAmount"),
        QStringLiteral("Amount"),     QStringLiteral("SaleAmount"), QStringLiteral("SaleCount"),
        QStringLiteral("BuyAmount"),  QStringLiteral("BuyCount"),   QStringLiteral("SplusAmount")};
    return columns;
}

// A result that carries only the refusal message.
static SaveResult refusedWith(const QString &message)
{
    SaveResult r;
    r.message = message;
    return r;
}

SaveResult SaveClient(Connection &book, const Session &session, const QVariantMap &values,
                      const QString &key)
{
    // The check runs before any database work, so a refused client never opens a transaction.
    if (const QString why = CheckClient(values); !why.isEmpty())
        return refusedWith(why);
    // Adding is decided from the incoming key, which is empty for a new client; the callback then
    // gets the newly made key as k.
    const bool adding = key.isEmpty();
    return saveWithOpening(book, session, ClientTable(), values, key, QStringLiteral("PreAmount"),
                           QStringLiteral("NeedRecive"), [&](Connection &c, const QString &k) {
                               // Only runs for a new client, and only when the session has a user.
                               if (adding && !session.UserNo.isEmpty())
                                   SetClientOperatorRight(c, k, session.UserNo, false);
                           });
}

SaveResult SaveSupplier(Connection &book, const Session &session, const QVariantMap &values,
                        const QString &key)
{
    if (const QString why = CheckSupplier(values); !why.isEmpty())
        return refusedWith(why);
    // A supplier's PreAmount moves NeedPay, just as a client's moves NeedRecive.
    return saveWithOpening(book, session, SupplierTable(), values, key, QStringLiteral("PreAmount"),
                           QStringLiteral("NeedPay"));
}

SaveResult SaveAccount(Connection &book, const Session &session, const QVariantMap &values,
                       const QString &key)
{
    if (const QString why = CheckAccount(values); !why.isEmpty())
        return refusedWith(why);
    // An account's BeginAmount moves its running Amount.
    return saveWithOpening(book, session, AccountTable(), values, key,
                           QStringLiteral("BeginAmount"), QStringLiteral("Amount"));
}

} // namespace vorta
