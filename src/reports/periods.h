#pragma once

#include "reports/filtercondition.h"

#include <QDate>
#include <QList>
#include <QString>

namespace vorta {

// The "Time" shortcuts of a query window, each a range of whole days counted from the
// server's date: weeks run Sunday to Saturday, months and years from their first day to
// their last.
enum class Period { Today, ThisWeek, LastWeek, ThisMonth, LastMonth, ThisYear, LastYear };

struct PeriodRange
{
    QDate begin, end;
    QString caption; // "This week"
    QString explain; // "[Time: This week]"
};

const QList<Period> &AllPeriods();
PeriodRange RangeOf(Period period, const QDate &today);

// The period on each date field of a module's conditions (XTFCondition rows of DataType 3,
// TypeValue 2), joined with And; the last day counts whole. Empty without such fields.
BuiltCondition PeriodCondition(const QList<FilterField> &fields, const PeriodRange &range);

} // namespace vorta
