#pragma once

#include "core/session.h"
#include "platform/connection.h"

#include <memory>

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

// The one throttle of every password check on a server: login, the administrator's
// confirmation (restore, clearing, the operator's login dialog) and the old password of a
// change. Its count lives in the registry (XTPasswordThrottle), per book and operator name, so
// every workstation and vortactl share it. After three wrong passwords in a row each try waits
// 1, 2, 4, then 8 seconds after the last. Whether a try may go ahead and its count are decided
// in one registry transaction before the password is verified, so tries made at once cannot
// slip past together; a right password clears the count.
class PasswordThrottle
{
public:
    // The throttle of the book's passwords, in the registry of the book's own server.
    explicit PasswordThrottle(Connection &book);
    // The throttle of dbName's passwords in that registry (a book not on the server yet).
    PasswordThrottle(Connection &registry, const QString &dbName);
    ~PasswordThrottle();
    PasswordThrottle(const PasswordThrottle &) = delete;
    PasswordThrottle &operator=(const PasswordThrottle &) = delete;

    // Empty when name may try a password now (the try is counted), else the refusal.
    QString admit(const QString &name);
    // The password was right: the count of name starts again.
    void passed(const QString &name);

private:
    QString key(const QString &name) const;
    Connection &registry();

    std::unique_ptr<Connection> m_own;
    Connection *m_registry = nullptr;
    ServerProfile m_profile;
    QString m_dbName;
};

// Checks a name and password against JBUser (trimmed, stopped operators left out, every
// operator of that name tried in turn), through the password throttle. A matching clear
// password from an older book is replaced by its hash at once.
LoginCheck CheckLogin(Connection &book, const QString &name, const QString &password);
// Fills the operator fields of the session and writes "Log on system".
void ApplyLogin(Connection &book, Session &session, const Operator &op);
// The administrator confirmation asked before destructive maintenance: empty when the
// named operator is an administrator and the password matches, else the refusal. Through
// the book's throttle, or the one given (a snapshot's administrator, for a book the server
// does not have yet).
QString ConfirmAdministrator(Connection &book, const QString &name, const QString &password,
                             PasswordThrottle *throttle = nullptr);
// Names of the book's administrators, for the confirmation's drop-down.
QStringList AdministratorNames(Connection &book);
// Every operator name for the login page's drop-down, in the book's order.
QStringList OperatorNames(Connection &book);

// Stores a new password as a hash. False (nothing written) for an empty password.
bool SetUserPassword(Connection &book, const QString &userNo, const QString &password);

} // namespace vorta
