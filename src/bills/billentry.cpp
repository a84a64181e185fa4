/*
 * Keeps the table of header look-ups and runs the queries that resolve bill headers and goods. The
 * look-ups live in a function-local static list, found by tag or by name, and new ones are added
 * with RegisterHeaderLookup. Each look-up names a table, an optional code column and fixed
 * condition, and header-to-table column pairs. The first pair is the key that LookupByKey searches
 * and that an empty result clears. The goods readers fetch by number, by lists in chunks, or by
 * text and scanned codes, and fall back to the extra bar-code table.
 */
#include "bills/billentry.h"

#include <limits>

#include "bills/billline.h"
#include "platform/connection.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace vorta {

namespace {

using Pairs = QList<std::pair<QString, QString>>;

// Refers to the alias a, so it fits only queries that name their table a, as LookupByCode does.
const QString inUse = QStringLiteral("COALESCE(a.StopFlag,0)=0");

// For side "Client" this gives ClientNo, ClientName and ClientCode, each mapped to the same name,
// plus contact columns that have the same name in the header and in the table.
Pairs partnerColumns(const QString &side)
{
    Pairs p {{side + QStringLiteral("No"), side + QStringLiteral("No")},
             {side + QStringLiteral("Name"), side + QStringLiteral("Name")},
             {side + QStringLiteral("Code"), side + QStringLiteral("Code")}};
    for (const char *c : {"Address", "SendAddress", "TelePhone", "LinkMan", "NeedRecive"})
        p.append({QLatin1String(c), QLatin1String(c)});
    return p;
}

// Maps prefixed header columns onto the store table's own names; for example, prefix "OutStore"
// maps OutStoreNo to StoreNo.
Pairs storeColumns(const QString &prefix)
{
    return {{prefix + QStringLiteral("No"), QStringLiteral("StoreNo")},
            {prefix + QStringLiteral("Name"), QStringLiteral("StoreName")},
            {prefix + QStringLiteral("Code"), QStringLiteral("StoreCode")}};
}

const Pairs employeeColumns {{QStringLiteral("EmployeeNo"), QStringLiteral("EmployeeNo")},
                             {QStringLiteral("EmployeeName"), QStringLiteral("EmployeeName")}};

// Keys the row by field name; a field name that appears twice keeps the later value.
QVariantMap rowOf(const Query &q)
{
    QVariantMap row;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        row.insert(r.fieldName(i), q.value(i));
    return row;
}

// Every row of a query, at most `limit`.
QList<QVariantMap> rows(Connection &book, const QString &sql, const Params &params, int limit)
{
    QList<QVariantMap> out;
    Query q = book.exec(sql, params);
    // The size is tested before next(), so no row past the limit is fetched.
    while (out.size() < limit && q.next())
        out << rowOf(q);
    return out;
}

} // namespace

