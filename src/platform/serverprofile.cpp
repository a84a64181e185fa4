/*
 * Reads and interprets where the account books live: backend(), host() and port() each re-trim
 * serverName and split it on its last colon, while physicalName() maps a logical book name onto a
 * SQLite file path or a lower-case PostgreSQL database name; fromConfig() fills the profile from
 * ConfigServer.ini and the environment, and isValidDbName() checks a new book's name.
 */
#include "platform/serverprofile.h"

#include "platform/inifile.h"

#include <QDir>
#include <QRegularExpression>

namespace vorta {

Backend ServerProfile::backend() const
{
    // Only an empty or "." name means SQLite, so " . " after trimming also does.
    const QString s = serverName.trimmed();
    return (s.isEmpty() || s == QLatin1String(".")) ? Backend::Sqlite : Backend::Postgres;
}

QString ServerProfile::host() const
{
    const QString s = serverName.trimmed();
    // A colon at index 0 (":6000") does not count, so the whole text stays the host.
    const int colon = s.lastIndexOf(QLatin1Char(':'));
    return colon > 0 ? s.left(colon) : s;
}

int ServerProfile::port() const
{
    const QString s = serverName.trimmed();
    const int colon = s.lastIndexOf(QLatin1Char(':'));
    // "srv:6000" gives 6000; "srv:x" or "srv:70000" falls back to 5432 while host() still gives
    // "srv".
    if (colon > 0) {
        bool ok = false;
        const int p = s.mid(colon + 1).toInt(&ok);
        if (ok && p > 0 && p < 65536)
            return p;
    }
    return 5432;
}

bool ServerProfile::isRegistryName(const QString &dbName)
{
    return dbName.compare(QLatin1String("MSDB"), Qt::CaseInsensitive) == 0;
}

QString ServerProfile::physicalName(const QString &dbName) const
{
    // Any spelling such as "msdb" becomes "MSDB", so every case maps to one file or database.
    const QString logical = isRegistryName(dbName) ? QStringLiteral("MSDB") : dbName;
    if (isEmbedded())
        return dataFolder() + QLatin1Char('/') + dbPrefix + logical + QStringLiteral(".sqlite");
    // With prefix "t_" and book "Shop" this gives "t_shop".
    return (dbPrefix + logical).toLower();
}

QString ServerProfile::defaultHome()
{
    const QString env = qEnvironmentVariable("VORTA_HOME");
    if (!env.isEmpty())
        return env;
    return QDir::homePath() + QStringLiteral("/.local/share/vorta");
}

ServerProfile ServerProfile::fromConfig(const QString &home)
{
    ServerProfile p;
    p.home = home;
    const QString config = home + QStringLiteral("/ConfigServer.ini");
    p.serverName = ReadIniString(config, QStringLiteral("SysSet"), QStringLiteral("servername"));
    p.login = ReadIniString(config, QStringLiteral("SysSet"), QStringLiteral("adm"));
    // The password is left empty here.
    p.dbPrefix = qEnvironmentVariable("VORTA_DB_PREFIX");
    return p;
}

bool isValidDbName(const QString &dbName)
{
    // One letter plus at most 30 more gives the 31-character limit.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,30}$"));
    if (!pattern.match(dbName).hasMatch())
        return false;
    static const QStringList reserved
        = {QStringLiteral("msdb"), QStringLiteral("postgres"), QStringLiteral("template0"),
           QStringLiteral("template1"), QStringLiteral("sysgoods")};
    // Reserved names match in any case, so "Postgres" is refused too.
    return !reserved.contains(dbName.toLower());
}

} // namespace vorta
