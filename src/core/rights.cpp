/*
 * Answers rights questions against the account book: whether an operator is an administrator
 * (JBUser.SystemFlag), whether a password matches, what an operator may do in a module, and which
 * clients an operator may list. Module rights come from XTOPRight rows joined to XTModule and
 * XTSysRight; client rights are "P<UserNo>P" tokens concatenated in JBClient.OperatorRight. Every
 * function runs its statements on the connection it is given and keeps nothing between calls.
 */
#include "core/rights.h"

#include "core/password.h"
#include "platform/dialect.h"

namespace vorta {

bool IsAdministratorNo(Connection &conn, const QString &userNo)
{
    return conn
        .exec(QStringLiteral("Select 1 From JBUser Where UserNo=:no And SystemFlag=1"),
              {{QStringLiteral("no"), userNo}})
        .next();
}

bool CheckUserPassword(Connection &conn, const QString &userCode, const QString &password)
{
    Query q = conn.exec(QStringLiteral("Select Password From JBUser Where UserCode=:code"),
                        {{QStringLiteral("code"), userCode}});
    // Several rows may share the code; the check passes as soon as any one of them verifies.
    while (q.next()) {
        const QString stored = q.value(0).toString();
        // A stored value that HasPassword rejects never matches, whatever password is given.
        if (HasPassword(stored) && VerifyPassword(stored, password))
            return true;
    }
    return false;
}

ModuleRights RightsFor(Connection &conn, const QString &userNo, const QString &moduleNo)
{
    // Asked at every command that needs a right, so in one statement: whether the user is an
    // administrator, whether the module is registered, and the user's rights on it.
    ModuleRights r;
    // The first column tags each row: 0 a right row (name and SysFlag), 1 the user is an
    // administrator, 2 the module is registered.
    Query q = conn.exec(
        QStringLiteral("Select 0, c.AsRightName, COALESCE(c.SysFlag,0) From XTOPRight a "
                       "Join XTModule b On a.ModuleID=b.ModuleId "
                       "Join XTSysRight c On a.RightTypeNo=c.RightTypeNo "
                       "Where a.UserNo=:u And b.ModuleNo=:m "
                       "Union All Select 1, NULL, 0 From JBUser Where UserNo=:u And SystemFlag=1 "
                       "Union All Select 2, NULL, 0 From XTModule Where IsMain=1 And ModuleNo=:m"),
        {{QStringLiteral("u"), userNo}, {QStringLiteral("m"), moduleNo}});
    while (q.next()) {
        switch (q.value(0).toInt()) {
        case 1:
            r.administrator = true;
            break;
        case 2:
            r.registered = true;
            break;
        default:
            // A right whose SysFlag is 1 is the view right; every other right goes into actions by
            // name.
            if (q.value(2).toInt() == 1)
                r.view = true;
            else
                r.actions.insert(q.value(1).toString());
        }
    }
    // Administrators may open a module even with no right rows; allows() already grants them every
    // action.
    if (r.administrator)
        r.view = true;
    return r;
}

bool HasRight(Connection &conn, const QString &userNo, const QString &moduleNo,
              const QString &rightName)
{
    return RightsFor(conn, userNo, moduleNo).allows(rightName);
}

bool HasModuleRight(Connection &conn, const Session &session, const QString &moduleNo)
{
    // Administrators pass without any XTOPRight row.
    if (IsAdministratorNo(conn, session.UserNo))
        return true;
    return conn
        .exec(QStringLiteral("Select 1 From XTOPRight a Join XTModule b On a.ModuleID=b.ModuleId "
                             "Where a.UserNo=:u And b.ModuleNo=:m"),
              {{QStringLiteral("u"), session.UserNo}, {QStringLiteral("m"), moduleNo}})
        .next();
}

static QString token(const QString &userNo)
{
    return QLatin1Char('P') + userNo + QLatin1Char('P');
}

Condition ClientRightCondition(Connection &conn, const QString &userNo, const QString &userCode)
{
    Q_UNUSED(userCode)
    if (IsAdministratorNo(conn, userNo))
        return {QStringLiteral(" 1=1 "), {}};
    // The token is escaped, so a '%' or '_' in a user number is matched literally; for user 7 the
    // pattern is "%P7P%".
    const QString pattern
        = QLatin1Char('%') + Dialect::escapeLike(token(userNo)) + QLatin1Char('%');
    // An empty or null OperatorRight is replaced by the pattern itself, which is how clients with
    // no tokens pass the filter.
    return {QStringLiteral(" COALESCE(NULLIF(OperatorRight,''),:ClientRightToken) LIKE "
                           ":ClientRightToken ESCAPE '\\' "),
            {{QStringLiteral("ClientRightToken"), pattern}}};
}

bool SetClientOperatorRight(Connection &conn, const QString &clientNo, const QString &userNo,
                            bool remove)
{
    const QString t = token(userNo);
    const QString pattern = QLatin1Char('%') + Dialect::escapeLike(t) + QLatin1Char('%');
    // REPLACE strips the token and NULLIF turns an emptied column back into NULL, so the client
    // counts as tokenless again; the LIKE guard limits the update to clients holding the token.
    if (remove)
        return conn.execAffected(
                   QStringLiteral(
                       "Update JBClient Set OperatorRight=NULLIF(REPLACE(OperatorRight,:t,''),'') "
                       "Where ClientNo=:c And COALESCE(OperatorRight,'') LIKE :p ESCAPE '\\'"),
                   {{QStringLiteral("t"), t},
                    {QStringLiteral("c"), clientNo},
                    {QStringLiteral("p"), pattern}})
            > 0;
    // Appends only when the token is absent, so tokens never repeat; an unknown client number
    // updates nothing and gives false.
    return conn.execAffected(
               QStringLiteral(
                   "Update JBClient Set OperatorRight=COALESCE(OperatorRight,'') || :t "
                   "Where ClientNo=:c And COALESCE(OperatorRight,'') NOT LIKE :p ESCAPE '\\'"),
               {{QStringLiteral("t"), t},
                {QStringLiteral("c"), clientNo},
                {QStringLiteral("p"), pattern}})
        > 0;
}

} // namespace vorta
