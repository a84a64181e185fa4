/*
 * Gathers the shared database helpers: the business clock, single-value and existence checks, row
 * deletes and copies, SQL text built from data-set rows, batch inserts and script running. Table
 * and column names spliced into SQL text mostly pass requireIdentifier first, while values travel
 * as bound parameters. FillSqlValues is the exception: it writes values as literals. The only
 * shared state is the fixed test clock, which a mutex guards so any thread can set or read it.
 */
#include "core/dbroutines.h"

#include "platform/helpers.h"

#include <QFile>
#include <QLocale>
#include <QMutex>
#include <QSqlRecord>
#include <QtNumeric>

namespace vorta {

namespace {
// Guards fixedClock. An invalid value, which is the default, lets the server clock answer.
QMutex clockMutex;
QDateTime fixedClock;
} // namespace

void SetFixedServerTime(const QDateTime &time)
{
    QMutexLocker lock(&clockMutex);
    fixedClock = time;
}

QDateTime GetServerTime(Connection &conn)
{
    {
        // The lock is released before the server is asked, so a slow clock query never holds up
        // SetFixedServerTime.
        QMutexLocker lock(&clockMutex);
        if (fixedClock.isValid())
            return fixedClock;
    }
    return conn.serverClock();
}

QString LookupValue(Connection &conn, const QString &table, const QString &keyColumn,
                    const QString &resultColumn, const QVariant &keyValue)
{
    // The three names are spliced into the SQL text and cannot be bound, so each is checked as an
    // identifier. The key value goes as a parameter.
    requireIdentifier(table);
    requireIdentifier(keyColumn);
    requireIdentifier(resultColumn);
    const QVariant v = conn.scalar(
        QStringLiteral("select %1 from %2 where %3=:ParaValue").arg(resultColumn, table, keyColumn),
        {{QStringLiteral("ParaValue"), keyValue}});
    // A Null value and a missing row both give empty text.
    return isNullValue(v) ? QString() : displayText(v, FieldType::String);
}

bool RecordExists(Connection &conn, const QString &table, const QString &column,
                  const QVariant &value)
{
    requireIdentifier(table);
    requireIdentifier(column);
    Query q = conn.exec(QStringLiteral("select 1 from %1 where %2=:value").arg(table, column),
                        {{QStringLiteral("value"), value}});
    // The result is true as soon as one row matches.
    return q.next();
}

static bool containsName(const QStringList &names, const QString &name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

// Whether a database name given to ObjectExists is the connection's own one. On the
// embedded server the server-level connection is the registry itself.
static bool isOwnDatabase(const Connection &conn, const QString &database)
{
    const QString own = conn.databaseName();
    if (database.isEmpty() || database.compare(own, Qt::CaseInsensitive) == 0)
        return true;
    // A registry name also counts as the connection's own database when the connection is the
    // registry itself. The same holds for an unnamed SQLite connection, which on the embedded
    // server stands for the registry.
    return ServerProfile::isRegistryName(database)
        && (ServerProfile::isRegistryName(own)
            || (own.isEmpty() && conn.backend() == Backend::Sqlite));
}

bool ObjectExists(Connection &conn, const QString &database, const QString &objectName)
{
    if (isOwnDatabase(conn, database))
        return containsName(conn.tables(true), objectName);
    // Any other database needs a second connection on the same server profile, opened just for
    // this check.
    Connection other(QStringLiteral("ObjectExists"));
    other.open(conn.profile(), database);
    return containsName(other.tables(true), objectName);
}

bool TableExists(Connection &conn, const QString &table)
{
    return containsName(conn.tables(false), table);
}

bool GetGoodsFlag(Connection &conn, const QString &goodsNo, int flagKind)
{
    static const char *const columns[]
        = {"StopFlag", "DiscountFlag", "StoreFlag", "CombineFlag", "NewFlag"};
    // The range check keeps flagKind-1 inside the five-entry columns array, and the spliced column
    // name comes only from that array.
    if (flagKind < 1 || flagKind > 5)
        return false;
    const QVariant v = conn.scalar(QStringLiteral("Select %1 From JBGoods Where GoodsNo=:GoodsNo")
                                       .arg(QLatin1String(columns[flagKind - 1])),
                                   {{QStringLiteral("GoodsNo"), goodsNo}});
    // A Null flag reads as not set.
    return !isNullValue(v) && v.toInt() == 1;
}

int DeleteRows(Connection &conn, const QString &table, const Condition &condition)
{
    requireIdentifier(table);
    QString sql = QStringLiteral("delete from %1").arg(table);
    // A blank condition leaves no where clause, so every row is deleted.
    if (!condition.sql.trimmed().isEmpty())
        sql += QStringLiteral(" where ") + condition.sql;
    return conn.execAffected(sql, condition.params);
}

static QStringList columnsOf(Connection &conn, const QString &table)
{
    requireIdentifier(table);
    // The false predicate returns no rows but still yields the record of column names.
    Query q = conn.exec(QStringLiteral("select * from %1 where 1=0").arg(table));
    const QSqlRecord rec = q.record();
    QStringList out;
    for (int i = 0; i < rec.count(); ++i)
        out << rec.fieldName(i);
    return out;
}

int CopyTableRows(Connection &source, Connection &target, const QString &sourceTable,
                  const Condition &condition, const QString &targetTable)
{
    requireIdentifier(sourceTable);
    if (!TableExists(target, targetTable))
        return 0;
    const QStringList targetColumns = columnsOf(target, targetTable);
    const QString where = condition.sql.trimmed().isEmpty() ? QStringLiteral("1=1") : condition.sql;
    Query src = source.exec(QStringLiteral("select * from %1  Where %2").arg(sourceTable, where),
                            condition.params);
    const QSqlRecord rec = src.record();
    QStringList columns;
    QList<int> sourceIndex;
    for (int i = 0; i < rec.count(); ++i) {
        for (const QString &t : targetColumns) {
            // Columns pair up case-insensitively and take the target's spelling, and source
            // columns the target lacks are dropped. For example, source ID, Name, Note against
            // target id, name gives id, name from source positions 0 and 1.
            if (t.compare(rec.fieldName(i), Qt::CaseInsensitive) == 0) {
                columns << t;
                sourceIndex << i;
                break;
            }
        }
    }
    // With no shared column, no statement is built and nothing is copied.
    if (columns.isEmpty())
        return 0;
    QStringList markers;
    for (const QString &c : std::as_const(columns))
        markers << QLatin1Char(':') + c;
    Statement insert(
        target,
        QStringLiteral("insert into %1(%2) values(%3)")
            .arg(targetTable, columns.join(QLatin1Char(',')), markers.join(QLatin1Char(','))));
    // Rows are read in full first when both ends are one connection, so the inserts cannot
    // feed the scan they come from.
    const bool buffer = &source == &target;
    QList<QVariantList> buffered;
    QVariantList values;
    int copied = 0;
    while (src.next()) {
        values.clear();
        for (int i : std::as_const(sourceIndex)) {
            const QVariant v = src.value(i);
            // Values that isNullValue treats as null are bound as an empty QVariant, which is a
            // plain Null on either backend.
            values << (isNullValue(v) ? QVariant() : v);
        }
        if (buffer) {
            buffered << values;
        } else {
            insert.execValues(values);
            ++copied;
        }
    }
    for (const QVariantList &row : std::as_const(buffered)) {
        insert.execValues(row);
        ++copied;
    }
    return copied;
}

QString BuildInsertSql(Connection &conn, const QString &table, const DataSet &data)
{
    QStringList columns, markers;
    // The order follows the table's columns. Data-set fields the table lacks are left out.
    for (const QString &c : columnsOf(conn, table)) {
        if (data.hasField(c)) {
            columns << c;
            markers << QLatin1Char(':') + c;
        }
    }
    if (columns.isEmpty())
        return {};
    return QStringLiteral("insert into %1(%2) values(%3)")
        .arg(table, columns.join(QLatin1Char(',')), markers.join(QLatin1Char(',')));
}

static QString sqlLiteral(const QVariant &v, FieldType type, Backend backend)
{
    if (isNullValue(v))
        return QStringLiteral("Null");
    switch (v.typeId()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return QLatin1Char('\'') + displayText(v, type) + QLatin1Char('\'');
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return displayText(v, type);
    case QMetaType::Double:
    case QMetaType::Float: {
        // Every digit that tells the value apart: a literal must not round an amount.
        const double d = v.toDouble();
        // NaN and infinity have no SQL literal, so they are written as Null.
        if (!qIsFinite(d))
            return QStringLiteral("Null");
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QByteArray:
        if (type == FieldType::Blob) {
            // Blobs are written as hex: SQLite's X'..' literal on SQLite, and the quoted \x hex
            // text form on the other backend.
            const QString hex = QString::fromLatin1(v.toByteArray().toHex());
            return backend == Backend::Sqlite ? QStringLiteral("X'%1'").arg(hex)
                                              : QStringLiteral("'\\x%1'").arg(hex);
        }
        // A byte array in a field that is not a blob falls through and is quoted as text.
        break;
    default:
        break;
    }
    QString text = v.toString();
    // Doubling single quotes keeps the whole text inside one literal.
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString FillSqlValues(const QString &sqlTemplate, const DataSet &data, Backend backend)
{
    // Markers are replaced where they stand, one by one: replacing ":Price" everywhere would
    // also eat the start of ":PriceX", and a value holding ":" must not be scanned again.
    const ParsedSql parsed = parseNamedParams(sqlTemplate);
    QString out;
    qsizetype from = 0;
    const int row = data.currentRow();
    for (int i = 0; i < parsed.names.size(); ++i) {
        out += QStringView(sqlTemplate).mid(from, parsed.positions[i] - from);
        const int f = data.fieldIndex(parsed.names[i]);
        // An unknown marker throws before any text is returned.
        if (f < 0)
            throw DataSetError(QStringLiteral("Field '%1' not found").arg(parsed.names[i]));
        // When the data set is at eof, every marker becomes Null instead of reading a row.
        const QVariant v = data.eof() ? QVariant() : data.value(row, f);
        out += sqlLiteral(v, data.field(f).type, backend);
        // The positions and lengths index the original template, so the text between markers is
        // copied unchanged.
        from = parsed.positions[i] + parsed.lengths[i];
    }
    out += QStringView(sqlTemplate).mid(from);
    return out;
}

int ExecBatchInsert(Connection &conn, const QString &sqlTemplate, const DataSet &data)
{
    if (data.isEmpty() || sqlTemplate.isEmpty())
        return 0;
    Statement insert(conn, sqlTemplate);
    QList<int> fieldOf;
    // Marker names are resolved to field indexes once, before any row runs, so an unknown name
    // throws before anything is inserted.
    for (const QString &name : insert.names()) {
        const int f = data.fieldIndex(name);
        if (f < 0)
            throw DataSetError(QStringLiteral("Field '%1' not found").arg(name));
        fieldOf << f;
    }
    QVariantList values;
    for (int row = 0; row < data.rowCount(); ++row) {
        values.clear();
        const QVector<QVariant> &rowValues = data.rowValues(row);
        for (int f : std::as_const(fieldOf))
            values << rowValues[f];
        insert.execValues(values);
    }
    // Each row counts as inserted, because a failing row throws DbError instead of returning.
    return data.rowCount();
}

bool RunSqlScript(Connection &conn, const QString &fileName, Notice *notice)
{
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        if (notice)
            *notice
                = {QStringLiteral("Hint"), QStringLiteral("The File%1 not exist!").arg(fileName)};
        return false;
    }
    QString text = QString::fromUtf8(file.readAll());
    // Without this step, a UTF-8 byte-order mark would become part of the first statement.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QLatin1Char('\n'));
    // A file that ends in a newline leaves one empty last piece. Dropping it keeps a stray blank
    // line out of the last batch.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QString batch;
    // A batch runs whole or not at all, as the server of the original scripts compiled a
    // batch before running any of it. Outside a transaction PostgreSQL already runs a
    // multi-statement text as one; everywhere else the batch gets a savepoint, so a failed
    // batch leaves the earlier ones and the caller's transaction usable.
    const bool savepoint = conn.backend() == Backend::Sqlite || conn.inTransaction();
    const auto run = [&]() -> bool {
        if (!batch.trimmed().isEmpty()) {
            try {
                const QString name = QStringLiteral("vorta_script");
                if (savepoint)
                    conn.savepoint(name);
                try {
                    conn.execBatch(batch);
                } catch (const DbError &) {
                    if (savepoint) {
                        // Rolling back to the savepoint undoes the partial batch. Releasing it
                        // removes the savepoint, so the next batch can reuse the name.
                        conn.rollbackToSavepoint(name);
                        conn.releaseSavepoint(name);
                    }
                    // The error is rethrown so the outer handler fills the notice and reports
                    // failure.
                    throw;
                }
                if (savepoint)
                    conn.releaseSavepoint(name);
            } catch (const DbError &e) {
                if (notice)
                    *notice
                        = {QString(),
                           QStringLiteral("The SQL sentence has solecism! Reason: ") + e.message()};
                return false;
            }
        }
        batch.clear();
        return true;
    };
    for (QString line : std::as_const(lines)) {
        // CRLF files leave a carriage return on each line, and that return would stop a GO line
        // from matching.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0) {
            if (!run())
                return false;
            continue;
        }
        // Lines are rejoined with CRLF. The GO line itself never enters a batch.
        batch += line + QLatin1String("\r\n");
    }
    // The text after the last GO, or the whole file when it has none, runs as the final batch. An
    // empty batch counts as success.
    return run();
}

void OpenDataSet(Connection &conn, DataSet &data, const QString &sql, const Params &params)
{
    Query q = conn.exec(sql, params);
    data.load(q.raw());
}

} // namespace vorta
