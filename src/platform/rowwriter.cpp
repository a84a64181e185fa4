/*
 * Writes many rows per statement: valueRows builds the "(…),(…)" marker text, inChunks slices the
 * rows so no statement binds more than markersPerStatement values and binds each slice as one flat
 * list, and InsertRows and UpdateRows supply only the SQL around the values. ReserveKeys hands out
 * serial keys ahead of such writes, from the sequence on PostgreSQL and from the table's highest
 * key on SQLite.
 */
#include "platform/rowwriter.h"

#include "platform/connection.h"

#include <algorithm>

namespace vorta {

namespace {

// Markers per statement: well within what either server binds, and a whole ordinary bill in
// one statement.
constexpr int markersPerStatement = 2000;

int rowsPerChunk(int columns)
{
    // With 7 columns a statement takes 2000 / 7 = 285 rows; at least one row always goes, even if
    // one row alone has more than 2000 columns.
    return std::max(1, markersPerStatement / std::max(1, columns));
}

// "(:v0,:v1),(:v2,:v3)…" for rows × columns markers, each wrapped in its expression.
QString valueRows(int rows, int columns, const QStringList &expressions,
                  const QStringList &casts = {})
{
    QString sql;
    // About 12 characters per marker, so the string is not regrown as it is built.
    sql.reserve(rows * columns * 12);
    int n = 0;
    for (int r = 0; r < rows; ++r) {
        sql += r == 0 ? QStringLiteral("(") : QStringLiteral(",(");
        for (int col = 0; col < columns; ++col) {
            // Markers are numbered across the whole statement, so with two columns row 1 uses :v2
            // and :v3, matching the flat value list inChunks binds.
            QString marker = QStringLiteral(":v%1").arg(n++);
            // A cast comes first and an expression then wraps it: cast BIGINT with
            // "COALESCE(%1,0)" gives COALESCE(CAST(:v0 AS BIGINT),0).
            if (col < casts.size())
                marker = QStringLiteral("CAST(%1 AS %2)").arg(marker, casts[col]);
            if (col < expressions.size() && !expressions[col].isEmpty())
                marker = QString(expressions[col]).replace(QLatin1String("%1"), marker);
            if (col > 0)
                sql += QLatin1Char(',');
            sql += marker;
        }
        sql += QLatin1Char(')');
    }
    return sql;
}

template<typename Build>
void inChunks(Connection &c, const QList<QVariantList> &rows, int columns, Build build)
{
    const int chunk = rowsPerChunk(columns);
    for (qsizetype from = 0; from < rows.size(); from += chunk) {
        // The last chunk takes what is left: 600 rows of 7 columns go as 285, 285 and 30.
        const int n = int(std::min<qsizetype>(chunk, rows.size() - from));
        QVariantList values;
        values.reserve(n * columns);
        for (int r = 0; r < n; ++r) {
            const QVariantList &row = rows[from + r];
            // Each row must hold exactly one value per column, or values and markers stop lining
            // up.
            Q_ASSERT(row.size() == columns);
            values += row;
        }
        // The statement is built for this chunk's row count, since the last chunk is usually
        // shorter.
        Statement(c, build(n)).execValues(values);
    }
}

} // namespace

void InsertRows(Connection &c, const QString &table, const QStringList &columns,
                const QList<QVariantList> &rows, const QStringList &expressions,
                const QString &tail)
{
    const QString head
        = QStringLiteral("INSERT INTO %1(%2) VALUES ").arg(table, columns.join(QLatin1Char(',')));
    // The tail follows every chunk's VALUES list, so an ON CONFLICT clause applies in each
    // statement.
    inChunks(c, rows, int(columns.size()),
             [&](int n) { return head + valueRows(n, int(columns.size()), expressions) + tail; });
}

void UpdateRows(Connection &c, const QString &table, const QStringList &types, const QString &set,
                const QString &where, const QList<QVariantList> &rows)
{
    inChunks(c, rows, int(types.size()), [&](int n) {
        // Every value column gets its type's cast and no expression.
        return QStringLiteral("UPDATE %1 SET %2 FROM (VALUES %3) v WHERE %4")
            .arg(table, set, valueRows(n, int(types.size()), {}, types), where);
    });
}

QList<qint64> ReserveKeys(Connection &c, const QString &table, const QString &column, int n)
{
    QList<qint64> keys;
    // A count of zero or less gives an empty list without touching the database.
    if (n <= 0)
        return keys;
    keys.reserve(n);
    if (c.backend() == Backend::Postgres) {
        // One nextval per row of generate_series draws n values from the column's sequence.
        Query q = c.exec(QStringLiteral("SELECT nextval(pg_get_serial_sequence('%1', '%2')) FROM "
                                        "generate_series(1, :n)")
                             .arg(table.toLower(), column.toLower()),
                         {{QStringLiteral("n"), n}});
        while (q.next())
            keys << q.value(0).toLongLong();
        return keys;
    }
    // The write transaction holds the whole file: nobody else takes a key meanwhile. An
    // AUTOINCREMENT key never comes back, so the highest ever given counts as well.
    const qint64 last
        = c.scalar(
               QStringLiteral(
                   "SELECT MAX(COALESCE((SELECT MAX(%2) FROM %1),0), "
                   "COALESCE((SELECT seq FROM sqlite_sequence WHERE lower(name)=lower('%1')),0))")
                   .arg(table, column))
              .toLongLong();
    // The keys follow the larger of the table's highest key and its sqlite_sequence counter, each
    // 0 when absent: with 41 and n = 3 they are 42, 43 and 44.
    for (int i = 1; i <= n; ++i)
        keys << last + i;
    return keys;
}

} // namespace vorta
