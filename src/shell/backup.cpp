/*
 * Writes and reads book snapshots, each a single SQLite file. BackupBook finds the name the server
 * stores the book under and picks a path. For an embedded book it copies the file with SQLite's
 * online backup. For a server book it reads every table under one snapshot transaction and
 * recreates the tables and their rows in a new SQLite file. RestoreSnapshot goes the other way: it
 * creates the database, rebuilds the snapshot's tables and rows, clears workstation rows, then
 * either recreates the views or hands the book to the upgrade. When any step throws, each removes
 * what it made: the half-written file or the new database.
 */
#include "shell/backup.h"

#include "core/dbroutines.h"
#include "platform/catalog.h"
#include "platform/connection.h"
#include "platform/dbserver.h"
#include "platform/privatefiles.h"
#include "shell/template.h"
#include "shell/upgrade.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <sqlite3.h>

namespace vorta {

// The folder is made first. The name is "<folder>/<book>-yyyyMMdd-HHmmss.dat". A second backup of
// the same book within the same second gets "-2", then "-3" and so on, so an existing file is
// never overwritten.
static QString snapshotPath(const QString &folder, const QString &dbName)
{
    MakePrivateFolder(folder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = QStringLiteral("%1/%2-%3.dat").arg(folder, dbName, stamp);
    for (int n = 2; QFile::exists(path); ++n)
        path = QStringLiteral("%1/%2-%3-%4.dat").arg(folder, dbName, stamp).arg(n);
    return path;
}

// SQLITE_DONE counts as success because sqlite3_backup_step returns it once the copy is complete.
// The message joins the step's name with SQLite's own error text for that handle.
static void sqliteCheck(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        throw DbError(DbError::Kind::Other,
                      QStringLiteral("%1: %2").arg(QLatin1String(what),
                                                   QString::fromUtf8(sqlite3_errmsg(db))));
}

// Both handles are closed on every path, on success and after a throw. sqlite3_close accepts a
// null handle, so closeBoth also works when an open never happened.
void CopySqliteDatabase(const QString &sourcePath, const QString &targetPath, SqliteCopy how)
{
    sqlite3 *source = nullptr;
    sqlite3 *target = nullptr;
    const auto closeBoth = [&] {
        sqlite3_close(source);
        sqlite3_close(target);
    };
    try {
        sqliteCheck(sqlite3_open_v2(QFile::encodeName(sourcePath).constData(), &source,
                                    SQLITE_OPEN_READONLY, nullptr),
                    source, "open");
        // Waits up to 15 seconds for locks held by other connections instead of failing at once.
        sqlite3_busy_timeout(source, 15000);
        const int flags = how == SqliteCopy::NewFile ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                                     : SQLITE_OPEN_READWRITE;
        // NewFile creates the target through CreatePrivateFile before opening it. OverBook opens
        // without SQLITE_OPEN_CREATE, so the book being replaced must already exist.
        if (how == SqliteCopy::NewFile)
            CreatePrivateFile(targetPath);
        sqliteCheck(
            sqlite3_open_v2(QFile::encodeName(targetPath).constData(), &target, flags, nullptr),
            target, "open");
        sqlite3_busy_timeout(target, 15000);
        sqlite3_backup *b = sqlite3_backup_init(target, "main", source, "main");
        // A failed init leaves its reason on the target handle, so passing SQLITE_ERROR makes
        // sqliteCheck throw with that text.
        if (!b)
            sqliteCheck(SQLITE_ERROR, target, "copy");
        // A new file is filled a little at a time, letting writers of the source in between; a
        // book in use is replaced in one step, under one write lock.
        const int pages = how == SqliteCopy::NewFile ? 256 : -1;
        int rc = SQLITE_OK;
        // SQLITE_OK means pages remain, so the loop goes on at once. BUSY or LOCKED means another
        // connection holds a lock, so it sleeps 20 ms and retries. Any other code, DONE or an
        // error, ends the loop. With -1 pages, the first step that gets through copies everything
        // and returns DONE.
        while ((rc = sqlite3_backup_step(b, pages)) == SQLITE_OK || rc == SQLITE_BUSY
               || rc == SQLITE_LOCKED)
            sqlite3_sleep(rc == SQLITE_OK ? 0 : 20);
        // The backup object is finished before the result is checked. The code kept from the loop,
        // not the result of finish, decides whether to throw.
        sqlite3_backup_finish(b);
        sqliteCheck(rc, target, "copy");
    } catch (...) {
        closeBoth();
        throw;
    }
    closeBoth();
}

QString BackupBook(const ServerProfile &profile, const QString &dbName, const QString &folder,
                   const QString &file)
{
    // An empty answer means the server has no such database. The stored spelling is what gets
    // opened and what names the snapshot.
    const QString stored = DbServer(profile).storedName(dbName);
    if (stored.isEmpty())
        throw DbError(DbError::Kind::Other,
                      QStringLiteral("The database \"%1\" does not exist").arg(dbName));
    // A file the caller names must be new; a name made from the folder is made unique instead.
    if (!file.isEmpty() && QFile::exists(file))
        throw DbError(DbError::Kind::Other,
                      QStringLiteral("The file \"%1\" exists already").arg(file));
    const QString path = file.isEmpty() ? snapshotPath(folder, stored) : file;
    // An embedded book is already a SQLite file, so its physical file is copied directly.
    if (profile.isEmbedded()) {
        try {
            CopySqliteDatabase(profile.physicalName(stored), path, SqliteCopy::NewFile);
        } catch (...) {
            QFile::remove(path);
            throw;
        }
        return path;
    }
    try {
        Connection source(QStringLiteral("BackupSource"));
        source.open(profile, stored, true);
        Connection target(QStringLiteral("BackupTarget"));
        target.openFile(path);
        // Every table is read from the same snapshot, so rows that refer to each other stay
        // consistent. Nothing is written to the source, so the transaction ends with a rollback.
        source.begin(TxMode::Snapshot);
        target.runCommand([&](Connection &t) {
            // The book's own tables, as its catalogue has them: an older book lacks what the
            // template has added since. Views are made anew by a restore.
            Schema schema = ReadSchema(source);
            schema.respell(BookSchema());
            // Views are dropped from the schema, so only tables are created in the snapshot.
            schema.views.clear();
            // The DDL is always produced in SQLite's dialect, whatever the source backend. Each
            // table's rows are then copied under the same table name.
            for (const QString &statement : schema.ddl(Backend::Sqlite))
                t.execBatch(statement);
            for (const TableDef &table : schema.tables)
                CopyTableRows(source, t, table.name, {}, table.name);
        });
        source.rollback();
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    return path;
}

void RestoreSnapshot(const ServerProfile &profile, const QString &snapshot, const QString &dbName)
{
    // The file is checked before the database is created, so a missing snapshot leaves nothing on
    // the server.
    if (!QFile::exists(snapshot))
        throw DbError(DbError::Kind::Other,
                      QStringLiteral("The backup file \"%1\" does not exist").arg(snapshot));
    DbServer server(profile);
    // create runs outside the try, so if it throws, the drop below never runs.
    server.create(dbName);
    try {
        Connection source(QStringLiteral("RestoreSource"));
        source.openFile(snapshot, true);
        Connection target(QStringLiteral("RestoreTarget"));
        target.open(profile, dbName);
        bool current = false;
        target.runCommand([&](Connection &t) {
            Schema schema = ReadSchema(source);
            schema.respell(BookSchema());
            schema.views.clear();
            // The registry row a snapshot may carry is taken out of the schema, so it is neither
            // created nor copied into the book.
            schema.tables.removeIf([](const TableDef &table) {
                return table.name.compare(QLatin1String(SnapshotAccountTable), Qt::CaseInsensitive)
                    == 0;
            });
            // The DDL follows the target's backend, which is what lets either backend restore a
            // snapshot of either.
            for (const QString &statement : schema.ddl(t.backend()))
                t.execBatch(statement);
            for (const TableDef &table : schema.tables) {
                CopyTableRows(source, t, table.name, {}, table.name);
                // Each table's serial is reset only after its rows are in, so the reset sees the
                // copied rows.
                ResetSerial(t, table);
            }
            // The workstations that worked on the book then are not working on it now.
            if (schema.table(QStringLiteral("XTWorkstation")))
                t.exec(QStringLiteral("DELETE FROM XTWorkstation"));
            // A book at the program's version only needs its views. Any other age leaves the views
            // to UpgradeBook, which runs after the command on the same target connection.
            current = CompareBookVersion(t) == BookAge::Current;
            if (current)
                RecreateViews(t);
        });
        if (!current)
            UpgradeBook(target);
    } catch (...) {
        // A failed drop is only logged, so the original exception is the one rethrown.
        try {
            server.drop(dbName);
        } catch (const DbError &e) {
            qWarning("could not remove the half-restored book %s: %s", qPrintable(dbName),
                     qPrintable(e.message()));
        }
        throw;
    }
}

} // namespace vorta
