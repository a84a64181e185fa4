#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace vorta {

// Named values for ":name" markers. Names match regardless of letter case, because
// PostgreSQL folds unquoted identifiers and templates are written in any case.
using Params = QVariantMap;

// A condition as program-written SQL text plus the values it binds. Conditions are the safe
// form of the pasted "where" texts: the values never become part of the SQL.
struct Condition
{
    QString sql; // empty: every row
    Params params;
};

struct ParsedSql
{
    QString sql; // with each marker replaced by "?"
    QStringList names; // marker names in order of appearance
    QList<qsizetype> positions; // where each marker started in the original text
    QList<qsizetype> lengths; // marker length including the ":"
};

// Finds ":name" markers outside quoted text and comments; "::" casts are left alone.
ParsedSql parseNamedParams(const QString &sql);

// Looks a name up case-insensitively; sets *found.
QVariant paramValue(const Params &params, const QString &name, bool *found);

// True when sql is one statement (a trailing ";" allowed) whose first word is SELECT or
// WITH: what may run where only reading is allowed. Quoted text and comments are skipped.
bool isSingleReadStatement(const QString &sql);

// Rejects anything but a plain (optionally schema-qualified) identifier. Table and column
// names come from code or the dictionary; this guards the places where they are spliced.
bool isSqlIdentifier(const QString &name);
void requireIdentifier(const QString &name);

} // namespace vorta
