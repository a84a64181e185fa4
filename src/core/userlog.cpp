#include "userlog.h"

#include "dbroutines.h"
#include "helpers.h"
#include "procedures.h"
#include "rights.h"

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
        return true;
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
        return false;
    }
}

void LogModuleUse(Connection &conn, const QString &caption, const QString &moduleNo,
                  const QString &userName)
{
    CallProcedure(conn, QStringLiteral("P_InsertUserLog"),
                  {{QStringLiteral("Caption"), caption.left(200)},
                   {QStringLiteral("ModuleNo"), moduleNo.left(50)},
                   {QStringLiteral("UserNo"), userName.left(50)},
                   {QStringLiteral("Computer"), GetLocalComputerName().left(100)}});
}

bool IsSystemUser(Connection &conn, const QString &userCode)
{
    return conn
        .exec(QStringLiteral("Select 1 From JBUser Where UserCode=:code And SystemFlag=1"),
              {{QStringLiteral("code"), userCode}})
        .next();
}

bool IsSystemUserName(Connection &conn, const QString &userName)
{
    return conn
        .exec(QStringLiteral("Select 1 From JBUser Where UserName=:name And SystemFlag=1"),
              {{QStringLiteral("name"), userName}})
        .next();
}

QString ClientRightFilter(Connection &conn, const QString &userNo, const QString &userCode, bool)
{
    return ClientRightCondition(conn, userNo, userCode).sql;
}

} // namespace vorta
