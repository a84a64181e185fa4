/*
 * Reads and rewrites the column dictionary. XTSqlData holds each data set's SQL text and tree
 * grouping, and XTSqlField holds its columns ordered by SerialNo. Lookups by DataNo compare
 * case-insensitively through the connection's dialect. The reading functions turn database errors
 * and missing rows into empty results plus a message in *error. SaveGridColumns returns its
 * message as text, and the setting writers run inside runCommand and let DbError pass.
 */
#include "core/dictionary.h"

#include <QSet>
#include <QSqlRecord>

namespace vorta {

// columnFrom reads by position, so the order of this list fixes the index of each field.
static const char fieldColumns[]
    = "DataNo, SerialNo, SqFieldName, SqCFieldName, FieldWidth, ReadFlag, VisibleFlag, FixFlag, "
      "KeyFlag, CClientName, ClientWidth, ClientVisibleFlag";

static DictColumn columnFrom(const Query &q)
{
    DictColumn c;
    c.DataNo = q.value(0).toString();
    c.SerialNo = q.value(1).toInt();
    c.SqFieldName = q.value(2).toString();
    c.SqCFieldName = q.value(3).toString();
    c.FieldWidth = q.value(4).toInt();
    // The Null markers let SaveGridColumns write a Null width back instead of 0.
    c.FieldWidthNull = q.value(4).isNull();
    c.ClientWidthNull = q.value(10).isNull();
    c.ReadFlag = q.value(5).toInt() == 1;
    c.VisibleFlag = q.value(6).toInt() == 1;
    c.FixFlag = q.value(7).toInt() == 1;
    c.KeyFlag = q.value(8).toInt() == 1;
    c.CClientName = q.value(9).toString();
    c.ClientWidth = q.value(10).toInt();
    c.ClientVisibleFlag = q.value(11).toInt() == 1;
    return c;
}

// The error pointer may be null when the caller wants no message. On success it is never written.
static void setError(QString *error, const char *text)
{
    if (error)
        *error = QString::fromLatin1(text);
}

QString GetDataSql(Connection &conn, const QString &dataNo, QString *error)
{
    try {
        Query q = conn.exec(
            QStringLiteral("Select DataSql From XTSqlData Where ")
                + conn.dialect().equalsCi(QStringLiteral("DataNo"), QStringLiteral(":no")),
            {{QStringLiteral("no"), dataNo}});
        if (q.next())
            return q.value(0).toString();
        // This point is reached only when no row matches DataNo.
        setError(error, NoSqlMessage);
    } catch (const DbError &) {
        setError(error, DictionaryDbErrorMessage);
    }
    return {};
}

static QList<DictColumn> readColumns(Connection &conn, const QString &where, const Params &params,
                                     bool lock = false)
{
    QList<DictColumn> out;
    // When lock is set, the dialect's row-locking clause is appended, and it holds the rows until
    // the caller's transaction ends.
    Query q = conn.exec(QStringLiteral("Select %1 From XTSqlField Where %2 Order By SerialNo")
                                .arg(QLatin1String(fieldColumns), where)
                            + (lock ? conn.dialect().forUpdate() : QString()),
                        params);
    while (q.next())
        out << columnFrom(q);
    return out;
}

QList<DictColumn> OpenDataFields(Connection &conn, const QString &dataNo, QString *error)
{
    try {
        const QList<DictColumn> out = readColumns(
            conn, conn.dialect().equalsCi(QStringLiteral("DataNo"), QStringLiteral(":no")),
            {{QStringLiteral("no"), dataNo}});
        // An unknown DataNo also gives an empty list, told apart from an empty dictionary only
        // through error.
        if (out.isEmpty())
            setError(error, NoSqlMessage);
        return out;
    } catch (const DbError &) {
        setError(error, DictionaryDbErrorMessage);
        return {};
    }
}

QString GetKeyField(Connection &conn, const QString &dataNo, QString *error)
{
    try {
        const QVariant key = conn.scalar(
            QStringLiteral("Select SqFieldName From XTSqlField Where KeyFlag=1 And ")
                + conn.dialect().equalsCi(QStringLiteral("DataNo"), QStringLiteral(":no"))
                + QStringLiteral(" Order By SerialNo"),
            {{QStringLiteral("no"), dataNo}});
        // The query is ordered by SerialNo, so with several key columns the first one answers. A
        // Null or empty name counts as no key.
        if (!key.toString().isEmpty())
            return key.toString();
        setError(error, NoKeyMessage);
    } catch (const DbError &) {
        setError(error, DictionaryDbErrorMessage);
    }
    return {};
}

QString FillDataSql(const QString &dataSql, const QString &condition)
{
    QString out;
    out.reserve(dataSql.size() + condition.size());
    bool filled = false;
    // Works like a single printf fill: %% becomes %, only the first %s or %S takes the condition,
    // and any later one stays as written. For example, "where %s and Name like 'A%%'" with "Id=1"
    // gives "where Id=1 and Name like 'A%'".
    for (qsizetype i = 0; i < dataSql.size(); ++i) {
        const QChar c = dataSql.at(i);
        // A % at the very end has no character after it and is copied as it is.
        if (c == QLatin1Char('%') && i + 1 < dataSql.size()) {
            const QChar n = dataSql.at(i + 1);
            if (n == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            if ((n == QLatin1Char('s') || n == QLatin1Char('S')) && !filled) {
                out += condition;
                filled = true;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString SaveGridColumns(Connection &conn, const QString &dataNo,
                        const QList<GridColumnState> &columns)
{
    try {
        return conn.runCommand([&](Connection &c) -> QString {
            const QString where
                = c.dialect().equalsCi(QStringLiteral("DataNo"), QStringLiteral(":no"));
            const Params no {{QStringLiteral("no"), dataNo}};
            // The rows as stored, read and replaced inside one transaction: another
            // workstation saving at the same time waits rather than mixing its order in.
            const QList<DictColumn> stored = readColumns(c, where, no, true);
            if (stored.isEmpty())
                return QString::fromLatin1(NoDictionaryMessage);
            QList<DictColumn> ordered;
            QVariantList widths;
            QSet<int> used;
            // Each grid column takes the first unused stored row of the same name, in any case, so
            // duplicate names pair off in order. Grid columns with no stored row are dropped.
            for (const GridColumnState &g : columns) {
                for (const DictColumn &d : stored) {
                    if (!used.contains(d.SerialNo)
                        && d.SqFieldName.compare(g.fieldName, Qt::CaseInsensitive) == 0) {
                        ordered << d;
                        widths << g.width;
                        used.insert(d.SerialNo);
                        break;
                    }
                }
            }
            for (const DictColumn &d : stored) { // rows the grid did not show are kept as they were
                if (!used.contains(d.SerialNo)) {
                    ordered << d;
                    // A stored Null client width stays Null.
                    widths << (d.ClientWidthNull ? QVariant() : QVariant(d.ClientWidth));
                }
            }
            // All rows of the DataNo are deleted and reinserted instead of updated, because
            // SerialNo itself changes.
            c.exec(QStringLiteral("Delete From XTSqlField Where ") + where, no);
            Statement insert(
                c,
                QStringLiteral(
                    "Insert Into XTSqlField(DataNo, SerialNo, SqFieldName, SqCFieldName, "
                    "FieldWidth, ReadFlag, "
                    "VisibleFlag, FixFlag, KeyFlag, CClientName, ClientWidth, ClientVisibleFlag) "
                    "Values(:DataNo, :SerialNo, :SqFieldName, :SqCFieldName, :FieldWidth, "
                    ":ReadFlag, :VisibleFlag, "
                    ":FixFlag, :KeyFlag, :CClientName, :ClientWidth, :ClientVisibleFlag)"));
            // SerialNo is renumbered from 1 in the new order. For example, stored A 1, B 2, C 3
            // and grid C, A give C 1, A 2, B 3, and C and A take the grid's widths.
            for (int i = 0; i < ordered.size(); ++i) {
                const DictColumn &d = ordered[i];
                insert.execValues({d.DataNo, i + 1, d.SqFieldName, d.SqCFieldName,
                                   d.FieldWidthNull ? QVariant() : QVariant(d.FieldWidth),
                                   int(d.ReadFlag), int(d.VisibleFlag), int(d.FixFlag),
                                   int(d.KeyFlag), d.CClientName, widths[i],
                                   int(d.ClientVisibleFlag)});
            }
            // An empty string means the save went through.
            return {};
        });
    } catch (const DbError &e) {
        // The message joins the dictionary error text with the database's own text.
        return QString::fromLatin1(DictionaryDbErrorMessage) + QStringLiteral("\n") + e.message();
    }
}

void FillMissingColumnSettings(Connection &conn)
{
    conn.runCommand([](Connection &c) {
        // This runs across every DataNo: blank captions take the field caption, and missing client
        // widths take the field width.
        c.exec(QStringLiteral(
            "Update XTSqlField Set CClientName=SqCFieldName Where COALESCE(CClientName,'')=''"));
        c.exec(QStringLiteral(
            "Update XTSqlField Set ClientWidth=FieldWidth Where ClientWidth Is Null"));
    });
}

void RestoreDefaultColumns(Connection &conn, const QString &dataNo)
{
    conn.runCommand([&](Connection &c) {
        // Client caption, width and visibility go back to the field's own values, for this DataNo
        // only.
        c.exec(QStringLiteral(
                   "Update XTSqlField Set CClientName=SqCFieldName, ClientWidth=FieldWidth, "
                   "ClientVisibleFlag=VisibleFlag Where ")
                   + c.dialect().equalsCi(QStringLiteral("DataNo"), QStringLiteral(":no")),
               {{QStringLiteral("no"), dataNo}});
    });
}

QList<DictColumn> SettableColumns(Connection &conn, const QString &dataNo)
{
    QList<DictColumn> out;
    // Only columns of data sets open to client settings (ClientUseFlag=1) and not fixed
    // (FixFlag=0) are offered.
    Query q = conn.exec(
        QStringLiteral(
            "Select a.DataNo, a.SerialNo, a.SqFieldName, a.SqCFieldName, a.FieldWidth, a.ReadFlag, "
            "a.VisibleFlag, a.FixFlag, a.KeyFlag, a.CClientName, a.ClientWidth, "
            "a.ClientVisibleFlag "
            "From XTSqlField a Join XTSqlData b On a.DataNo=b.DataNo "
            "Where b.ClientUseFlag=1 And a.FixFlag=0 And ")
            + conn.dialect().equalsCi(QStringLiteral("a.DataNo"), QStringLiteral(":no"))
            + QStringLiteral(" Order By a.SerialNo"),
        {{QStringLiteral("no"), dataNo}});
    while (q.next())
        out << columnFrom(q);
    return out;
}

void SaveColumnSettings(Connection &conn, const QList<DictColumn> &rows)
{
    conn.runCommand([&](Connection &c) {
        Statement update(
            c,
            QStringLiteral("Update XTSqlField Set CClientName=:caption, ClientWidth=:width, "
                           "ClientVisibleFlag=:visible Where DataNo=:no And SerialNo=:serial"));
        // Rows are matched by DataNo and SerialNo exactly as given, so they should carry the
        // values SettableColumns read. A row with no match updates nothing.
        for (const DictColumn &d : rows)
            update.execValues(
                {d.CClientName, d.ClientWidth, int(d.ClientVisibleFlag), d.DataNo, d.SerialNo});
    });
}

QList<DictEntry> DictionaryTree(Connection &conn)
{
    QList<DictEntry> groups;
    {
        // Group rows are those whose DataType is '0'.
        Query q = conn.exec(
            QStringLiteral("Select DataNo, Name, DataType From XTSqlData Where DataType='0' "
                           "Order By DataNo"));
        while (q.next())
            groups << DictEntry {
                q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), {}};
    }
    for (DictEntry &g : groups) {
        // A child belongs to the group whose Name equals the child's DataType. One query runs per
        // group, and entries without ClientUseFlag=1 are left out.
        Query q
            = conn.exec(QStringLiteral("Select DataNo, Name, DataType From XTSqlData "
                                       "Where ClientUseFlag=1 And DataType=:group Order By DataNo"),
                        {{QStringLiteral("group"), g.Name}});
        while (q.next())
            g.children << DictEntry {
                q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), {}};
    }
    return groups;
}

} // namespace vorta
