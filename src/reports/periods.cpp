/*
 * Computes the whole-day ranges behind a query window's Time shortcuts and turns a chosen range
 * into a bound condition on each period date field. RangeOf derives the dates from the given day.
 * PeriodCondition binds each field's start at midnight, and the day after the end as an exclusive
 * limit.
 */
#include "reports/periods.h"

#include <QDateTime>

namespace vorta {

namespace {

// Sunday of the week the date falls in (Qt counts Monday 1 … Sunday 7).
QDate sundayOf(const QDate &d)
{
    // Sunday is 7 and 7 % 7 is 0, so a Sunday is its own week start; a Wednesday (3) steps back
    // three days.
    return d.addDays(-(d.dayOfWeek() % 7));
}

} // namespace

const QList<Period> &AllPeriods()
{
    static const QList<Period> periods
        = {Period::Today,     Period::ThisWeek, Period::LastWeek, Period::ThisMonth,
           Period::LastMonth, Period::ThisYear, Period::LastYear};
    return periods;
}

PeriodRange RangeOf(Period period, const QDate &today)
{
    PeriodRange r;
    switch (period) {
    case Period::Today:
        r = {today, today, QStringLiteral("Today"), QStringLiteral("[Time: Today]")};
        break;
    case Period::ThisWeek:
    case Period::LastWeek: {
        const bool last = period == Period::LastWeek;
        const QDate sunday = sundayOf(last ? today.addDays(-7) : today);
        r = {sunday, sunday.addDays(6),
             last ? QStringLiteral("Last week") : QStringLiteral("This week"),
             last ? QStringLiteral("[Time: Last week]") : QStringLiteral("[Time: This week]")};
        break;
    }
    case Period::ThisMonth:
    case Period::LastMonth: {
        const bool last = period == Period::LastMonth;
        // Starting from day 1 keeps addMonths exact. first.addMonths(1).addDays(-1) gives the true
        // last day, 29 in a leap February. Last month, counted from January, lands in December of
        // the year before.
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(last ? -1 : 0);
        r = {first, first.addMonths(1).addDays(-1),
             last ? QStringLiteral("Last month") : QStringLiteral("This month"),
             last ? QStringLiteral("[Time: Last month]") : QStringLiteral("[Time: This month]")};
        break;
    }
    case Period::ThisYear:
    case Period::LastYear: {
        const bool last = period == Period::LastYear;
        const int year = today.year() - (last ? 1 : 0);
        // "Thie year" is how the system has always written it.
        r = {QDate(year, 1, 1), QDate(year, 12, 31),
             last ? QStringLiteral("Last year") : QStringLiteral("This year"),
             last ? QStringLiteral("[Time: Last year]") : QStringLiteral("[Time: Thie year]")};
        break;
    }
    }
    return r;
}

BuiltCondition PeriodCondition(const QList<FilterField> &fields, const PeriodRange &range)
{
    BuiltCondition c;
    QStringList parts;
    for (const FilterField &f : fields) {
        if (f.dataType != 3 || f.typeValue != 2)
            continue;
        // Numbered by how many fields matched so far, so two date fields bind
        // periodFrom0/periodTo0 and periodFrom1/periodTo1.
        const QString n = QString::number(parts.size());
        parts << QStringLiteral("(%1>=:periodFrom%2 AND %1<:periodTo%2)").arg(f.fieldsName, n);
        c.params.insert(QStringLiteral("periodFrom") + n, QDateTime(range.begin, QTime(0, 0)));
        c.params.insert(QStringLiteral("periodTo") + n,
                        QDateTime(range.end.addDays(1), QTime(0, 0)));
    }
    c.sql = parts.join(QStringLiteral(" AND "));
    if (!c.sql.isEmpty())
        c.explain = range.explain;
    return c;
}

} // namespace vorta
