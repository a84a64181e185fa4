#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace vorta {

class Connection;

// Many rows written by one statement per table rather than one per row: a bill's lines, its
// ledger rows, layers and stores. The values are bound, in column order, never spliced. Long
// lists go in chunks, so a statement stays within what a server binds.

// INSERT INTO table(columns) VALUES (…), (…)… and then tail (an ON CONFLICT clause, say).
// expressions, when given, wrap each column's marker: "%1" stands for it ("COALESCE(%1,0)").
void InsertRows(Connection &c, const QString &table, const QStringList &columns,
                const QList<QVariantList> &rows, const QStringList &expressions = {},
                const QString &tail = {});

// UPDATE table SET set FROM (VALUES (…), (…)…) v WHERE where: set and where name the values
// v.column1, v.column2… (so both servers read them alike), each cast to its SQL type in types
// ("BIGINT", "DOUBLE PRECISION", "TEXT"), as PostgreSQL cannot tell a bare marker's type
// there. A target row matched by two value rows takes one of them only: give one per key.
void UpdateRows(Connection &c, const QString &table, const QStringList &types, const QString &set,
                const QString &where, const QList<QVariantList> &rows);

// n new values of a table's serial key, for rows written with their keys so that rows of
// other tables can name them before any is written. SQLite: inside the write transaction
// that writes them.
QList<qint64> ReserveKeys(Connection &c, const QString &table, const QString &column, int n);

} // namespace vorta
