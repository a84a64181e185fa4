/*
 * Backs up, checks and restores book snapshots, and runs the automatic backup schedule. A backup
 * writes the book to a snapshot file and adds its registry row under SnapshotAccountTable.
 * CheckSnapshot validates a file before a restore changes anything. RestoreAccountBook then
 * restores into a randomly named staging copy that replaces the live book only at the end, and
 * registers the book from the carried row when the registry lacks it. The schedule lives in
 * XTBackUp's row with Id 1, whose LastSlot holds the last claimed slot: DueBackupSlot compares
 * against it, RunScheduledBackup claims it with a conditional update and gives it back on failure,
 * and PruneBackups trims older snapshots after each scheduled backup.
 */
#include "admin/bookmaintenance.h"

#include "admin/maintenanceerror.h"
#include "core/dbroutines.h"
#include "core/login.h"
#include "core/numbering.h"
#include "platform/catalog.h"
#include "platform/dbserver.h"
#include "shell/backup.h"
#include "shell/template.h"
#include "shell/upgrade.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace vorta {

// The table name the registry row takes inside a snapshot; CheckSnapshot reads it back.
static const QString snapshotAccountTable = QString::fromLatin1(SnapshotAccountTable);

QString BackupAccountBook(Connection &registry, const QString &dbName, const QString &folder,
                          const QString &file)
{
    // An explicit file must name a folder that exists. An empty file leaves the naming to
    // BackupBook within folder.
    if (!file.isEmpty() && !QFileInfo(file).absoluteDir().exists())
        throw MaintenanceRefused(QStringLiteral("The file path you input does not exist!"));
    const QString path = BackupBook(registry.profile(), dbName, folder, file);
    const std::optional<AccountRow> row = FindAccount(registry, dbName);
    // A book the registry does not list still gets its snapshot, only without the carried row.
    if (!row)
        return path;
    try {
        // The registry row travels in the snapshot, so the book can be registered again on a
        // server that does not know it.
        Connection snapshot(QStringLiteral("SnapshotAccount"));
        snapshot.openFile(path);
        snapshot.runCommand([&](Connection &t) {
            Schema account;
            // The registry's own AccountInfo definition, renamed, gives the snapshot a table of
            // the same shape for CopyTableRows to fill.
            TableDef def = *RegistrySchema().table(QStringLiteral("AccountInfo"));
            def.name = snapshotAccountTable;
            account.tables << def;
            for (const QString &statement : account.ddl(Backend::Sqlite))
                t.execBatch(statement);
            CopyTableRows(
                registry, t, QStringLiteral("AccountInfo"),
                {QStringLiteral("AccountNo=:no"), {{QStringLiteral("no"), row->AccountNo}}},
                snapshotAccountTable);
        });
    } catch (...) {
        // A snapshot whose row could not be added is removed rather than left half made, and the
        // caller still gets the error.
        QFile::remove(path);
        throw;
    }
    return path;
}

