#pragma once

#include "core/session.h"
#include "platform/connection.h"

namespace vorta {

// An operator whose name and password matched.
struct Operator
{
    QString UserNo;
    QString UserCode;
    QString UserName;
    bool mustSetPassword = false; // no password yet: one is set before anything opens
};

struct LoginCheck
{
    bool ok = false;
    QString message; // the refusal, as the login page shows it
    Operator op;
};

inline constexpr const char *WrongUserMessage = "The User Name imported is wrong!";
inline constexpr const char *WrongPasswordMessage = "The password imported is wrong!";

// Checks a name and password against JBUser (trimmed, stopped operators left out, every
// operator of that name tried in turn). A matching clear password from an older book is
// replaced by its hash at once.
LoginCheck CheckLogin(Connection &book, const QString &name, const QString &password);
// Fills the operator fields of the session and writes "Log on system".
void ApplyLogin(Connection &book, Session &session, const Operator &op);
// The administrator confirmation asked before destructive maintenance: empty when the
// named operator is an administrator and the password matches, else the refusal.
QString ConfirmAdministrator(Connection &book, const QString &name, const QString &password);
// Names of the book's administrators, for the confirmation's drop-down.
QStringList AdministratorNames(Connection &book);
// Every operator name for the login page's drop-down, in the book's order.
QStringList OperatorNames(Connection &book);

// Stores a new password as a hash. False (nothing written) for an empty password.
bool SetUserPassword(Connection &book, const QString &userNo, const QString &password);

} // namespace vorta
