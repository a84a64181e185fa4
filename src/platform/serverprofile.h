#pragma once

#include <QString>

namespace vorta {

enum class Backend { Sqlite, Postgres };

// Where the account books live. An empty server name or "." is the embedded SQLite data
// folder of this user; anything else is a PostgreSQL host, optionally host:port.
struct ServerProfile
{
    QString serverName; // as the operator wrote it
    QString login; // PostgreSQL role
    QString password; // kept in memory only; libpq falls back to PGPASSWORD / the password file
    QString home; // the application folder ($VORTA_HOME)
    QString dbPrefix; // put before every physical database name (VORTA_DB_PREFIX)

    Backend backend() const;
    bool isEmbedded() const { return backend() == Backend::Sqlite; }
    QString host() const;
    int port() const; // 5432 when not given
    QString dataFolder() const { return home + QStringLiteral("/Data"); }

    // The registry database has the logical name "MSDB" on every backend.
    static bool isRegistryName(const QString &dbName);
    // Physical name of a logical database: a file path for SQLite, a database name for
    // PostgreSQL (always lower case).
    QString physicalName(const QString &dbName) const;

    // $VORTA_HOME, or ~/.local/share/vorta when unset.
    static QString defaultHome();
    // Server name and login from [SysSet] of ConfigServer.ini in the home folder, the prefix
    // from the environment.
    static ServerProfile fromConfig(const QString &home);
};

// A book's DBName: a letter, then letters, digits or "_", at most 31 characters, none of the
// names the servers reserve.
bool isValidDbName(const QString &dbName);

} // namespace vorta
