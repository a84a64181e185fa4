/*
 * Reads the built-in kind files into BillKindInfo records, keeps them in one process-wide registry
 * behind a mutex, and builds SQL from that registry. The shipped kinds are read lazily on the
 * first access to the registry, under its lock, and are placed ahead of any kinds registered
 * before that access. Each load and each registration bumps a generation counter. BillKindViews
 * and BalanceTermsSql walk the whole list to compose UNION ALL views and summed balance
 * expressions, and the Find functions return pointers into the registry's own list.
 */
#include "core/billkinds.h"

#include <QFile>
#include <QHash>

#include <mutex>
#include <stdexcept>

namespace vorta {

namespace { } // namespace

// Opens the file under the Qt resource prefix ":/kinds/" and throws std::runtime_error naming that
// path when it cannot be opened; otherwise the content is decoded as UTF-8 and handed to
// ShippedRows::parse together with the path.
ShippedRows ReadKindFile(const QString &name)
{
    const QString path = QStringLiteral(":/kinds/") + name;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("missing built-in file %1").arg(path).toStdString());
    ShippedRows rows;
    rows.parse(QString::fromUtf8(f.readAll()), path);
    return rows;
}

namespace {

// The rows of a file as column → value maps.
QList<QHash<QString, QString>> records(const char *name)
{
    // Values are paired with column names by position, so this relies on every parsed row carrying
    // a value for each column.
    const ShippedRows rows = ReadKindFile(QLatin1String(name));
    QList<QHash<QString, QString>> out;
    for (const QStringList &r : rows.rows) {
        QHash<QString, QString> record;
        for (int i = 0; i < rows.columns.size(); ++i)
            record.insert(rows.columns[i], r[i]);
        out << record;
    }
    return out;
}

// Splits on single spaces and drops empty pieces, so "a  b " gives {"a", "b"} and an empty cell
// gives an empty list.
QStringList words(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// billkinds.tsv is read first so that the other three files can attach their lines, legs and
// balance terms to kinds by the Kind column. A column missing from a file reads as an empty
// string, and key keeps its "OrderNo" default because no file sets it.
QList<BillKindInfo> shippedKinds()
{
    QList<BillKindInfo> kinds;
    for (const auto &r : records("billkinds.tsv")) {
        BillKindInfo k;
        k.name = r.value(QStringLiteral("Name"));
        k.caption = r.value(QStringLiteral("Caption"));
        k.headerTable = r.value(QStringLiteral("HeaderTable"));
        k.headerDataNo = r.value(QStringLiteral("HeaderDataNo"));
        k.numbering = r.value(QStringLiteral("Numbering"));
        k.moduleNo = r.value(QStringLiteral("ModuleNo"));
        k.flags = words(r.value(QStringLiteral("Flags")));
        k.figures = words(r.value(QStringLiteral("Figures")));
        k.requiredFigures = words(r.value(QStringLiteral("Required")));
        kinds << k;
    }
    // Returns a reference so that rows can be appended in place; kinds gains no new elements while
    // these loops run, so the reference stays valid. A row naming a kind that billkinds.tsv lacks
    // throws rather than being dropped.
    const auto kindOf = [&kinds](const QString &name, const char *file) -> BillKindInfo & {
        for (BillKindInfo &k : kinds)
            if (k.name == name)
                return k;
        throw std::runtime_error(QStringLiteral("%1 names the unknown kind %2")
                                     .arg(QLatin1String(file), name)
                                     .toStdString());
    };
    for (const auto &r : records("billlines.tsv"))
        kindOf(r.value(QStringLiteral("Kind")), "billlines.tsv").lines << BillLineTableInfo {
            r.value(QStringLiteral("LineTable")), r.value(QStringLiteral("DataNo")),
            r.value(QStringLiteral("LineKey")), r.value(QStringLiteral("Role"))};
    // Store is taken as written, so an empty Store cell gives an empty storeSql instead of the
    // struct's h.StoreNo default.
    for (const auto &r : records("billlegs.tsv"))
        kindOf(r.value(QStringLiteral("Kind")), "billlegs.tsv").stock
            << BillStockTerm {r.value(QStringLiteral("LineTable")), r.value(QStringLiteral("Leg")),
                              r.value(QStringLiteral("Sign")), r.value(QStringLiteral("Store"))};
    for (const auto &r : records("billterms.tsv")) {
        const QStringList target = r.value(QStringLiteral("Balance")).split(QLatin1Char('.'));
        // "JBClient.NeedRecive" splits into two parts and is accepted; "JBClient" or "a.b.c"
        // throws.
        if (target.size() != 2)
            throw std::runtime_error("billterms.tsv: Balance is Table.Column");
        kindOf(r.value(QStringLiteral("Kind")), "billterms.tsv").balances << BillBalanceTerm {
            target[0], target[1], r.value(QStringLiteral("RowKey")),
            r.value(QStringLiteral("BillKey")), r.value(QStringLiteral("Amount"))};
    }
    return kinds;
}

// The single shared state: lock guards every other field. loaded records whether the shipped kinds
// have been merged in, and generation counts every change to kinds.
struct Registry
{
    std::mutex lock;
    bool loaded = false;
    QList<BillKindInfo> kinds;
    int generation = 0;
};

Registry &registry()
{
    // A function-local static, so it is built on first use and C++ makes that first construction
    // thread-safe.
    static Registry r;
    return r;
}

// The shipped kinds, read once; the caller holds the lock.
QList<BillKindInfo> &loaded(Registry &r)
{
    // Shipped kinds go in front, so a kind registered before the first read still follows them:
    // registering X first and then reading gives the shipped kinds followed by X. The load also
    // counts as a change.
    if (!r.loaded) {
        r.kinds = shippedKinds() + r.kinds;
        r.loaded = true;
        ++r.generation;
    }
    return r.kinds;
}

} // namespace

QString BillKindInfo::rowName() const
{
    // The whole caption is lowered and then its first letter raised, so "PURCHASE Bill" becomes
    // "Purchase bill"; an empty caption stays empty.
    QString out = caption.toLower();
    if (!out.isEmpty())
        out[0] = out[0].toUpper();
    return out;
}

void RegisterBillKindInfo(const BillKindInfo &info)
{
    Registry &r = registry();
    const std::lock_guard guard(r.lock);
    // Forcing the load first means a new kind is checked against the shipped ones too. Names
    // compare exactly and header tables ignore case; when it throws, nothing is added and
    // generation stays unchanged.
    for (const BillKindInfo &k : loaded(r))
        if (k.name == info.name
            || k.headerTable.compare(info.headerTable, Qt::CaseInsensitive) == 0)
            throw std::invalid_argument(
                QStringLiteral("The kind of bill %1 (%2) is registered already")
                    .arg(info.name, info.headerTable)
                    .toStdString());
    r.kinds << info;
    ++r.generation;
}

const QList<BillKindInfo> &BillKindInfos()
{
    Registry &r = registry();
    const std::lock_guard guard(r.lock);
    // The lock covers only the possible first load; the returned reference is the registry's list
    // itself.
    return loaded(r);
}

const BillKindInfo *FindBillKindInfo(const QString &name)
{
    for (const BillKindInfo &k : BillKindInfos())
        if (k.name == name)
            return &k;
    return nullptr;
}

const BillKindInfo *FindBillKindInfoByTable(const QString &headerTable)
{
    // The first kind in list order wins, with the table name matched regardless of case.
    for (const BillKindInfo &k : BillKindInfos())
        if (k.headerTable.compare(headerTable, Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

int BillKindGeneration()
{
    Registry &r = registry();
    const std::lock_guard guard(r.lock);
    // The load is forced so that the count already includes it: the first call returns at least 1.
    loaded(r);
    return r.generation;
}

QList<ViewDef> BillKindViews(const std::function<bool(const QString &table)> &present)
{
    // Names and captions go into the view as literals: they are the program's, never typed.
    const auto literal = [](QString text) {
        // Doubles every single quote and wraps the text in quotes, so O'Brien becomes 'O''Brien'.
        return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''"))
            + QLatin1Char('\'');
    };
    // V_CheckUsedFlag always starts from CKCurrStore's goods, so it is never empty; its column is
    // named UsedNo by this first SELECT, and the kinds' SELECTs line up with it by position.
    QStringList all, used {QStringLiteral("SELECT GoodsNo AS UsedNo FROM CKCurrStore")};
    for (const BillKindInfo &k : BillKindInfos()) {
        if (!present(k.headerTable))
            continue;
        if (k.has("used"))
            used << QStringLiteral("SELECT %1 FROM %2").arg(k.key, k.headerTable);
        if (k.has("pending"))
            all << QStringLiteral("SELECT %1 AS OrderNo, %2 AS OrderType, OrderDate, "
                                  "COALESCE(CheckFlag,0) AS CheckFlag, Operator, %3 AS "
                                  "KindCaption FROM %4")
                       .arg(k.key, literal(k.name), literal(k.caption), k.headerTable);
    }
    // With no pending kind present, this row-less SELECT keeps V_JXCAllOrder valid and gives it
    // the same columns and types.
    if (all.isEmpty())
        all << QStringLiteral("SELECT CAST(NULL AS TEXT) AS OrderNo, '' AS OrderType, "
                              "CAST(NULL AS TIMESTAMP) AS OrderDate, 0 AS CheckFlag, CAST(NULL "
                              "AS TEXT) AS Operator, '' AS KindCaption WHERE 1=0");
    return {ViewDef {QStringLiteral("V_CheckUsedFlag"), used.join(QStringLiteral("\nUNION ALL "))},
            ViewDef {QStringLiteral("V_JXCAllOrder"), all.join(QStringLiteral("\nUNION ALL "))}};
}

QString BalanceTermsSql(const QString &table, const QString &column)
{
    QStringList terms;
    // Terms from any kind that target this table and column, matched regardless of case, each
    // become a correlated subquery over that kind's audited headers b. The subquery joins on p, so
    // the caller must alias the balance table as p.
    for (const BillKindInfo &k : BillKindInfos())
        for (const BillBalanceTerm &t : k.balances)
            if (t.table.compare(table, Qt::CaseInsensitive) == 0
                && t.column.compare(column, Qt::CaseInsensitive) == 0)
                terms << QStringLiteral("COALESCE((SELECT SUM(%1) FROM %2 b WHERE b.%3=p.%4 AND "
                                        "b.CheckFlag=1),0)")
                             .arg(t.amountSql, k.headerTable, t.billKey, t.rowKey);
    // "0" keeps the expression valid where a caller adds it to other amounts.
    return terms.isEmpty() ? QStringLiteral("0") : terms.join(QStringLiteral(" + "));
}

} // namespace vorta
