#pragma once

#include "platform/serverprofile.h"

#include <QStringList>

namespace vorta {

// Creating, dropping and listing the databases of one server. These statements are not
// transactional on either backend: callers undo a half-done step themselves.
class DbServer
{
public:
    explicit DbServer(ServerProfile profile);

    // Logical names of the account-book databases carrying this profile's prefix (the
    // registry is not listed). PostgreSQL names come back in lower case.
    QStringList listDatabases() const;
    // The name as stored when a database matches regardless of case, else empty.
    QString storedName(const QString &dbName) const;
    bool exists(const QString &dbName) const { return !storedName(dbName).isEmpty(); }
    // Throws DbError: invalid or reserved names, an existing database, server errors.
    void create(const QString &dbName) const;
    void drop(const QString &dbName) const;
    // Drops the database unless some connection has it open (an SQLite file another process
    // holds a lock on, a PostgreSQL database with sessions); false when it stays.
    bool dropUnused(const QString &dbName) const;
    // The registry database exists on every server, as it did with the original server.
    void ensureRegistry() const;

private:
    void requirePrefix() const;
    QStringList physicalPgNames() const;
    void runOnMaintenance(const QString &sql) const;

    ServerProfile m_profile;
};

} // namespace vorta