SnapshotInfo CheckSnapshot(const QString &file)
{
    const QString name = QFileInfo(file).fileName();
    if (!QFileInfo(file).isFile())
        throw MaintenanceRefused(
            QStringLiteral("The backup file \"%1\" does not exist.").arg(file));
    const QString notBackup
        = QStringLiteral("\"%1\" is not a backup of an account book.").arg(name);
    // The header first: SQLite would take an empty or foreign file for a new database.
    {
        QFile f(file);
        // A SQLite database file begins with these 16 header bytes, including the trailing zero
        // byte. An unreadable or shorter file fails the same test.
        if (!f.open(QIODevice::ReadOnly) || f.read(16) != QByteArray("SQLite format 3\0", 16))
            throw MaintenanceRefused(notBackup);
    }
    SnapshotInfo info;
    try {
        Connection c(QStringLiteral("CheckSnapshot"));
        c.openFile(file, true);
        const QString integrity = c.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
        if (integrity != QLatin1String("ok"))
            throw MaintenanceRefused(
                QStringLiteral("The backup file \"%1\" is damaged: %2").arg(name, integrity));
        // Every book has these tables, so a SQLite file lacking any of them is some other
        // database.
        for (const char *table : {"XTUpgrade", "XTTables", "JBUser"})
            if (c.tableColumns(QLatin1String(table)).isEmpty())
                throw MaintenanceRefused(notBackup);
        // A version of 0 or less means the file records no usable book version.
        info.version = BookVersionNumber(c);
        if (info.version <= 0)
            throw MaintenanceRefused(notBackup);
        // Every table and column a book of its version has, before anything is replaced: a
        // book restored without one would refuse its work only later.
        if (info.version <= TemplateVersion()) {
            QStringList missing;
            for (const TableDef &t : TemplateAt(info.version).tables) {
                const QList<ColumnInfo> columns = c.tableColumns(t.name);
                if (columns.isEmpty()) {
                    missing << QStringLiteral("the table %1").arg(t.name);
                    continue;
                }
                // Every missing piece is gathered, so the refusal names all of them at once rather
                // than only the first.
                for (const ColumnDef &col : t.columns)
                    if (!c.tableColumn(t.name, col.name))
                        missing << QStringLiteral("the column %1 of %2").arg(col.name, t.name);
            }
            if (!missing.isEmpty())
                throw MaintenanceRefused(
                    QStringLiteral("The backup file \"%1\" lacks what a "
                                   "book of edition %2 has: %3.")
                        .arg(name, VersionText(info.version), missing.join(QStringLiteral(", "))));
        }
        // A snapshot of an unregistered book has no such table, and account stays empty.
        if (!c.tableColumns(snapshotAccountTable).isEmpty()) {
            Query q = c.exec(QStringLiteral("SELECT * FROM %1").arg(snapshotAccountTable));
            if (q.next())
                info.account = AccountRowFrom(q);
        }
    } catch (const DbError &e) {
        // A database error while reading means the file cannot serve as a backup; its message is
        // kept under the plain refusal.
        throw MaintenanceRefused(QStringLiteral("%1\n%2").arg(notBackup, e.message()));
    }
    if (info.version > TemplateVersion())
        throw MaintenanceRefused(
            QStringLiteral("The backup is of edition %1, newer than this program's %2; it cannot "
                           "be restored with it.")
                .arg(VersionText(info.version), VersionText(TemplateVersion())));
    return info;
}

static void swapPostgresBooks(const ServerProfile &profile, const QString &staged,
                              const QString &dbName)
{
    const QString live = profile.physicalName(dbName);
    // The replaced book takes the staged name plus "o", a form RemoveStaleStagingCopies also
    // matches, so a drop that fails below is retried there.
    const QString old = profile.physicalName(staged + QStringLiteral("o"));
    Connection maintenance(QStringLiteral("SwapBooks"));
    maintenance.open(profile, QString());
    maintenance.runCommand([&](Connection &c) {
        // Whoever came back since the others were stopped goes now; renaming needs the book
        // free.
        c.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                              "datname=:db AND pid<>pg_backend_pid()"),
               {{QStringLiteral("db"), live}});
        // The live book moves aside before the staged copy takes its name, and both renames run
        // inside the one runCommand.
        c.execBatch(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(live, old));
        c.execBatch(QStringLiteral("ALTER DATABASE %1 RENAME TO %2")
                        .arg(profile.physicalName(staged), live));
    });
    try {
        // By now the restored book is live, so failing to drop the old one only warns.
        maintenance.execBatch(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(old));
    } catch (const DbError &e) {
        qWarning("the replaced book %s stays on the server: %s", qPrintable(old),
                 qPrintable(e.message()));
    }
}

