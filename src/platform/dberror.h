#pragma once

#include <QSqlError>
#include <QString>
#include <stdexcept>

namespace vorta {

// A database failure as the server reported it. Shared routines let it pass; the command
// that started the work rolls back and shows its own phrase followed by message().
class DbError : public std::runtime_error
{
public:
    enum class Kind {
        Connection, // could not open or lost the connection
        UniqueViolation, // duplicate key, told by the server's code
        ForeignKeyViolation, // a row still referenced, or a reference to nothing
        Retryable, // deadlock, serialization failure, busy: the whole command may run again
        Usage, // the program asked for something impossible (bad name, wrong thread)
        Other,
    };

    DbError(Kind kind, const QString &message, const QString &nativeCode = {},
            const QString &sql = {});

    static DbError fromSqlError(const QSqlError &error, const QString &sql = {});
    static Kind classify(const QString &nativeCode);

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; } // the server's own text
    QString nativeCode() const { return m_nativeCode; }
    QString sql() const { return m_sql; }
    bool isUniqueViolation() const { return m_kind == Kind::UniqueViolation; }

private:
    Kind m_kind;
    QString m_message;
    QString m_nativeCode;
    QString m_sql;
};

} // namespace vorta
