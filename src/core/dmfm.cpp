#include "dmfm.h"

namespace vorta {

DMFM::DMFM()
    : m_business(QStringLiteral("PADOConnetion1"))
    , m_registry(QStringLiteral("Registry"))
{ }

bool DMFM::connect(const ServerProfile &profile, const QString &dbName)
{
    m_lastError.clear();
    if (!ConnectServer(m_registry, profile, QStringLiteral("MSDB"), &m_lastError))
        return false;
    return ConnectServer(m_business, profile, dbName, &m_lastError);
}

bool ConnectServer(Connection &conn, const ServerProfile &profile, const QString &database,
                   QString *error)
{
    ServerProfile p = profile;
    if (p.serverName.trimmed().isEmpty())
        p.serverName = QStringLiteral(".");
    try {
        conn.open(p, database);
        return true;
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
        return false;
    }
}

bool TestServerConnection(const ServerProfile &profile, const QString &database, QString *error)
{
    Connection probe(QStringLiteral("TestServerConnection"));
    return ConnectServer(probe, profile, database, error);
}

bool TestAccountBook(Connection &conn)
{
    try {
        conn.exec(QStringLiteral("Select UserNo From JBUser Where 1<>1"));
        return true;
    } catch (const DbError &) {
        return false;
    }
}

} // namespace vorta
