/*
 * Creates, drops and lists whole databases for one ServerProfile: SQLite files in a data folder,
 * or PostgreSQL databases. A logical name plus the profile's prefix forms the physical name;
 * listDatabases strips the prefix again, and storedName matches against that list regardless of
 * case. create, drop, dropUnused, ensureRegistry and listDatabases check the prefix first.
 * PostgreSQL statements go through a Connection opened with an empty database name.
 */
#include "platform/dbserver.h"

#include "platform/connection.h"
#include "platform/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

namespace vorta {

DbServer::DbServer(ServerProfile profile)
    : m_profile(std::move(profile))
{ }

void DbServer::requirePrefix() const
{
    // Only letters, digits and underscore, at most 24 of them; an empty prefix passes.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]{0,24}$"));
    if (!pattern.match(m_profile.dbPrefix).hasMatch())
        throw DbError(
            DbError::Kind::Usage,
            QStringLiteral("The database prefix \"%1\" is not allowed").arg(m_profile.dbPrefix));
}

QStringList DbServer::physicalPgNames() const
{
    Connection c(QStringLiteral("DbServer"));
    c.open(m_profile, QString());
    QStringList names;
    // Template databases are left out of the list.
    Query q = c.exec(QStringLiteral("SELECT datname FROM pg_database WHERE NOT datistemplate"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QStringList DbServer::listDatabases() const
{
    requirePrefix();
    QStringList out;
    const QString prefix = m_profile.dbPrefix;
    if (m_profile.isEmbedded()) {
        const QStringList files
            = QDir(m_profile.dataFolder())
                  .entryList({QStringLiteral("*.sqlite")}, QDir::Files, QDir::Name);
        for (const QString &f : files) {
            if (!f.startsWith(prefix))
                continue;
            // chopped(7) removes ".sqlite": prefix "ab" and file "abShop.sqlite" give "Shop".
            // Names that fail isValidDbName are skipped.
            const QString logical = f.mid(prefix.size()).chopped(7);
            if (isValidDbName(logical))
                out << logical;
        }
    } else {
        // PostgreSQL folds unquoted identifiers to lower case, so the prefix is lowered before
        // matching.
        const QString lowPrefix = prefix.toLower();
        for (const QString &name : physicalPgNames()) {
            if (!name.startsWith(lowPrefix))
                continue;
            const QString logical = name.mid(lowPrefix.size());
            if (isValidDbName(logical))
                out << logical;
        }
    }
    return out;
}

QString DbServer::storedName(const QString &dbName) const
{
    if (!isValidDbName(dbName))
        return {};
    // Returns the listed spelling, so asking for "shop" finds "Shop"; an invalid name never
    // reaches the listing.
    for (const QString &name : listDatabases()) {
        if (name.compare(dbName, Qt::CaseInsensitive) == 0)
            return name;
    }
    return {};
}

void DbServer::runOnMaintenance(const QString &sql) const
{
    Connection c(QStringLiteral("DbServer"));
    c.open(m_profile, QString());
    c.execBatch(sql);
}

void DbServer::create(const QString &dbName) const
{
    requirePrefix();
    if (!isValidDbName(dbName))
        throw DbError(DbError::Kind::Usage,
                      QStringLiteral("\"%1\" is not a valid database name").arg(dbName));
    if (exists(dbName))
        throw DbError(DbError::Kind::UniqueViolation,
                      QStringLiteral("The database \"%1\" already exists").arg(dbName));
    if (m_profile.isEmbedded()) {
        MakePrivateFolder(m_profile.dataFolder());
        const QString path = m_profile.physicalName(dbName);
        QFile f(path);
        // NewOnly fails when the file already exists, so a file that appears after the exists
        // check is not overwritten; the new file is readable and writable by its owner only.
        if (!f.open(QIODevice::NewOnly | QIODevice::WriteOnly,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw DbError(DbError::Kind::Other,
                          QStringLiteral("Cannot create %1: %2").arg(path, f.errorString()));
        f.close();
        Connection c(QStringLiteral("DbServer"));
        c.open(m_profile, dbName); // sets WAL on the new file
        return;
    }
    // The name was checked above and the prefix is plain, so it is a safe identifier.
    runOnMaintenance(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0")
                         .arg(m_profile.physicalName(dbName)));
}

void DbServer::drop(const QString &dbName) const
{
    requirePrefix();
    const QString stored = storedName(dbName);
    if (stored.isEmpty())
        throw DbError(DbError::Kind::Other,
                      QStringLiteral("The database \"%1\" does not exist").arg(dbName));
    if (m_profile.isEmbedded()) {
        const QString path = m_profile.physicalName(stored);
        // The main file first: when it cannot go, the log with its committed pages stays too.
        if (!QFile::remove(path))
            throw DbError(DbError::Kind::Other, QStringLiteral("Cannot delete %1").arg(path));
        // The -wal and -shm files may not exist; the results of removing them are not checked.
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        return;
    }
    runOnMaintenance(
        QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_profile.physicalName(stored)));
}

bool DbServer::dropUnused(const QString &dbName) const
{
    requirePrefix();
    const QString stored = storedName(dbName);
    if (stored.isEmpty())
        return false;
    if (m_profile.isEmbedded()) {
        // Whoever reads or writes the file holds a lock on it: an exclusive one cannot be had.
        sqlite3 *db = nullptr;
        const QByteArray path = m_profile.physicalName(stored).toUtf8();
        // free holds only when the file opens read-write and BEGIN EXCLUSIVE succeeds; another
        // connection's lock makes BEGIN fail.
        bool free
            = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
            && sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (free)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        // The handle is closed on both paths, and before drop removes the file.
        sqlite3_close(db);
        if (!free)
            return false;
        // drop looks the name up again and deletes the main file, then the -wal and -shm files.
        drop(stored);
        return true;
    }
    try {
        // Without FORCE: PostgreSQL refuses while a session has the database open.
        runOnMaintenance(QStringLiteral("DROP DATABASE %1").arg(m_profile.physicalName(stored)));
    } catch (const DbError &) {
        // Any DbError, not only a database still in use, gives false.
        return false;
    }
    return true;
}

void DbServer::ensureRegistry() const
{
    requirePrefix();
    if (m_profile.isEmbedded()) {
        MakePrivateFolder(m_profile.dataFolder());
        return;
    }
    // The registry is the database MSDB under the profile's prefix.
    const QString physical = m_profile.physicalName(QStringLiteral("MSDB"));
    if (physicalPgNames().contains(physical))
        return;
    try {
        runOnMaintenance(
            QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(physical));
    } catch (const DbError &e) {
        // Another workstation made it first.
        if (!e.isUniqueViolation() && e.nativeCode() != QLatin1String("42P04"))
            throw;
    }
}

} // namespace vorta