namespace {

QList<HeaderLookup> &lookupList()
{
    // Positional fields are tag, name, table, code column, fixed condition, column pairs and
    // caption. The department look-up has no code column, so it cannot be searched by code. The
    // account look-up and the sending and receiving warehouse look-ups have no in-use filter, and
    // the salesman look-up also requires CountermanFlag 1.
    static QList<HeaderLookup> lookups = {
        {1, QStringLiteral("supplier"), QStringLiteral("JBSupplier"),
         QStringLiteral("SupplierCode"), inUse, partnerColumns(QStringLiteral("Supplier")),
         QStringLiteral("Choose supplier")},
        {2, QStringLiteral("client"), QStringLiteral("JBClient"), QStringLiteral("ClientCode"),
         inUse, partnerColumns(QStringLiteral("Client")), QStringLiteral("Choose client")},
        {3, QStringLiteral("warehouse"), QStringLiteral("JBstore"), QStringLiteral("StoreCode"),
         inUse, storeColumns(QStringLiteral("Store")), QStringLiteral("Choose warehouse")},
        {4,
         QStringLiteral("account"),
         QStringLiteral("JBAccountDetail"),
         QStringLiteral("AccSubjectCode"),
         QString(),
         {{QStringLiteral("RePayType"), QStringLiteral("AccSubjectNo")},
          {QStringLiteral("RePayName"), QStringLiteral("AccSubjectName")}},
         QStringLiteral("Choose payment account")},
        {5,
         QStringLiteral("department"),
         QStringLiteral("JBDepartMent"),
         QString(),
         QString(),
         {{QStringLiteral("DepartmentNo"), QStringLiteral("DepartmentNo")},
          {QStringLiteral("DepartmentName"), QStringLiteral("DepartmentName")}},
         QStringLiteral("Department")},
        {6, QStringLiteral("salesman"), QStringLiteral("JBEmployee"),
         QStringLiteral("EmployeeCode"),
         inUse + QStringLiteral(" AND COALESCE(a.CountermanFlag,0)=1"), employeeColumns,
         QStringLiteral("Choose employee")},
        {7, QStringLiteral("sending warehouse"), QStringLiteral("JBstore"),
         QStringLiteral("StoreCode"), QString(), storeColumns(QStringLiteral("OutStore")),
         QStringLiteral("Choose warehouse")},
        {8, QStringLiteral("receiving warehouse"), QStringLiteral("JBstore"),
         QStringLiteral("StoreCode"), QString(), storeColumns(QStringLiteral("InStore")),
         QStringLiteral("Choose warehouse")},
        {60, QStringLiteral("employee"), QStringLiteral("JBEmployee"),
         QStringLiteral("EmployeeCode"), inUse, employeeColumns, QStringLiteral("Choose employee")},
    };
    return lookups;
}

} // namespace

const QList<HeaderLookup> &HeaderLookups()
{
    return lookupList();
}

void RegisterHeaderLookup(const HeaderLookup &lookup)
{
    // Tags and names must both stay unique, because FindHeaderLookup returns the first match for
    // either.
    if (FindHeaderLookup(lookup.tag) || FindHeaderLookup(lookup.name))
        throw std::invalid_argument(QStringLiteral("The look-up %1 (%2) is registered already")
                                        .arg(lookup.name)
                                        .arg(lookup.tag)
                                        .toStdString());
    lookupList() << lookup;
}

const HeaderLookup *FindHeaderLookup(int tag)
{
    for (const HeaderLookup &l : HeaderLookups())
        if (l.tag == tag)
            return &l;
    return nullptr;
}

const HeaderLookup *FindHeaderLookup(const QString &name)
{
    for (const HeaderLookup &l : HeaderLookups())
        if (l.name == name)
            return &l;
    return nullptr;
}

// Asks for at most 2 rows so that an ambiguous code can be told apart. Zero or two matches give
// nullopt, as do a blank code or a look-up without a code column. The table and column names are
// written into the SQL text, and only the trimmed code is bound.
std::optional<QVariantMap> LookupByCode(Connection &book, const HeaderLookup &lookup,
                                        const QString &code)
{
    if (lookup.codeColumn.isEmpty() || code.trimmed().isEmpty())
        return std::nullopt;
    const QString condition = lookup.fixedCondition.isEmpty()
        ? QString()
        : QStringLiteral(" AND ") + lookup.fixedCondition;
    const QList<QVariantMap> found = rows(book,
                                          QStringLiteral("SELECT a.* FROM %1 a WHERE a.%2=:code%3")
                                              .arg(lookup.table, lookup.codeColumn, condition),
                                          {{QStringLiteral("code"), code.trimmed()}}, 2);
    if (found.size() != 1)
        return std::nullopt;
    return found.first();
}

// The key is bound untrimmed against the first pair's table column, and the first row wins.
QVariantMap LookupByKey(Connection &book, const HeaderLookup &lookup, const QString &key)
{
    const QList<QVariantMap> found = rows(book,
                                          QStringLiteral("SELECT a.* FROM %1 a WHERE a.%2=:key")
                                              .arg(lookup.table, lookup.columns.first().second),
                                          {{QStringLiteral("key"), key}}, 1);
    return found.isEmpty() ? QVariantMap() : found.first();
}