static void registerRestoredBook(Connection &registry, const QString &dbName,
                                 const std::optional<AccountRow> &carried)
{
    EnsureRegistry(registry);
    registry.runCommand([&](Connection &c) {
        // A name that is already registered keeps its row: a restore does not overwrite registry
        // options.
        if (FindAccount(c, dbName))
            return;
        LockTableKeys(c, QStringLiteral("AccountInfo"));
        // Under the lock on AccountInfo keys, the next number is the highest plus one, which is 1
        // in an empty registry.
        const int accountNo
            = c.scalar(QStringLiteral("Select COALESCE(MAX(AccountNo),0)+1 From AccountInfo"))
                  .toInt();
        // Without a carried row, AccountRow's defaults fill every option.
        AccountRow a = carried.value_or(AccountRow {});
        QString name = a.AccountName.trimmed().isEmpty() ? dbName : a.AccountName;
        // A taken name gets the database name appended: a carried "Shop" for book shop2 becomes
        // "Shop (shop2)".
        if (c.exec(QStringLiteral("Select 1 From AccountInfo Where AccountName=:n"),
                   {{QStringLiteral("n"), name}})
                .next())
            name = QStringLiteral("%1 (%2)").arg(name, dbName);
        // PosFlag is written as 0 whatever the snapshot carried, so a restored book never becomes
        // a second POS book. SqlPath is this server's data folder, not the one the carried row
        // named.
        c.exec(QStringLiteral(
                   "Insert Into AccountInfo(AccountNo, AccountName, DBName, SqlPath, VersionFlag, "
                   "PosFlag, UseOA, StorageCountType, GetBillType, OrderNoLength, MinusStorage, "
                   "UnderCostSale, PrintPrivew, BirthAlarm, AlarmBeforeDay, DayAlarm, "
                   "SGetPriceType, BuyPriceType, OrgDptNo, HideFlag, Statues) Values(:no, :name, "
                   ":db, :path, :v, 0, :oa, :cost, :billType, :len, :neg, :under, :preview, "
                   ":birth, :before, :day, :sprice, :bprice, :org, 0, 0)"),
               {{QStringLiteral("no"), accountNo},
                {QStringLiteral("name"), name},
                {QStringLiteral("db"), dbName},
                {QStringLiteral("path"), c.profile().dataFolder()},
                {QStringLiteral("v"), BookVersionFlag},
                {QStringLiteral("oa"), a.UseOA ? 1 : 0},
                {QStringLiteral("cost"), a.StorageCountType},
                {QStringLiteral("billType"), a.GetBillType},
                {QStringLiteral("len"), a.OrderNoLength},
                {QStringLiteral("neg"), a.MinusStorage ? 1 : 0},
                {QStringLiteral("under"), a.UnderCostSale ? 1 : 0},
                {QStringLiteral("preview"), a.PrintPrivew ? 1 : 0},
                {QStringLiteral("birth"), a.BirthAlarm ? 1 : 0},
                {QStringLiteral("before"), a.AlarmBeforeDay},
                {QStringLiteral("day"), a.DayAlarm ? 1 : 0},
                {QStringLiteral("sprice"), a.SGetPriceType},
                {QStringLiteral("bprice"), a.BuyPriceType},
                {QStringLiteral("org"), a.OrgDptNo}});
    });
}

