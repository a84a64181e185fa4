/*
 * Sets up the application's name, style and fonts, and catches exceptions escaping any event
 * delivery in notify. A database error during a logged-in session first tests the business
 * connection and reopens it once with its own profile; if that fails the program exits, otherwise
 * the message is shown.
 */
#include "shell/ui/vortaapplication.h"

#include "forms/messages.h"

#include <QFont>
#include <QMessageBox>
#include <QStyleFactory>

namespace vorta {

VortaApplication::VortaApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Vorta Management System"));
    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // One explicit family list, so windows and prints look the same on every machine.
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("DejaVu Sans")});
    font.setPointSize(10);
    setFont(font);
}

void VortaApplication::setSession(DMFM *dmfm, Session *session)
{
    m_dmfm = dmfm;
    m_session = session;
}

bool VortaApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const DbError &e) {
        handle(e.message(), true);
    } catch (const std::exception &e) {
        handle(QString::fromUtf8(e.what()), false);
    }
    // Reached only after a caught exception; the event then counts as unhandled.
    return false;
}

bool VortaApplication::reconnect(DMFM &dmfm, const Session &session)
{
    Connection &conn = dmfm.PADOConnetion1();
    if (conn.isOpen() && TestAccountBook(conn))
        return true;
    // The profile is read before closing so the same server settings reopen the session's book.
    const ServerProfile profile = conn.profile();
    conn.close();
    return ConnectServer(conn, profile, session.DBName) && TestAccountBook(conn);
}

void VortaApplication::handle(const QString &text, bool databaseError)
{
    if (m_handling) // the handler is detached while it runs
        return;
    m_handling = true;
    // The program ends only for a database error in a logged-in session whose reconnect fails;
    // every other case just shows the text.
    if (databaseError && m_dmfm && m_session && m_session->isLoggedIn()
        && !reconnect(*m_dmfm, *m_session)) {
        QMessageBox::critical(activeWindow(), QStringLiteral("hit"),
                              QStringLiteral("Can not connected the server,system exit。"));
        m_handling = false;
        exit(1);
        return;
    }
    QMessageBox::critical(activeWindow(), QStringLiteral("Error!"), text);
    m_handling = false;
}

} // namespace vorta
