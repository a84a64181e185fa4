#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace vorta {

class Connection;
struct ServerProfile;

// One workstation working on the book, as its presence row says.
struct Workstation
{
    QString stationId;
    QString computerName;
    QString userName;
    int processId = 0;
    QDateTime lastSeen;
};

// A workstation's presence in the book: a row it refreshes every few seconds while it works,
// so that a restore or a clearing can see who else is working and ask them to close. A row
// not refreshed for three periods belongs to a workstation that has gone (killed, or its
// machine switched off).
class Presence
{
public:
    static constexpr int periodMs = 5000;
    static constexpr int goneAfterPeriods = 3;
    // How long maintenance waits for the others to close: one period more than it takes a
    // workstation that stopped refreshing to count as gone.
    static constexpr int closeGraceMs = (goneAfterPeriods + 1) * periodMs;

    // Writes the row. The book connection must stay open while the presence lives.
    Presence(Connection &book, const QString &userName);
    ~Presence(); // removes the row (best effort)
    Presence(const Presence &) = delete;
    Presence &operator=(const Presence &) = delete;

    const QString &stationId() const { return m_id; }
    // Refreshes the row. Returns the reason another workstation gave when it asked this one
    // to close, or an empty text.
    QString refresh();
    void leave();

private:
    Connection &m_book;
    QString m_id;
    bool m_left = false;
};

// The other workstations alive now (refreshed within three periods), by the server's clock.
QList<Workstation> OtherWorkstations(Connection &book, const QString &selfId = {});
QString DescribeWorkstations(const QList<Workstation> &stations);

// Answers whether the others may be told to close; false refuses the work.
using AskToCloseOthers = std::function<bool(const QList<Workstation> &others)>;

// Makes sure no other workstation works on the book before maintenance that replaces or
// empties it: when others are present it asks; No throws MaintenanceRefused and changes
// nothing. Yes tells them to close and waits up to graceMs for their rows to go; on
// PostgreSQL it then ends every session on the book but this process's own. own, when open,
// is used for the look. SQLite cannot end another process's connection: a workstation that
// did not close is reported by name and the work is refused.
void StopOtherWorkstations(const ServerProfile &profile, const QString &dbName, Connection *own,
                           const QString &selfId, const AskToCloseOthers &ask,
                           const QString &reason, int graceMs = Presence::closeGraceMs);

} // namespace vorta
