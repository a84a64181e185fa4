#include "shell/backup.h"

#include "core/dbroutines.h"
#include "platform/connection.h"
#include "platform/dbserver.h"
#include "shell/template.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <sqlite3.h>

namespace vorta {

static QString snapshotPath(const QString &folder, const QString &dbName)
{
    QDir().mkpath(folder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = QStringLiteral("%1/%2-%3.sqlite").arg(folder, dbName, stamp);
    for (int n = 2; QFile::exists(path); ++n)
        path = QStringLiteral("%1/%2-%3-%4.sqlite").arg(folder, dbName, stamp).arg(n);
    return path;
}

static void sqliteCheck(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        throw DbError(DbError::Kind::Other,
                      QStringLiteral("%1: %2").arg(QLatin1String(what),
                                                   QString::fromUtf8(sqlite3_errmsg(db))));
}

QString BackupBook(const ServerProfile &profile, const QString &dbName, const QString &folder)
{
    const QString stored = DbServer(profile).storedName(dbName);
    if (stored.isEmpty())
        throw DbError(DbError::Kind::Other,
                      QStringLiteral("The database \"%1\" does not exist").arg(dbName));
    const QString path = snapshotPath(folder, stored);
    if (profile.isEmbedded()) {
        sqlite3 *source = nullptr;
        sqlite3 *target = nullptr;
        const QByteArray sourcePath = QFile::encodeName(profile.physicalName(stored));
        const QByteArray targetPath = QFile::encodeName(path);
        try {
            sqliteCheck(
                sqlite3_open_v2(sourcePath.constData(), &source, SQLITE_OPEN_READONLY, nullptr),
                source, "open");
            sqlite3_busy_timeout(source, 15000);
            sqliteCheck(sqlite3_open_v2(targetPath.constData(), &target,
                                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                        target, "create");
            sqlite3_backup *b = sqlite3_backup_init(target, "main", source, "main");
            if (!b)
                sqliteCheck(SQLITE_ERROR, target, "backup");
            int rc = SQLITE_OK;
            while ((rc = sqlite3_backup_step(b, 256)) == SQLITE_OK || rc == SQLITE_BUSY
                   || rc == SQLITE_LOCKED)
                sqlite3_sleep(rc == SQLITE_OK ? 0 : 20);
            sqlite3_backup_finish(b);
            sqliteCheck(rc, target, "backup");
        } catch (...) {
            sqlite3_close(source);
            sqlite3_close(target);
            QFile::remove(path);
            throw;
        }
        sqlite3_close(source);
        sqlite3_close(target);
        return path;
    }
    try {
        Connection source(QStringLiteral("BackupSource"));
        source.open(profile, stored, true);
        Connection target(QStringLiteral("BackupTarget"));
        target.openFile(path);
        source.begin(TxMode::Snapshot);
        target.runCommand([&](Connection &t) {
            const Schema &schema = BookSchema();
            for (const QString &statement : schema.ddl(Backend::Sqlite))
                t.execBatch(statement);
            for (const TableDef &table : schema.tables) {
                if (TableExists(source, table.name))
                    CopyTableRows(source, t, table.name, {}, table.name);
            }
        });
        source.rollback();
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    return path;
}

} // namespace vorta
