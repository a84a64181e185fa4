/*
 * Turns driver errors into DbError values. fromSqlError picks the most specific text the driver
 * gives and strips the PostgreSQL wrapping around it. It then sets the Kind through classify from
 * the native code, so callers can test a Kind without knowing which backend answered.
 */
#include "platform/dberror.h"

namespace vorta {

DbError::DbError(Kind kind, const QString &message, const QString &nativeCode, const QString &sql)
    : std::runtime_error(message.toStdString())
    , m_kind(kind)
    , m_message(message)
    , m_nativeCode(nativeCode)
    , m_sql(sql)
{ }

// Exact string matches on the native code; an empty or unlisted code gives Other.
DbError::Kind DbError::classify(const QString &code)
{
    // PostgreSQL reports SQLSTATE; SQLite reports extended result codes (turned on for every
    // connection we open), so 2067/1555 are unique and primary-key violations.
    if (code == QLatin1String("23505") || code == QLatin1String("2067")
        || code == QLatin1String("1555"))
        return Kind::UniqueViolation;
    if (code == QLatin1String("23503") || code == QLatin1String("787"))
        return Kind::ForeignKeyViolation;
    if (code == QLatin1String("40001") || code == QLatin1String("40P01")
        || code == QLatin1String("5") || code == QLatin1String("6") || code == QLatin1String("261")
        || code == QLatin1String("517") || code == QLatin1String("262"))
        return Kind::Retryable;
    // Any code with the "08" prefix counts as a connection failure.
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01"))
        return Kind::Connection;
    return Kind::Other;
}

DbError DbError::fromSqlError(const QSqlError &error, const QString &sql)
{
    // The database's text is preferred, then the driver's, then the combined text.
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    // The PostgreSQL driver adds "(SQLSTATE)" after libpq's "ERROR:  text"; keep the text.
    const QString code = error.nativeErrorCode();
    // For example "ERROR:  duplicate key (23505)" with code "23505" loses the suffix here and the
    // "ERROR:" below, leaving "duplicate key".
    if (!code.isEmpty() && text.endsWith(QLatin1Char('(') + code + QLatin1Char(')')))
        text = text.chopped(code.size() + 2).trimmed();
    if (text.startsWith(QLatin1String("ERROR:")))
        text = text.mid(6).trimmed();
    Kind kind = classify(code);
    // A connection error that carries no code would otherwise stay Other.
    if (kind == Kind::Other && error.type() == QSqlError::ConnectionError
        && error.nativeErrorCode().isEmpty())
        kind = Kind::Connection;
    return DbError(kind, text, error.nativeErrorCode(), sql);
}

} // namespace vorta
