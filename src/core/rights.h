#pragma once

#include "core/session.h"
#include "platform/connection.h"

#include <QSet>

namespace vorta {

// What one operator may do in one module.
struct ModuleRights
{
    bool administrator = false; // holds every right
    bool registered = false; // the module has its row in XTModule
    bool view = false; // may open it
    QSet<QString> actions; // right names granted besides the view right ("bAdd", "bDelete" …)

    bool allows(const QString &rightName) const
    {
        return administrator || actions.contains(rightName);
    }
};

inline constexpr const char *NotAuthorizedMessage = "You are not authorized to use this function!";

bool IsAdministratorNo(Connection &conn, const QString &userNo);
// A password check by operator code, against the stored hash.
bool CheckUserPassword(Connection &conn, const QString &userCode, const QString &password);
// The rights of the operator asked about (not of whoever is logged in).
ModuleRights RightsFor(Connection &conn, const QString &userNo, const QString &moduleNo);
bool HasRight(Connection &conn, const QString &userNo, const QString &moduleNo,
              const QString &rightName);
// Any right row of the session's operator for a (pseudo-)module: "CostPriceView" …
bool HasModuleRight(Connection &conn, const Session &session, const QString &moduleNo);

// The condition that limits client lists to an operator, with its bound values: every
// client for an administrator; otherwise the clients whose OperatorRight holds the
// operator's token "P<UserNo>P", and the clients with no tokens at all.
Condition ClientRightCondition(Connection &conn, const QString &userNo, const QString &userCode);
// Adds or removes an operator's token on a client. Returns whether the client changed.
bool SetClientOperatorRight(Connection &conn, const QString &clientNo, const QString &userNo,
                            bool remove);

} // namespace vorta
