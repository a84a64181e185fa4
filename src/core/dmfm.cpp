/*
 * Opens the workstation's connections. DMFM::connect resolves a hosted server name once, then
 * opens the registry connection on MSDB and, only if that succeeded, the business connection on
 * dbName, keeping the first error in m_lastError. ConnectServer is the shared opener under both;
 * TestServerConnection uses a throwaway connection, so no open connection is disturbed.
 */
#include "core/dmfm.h"

#include "core/hosted.h"

namespace vorta {

DMFM::DMFM()
    : m_business(QStringLiteral("PADOConnetion1"))
    , m_registry(QStringLiteral("Registry"))
{ }

bool DMFM::connect(const ServerProfile &profile, const QString &dbName)
{
    // Both are cleared first, so a failed call leaves no error or hosted book from an earlier one.
    m_lastError.clear();
    m_hostedDbName.clear();
    // A hosted name is resolved once; both connections then go to the server it names.
    HostedTarget target;
    if (!ResolveHostedServer(profile, dbName, &target, &m_lastError))
        return false;
    ServerProfile resolved = profile;
    resolved.serverName = target.serverName;
    m_hostedDbName = target.hostedDbName;
    if (!ConnectServer(m_registry, resolved, QStringLiteral("MSDB"), &m_lastError))
        return false;
    return ConnectServer(m_business, resolved, dbName, &m_lastError);
}

bool ConnectServer(Connection &conn, const ServerProfile &profile, const QString &database,
                   QString *error, QString *hostedDbName)
{
    ServerProfile p = profile;
    if (p.serverName.trimmed().isEmpty())
        p.serverName = QStringLiteral(".");
    HostedTarget target;
    if (!ResolveHostedServer(p, database, &target, error))
        return false;
    p.serverName = target.serverName;
    if (hostedDbName)
        *hostedDbName = target.hostedDbName;
    try {
        // Connection::open reports failure by throwing DbError; it is turned into false plus its
        // message here.
        conn.open(p, target.database);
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
        // 1<>1 matches no row, so the query only checks that JBUser and its UserNo column exist; a
        // database lacking them throws and gives false.
        conn.exec(QStringLiteral("Select UserNo From JBUser Where 1<>1"));
        return true;
    } catch (const DbError &) {
        return false;
    }
}

} // namespace vorta
