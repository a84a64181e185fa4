/*
 * Period bounds, number and date text checks, and workstation facts. The period functions step
 * from a given date by whole months, weeks or years, and IsDate builds on ParseDate.
 */
#include "platform/helpers.h"

#include <QRegularExpression>
#include <QSysInfo>

namespace vorta {

QDate MonthStart(int offset, const QDate &date)
{
    // Moving from the first day avoids clamping: 31 January with offset 1 gives 1 February.
    const QDate moved = QDate(date.year(), date.month(), 1).addMonths(offset);
    return moved;
}

QDate MonthEnd(int offset, const QDate &date)
{
    const QDate start = MonthStart(offset, date);
    return start.addDays(start.daysInMonth() - 1);
}

QDate WeekStart(int offset, const QDate &date)
{
    const QDate moved = date.addDays(7LL * offset);
    // dayOfWeek runs Monday 1 to Sunday 7; for a Wednesday, 3 % 7 + 1 = 4, so the date moves back
    // 3 days to Sunday.
    const int sundayBased = moved.dayOfWeek() % 7 + 1; // Sunday = 1 … Saturday = 7
    return moved.addDays(1 - sundayBased);
}

QDate WeekEnd(int offset, const QDate &date)
{
    return WeekStart(offset, date).addDays(6);
}

QDate YearStart(int offset, const QDate &date)
{
    return QDate(date.year() + offset, 1, 1);
}

QDate YearEnd(int offset, const QDate &date)
{
    return QDate(date.year() + offset, 12, 31);
}

static bool isWholeNumber(const QString &part)
{
    // Leading blanks, an optional sign and decimal digits, of any length: amounts and
    // quantities are doubles, so a number is not refused for not fitting 32 bits.
    static const QRegularExpression pattern(QStringLiteral("^\\s*[+-]?[0-9]+$"));
    if (!pattern.match(part).hasMatch())
        return false;
    bool ok = false;
    const double value = part.trimmed().toDouble(&ok);
    // Digits of any length pass unless the value is below -99999998, so "-99999999" fails.
    return ok && value >= -99999998;
}

bool IsNumber(const QString &text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return isWholeNumber(text);
    // Only the first dot splits: "1.2.3" fails because "2.3" is not whole.
    return isWholeNumber(text.left(dot).trimmed()) && isWholeNumber(text.mid(dot + 1).trimmed());
}

QDate ParseDate(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})\\s*$"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return {};
    // QDate gives an invalid date for impossible values such as month 13 or 30 February.
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

bool IsDate(const QString &text)
{
    return ParseDate(text).isValid();
}

QString GetLocalComputerName()
{
    QString name = QSysInfo::machineHostName();
    if (name.isEmpty())
        return QStringLiteral("Unknow computer");
    // Longer host names are cut to their first 15 characters.
    return name.left(15);
}

QString GetWindowsVersionName()
{
    return QSysInfo::prettyProductName();
}

} // namespace vorta
