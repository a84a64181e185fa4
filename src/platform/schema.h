#pragma once

#include "platform/dialect.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vorta {

class Connection;

// The account book's structure, read from the text files in data/ (one source of truth for
// both backends) and turned into each backend's DDL.
//
//   table NAME
//     Column type [key] [notnull] [unique] [default VALUE] [ref Table(Column)]
//   index NAME Table(ColumnA, ColumnB)        (unique NAME … for a unique index)
//   view NAME
//     SELECT …  (portable SQL, up to a line "end")
//   end
//
// Types: text, int, bigint, double, timestamp, blob, flag (integer 0/1, NOT NULL DEFAULT 0)
// and serial (an integer key the server numbers). "#" starts a comment line.
struct ColumnDef
{
    QString name;
    QString type;
    bool key = false;
    bool notNull = false;
    bool unique = false;
    QString defaultValue;
    QString refTable;
    QString refColumn;
};

struct TableDef
{
    QString name;
    QList<ColumnDef> columns;
    QStringList keyColumns() const;
    const ColumnDef *column(const QString &name) const;
};

struct IndexDef
{
    QString name;
    QString table;
    QStringList columns;
    bool unique = false;
};

struct ViewDef
{
    QString name;
    QString sql;
};

struct Schema
{
    QList<TableDef> tables;
    QList<IndexDef> indexes;
    QList<ViewDef> views;

    // Throws std::runtime_error naming the file and line of a malformed text.
    void parse(const QString &text, const QString &origin);
    const TableDef *table(const QString &name) const;

    QStringList ddl(Backend backend) const; // tables in order, then indexes, then views
};

// Rows shipped with a table: tab-separated text with a header line of column names;
// "\N" is NULL and "\t", "\n", "\\" escape inside values.
struct ShippedRows
{
    QString table;
    QStringList columns;
    QList<QStringList> rows;

    void parse(const QString &text, const QString &origin);
};

// Creates the schema's objects on conn and loads the rows, inside the caller's transaction.
void ApplySchema(Connection &conn, const Schema &schema, const QList<ShippedRows> &rows);

} // namespace vorta
