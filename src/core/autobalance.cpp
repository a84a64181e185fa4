#include "core/autobalance.h"

#include "platform/inifile.h"

namespace vorta {

QStringList AutoBalanceTimes(const QString &autoIniFile)
{
    QStringList times;
    for (const char *key : {"AutoTime", "AutoTime2", "AutoTime3", "AutoTime1"}) {
        const QString value
            = ReadIniString(autoIniFile, QStringLiteral("SysSet"), QString::fromLatin1(key));
        if (!value.isEmpty())
            times << value;
    }
    return times;
}

QString AutoTimeText(const QTime &time)
{
    return QStringLiteral("%1:%2:%3").arg(time.hour()).arg(time.minute()).arg(time.second());
}

bool AutoBalanceClock::due(const QDateTime &now, const QStringList &times)
{
    // Catch up at most a minute: after a suspend or a clock change the schedule starts
    // afresh rather than replaying the hours in between.
    constexpr qint64 catchUpSeconds = 60;
    const QDateTime now0 = now.addMSecs(-now.time().msec());
    if (m_last.isValid() && m_last == now0)
        return false; // this second was served already
    QDateTime from = now0;
    if (m_last.isValid() && m_last < now0 && m_last.secsTo(now0) <= catchUpSeconds)
        from = m_last.addSecs(1);
    m_last = now0;
    for (QDateTime t = from; t <= now0; t = t.addSecs(1))
        if (times.contains(AutoTimeText(t.time())))
            return true;
    return false;
}

} // namespace vorta
