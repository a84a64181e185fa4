/*
 * The file builds the callback the main window calls on each tick to keep this workstation's
 * presence in the open book and to start scheduled backups. The callback captures one WatchState
 * by shared pointer, so every copy of it shares the presence, the backup flag and the tick count.
 * A change of book or operator drops the presence and makes it again. A refresh that returns a
 * reason drops it and hands that reason to the caller. The station id is published through a
 * function-local static that CurrentStationId reads.
 */
#include "admin/ui/bookwatch.h"

#include "admin/bookmaintenance.h"
#include "admin/presence.h"
#include "core/dmfm.h"
#include "core/session.h"
#include "platform/connection.h"

#include <QThread>

#include <atomic>
#include <memory>

namespace vorta {

namespace {

QString &stationId()
{
    // The watch overwrites this on every tick, and it is empty while no presence exists.
    static QString id;
    return id;
}

struct WatchState
{
    std::unique_ptr<Presence> presence;
    QString book; // the book and operator the presence was made for
    QString user;
    // The flag is held by shared pointer because each backup thread keeps its own reference while
    // it runs.
    std::shared_ptr<std::atomic<bool>> backingUp = std::make_shared<std::atomic<bool>>(false);
    int ticks = 0;
};

void startScheduledBackup(const ServerProfile &profile, const QString &dbName,
                          const std::shared_ptr<std::atomic<bool>> &running)
{
    // exchange returns the previous value. If a backup is already running this call does nothing;
    // otherwise the flag is raised before the thread exists.
    if (running->exchange(true))
        return;
    // The profile and the book name are captured by value, so the thread does not depend on the
    // caller's objects.
    QThread *worker = QThread::create([profile, dbName, running] {
        try {
            Connection registry(QStringLiteral("AutoBackupRegistry"));
            registry.open(profile, QStringLiteral("MSDB"));
            Connection book(QStringLiteral("AutoBackupBook"));
            book.open(profile, dbName);
            const QString file = RunScheduledBackup(registry, book, dbName, book.serverClock());
            if (!file.isEmpty())
                qInfo("scheduled backup: %s", qPrintable(file));
        } catch (const std::exception &e) {
            qWarning("the scheduled backup failed: %s", e.what());
        }
        *running = false;
    });
    // The thread deletes itself once finished, and nothing waits for it. The flag is lowered on
    // success and on a caught exception alike.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::LowPriority);
}

} // namespace

QString CurrentStationId()
{
    return stationId();
}

TfrmMain::BookWatch MakeBookWatch()
{
    auto state = std::make_shared<WatchState>();
    return [state](DMFM &dmfm, const Session &session) -> QString {
        Connection &book = dmfm.PADOConnetion1();
        try {
            // Any change of book or operator starts over: the old presence is dropped before a new
            // one is made for the current pair.
            if (state->book != session.DBName || state->user != session.UserName) {
                state->presence.reset();
                state->book = session.DBName;
                state->user = session.UserName;
                // A presence is made only when the book has an XTWorkstation table. Empty column
                // information means the table is absent, and then the station id stays empty.
                if (!book.tableColumns(QStringLiteral("XTWorkstation")).isEmpty())
                    state->presence = std::make_unique<Presence>(book, session.UserName);
                // What a restore killed on some workstation left on the server goes now.
                RemoveStaleStagingCopies(dmfm.registry());
            }
            stationId() = state->presence ? state->presence->stationId() : QString();
            const QString reason = state->presence ? state->presence->refresh() : QString();
            // When refresh gives a reason, the presence is dropped and the remembered book is
            // cleared. The next tick therefore rebuilds the presence from scratch.
            if (!reason.isEmpty()) {
                state->presence.reset();
                state->book.clear();
                return reason;
            }
            // ticks counts from 1, so the due-slot check runs on ticks 1, 13, 25 and so on: once
            // on the first tick and then on every twelfth.
            if (++state->ticks % 12 == 1 && DueBackupSlot(book, book.serverClock()).isValid())
                startScheduledBackup(book.profile(), session.DBName, state->backingUp);
        } catch (const std::exception &e) {
            // A busy or unreachable book: the next tick tries again.
            qWarning("book watch: %s", e.what());
        }
        return {};
    };
}

} // namespace vorta
