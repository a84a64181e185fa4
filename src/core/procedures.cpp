/*
 * Maps procedure names to C++ handlers so callers can run book procedures by name with a Params
 * map. Each handler reads its arguments through required, calls a core routine (module-use log,
 * rights lists, bill stock, payment, order finish, desktop figures) and returns its results as
 * Params. Row results go under "rows". The registry is a function-local static guarded by a mutex.
 * RegisterProcedure adds a library's handlers under lower-case keys and refuses duplicates.
 * CallProcedure looks a handler up, releases the lock, then runs it and counts the call.
 */
#include "core/procedures.h"

#include "core/dbroutines.h"
#include "core/operators.h"
#include "core/stockledger.h"
#include "core/tradeposting.h"
#include "core/userlog.h"

#include <QDateTime>
#include <QMap>
#include <QMutex>

#include <atomic>
#include <stdexcept>

namespace vorta {

namespace {

QVariant required(const Params &params, const QString &procedure, const QString &name)
{
    // found tells an absent parameter from one present with a null value. Only absence throws a
    // Usage DbError naming the procedure and the parameter.
    bool found = false;
    const QVariant v = paramValue(params, name, &found);
    if (!found)
        throw DbError(DbError::Kind::Usage,
                      QStringLiteral("%1 needs the parameter %2").arg(procedure, name));
    return v;
}

Params P_InsertUserLog(Connection &conn, const Params &p, const Session *)
{
    const QString name = QStringLiteral("P_InsertUserLog");
    const QVariant caption = required(p, name, QStringLiteral("Caption"));
    // ModuleNo must be present, but its value is not passed on.
    required(p, name, QStringLiteral("ModuleNo"));
    InsertModuleUse(conn, caption, required(p, name, QStringLiteral("UserNo")),
                    required(p, name, QStringLiteral("Computer")));
    return {};
}

// Row-returning procedures hand their rows back under "rows", one map per row.
Params P_GroupRightCall(Connection &conn, const Params &p, const Session *)
{
    QVariantList rows;
    for (const RightType &r : P_GroupRight(
             conn,
             required(p, QStringLiteral("P_GroupRight"), QStringLiteral("GroupCode")).toString()))
        rows << QVariantMap {{QStringLiteral("RightTypeNo"), r.RightTypeNo},
                             {QStringLiteral("AsRightName"), r.AsRightName},
                             {QStringLiteral("RightTypeName"), r.RightTypeName},
                             {QStringLiteral("SysFlag"), int(r.SysFlag)}};
    return {{QStringLiteral("rows"), rows}};
}

Params P_IniModuleNameCall(Connection &conn, const Params &p, const Session *)
{
    QVariantList rows;
    for (const ModuleEntry &m : P_IniModuleName(
             conn,
             required(p, QStringLiteral("P_IniModuleName"), QStringLiteral("UserNo")).toString(),
             required(p, QStringLiteral("P_IniModuleName"), QStringLiteral("AutoCode")).toString()))
        rows << QVariantMap {{QStringLiteral("ModuleID"), m.ModuleID},
                             {QStringLiteral("ModuleName"), m.ModuleName},
                             {QStringLiteral("SelectFlag"), int(m.SelectFlag)}};
    return {{QStringLiteral("rows"), rows}};
}

QVariant optional(const Params &params, const QString &name, const QVariant &fallback = {})
{
    bool found = false;
    const QVariant v = paramValue(params, name, &found);
    return found ? v : fallback;
}

Params P_UpdateCKStockCall(Connection &conn, const Params &p, const Session *)
{
    const QString n = QStringLiteral("P_UpdateCKStock");
    // Each missing argument throws, for example "P_UpdateCKStock needs the parameter OrderNo".
    const auto arg = [&](const char *name) {
        return required(p, n, QString::fromLatin1(name));
    };
    const QString orderNo = arg("OrderNo").toString(), table = arg("TableName").toString();
    const BillStockResult r
        = UpdateBillStock(conn, orderNo, arg("InOutFlag").toInt(), arg("NegInFlag").toInt(),
                          arg("ChangCPrice").toInt(), table, arg("JXFlag").toInt());
    // 0 and 1: a warehouse bill's audit columns go with its stock; 4: the purchase and sales
    // bills leave them to P_UpdateJHPay and P_UpdateXSPay.
    const int isUnCheck = arg("IsUnCheck").toInt();
    // Audit columns change only when UpdateBillStock returned 0. IsUnCheck 0 passes true and 1
    // passes false to SetAuditColumns; any other value, such as 4, leaves the columns alone.
    if (r.returnMsg == 0 && (isUnCheck == 0 || isUnCheck == 1))
        SetAuditColumns(conn, table, orderNo, isUnCheck == 0, arg("CheckMan").toString());
    return {{QStringLiteral("ReturnMsg"), r.returnMsg},
            {QStringLiteral("ReturnQty"), r.returnQty},
            {QStringLiteral("GoodsName"), r.goodsName}};
}

// Shared by the purchase and sales pay procedures. side selects which trade is updated, and n
// names the procedure in the error for a missing argument.
Params updatePay(const TradeSide &side, const QString &n, Connection &conn, const Params &p,
                 const Session *session)
{
    const auto arg = [&](const char *name) {
        return required(p, n, QString::fromLatin1(name));
    };
    UpdateTradePay(conn, session, side, arg("OrderNo").toString(), arg("intType").toInt(),
                   arg("IsQingKuan").toInt(), arg("CheckMan").toString(), arg("IsUnCheck").toInt(),
                   arg("blnAddFlag").toInt(), arg("blnGetJHPay").toInt());
    return {};
}

Params P_UpdateJHPayCall(Connection &conn, const Params &p, const Session *session)
{
    return updatePay(PurchaseSide(), QStringLiteral("P_UpdateJHPay"), conn, p, session);
}

Params P_UpdateXSPayCall(Connection &conn, const Params &p, const Session *session)
{
    return updatePay(SalesSide(), QStringLiteral("P_UpdateXSPay"), conn, p, session);
}

Params P_UpdateJXOrderFinishiCall(Connection &conn, const Params &p, const Session *)
{
    const QString n = QStringLiteral("P_UpdateJXOrderFinishi");
    const auto arg = [&](const char *name) {
        return required(p, n, QString::fromLatin1(name));
    };
    UpdateOrderFinish(conn, arg("OrderNo").toString(), arg("SerialNo").toInt(),
                      arg("Quantity").toDouble(), arg("AddFlag").toInt(), arg("JXFlag").toInt());
    return {};
}

// The desktop's figures of the back office between two days, both included: goods sold and
// taken back on audited sales bills, what they came to, and the money gathered into cash and
// bank accounts. The shop's own figures join them with the retail side.
Params OperationsCall(Connection &conn, const Params &p, const Session *)
{
    const QString n = QStringLiteral("Operations");
    const QDate begin = required(p, n, QStringLiteral("Begin")).toDate();
    const QDate end = required(p, n, QStringLiteral("End")).toDate();
    // End is widened to midnight of the next day and compared with <, so a bill at any time on the
    // End day still counts. For example, Begin D and End E select D 00:00 <= OrderDate < (E+1)
    // 00:00.
    const Params range {{QStringLiteral("b"), QDateTime(begin, QTime(0, 0))},
                        {QStringLiteral("e"), QDateTime(end.addDays(1), QTime(0, 0))}};
    const QString bills = QStringLiteral(
        "FROM CKXSCheck h JOIN CKXSCheckDetail d ON d.OrderNo=h.OrderNo WHERE h.CheckFlag=1 AND "
        "h.OrderDate>=:b AND h.OrderDate<:e");
    // Every figure binds the same b and e, and COALESCE makes a sum over no rows 0.
    const auto number = [&](const QString &sql) {
        return conn.scalar(sql, range).toDouble();
    };
    // A sales return is a sales bill of kind 2.
    const QString returns = QStringLiteral(" AND COALESCE(h.InOutTypeNo,0)=2");
    // A null InOutTypeNo counts as 0, so a bill with no kind is counted among sales, not returns.
    const QString sales = QStringLiteral(" AND COALESCE(h.InOutTypeNo,0)<>2");
    // The text ends at the TypeCode comparison so that each figure appends its own quoted code.
    // Amounts come from audited XSReceive rows whose pay type is joined through JBAccountDetail to
    // an account type.
    const QString gathered = QStringLiteral(
        "SELECT COALESCE(SUM(r.Amount),0) FROM XSReceive r JOIN JBAccountDetail a ON "
        "a.AccSubjectNo=r.RePayType JOIN JBAccountObj t ON t.TypeNo=a.TypeNo WHERE r.CheckFlag=1 "
        "AND r.OrderDate>=:b AND r.OrderDate<:e AND t.TypeCode=");
    // HSaleAmount sums header amounts over DeliveredSales, so each bill counts once. The
    // quantities above sum detail lines under the same date and audit filter.
    return {
        {QStringLiteral("HSaleQty"),
         number(QStringLiteral("SELECT COALESCE(SUM(d.Quantity),0) ") + bills + sales)},
        {QStringLiteral("HSaleOutQty"),
         number(QStringLiteral("SELECT COALESCE(SUM(d.Quantity),0) ") + bills + returns)},
        {QStringLiteral("HSaleAmount"),
         number(QStringLiteral("SELECT COALESCE(SUM(h.Amount),0) FROM ") + DeliveredSales())},
        {QStringLiteral("HCashAmount"), number(gathered + QStringLiteral("'100101'"))},
        {QStringLiteral("HBankCardAmount"), number(gathered + QStringLiteral("'100102'"))},
    };
}

// The book's procedures by name, in lower case: callers name them in any case. Each library
// registers its own; the core's are there from the start.
struct Registry
{
    QMutex mutex;
    // Keys are written in lower case so that the lower-cased lookups and the duplicate check match
    // them.
    QMap<QString, Procedure> table {
        {QStringLiteral("p_insertuserlog"), P_InsertUserLog},
        {QStringLiteral("p_groupright"), P_GroupRightCall},
        {QStringLiteral("p_inimodulename"), P_IniModuleNameCall},
        {QStringLiteral("p_updateckstock"), P_UpdateCKStockCall},
        {QStringLiteral("p_updatejhpay"), P_UpdateJHPayCall},
        {QStringLiteral("p_updatexspay"), P_UpdateXSPayCall},
        {QStringLiteral("p_updatejxorderfinishi"), P_UpdateJXOrderFinishiCall},
        {QStringLiteral("operations"), OperationsCall},
    };
};

Registry &registry()
{
    // The static is built thread-safely on first use. A library that registers from its own static
    // initialiser therefore still finds the core entries in place.
    static Registry r;
    return r;
}

std::atomic<quint64> calls {0};

} // namespace

QString DeliveredSales()
{
    // Returns a FROM fragment using the alias h and the placeholders :b and :e, so every caller
    // must bind both.
    return QStringLiteral("CKXSCheck h WHERE h.CheckFlag=1 AND COALESCE(h.InOutTypeNo,0)<>2 AND "
                          "h.OrderDate>=:b AND h.OrderDate<:e");
}

void RegisterProcedure(const QString &name, Procedure procedure)
{
    Registry &r = registry();
    const QMutexLocker lock(&r.mutex);
    const QString key = name.toLower();
    // The check runs after lower-casing, so registering "Foo" when "foo" exists throws
    // logic_error.
    if (r.table.contains(key))
        throw std::logic_error(
            QStringLiteral("the procedure %1 is registered already").arg(name).toStdString());
    r.table.insert(key, std::move(procedure));
}

Params CallProcedure(Connection &conn, const QString &name, const Params &params,
                     const Session *session)
{
    Procedure procedure;
    {
        Registry &r = registry();
        const QMutexLocker lock(&r.mutex);
        // value gives an empty Procedure for an unknown name, which the check below rejects. The
        // handler is copied out so that it runs without the mutex held, letting it call or
        // register procedures without blocking on the same lock.
        procedure = r.table.value(name.toLower());
    }
    if (!procedure)
        throw DbError(DbError::Kind::Usage, QStringLiteral("no procedure %1").arg(name));
    // A call is counted once its handler is found and before the handler runs, so calls that then
    // throw still count.
    ++calls;
    return procedure(conn, params, session);
}

QStringList ProcedureNames()
{
    Registry &r = registry();
    const QMutexLocker lock(&r.mutex);
    // The names come back lower-cased, in the map's sorted key order.
    return r.table.keys();
}

quint64 ProcedureCallCount()
{
    return calls.load();
}

} // namespace vorta
