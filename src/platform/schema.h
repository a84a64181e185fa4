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
//   alter NAME                                  (upgrade steps: columns added to a table)
//     Column type [notnull default VALUE] [ref Table(Column)]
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
    QList<TableDef> alters; // columns added to tables that already exist
    QList<IndexDef> indexes;
    QList<ViewDef> views;

    // Throws std::runtime_error naming the file and line of a malformed text. References and
    // indexes may name tables of context (the book an upgrade step is added to).
    void parse(const QString &text, const QString &origin, const Schema *context = nullptr);
    const TableDef *table(const QString &name) const;
    const ViewDef *view(const QString &name) const;

    // Tables in order, then added columns, then indexes, then views.
    QStringList ddl(Backend backend) const;
    // Takes the spelling of reference's names where they match regardless of case:
    // PostgreSQL hands every name back in lower case.
    void respell(const Schema &reference);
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

// A shipped value as the column takes it: numbers for numeric columns, NULL for "\N".
QVariant ShippedValue(const ColumnDef *column, const QString &text);

// Creates the schema's objects on conn and loads the rows, inside the caller's transaction.
void ApplySchema(Connection &conn, const Schema &schema, const QList<ShippedRows> &rows);
// After rows came in with their own serial keys: PostgreSQL's counter goes on after them.
void ResetSerial(Connection &conn, const TableDef &table);

} // namespace vorta
