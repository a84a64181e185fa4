/*
 * Two stateless Dialect subclasses supply the SQL fragments that differ between SQLite and
 * PostgreSQL; forBackend hands out one static instance of each. Each fragment pastes caller text
 * in through %1/%2 without quoting, so the arguments must already be SQL expressions. equalsCi,
 * upsertSql and escapeLike live in the base class and give the same text on both backends.
 */
#include "platform/dialect.h"

#include "platform/sqlparams.h"

namespace vorta {

namespace {

class SqliteDialect final : public Dialect
{
public:
    Backend backend() const override { return Backend::Sqlite; }
    QString addDays(const QString &e, const QString &d) const override
    {
        // The day count is joined as text into a modifier: d "3" yields '3 days' and "-3" yields
        // '-3 days'.
        return QStringLiteral("datetime(%1, (%2) || ' days')").arg(e, d);
    }
    QString daysBetween(const QString &a, const QString &b) const override
    {
        // date() drops the time before subtracting, and the cast truncates the difference to whole
        // days.
        return QStringLiteral("CAST(julianday(date(%1)) - julianday(date(%2)) AS INTEGER)")
            .arg(a, b);
    }
    QString dateText(const QString &e) const override
    {
        // The first ten characters of the stored text, which are the date when a timestamp is kept
        // as "YYYY-MM-DD …".
        return QStringLiteral("substr(%1, 1, 10)").arg(e);
    }
    QString likeCi(const QString &e, const QString &p) const override
    {
        // SQLite folds only ASCII in LIKE; lower() on both sides is no better without ICU.
        return QStringLiteral("%1 LIKE %2 ESCAPE '\\'").arg(e, p);
    }
    QString forUpdate() const override { return {}; }
    QString columnType(ColumnType t) const override
    {
        switch (t) {
        case ColumnType::Text:
            return QStringLiteral("TEXT");
        case ColumnType::Integer:
            return QStringLiteral("INTEGER");
        case ColumnType::BigInt:
            return QStringLiteral("BIGINT"); // INTEGER affinity, and told apart from int
        case ColumnType::Double:
            return QStringLiteral("DOUBLE");
        case ColumnType::Timestamp:
            return QStringLiteral("TIMESTAMP");
        case ColumnType::Blob:
            return QStringLiteral("BLOB");
        }
        // Reached only for a value outside the enumeration.
        return QStringLiteral("TEXT");
    }
    // SQLite key generation relies on the transaction's write lock, so no extra statement runs.
    QString keyLockSql() const override { return {}; }
    QString digitsOnly(const QString &expr) const override
    {
        // GLOB '*[^0-9]*' matches any text containing a non-digit, so with the non-empty test "12"
        // passes while "1.5" and "" fail.
        return QStringLiteral("(%1 <> '' AND %1 NOT GLOB '*[^0-9]*')").arg(expr);
    }
    QString readableTimestamp(const QString &expr) const override
    {
        // datetime() returns NULL for text it cannot read.
        return QStringLiteral("(datetime(%1) IS NOT NULL)").arg(expr);
    }
};

class PostgresDialect final : public Dialect
{
public:
    Backend backend() const override { return Backend::Postgres; }
    QString addDays(const QString &e, const QString &d) const override
    {
        // Multiplying a one-day interval lets the day count be any numeric expression, negative
        // included.
        return QStringLiteral("(CAST(%1 AS TIMESTAMP) + (%2) * INTERVAL '1 day')").arg(e, d);
    }
    QString daysBetween(const QString &a, const QString &b) const override
    {
        // Subtracting two DATE values gives the day count as an integer.
        return QStringLiteral("(CAST(%1 AS DATE) - CAST(%2 AS DATE))").arg(a, b);
    }
    QString dateText(const QString &e) const override
    {
        return QStringLiteral("to_char(%1, 'YYYY-MM-DD')").arg(e);
    }
    QString likeCi(const QString &e, const QString &p) const override
    {
        return QStringLiteral("%1 ILIKE %2 ESCAPE '\\'").arg(e, p);
    }
    // Our row locks guard columns that are not keys: FOR NO KEY UPDATE leaves the key-share
    // locks of foreign-key checks alone. FOR UPDATE would make a workstation inserting lines
    // for a goods and one posting that goods deadlock each other.
    QString forUpdate() const override { return QStringLiteral(" FOR NO KEY UPDATE"); }
    QString columnType(ColumnType t) const override
    {
        switch (t) {
        case ColumnType::Text:
            return QStringLiteral("TEXT");
        case ColumnType::Integer:
            return QStringLiteral("INTEGER");
        case ColumnType::BigInt:
            return QStringLiteral("BIGINT");
        case ColumnType::Double:
            return QStringLiteral("DOUBLE PRECISION");
        case ColumnType::Timestamp:
            return QStringLiteral("TIMESTAMP");
        case ColumnType::Blob:
            return QStringLiteral("BYTEA");
        }
        return QStringLiteral("TEXT");
    }
    QString keyLockSql() const override
    {
        // hashtext turns the lock name into the integer key the advisory lock takes; the lock
        // lasts until the transaction ends.
        return QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(:lockName))");
    }
    QString digitsOnly(const QString &expr) const override
    {
        // The regex is anchored at both ends, and + needs at least one digit, so empty text fails.
        return QStringLiteral("(%1 ~ '^[0-9]+$')").arg(expr);
    }
    QString readableTimestamp(const QString &expr) const override
    {
        // A PostgreSQL timestamp column cannot hold unreadable text, so only NULL is excluded.
        return QStringLiteral("(%1 IS NOT NULL)").arg(expr);
    }
};

} // namespace

const Dialect &Dialect::forBackend(Backend backend)
{
    // Built once on first call; the returned references stay valid for the rest of the program.
    static const SqliteDialect sqlite;
    static const PostgresDialect postgres;
    if (backend == Backend::Sqlite)
        return sqlite;
    return postgres;
}

QString Dialect::equalsCi(const QString &expr, const QString &valueExpr) const
{
    return QStringLiteral("LOWER(%1) = LOWER(%2)").arg(expr, valueExpr);
}

QString Dialect::upsertSql(const QString &table, const QStringList &columns,
                           const QStringList &keyColumns) const
{
    // Names are checked before being pasted into the statement; values are bound through the
    // ":column" markers.
    requireIdentifier(table);
    QStringList markers, updates;
    for (const QString &c : columns) {
        requireIdentifier(c);
        markers << QLatin1Char(':') + c;
        // Key columns are never updated: columns (id, name) with key id give "INSERT INTO
        // t(id,name) VALUES(:id,:name) ON CONFLICT(id) DO UPDATE SET name = excluded.name".
        if (!keyColumns.contains(c, Qt::CaseInsensitive))
            updates << QStringLiteral("%1 = excluded.%1").arg(c);
    }
    for (const QString &k : keyColumns)
        requireIdentifier(k);
    QString sql = QStringLiteral("INSERT INTO %1(%2) VALUES(%3) ON CONFLICT(%4) ")
                      .arg(table, columns.join(QLatin1Char(',')), markers.join(QLatin1Char(',')),
                           keyColumns.join(QLatin1Char(',')));
    // When every column is a key, nothing is left to update and the conflicting row is ignored.
    sql += updates.isEmpty()
        ? QStringLiteral("DO NOTHING")
        : QStringLiteral("DO UPDATE SET ") + updates.join(QStringLiteral(", "));
    return sql;
}

QString Dialect::escapeLike(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // The backslash is escaped too, so "5%_a\b" becomes "5\%\_a\\b", matching the ESCAPE '\'
        // of likeCi.
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace vorta
