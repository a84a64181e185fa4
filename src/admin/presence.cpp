/*
 * Keeps each workstation's row in XTWorkstation and uses those rows to clear the book for
 * maintenance. A Presence inserts its row at construction; refresh stamps LastSeen with the server
 * clock and reports any pending close request; leave or the destructor deletes the row.
 * OtherWorkstations counts a row as alive only while its LastSeen is recent. StopOtherWorkstations
 * sets CloseRequest on the other rows and polls that list until they are gone or time runs out,
 * and on a server it then ends the remaining sessions itself.
 */
#include "admin/presence.h"

#include "admin/maintenanceerror.h"
#include "platform/connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSysInfo>
#include <QThread>
#include <QUuid>

namespace vorta {

// The station id is a fresh UUID without braces. LoginTime and LastSeen both take the server's
// clock rather than the local one, so rows written by different machines compare on one clock.
Presence::Presence(Connection &book, const QString &userName)
    : m_book(book)
    , m_id(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_book.runCommand([&](Connection &c) {
        const QDateTime now = c.serverClock();
        c.exec(QStringLiteral("INSERT INTO XTWorkstation(StationId, ComputerName, UserName, "
                              "ProcessId, LoginTime, LastSeen, CloseRequest) "
                              "VALUES(:id, :pc, :user, :pid, :now, :now, 0)"),
               {{QStringLiteral("id"), m_id},
                {QStringLiteral("pc"), QSysInfo::machineHostName()},
                {QStringLiteral("user"), userName},
                {QStringLiteral("pid"), QCoreApplication::applicationPid()},
                {QStringLiteral("now"), now}});
    });
}

// leave may throw on a broken connection; the destructor swallows that so no exception escapes it.
Presence::~Presence()
{
    try {
        leave();
    } catch (const std::exception &) {
        // The book is gone or unreachable: the row will count as gone by its age.
    }
}

// After leave the row is gone, so nothing is written. The LastSeen update runs before the read. A
// missing row, or a CloseRequest other than 1, yields an empty text, and a request without a
// reason gets a default message.
QString Presence::refresh()
{
    if (m_left)
        return {};
    return m_book.runCommand([&](Connection &c) {
        const Params id {{QStringLiteral("id"), m_id}};
        c.exec(QStringLiteral("UPDATE XTWorkstation SET LastSeen=:now WHERE StationId=:id"),
               {{QStringLiteral("id"), m_id}, {QStringLiteral("now"), c.serverClock()}});
        Query q = c.exec(QStringLiteral("SELECT CloseRequest, CloseReason FROM "
                                        "XTWorkstation WHERE StationId=:id"),
                         id);
        if (q.next() && q.value(0).toInt() == 1) {
            const QString reason = q.value(1).toString();
            return reason.isEmpty() ? QStringLiteral("Another workstation asked to close.")
                                    : reason;
        }
        return QString();
    });
}

void Presence::leave()
{
    // m_left is set before the delete, so a delete that throws is not tried again by the
    // destructor. If the book is closed, the row is left to age out.
    if (m_left || !m_book.isOpen())
        return;
    m_left = true;
    m_book.runCommand([&](Connection &c) {
        c.exec(QStringLiteral("DELETE FROM XTWorkstation WHERE StationId=:id"),
               {{QStringLiteral("id"), m_id}});
    });
}

// "StationId<>:self" holds for every row only when self is a text, not NULL.
static QString notNull(const QString &id)
{
    return id.isNull() ? QStringLiteral("") : id;
}

QList<Workstation> OtherWorkstations(Connection &book, const QString &selfId)
{
    // A book without the XTWorkstation table reports no one present.
    if (book.tableColumns(QStringLiteral("XTWorkstation")).isEmpty())
        return {};
    // Alive means refreshed within goneAfterPeriods × periodMs = 15000 ms of the server's now. At
    // 10:00:20, a row last seen at 10:00:05 still counts, while one seen at 10:00:04 does not.
    const QDateTime since
        = book.serverClock().addMSecs(-qint64(Presence::goneAfterPeriods) * Presence::periodMs);
    Query q
        = book.exec(QStringLiteral("SELECT StationId, ComputerName, UserName, ProcessId, "
                                   "LastSeen FROM XTWorkstation WHERE LastSeen>=:since "
                                   "AND StationId<>:self ORDER BY LoginTime"),
                    {{QStringLiteral("since"), since}, {QStringLiteral("self"), notNull(selfId)}});
    QList<Workstation> out;
    while (q.next())
        out << Workstation {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toInt(), q.value(4).toDateTime()};
    return out;
}

QString DescribeWorkstations(const QList<Workstation> &stations)
{
    QStringList lines;
    for (const Workstation &w : stations)
        lines << QStringLiteral("%1 (%2)").arg(w.computerName, w.userName);
    return lines.join(QLatin1Char('\n'));
}

// Every session on the book but this process's own, ended by the server.
static void endOtherSessions(const ServerProfile &profile, const QString &dbName)
{
    Connection maintenance(QStringLiteral("EndSessions"));
    maintenance.open(profile, QString());
    // COALESCE lets sessions with no application name be ended too, since NULL<>:me is never true.
    maintenance.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                    "WHERE datname=:db AND COALESCE(application_name,'')<>:me"),
                     {{QStringLiteral("db"), profile.physicalName(dbName)},
                      {QStringLiteral("me"), Connection::processTag()}});
}

void StopOtherWorkstations(const ServerProfile &profile, const QString &dbName, Connection *own,
                           const QString &selfId, const AskToCloseOthers &ask,
                           const QString &reason, int graceMs)
{
    // own is used only when it is open. Otherwise a temporary connection is opened just for the
    // look and the close request.
    std::unique_ptr<Connection> opened;
    Connection *book = own;
    if (!book || !book->isOpen()) {
        opened = std::make_unique<Connection>(QStringLiteral("Presence"));
        opened->open(profile, dbName);
        book = opened.get();
    }
    QList<Workstation> others = OtherWorkstations(*book, selfId);
    if (!others.isEmpty()) {
        // A missing ask callback refuses, just like an answer of No.
        if (!ask || !ask(others))
            throw MaintenanceRefused(QStringLiteral("Others are using this account-book:\n%1")
                                         .arg(DescribeWorkstations(others)));
        book->runCommand([&](Connection &c) {
            // The request goes to every row but this one, including rows already too old to count
            // as alive.
            c.exec(QStringLiteral("UPDATE XTWorkstation SET CloseRequest=1, CloseReason=:why "
                                  "WHERE StationId<>:self"),
                   {{QStringLiteral("why"), reason}, {QStringLiteral("self"), notNull(selfId)}});
        });
        QElapsedTimer waited;
        waited.start();
        // Polls every 200 ms until no other row is alive or graceMs has passed (20000 ms by
        // default). others then holds whoever did not close.
        while (!others.isEmpty() && waited.elapsed() < graceMs) {
            QThread::msleep(200);
            others = OtherWorkstations(*book, selfId);
        }
    }
    opened.reset();
    // An embedded book refuses when anyone remains. On a server, the other sessions are ended
    // whether or not anyone was present or remained.
    if (profile.isEmbedded()) {
        if (!others.isEmpty())
            throw MaintenanceRefused(
                QStringLiteral("These workstations did not close; close them and try again:\n%1")
                    .arg(DescribeWorkstations(others)));
        return;
    }
    endOtherSessions(profile, dbName);
}

} // namespace vorta
