/*
 * Resets the operator or account-book parts of a session and holds the process-wide one.
 */
#include "core/session.h"

namespace vorta {

void Session::clearOperator()
{
    UserNo.clear();
    UserCode.clear();
    UserName.clear();
    ClientRightFilter.clear();
    ClientRightParams.clear();
}

void Session::clearAccount()
{
    // Copying a default-built Session resets every field; only the four start-up fields are kept.
    const Session fresh;
    const QString config = ConfigFile, server = ServerName, title = AppTitle;
    const int border = DialogBorderFlag;
    *this = fresh;
    ConfigFile = config;
    ServerName = server;
    AppTitle = title;
    DialogBorderFlag = border;
}

Session &Session::current()
{
    static Session session;
    return session;
}

} // namespace vorta
