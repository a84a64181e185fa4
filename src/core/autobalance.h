#pragma once

#include <QDateTime>
#include <QStringList>

namespace vorta {

// The times of day of the unattended daily balance, from [SysSet] of Auto.ini, in the order
// they are checked: AutoTime, AutoTime2, AutoTime3, AutoTime1. Keys that are not set are
// left out.
QStringList AutoBalanceTimes(const QString &autoIniFile);

// A time of day as Auto.ini writes it: hour ":" minute ":" second without leading zeros,
// so 23:05:00 is "23:5:0".
QString AutoTimeText(const QTime &time);

// Decides at each tick whether a time of the schedule has come. A time matches only as
// written (a key with leading zeros never fires), but a tick that comes late still catches
// the seconds it skipped, and a second is never served twice: a busy window must neither
// lose the day's balance nor run it twice.
class AutoBalanceClock
{
public:
    bool due(const QDateTime &now, const QStringList &times);

private:
    QDateTime m_last;
};

} // namespace vorta
