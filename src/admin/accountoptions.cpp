/*
 * Reads and saves a book's options, which live in two places: the registry's AccountInfo row and,
 * for the costing method and negative stock, the book's own options row. SaveAccountOptions first
 * reads the current registry row, so it can write that row back when the book's side fails. The
 * save and that rollback use the same UPDATE text and the same parameter builder.
 * BookHoldsBusinessData is a separate read-only probe of the book.
 */
#include "admin/accountoptions.h"

#include "core/billkinds.h"
#include "core/numbering.h"
#include "core/stockledger.h"

namespace vorta {

AccountRow ReadAccountOptions(Connection &registry, int accountNo)
{
    // The listed accounts are searched first. A number the list does not yield is looked up
    // through its DBName and FindAccount, and the call throws only when both fail.
    for (const AccountRow &row : ListAccounts(registry))
        if (row.AccountNo == accountNo)
            return row;
    Query q = registry.exec(QStringLiteral("SELECT DBName FROM AccountInfo WHERE AccountNo=:no"),
                            {{QStringLiteral("no"), accountNo}});
    if (q.next())
        if (std::optional<AccountRow> row = FindAccount(registry, q.value(0).toString()))
            return *row;
    throw DbError(DbError::Kind::Other,
                  QStringLiteral("There is no account book numbered %1").arg(accountNo));
}

bool BookHoldsBusinessData(Connection &book)
{
    // The stock ledger plus the header table of every bill kind marked "business". A table the
    // book lacks reports no columns and is skipped, and a single row in any of the others answers
    // true.
    QStringList tables {QStringLiteral("CKStockLedger")};
    for (const BillKindInfo &k : BillKindInfos())
        if (k.has("business"))
            tables << k.headerTable;
    for (const QString &table : tables)
        if (!book.tableColumns(table).isEmpty()
            && book.exec(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(table)).next())
            return true;
    return false;
}

static Params optionParams(const AccountRow &o)
{
    // Flags go in as 0 or 1, and the names match the placeholders of updateOptions.
    return {{QStringLiteral("no"), o.AccountNo},
            {QStringLiteral("neg"), o.MinusStorage ? 1 : 0},
            {QStringLiteral("oa"), o.UseOA ? 1 : 0},
            {QStringLiteral("under"), o.UnderCostSale ? 1 : 0},
            {QStringLiteral("preview"), o.PrintPrivew ? 1 : 0},
            {QStringLiteral("birth"), o.BirthAlarm ? 1 : 0},
            {QStringLiteral("before"), o.AlarmBeforeDay},
            {QStringLiteral("sprice"), o.SGetPriceType},
            {QStringLiteral("y"), o.CPriceY},
            {QStringLiteral("bprice"), o.BuyPriceType},
            {QStringLiteral("x"), o.CPriceX},
            {QStringLiteral("len"), o.OrderNoLength},
            {QStringLiteral("pos"), o.PosFlag ? 1 : 0},
            {QStringLiteral("cost"), o.StorageCountType},
            {QStringLiteral("billType"), o.GetBillType}};
}

static const char updateOptions[]
    = "UPDATE AccountInfo SET MinusStorage=:neg, UseOA=:oa, UnderCostSale=:under, "
      "PrintPrivew=:preview, BirthAlarm=:birth, AlarmBeforeDay=:before, SGetPriceType=:sprice, "
      "CPriceY=:y, BuyPriceType=:bprice, CPriceX=:x, OrderNoLength=:len, PosFlag=:pos, "
      "StorageCountType=:cost, GetBillType=:billType WHERE AccountNo=:no";

QString SaveAccountOptions(Connection &registry, Connection &book, const AccountRow &o)
{
    // This read happens before anything changes. It throws for an unregistered number, and it is
    // also the row written back if the book refuses the options.
    const AccountRow before = ReadAccountOptions(registry, o.AccountNo);
    const QString refusal = registry.runCommand([&](Connection &c) -> QString {
        LockTableKeys(c, QStringLiteral("AccountInfo"));
        // COALESCE counts a NULL flag as off. The check runs after the lock on AccountInfo keys
        // and excludes this book's own row.
        if (o.PosFlag
            && c.exec(QStringLiteral("SELECT 1 FROM AccountInfo WHERE COALESCE(PosFlag,0)=1 AND "
                                     "AccountNo<>:no"),
                      {{QStringLiteral("no"), o.AccountNo}})
                   .next())
            return QStringLiteral("Another account book is the POS account-book already; a "
                                  "server has only one.");
        // Exactly one row must change; zero means the number is not in the registry.
        if (c.execAffected(QLatin1String(updateOptions), optionParams(o)) != 1)
            return QStringLiteral("The account book was not found; nothing was saved.");
        return {};
    });
    if (!refusal.isEmpty())
        return refusal;
    try {
        book.runCommand([&](Connection &c) {
            // A book without XTBookOption has no options row to update, so the registry save
            // stands alone.
            if (c.tableColumns(QStringLiteral("XTBookOption")).isEmpty())
                return;
            BookOptions options = ReadBookOptions(c);
            options.costing = CostingMethod(o.StorageCountType);
            options.minusStorage = o.MinusStorage;
            WriteBookOptions(c, options);
        });
    } catch (...) {
        // Writes the earlier row back with the same UPDATE, and the book's error then goes on to
        // the caller.
        registry.runCommand(
            [&](Connection &c) { c.exec(QLatin1String(updateOptions), optionParams(before)); });
        throw;
    }
    return {};
}

} // namespace vorta
