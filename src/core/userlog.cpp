/*
 * Writes rows to the XTUserLog table and checks JBUser for system operators. Each log row stores
 * the operator, the text, the server's time and a workstation name, so every insert first makes a
 * server-time query. Only WriteUserLog catches DbError; the other functions leave any error to the
 * caller.
 */
#include "core/userlog.h"

#include "core/dbroutines.h"
#include "core/rights.h"
#include "platform/helpers.h"

namespace vorta {

bool WriteUserLog(Connection &conn, const QString &userName, const QString &text, QString *error)
{
    try {
        conn.exec(QStringLiteral("Insert Into XTUserLog(UserNo,ActionDate,Computer,ActionContent) "
                                 "values(:UserNo,:ActionDate,:Computer,:ActionContent)"),
                  {{QStringLiteral("UserNo"), userName},
                   {QStringLiteral("ActionDate"), GetServerTime(conn)},
                   {QStringLiteral("Computer"), GetLocalComputerName()},
                   {QStringLiteral("ActionContent"), text}});
        // True only when the insert returned without throwing. GetServerTime is also evaluated
        // inside the try, so a DbError from reading the clock also yields false.
        return true;
    } catch (const DbError &e) {
        // error may be null; the message is kept only when the caller passed somewhere to put it.
        if (error)
            *error = e.message();
        return false;
    }
}

void InsertModuleUse(Connection &conn, const QVariant &caption, const QVariant &userName,
                     const QVariant &computer)
{
    // The text is " Enter" + caption + " Module", so a caption of Stock is stored as " EnterStock
    // Module".
    conn.exec(QStringLiteral("Insert Into XTUserLog(UserNo,ActionDate,Computer,ActionContent) "
                             "values(:UserNo,:ActionDate,:Computer,:ActionContent)"),
              {{QStringLiteral("UserNo"), userName},
               {QStringLiteral("ActionDate"), GetServerTime(conn)},
               {QStringLiteral("Computer"), computer},
               {QStringLiteral("ActionContent"),
                QStringLiteral(" Enter") + caption.toString() + QStringLiteral(" Module")}});
}

// Cuts the caption to 200 characters, the operator to 50 and the workstation name to 100 before
// the insert; a 250-character caption keeps its first 200.
void LogModuleUse(Connection &conn, const QString &caption, const QString &moduleNo,
                  const QString &userName)
{
    Q_UNUSED(moduleNo) // the log keeps the caption; the module is not a column of its own
    InsertModuleUse(conn, caption.left(200), userName.left(50), GetLocalComputerName().left(100));
}

// True when at least one JBUser row has this code and SystemFlag 1; next() reports whether the
// query returned a row.
bool IsSystemUser(Connection &conn, const QString &userCode)
{
    return conn
        .exec(QStringLiteral("Select 1 From JBUser Where UserCode=:code And SystemFlag=1"),
              {{QStringLiteral("code"), userCode}})
        .next();
}

// Same test as IsSystemUser, keyed on UserName instead of UserCode.
bool IsSystemUserName(Connection &conn, const QString &userName)
{
    return conn
        .exec(QStringLiteral("Select 1 From JBUser Where UserName=:name And SystemFlag=1"),
              {{QStringLiteral("name"), userName}})
        .next();
}

// The last parameter is unnamed and ignored. Only the sql text is returned; the values that
// ClientRightCondition keeps with it are dropped here.
QString ClientRightFilter(Connection &conn, const QString &userNo, const QString &userCode, bool)
{
    return ClientRightCondition(conn, userNo, userCode).sql;
}

} // namespace vorta
