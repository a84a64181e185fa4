#pragma once

#include "admin/presence.h"
#include "shell/accountbook.h"

#include <QDateTime>
#include <QTime>

#include <functional>
#include <optional>

namespace vorta {

// Backups of a book are portable snapshots (an SQLite file of its tables and rows) that also
// carry the book's registry row, so that a server without the book can take it back with its
// options.
inline constexpr const char *SnapshotSuffix = ".dat";

// A new snapshot of the book in folder, named by the book and the moment, never overwriting
// another; or exactly file when one is given and does not exist yet. Returns the file.
// Throws DbError or MaintenanceRefused with the reason.
QString BackupAccountBook(Connection &registry, const QString &dbName, const QString &folder,
                          const QString &file = {});

// What a snapshot holds, as far as a restore needs to know before it starts.
struct SnapshotInfo
{
    int version = 0; // the template version of the book it holds
    std::optional<AccountRow> account; // its registry row, when the snapshot carries one
};
// Refuses (MaintenanceRefused) a file that is not a sound book snapshot: not an SQLite file,
// damaged, without a book's tables, or of a version newer than this program's.
SnapshotInfo CheckSnapshot(const QString &file);

struct RestoreRequest
{
    QString snapshot;
    QString backupFolder; // where the current book is backed up first
    QString adminName; // an administrator of the current book and his password, asked again
    QString adminPassword;
    QString selfStationId; // the restoring workstation's own presence, when it has one
    AskToCloseOthers askCloseOthers; // empty: refused while others work
    int graceMs = Presence::closeGraceMs;
    std::function<void(int percent)> progress;
};
struct RestoreResult
{
    QString backupOfOldBook; // empty when the book did not exist before
    bool registered = false; // the registry row was made from the snapshot
};

// Replaces the book dbName by a snapshot in one step: the file is checked, the administrator
// confirmed, the other workstations stopped, the current book backed up, and the snapshot
// restored beside it (and upgraded when older) before it takes the book's place. A failure
// before that last step leaves the old book as it was. An SQLite book is written in place by
// SQLite's online backup; a PostgreSQL book is swapped by renaming in one transaction. The
// caller's own connections to the book must be closed. A server without the book gets it
// and its registry row (from the snapshot, or new). Throws MaintenanceRefused or DbError.
// Removes the staging copies a killed restore left on the server (`Data/Restoring*.sqlite`,
// `restoring*` databases) that the registry does not list as books; one that a restore
// elsewhere has open stays. Returns the names removed. Called at every restore and when a
// workstation opens a book.
QStringList RemoveStaleStagingCopies(Connection &registry);

RestoreResult RestoreAccountBook(Connection &registry, const QString &dbName,
                                 const RestoreRequest &request);

// The automatic backup of the book (XTBackUp's one row).
struct BackupSchedule
{
    QString folder;
    QTime time {2, 0};
    int type = 4; // 4 every day, 8 every week
    int dayBits = 1; // every week: Sunday 1, Monday 2 … Saturday 64
    bool active = true;
    int keep = 0; // older snapshots of the book in the folder beyond this many go; 0 keeps all
};
BackupSchedule ReadBackupSchedule(Connection &book);
void SaveBackupSchedule(Connection &book, const BackupSchedule &schedule);
// The latest scheduled moment at or before now (within the last week), or an invalid one.
QDateTime LastScheduledSlot(const BackupSchedule &schedule, const QDateTime &now);
// The scheduled moment due now that no workstation has claimed yet, or an invalid one. Reads
// only: cheap enough for a window's timer.
QDateTime DueBackupSlot(Connection &book, const QDateTime &now);
// Takes the scheduled backup when a slot is due and no workstation has claimed it yet: one
// conditional update claims it, so one workstation takes each. Returns the file written, or
// empty when nothing was due.
QString RunScheduledBackup(Connection &registry, Connection &book, const QString &dbName,
                           const QDateTime &now);
// Removes the oldest snapshots of the book in folder beyond keep, oldest by the moment each
// name records; justWritten, the snapshot just taken, is always among those kept. Returns the
// files removed.
QStringList PruneBackups(const QString &folder, const QString &dbName, int keep,
                         const QString &justWritten = {});

} // namespace vorta
