#pragma once

#include "platform/connection.h"

namespace vorta {

// The data module: owns the one business connection of a workstation, "PADOConnetion1",
// and the small registry connection that reaches AccountInfo from inside a book (PostgreSQL
// cannot query across databases). One per running application; tests and vortactl make
// several, one per simulated workstation.
class DMFM
{
public:
    DMFM();

    Connection &PADOConnetion1() { return m_business; }
    Connection &registry() { return m_registry; }

    // Points both connections at the profile's server; the business connection at dbName
    // (empty or "MSDB": the registry). False on any error, which lastError() keeps.
    bool connect(const ServerProfile &profile, const QString &dbName);
    QString lastError() const { return m_lastError; }
    // The book a hosted server name fixed, empty otherwise.
    QString hostedDbName() const { return m_hostedDbName; }

private:
    Connection m_business;
    Connection m_registry;
    QString m_lastError;
    QString m_hostedDbName;
};

// Opens conn on the server of the profile with the given login and database. An empty
// server name means ".", the embedded server; a hosted name is resolved first (the book it
// fixes goes to *hostedDbName). True when it opened; errors give false.
bool ConnectServer(Connection &conn, const ServerProfile &profile, const QString &database,
                   QString *error = nullptr, QString *hostedDbName = nullptr);
// Whether the server (and database, when given) can be reached; conn-independent.
bool TestServerConnection(const ServerProfile &profile, const QString &database = {},
                          QString *error = nullptr);
// True when the connection's database answers like an account book.
bool TestAccountBook(Connection &conn);

} // namespace vorta