QVariantMap ReadGoods(Connection &book, const QString &goodsNo)
{
    const QList<QVariantMap> found
        = rows(book, QStringLiteral("SELECT * FROM JBGoods WHERE GoodsNo=:g"),
               {{QStringLiteral("g"), goodsNo}}, 1);
    return found.isEmpty() ? QVariantMap() : found.first();
}

// Sends 200 keys per IN list; 450 keys make three queries of 200, 200 and 50, and no keys make no
// query. Results are keyed by the searched column's text, so duplicate keys collapse into one
// entry.
QHash<QString, QVariantMap> ReadGoodsList(Connection &book, const QStringList &keys, bool byCode)
{
    QHash<QString, QVariantMap> out;
    const QString column = byCode ? QStringLiteral("GoodsCode") : QStringLiteral("GoodsNo");
    constexpr int chunk = 200;
    for (qsizetype from = 0; from < keys.size(); from += chunk) {
        QStringList markers;
        Params params;
        const QStringList part = keys.mid(from, chunk);
        for (int i = 0; i < part.size(); ++i) {
            markers << QStringLiteral(":k%1").arg(i);
            params.insert(QStringLiteral("k%1").arg(i), part[i]);
        }
        for (const QVariantMap &goods :
             rows(book,
                  QStringLiteral("SELECT * FROM JBGoods WHERE %1 IN (%2)")
                      .arg(column, markers.join(QLatin1Char(','))),
                  params, std::numeric_limits<int>::max()))
            out.insert(LineValue(goods, column).toString(), goods);
    }
    return out;
}

namespace {

// The join drops stopped goods before ReadGoods loads the full row. A missing UnitType reads as 0,
// the base unit.
std::optional<GoodsFound> byExtraBarCode(Connection &book, const QString &barCode)
{
    Query q = book.exec(QStringLiteral("SELECT a.GoodsNo, COALESCE(a.UnitType,0) FROM "
                                       "JBGoodsBarCode a JOIN JBGoods b ON a.GoodsNo=b.GoodsNo "
                                       "WHERE a.BarCode=:b AND COALESCE(b.StopFlag,0)=0"),
                        {{QStringLiteral("b"), barCode}});
    if (!q.next())
        return std::nullopt;
    GoodsFound f;
    f.goods = ReadGoods(book, q.value(0).toString());
    f.barCode = barCode;
    f.unitType = q.value(1).toInt();
    return f;
}

// The text is bound as :t wherever the condition uses it. With several matches, the lowest
// GoodsCode is taken, and the bar code reported is the goods row's own BarCode.
std::optional<GoodsFound> firstGoods(Connection &book, const QString &condition,
                                     const QString &text)
{
    const QList<QVariantMap> found
        = rows(book,
               QStringLiteral("SELECT * FROM JBGoods WHERE COALESCE(StopFlag,0)=0 AND (%1) "
                              "ORDER BY GoodsCode")
                   .arg(condition),
               {{QStringLiteral("t"), text}}, 1);
    if (found.isEmpty())
        return std::nullopt;
    GoodsFound f;
    f.goods = found.first();
    f.barCode = LineValue(found.first(), QStringLiteral("BarCode")).toString();
    return f;
}

} // namespace

std::optional<GoodsFound> FindGoodsByText(Connection &book, const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Name, code and main bar code are tried in one query, so the lowest GoodsCode among all of
    // them wins. The extra bar-code table is searched only when that query finds nothing.
    if (auto f = firstGoods(book, QStringLiteral("GoodsName=:t OR GoodsCode=:t OR BarCode=:t"), t))
        return f;
    return byExtraBarCode(book, t);
}

std::optional<GoodsFound> FindGoodsForScan(Connection &book, const QString &barCode)
{
    const QString b = barCode.trimmed();
    if (b.isEmpty())
        return std::nullopt;
    // Separate queries let a main bar code win over a goods code, even when another item has the
    // lower code. Names are not searched by scans.
    if (auto f = firstGoods(book, QStringLiteral("BarCode=:t"), b))
        return f;
    if (auto f = firstGoods(book, QStringLiteral("GoodsCode=:t"), b))
        return f;
    return byExtraBarCode(book, b);
}

} // namespace vorta