QStringList RemoveStaleStagingCopies(Connection &registry)
{
    const ServerProfile &profile = registry.profile();
    // "Restoring<n>", and "Restoring<n>o", the replaced book a swap had not dropped yet.
    static const QRegularExpression staging(QStringLiteral("^restoring[0-9]+o?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList removed;
    const DbServer server(profile);
    for (const QString &name : server.listDatabases()) {
        // A book of that name the registry lists is a book, not a copy.
        if (!staging.match(name).hasMatch() || FindAccount(registry, name))
            continue;
        try {
            // One a restore elsewhere has open stays; the next look tries again.
            if (server.dropUnused(name))
                removed << name;
        } catch (const DbError &e) {
            qWarning("the staging copy %s stays: %s", qPrintable(name), qPrintable(e.message()));
        }
    }
    return removed;
}

RestoreResult RestoreAccountBook(Connection &registry, const QString &dbName,
                                 const RestoreRequest &request)
{
    const ServerProfile &profile = registry.profile();
    const auto progress = [&](int percent) {
        if (request.progress)
            request.progress(percent);
    };
    // The snapshot is checked before anything on the server changes, so a bad file is refused with
    // the book untouched.
    const SnapshotInfo info = CheckSnapshot(request.snapshot);
    RemoveStaleStagingCopies(registry);
    progress(10);
    RestoreResult result;
    DbServer server(profile);
    const bool exists = server.exists(dbName);
    // An existing book is confirmed against its own administrator, cleared of other workstations
    // and backed up, all before any restore starts.
    if (exists) {
        {
            Connection book(QStringLiteral("RestoreConfirm"));
            book.open(profile, dbName);
            const QString refusal
                = ConfirmAdministrator(book, request.adminName, request.adminPassword);
            if (!refusal.isEmpty())
                throw MaintenanceRefused(refusal);
        }
        StopOtherWorkstations(profile, dbName, nullptr, request.selfStationId,
                              request.askCloseOthers,
                              QStringLiteral("The account book is being restored from a backup; "
                                             "this workstation closes."),
                              request.graceMs);
        progress(20);
        result.backupOfOldBook = BackupAccountBook(registry, dbName, request.backupFolder);
    }
    progress(40);
    if (!exists) {
        // A book the server does not have yet: the snapshot's own administrator confirms,
        // through the throttle the registry keeps for that name.
        {
            Connection snapshot(QStringLiteral("RestoreConfirm"));
            snapshot.openFile(request.snapshot, true);
            PasswordThrottle throttle(registry, dbName);
            const QString refusal = ConfirmAdministrator(snapshot, request.adminName,
                                                         request.adminPassword, &throttle);
            if (!refusal.isEmpty())
                throw MaintenanceRefused(refusal);
        }
        // Nothing is live under that name, so the snapshot is restored straight into it.
        RestoreSnapshot(profile, request.snapshot, dbName);
    } else {
        // Restored and upgraded beside the book first: until the last step the old book is
        // whole and in use.
        QString staged;
        // Random names are drawn, such as "Restoring417", until one is found that the server does
        // not have.
        do
            staged
                = QStringLiteral("Restoring%1").arg(QRandomGenerator::global()->bounded(1000000));
        while (server.exists(staged));
        RestoreSnapshot(profile, request.snapshot, staged);
        progress(80);
        try {
            // SQLite copies the staged file over the book's file, while PostgreSQL swaps the
            // databases by name.
            if (profile.isEmbedded())
                CopySqliteDatabase(profile.physicalName(staged),
                                   profile.physicalName(server.storedName(dbName)),
                                   SqliteCopy::OverBook);
            else
                swapPostgresBooks(profile, staged, dbName);
        } catch (...) {
            // Any failure drops the staging copy if it still exists, leaving the old book as it
            // was, and the error still reaches the caller.
            if (server.exists(staged))
                server.drop(staged);
            throw;
        }
        // After a PostgreSQL swap the staged name has become the book. Only the SQLite copy leaves
        // a staging file to drop.
        if (profile.isEmbedded())
            server.drop(staged);
    }
    progress(90);
    // The registry is checked after the restore, so a server that lacked the book also gets its
    // row; result.registered reports this.
    const bool known = FindAccount(registry, dbName).has_value();
    if (!known)
        registerRestoredBook(registry, dbName, info.account);
    result.registered = !known;
    progress(100);
    return result;
}

BackupSchedule ReadBackupSchedule(Connection &book)
{
    BackupSchedule s;
    // Only the first row by Id is read, while saving writes the row with Id 1.
    Query q = book.exec(QStringLiteral(
        "SELECT PathFile, BackTime, BackType, BackNum, used, KeepCount FROM XTBackUp ORDER BY Id"));
    // With no row, the struct's defaults stand.
    if (!q.next())
        return s;
    s.folder = q.value(0).toString();
    const QDateTime t = q.value(1).toDateTime();
    if (t.isValid())
        s.time = t.time();
    // A NULL type means daily (4), a BackNum of 0 becomes 1 (Sunday only), and a NULL used flag
    // counts as active.
    s.type = q.value(2).isNull() ? 4 : q.value(2).toInt();
    s.dayBits = q.value(3).toInt() == 0 ? 1 : q.value(3).toInt();
    s.active = q.value(4).isNull() || q.value(4).toInt() == 1;
    s.keep = q.value(5).toInt();
    return s;
}

void SaveBackupSchedule(Connection &book, const BackupSchedule &s)
{
    // The slot already past counts as taken: a schedule saved in the afternoon backs up at its
    // next time, not at once.
    const QDateTime past = LastScheduledSlot(s, book.serverClock());
    // BackTime keeps only the time, and its fixed date part is never read. BackNum carries the day
    // bits only for a weekly schedule and is 1 otherwise.
    const Params p {
        {QStringLiteral("path"), s.folder},
        {QStringLiteral("time"), QDateTime(QDate(2000, 1, 1), s.time)},
        {QStringLiteral("type"), s.type},
        {QStringLiteral("num"), s.type == 8 ? s.dayBits : 1},
        {QStringLiteral("used"), s.active ? 1 : 0},
        {QStringLiteral("keep"), s.keep},
        {QStringLiteral("slot"), past.isValid() ? past.toString(Qt::ISODate) : QString()}};
    book.runCommand([&](Connection &c) {
        const int changed
            = c.exec(QStringLiteral("UPDATE XTBackUp SET PathFile=:path, BackTime=:time, "
                                    "BackType=:type, BackNum=:num, used=:used, KeepCount=:keep, "
                                    "LastSlot=:slot WHERE Id=1"),
                     p)
                  .numRowsAffected();
        // When there is no row with Id 1 yet, the same values are inserted.
        if (changed == 0)
            c.exec(QStringLiteral("INSERT INTO XTBackUp(Id, PathFile, BackTime, BackType, BackNum, "
                                  "used, KeepCount, LastSlot) VALUES(1, :path, :time, :type, :num, "
                                  ":used, :keep, :slot)"),
                   p);
    });
}

QDateTime LastScheduledSlot(const BackupSchedule &s, const QDateTime &now)
{
    if (!s.active || s.folder.trimmed().isEmpty())
        return {};
    // Today and the seven days before cover every weekday, so a weekly schedule with any of its
    // seven day bits set finds its slot.
    for (int back = 0; back <= 7; ++back) {
        const QDate day = now.date().addDays(-back);
        const QDateTime slot(day, QTime(s.time.hour(), s.time.minute(), s.time.second()));
        // Example: for a daily schedule at 02:00 and now at 10:00, today's 02:00 is returned. For
        // 14:00, today's slot lies ahead, so yesterday's 14:00 is returned.
        if (slot > now)
            continue;
        // Qt numbers days from Monday 1 to Sunday 7, so Sunday gives 7 % 7 = 0, which is bit 1,
        // and Monday gives bit 2.
        const int bit = 1 << (day.dayOfWeek() % 7); // Sunday 1, Monday 2 … Saturday 64
        if (s.type != 8 || (s.dayBits & bit))
            return slot;
    }
    return {};
}

QDateTime DueBackupSlot(Connection &book, const QDateTime &now)
{
    // A book without XTBackUp has no schedule.
    if (book.tableColumns(QStringLiteral("XTBackUp")).isEmpty())
        return {};
    const QDateTime slot = LastScheduledSlot(ReadBackupSchedule(book), now);
    if (!slot.isValid())
        return {};
    const QString last
        = book.scalar(QStringLiteral("SELECT LastSlot FROM XTBackUp WHERE Id=1")).toString();
    // ISO texts of this one format sort in time order. A stored slot earlier than the computed
    // one, or no stored slot at all, makes the slot due.
    return last.isEmpty() || last < slot.toString(Qt::ISODate) ? slot : QDateTime();
}

QString RunScheduledBackup(Connection &registry, Connection &book, const QString &dbName,
                           const QDateTime &now)
{
    const QDateTime slot = DueBackupSlot(book, now);
    if (!slot.isValid())
        return {};
    const BackupSchedule s = ReadBackupSchedule(book);
    const QString slotText = slot.toString(Qt::ISODate);
    QString previous;
    // Keeps the value it overwrites, then claims the slot only if LastSlot is still NULL or
    // earlier. Two workstations racing for one slot cannot both change the row.
    const bool claimed = book.runCommand([&](Connection &c) {
        previous = c.scalar(QStringLiteral("SELECT LastSlot FROM XTBackUp WHERE Id=1")).toString();
        return c.exec(QStringLiteral("UPDATE XTBackUp SET LastSlot=:s WHERE Id=1 AND "
                                     "(LastSlot IS NULL OR LastSlot<:s)"),
                      {{QStringLiteral("s"), slotText}})
                   .numRowsAffected()
            == 1;
    });
    // Another workstation claimed this slot first.
    if (!claimed)
        return {};
    try {
        const QString file = BackupAccountBook(registry, dbName, s.folder);
        // The new file's name up to its first '-' serves as the book prefix. PruneBackups keeps
        // the new file whatever keep says.
        PruneBackups(s.folder, QFileInfo(file).fileName().section(QLatin1Char('-'), 0, 0), s.keep,
                     file);
        return file;
    } catch (...) {
        // Given back, so the next look (here or at another workstation) tries again.
        book.runCommand([&](Connection &c) {
            // Only a slot that still holds this claim is reset. An empty previous value goes back
            // as NULL.
            c.exec(QStringLiteral("UPDATE XTBackUp SET LastSlot=:p WHERE Id=1 AND LastSlot=:s"),
                   {{QStringLiteral("p"), previous.isEmpty() ? QVariant() : QVariant(previous)},
                    {QStringLiteral("s"), slotText}});
        });
        throw;
    }
}

QStringList PruneBackups(const QString &folder, const QString &dbName, int keep,
                         const QString &justWritten)
{
    // A keep of 0 or less removes nothing.
    if (keep <= 0)
        return {};
    // A snapshot's name is its book, its moment and, when a second had several, their count:
    // "<DBName>-yyyyMMdd-HHmmss[-n].dat". The book's part is matched in any case (PostgreSQL
    // names its books in lower case) and the age is read from the rest alone; files of other
    // names are not snapshots and stay.
    static const QRegularExpression moment(QStringLiteral("^-([0-9]{8}-[0-9]{6})(?:-([0-9]+))?$"));
    struct Snapshot
    {
        QFileInfo file;
        QString moment;
        int count;
    };
    QList<Snapshot> snapshots;
    const QFileInfoList files = QDir(folder).entryInfoList(
        {QStringLiteral("*") + QLatin1String(SnapshotSuffix)}, QDir::Files);
    for (const QFileInfo &f : files) {
        const QString base = f.completeBaseName();
        // The prefix is matched ignoring case, and the rest must be exactly "-moment[-n]", so
        // files named "Shop2-…" are not taken for book "Shop".
        if (!base.startsWith(dbName, Qt::CaseInsensitive))
            continue;
        const auto m = moment.match(base.mid(dbName.size()));
        if (m.hasMatch())
            snapshots.append(
                {f, m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toInt()});
    }
    // Newest first: by the moment text, which sorts in time order, then by the count within one
    // second, then by modification time.
    std::sort(snapshots.begin(), snapshots.end(), [](const Snapshot &a, const Snapshot &b) {
        if (a.moment != b.moment)
            return a.moment > b.moment;
        if (a.count != b.count)
            return a.count > b.count;
        return a.file.lastModified() > b.file.lastModified();
    });
    // The snapshot just written is kept whatever its name says, and counts among the kept.
    const QString written
        = justWritten.isEmpty() ? QString() : QFileInfo(justWritten).canonicalFilePath();
    const auto isWritten = [&](const Snapshot &s) {
        return !written.isEmpty() && s.file.canonicalFilePath() == written;
    };
    // Example: with keep 3 and the new file among five matching snapshots, there is room for two
    // others. The two newest of those stay and the remaining two are removed.
    int room = keep;
    if (std::any_of(snapshots.cbegin(), snapshots.cend(), isWritten))
        --room;
    QStringList removed;
    for (const Snapshot &s : std::as_const(snapshots)) {
        if (isWritten(s))
            continue;
        if (room > 0) {
            --room;
            continue;
        }
        // A file that cannot be removed is left out of the returned list.
        if (QFile::remove(s.file.filePath()))
            removed << s.file.filePath();
    }
    return removed;
}

} // namespace vorta
