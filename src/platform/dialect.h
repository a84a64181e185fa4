#pragma once

#include "platform/serverprofile.h"

#include <QString>
#include <QStringList>

namespace vorta {

enum class ColumnType { Text, Integer, BigInt, Double, Timestamp, Blob };

// The few places where SQLite and PostgreSQL need different SQL text. Everything else is
// written once in portable SQL.
class Dialect
{
public:
    virtual ~Dialect() = default;
    static const Dialect &forBackend(Backend backend);

    virtual Backend backend() const = 0;
    // A timestamp expression moved by a (possibly negative) number of days.
    virtual QString addDays(const QString &timestampExpr, const QString &daysExpr) const = 0;
    // Whole days from b to a (a - b).
    virtual QString daysBetween(const QString &a, const QString &b) const = 0;
    // The "YYYY-MM-DD" text of a timestamp expression.
    virtual QString dateText(const QString &timestampExpr) const = 0;
    // LIKE without regard to letter case; the pattern escapes with "\" (see escapeLike).
    virtual QString likeCi(const QString &expr, const QString &patternExpr) const = 0;
    QString equalsCi(const QString &expr, const QString &valueExpr) const;
    // Appended to a SELECT that decides a state change. SQLite needs none: BEGIN IMMEDIATE
    // already holds the write lock.
    virtual QString forUpdate() const = 0;
    virtual QString columnType(ColumnType type) const = 0;
    // Serialises key generation for one table inside the current transaction; binds
    // :lockName. Empty where the write lock already serialises (SQLite).
    virtual QString keyLockSql() const = 0;
    // True when a text expression is one or more ASCII digits and nothing else (no sign,
    // point, exponent or blank, which "is numeric" tests let through).
    virtual QString digitsOnly(const QString &expr) const = 0;
    // True where a timestamp column holds a readable date and time (SQLite keeps text, which
    // another program may have spoiled).
    virtual QString readableTimestamp(const QString &expr) const = 0;
    // INSERT … ON CONFLICT(keys) DO UPDATE: the same text on both backends.
    QString upsertSql(const QString &table, const QStringList &columns,
                      const QStringList &keyColumns) const;

    // Escapes %, _ and \ of operator text used inside a LIKE pattern.
    static QString escapeLike(const QString &text);
};

} // namespace vorta
