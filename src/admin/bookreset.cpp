/*
 * Empties a book for a fresh start while keeping what the caller asks for: master data, opening
 * balances or users. ClearAccountBook confirms the administrator, stops other workstations and
 * backs the book up. Then, in one runCommand, it deletes the tables XTTables lists and resets bill
 * numbering. It either resets the running figures of kept master data or seeds new master data.
 * Last, it clears the registry's organisation code when master data went. setColumns and the table
 * checks let it run on older books that lack some tables or columns.
 */
#include "admin/bookreset.h"

#include "admin/bookmaintenance.h"
#include "admin/maintenanceerror.h"
#include "core/login.h"
#include "core/password.h"
#include "platform/connection.h"
#include "shell/template.h"

namespace vorta {

namespace {

// Sets the columns the book has; a book of an older version lacks some.
void setColumns(Connection &c, const QString &table, const QList<QPair<QString, QString>> &sets)
{
    if (c.tableColumns(table).isEmpty())
        return;
    QStringList parts;
    for (const auto &[column, value] : sets)
        if (c.tableColumn(table, column))
            parts << QStringLiteral("%1=%2").arg(column, value);
    if (!parts.isEmpty())
        c.exec(QStringLiteral("UPDATE %1 SET %2").arg(table, parts.join(QStringLiteral(", "))));
}

bool kept(const ClearOptions &o, const QString &table, int type)
{
    // keepBase keeps the type-1 tables except JBUser, and keepUsers keeps JBUser and XTOPRight.
    // For example, JBUser is cleared when only keepBase is set.
    const bool users = table.compare(QLatin1String("JBUser"), Qt::CaseInsensitive) == 0;
    if (o.keepBase && type == 1 && !users)
        return true;
    return o.keepUsers
        && (users || table.compare(QLatin1String("XTOPRight"), Qt::CaseInsensitive) == 0);
}

void clearTables(Connection &c, const ClearOptions &o, const std::function<void(int)> &progress)
{
    QList<std::tuple<int, QString, int>> tables; // level, name, type
    // Tables marked as system defaults are never cleared.
    Query q = c.exec(QStringLiteral(
        "SELECT TableName, COALESCE(TType,0), COALESCE(TLevel,0) FROM XTTables WHERE "
        "COALESCE(SysDefault,0)=0"));
    while (q.next())
        tables.append({q.value(2).toInt(), q.value(0).toString(), q.value(1).toInt()});
    // The listing is finished before the deletions run on the same connection.
    q.finish();
    // What refers to a row sits on a higher level than the row: highest level first.
    std::sort(tables.begin(), tables.end(),
              [](const auto &a, const auto &b) { return std::get<0>(a) > std::get<0>(b); });
    int done = 0;
    for (const auto &[level, table, type] : tables) {
        if (!c.tableColumns(table).isEmpty() && !kept(o, table, type))
            c.exec(QStringLiteral("DELETE FROM %1").arg(table));
        if (progress)
            progress(20 + 50 * ++done / int(tables.size()));
    }
}

void resetRunningFigures(Connection &c, const ClearOptions &o)
{
    const QString zero = QStringLiteral("0");
    const QString null = QStringLiteral("NULL");
    // With keepBeginning, balances go back to their opening amounts; otherwise they go to zero.
    // Goods lose their cost and last-purchase figures in both cases.
    setColumns(
        c, QStringLiteral("JBClient"),
        {{QStringLiteral("AdvanceAmount"), zero},
         {QStringLiteral("NeedRecive"), o.keepBeginning ? QStringLiteral("PreAmount") : zero},
         {QStringLiteral("SaleAmount"), zero},
         {QStringLiteral("SplusAmount"), zero},
         {QStringLiteral("SaleCount"), zero}});
    setColumns(c, QStringLiteral("JBSupplier"),
               {{QStringLiteral("AdvanceAmount"), zero},
                {QStringLiteral("NeedPay"), o.keepBeginning ? QStringLiteral("PreAmount") : zero},
                {QStringLiteral("BuyAmount"), zero},
                {QStringLiteral("SplusAmount"), zero},
                {QStringLiteral("BuyCount"), zero}});
    setColumns(
        c, QStringLiteral("JBAccountDetail"),
        {{QStringLiteral("Amount"), o.keepBeginning ? QStringLiteral("BeginAmount") : zero}});
    setColumns(
        c, QStringLiteral("JBBank"),
        {{QStringLiteral("NowAmount"), o.keepBeginning ? QStringLiteral("BeginAmount") : zero}});
    setColumns(c, QStringLiteral("JBGoods"),
               {{QStringLiteral("CostPrice"), zero},
                {QStringLiteral("LastBuyPrice"), zero},
                {QStringLiteral("LastBuyDate"), null}});
    // Without opening balances, the opening amounts themselves and the opening stock tables are
    // cleared as well.
    if (!o.keepBeginning) {
        for (const char *table : {"JBSupplier", "JBClient"})
            setColumns(c, QLatin1String(table), {{QStringLiteral("PreAmount"), zero}});
        for (const char *table : {"JBAccountDetail", "JBBank"})
            setColumns(c, QLatin1String(table), {{QStringLiteral("BeginAmount"), zero}});
        for (const char *table : {"CKInitStoreDetail", "CKInitStore"})
            if (!c.tableColumns(QLatin1String(table)).isEmpty())
                c.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }
}

// The master rows a fresh book starts with when master data is not kept: two account subjects and
// two expense types.
void seedMasterData(Connection &c)
{
    const QString account = QStringLiteral(
        "INSERT INTO JBAccountDetail(AccSubjectNo, AccSubjectCode, AccSubjectName, TypeNo, "
        "SysFlag, BeginAmount, Amount) VALUES(:no, :no, :name, :type, 1, 0, 0)");
    c.exec(account,
           {{QStringLiteral("no"), QStringLiteral("001")},
            {QStringLiteral("name"), QStringLiteral("Cash ")},
            {QStringLiteral("type"), QStringLiteral("21120015")}});
    c.exec(account,
           {{QStringLiteral("no"), QStringLiteral("002")},
            {QStringLiteral("name"), QStringLiteral("Bank Of China ")},
            {QStringLiteral("type"), QStringLiteral("21120016")}});
    const QString kind = QStringLiteral(
        "INSERT INTO JBExpenseType(TypeNo, TypeCode, TypeName, ParentNo, AutoCode) "
        "VALUES(:no, :code, :name, '0', :no)");
    c.exec(kind,
           {{QStringLiteral("no"), QStringLiteral("10001")},
            {QStringLiteral("code"), QStringLiteral("001")},
            {QStringLiteral("name"), QStringLiteral("Income ")}});
    c.exec(kind,
           {{QStringLiteral("no"), QStringLiteral("10002")},
            {QStringLiteral("code"), QStringLiteral("002")},
            {QStringLiteral("name"), QStringLiteral("Payout ")}});
}

} // namespace

ClearResult ClearAccountBook(Connection &registry, Connection &book, const QString &dbName,
                             const ClearRequest &request)
{
    const auto progress = [&](int percent) {
        if (request.progress)
            request.progress(percent);
    };
    const QString refusal = ConfirmAdministrator(book, request.adminName, request.adminPassword);
    // One particular refusal text from ConfirmAdministrator is reworded, and every other refusal
    // passes through unchanged.
    if (!refusal.isEmpty())
        throw MaintenanceRefused(refusal == QLatin1String("Olny administrator can do it!")
                                     ? QStringLiteral("Only the system administrator can use the "
                                                      "function!")
                                     : refusal);
    // Opening balances belong to master data, so keepBeginning counts only together with keepBase.
    const ClearOptions o {request.options.keepBase,
                          request.options.keepBase && request.options.keepBeginning,
                          request.options.keepUsers};
    StopOtherWorkstations(registry.profile(), dbName, &book, request.selfStationId,
                          request.askCloseOthers,
                          QStringLiteral("The account book is being cleared; this workstation "
                                         "closes."),
                          request.graceMs);
    progress(5);
    ClearResult result;
    // The backup runs after the others have stopped and before anything is deleted, so a failing
    // backup stops the clear.
    result.backupFile = BackupAccountBook(registry, dbName, request.backupFolder);
    progress(20);
    // The hash is made before the transaction. The confirming administrator's trimmed password
    // becomes the inserted administrator's password.
    const QString adminHash = HashPassword(request.adminPassword.trimmed());
    book.runCommand([&](Connection &c) {
        // request.progress may be empty, and clearTables checks it before each call.
        clearTables(c, o, request.progress);
        // Every bill is gone, so numbering starts again: counters at 0, as a new book has them.
        setColumns(c, QStringLiteral("JBBill"),
                   {{QStringLiteral("BillDate"), QStringLiteral("NULL")},
                    {QStringLiteral("BillLine"), QStringLiteral("0")},
                    {QStringLiteral("BillCount"), QStringLiteral("0")},
                    {QStringLiteral("OrderNo"), QStringLiteral("0")}});
        if (o.keepBase)
            resetRunningFigures(c, o);
        else
            seedMasterData(c);
        // Clearing the users leaves the book without an administrator, so one is inserted.
        if (!o.keepUsers)
            c.exec(QStringLiteral("INSERT INTO JBUser(UserNo, UserCode, UserName, Password, "
                                  "SystemFlag) VALUES('001', 'system', 'Administrator', :p, 1)"),
                   {{QStringLiteral("p"), adminHash}});
    });
    progress(90);
    if (!o.keepBase) {
        // Master data went, so the organisation code in the registry goes too; the match on DBName
        // ignores case.
        registry.exec(
            QStringLiteral("UPDATE AccountInfo SET OrgDptNo='' WHERE ")
                + registry.dialect().equalsCi(QStringLiteral("DBName"), QStringLiteral(":db")),
            {{QStringLiteral("db"), dbName}});
        result.organCodeCleared = true;
    }
    progress(100);
    return result;
}

} // namespace vorta
