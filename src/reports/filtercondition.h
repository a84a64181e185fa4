#pragma once

#include "platform/sqlparams.h"

#include <QDate>
#include <QList>
#include <QString>

namespace vorta {

class Connection;
class Dialect;

// A field a window offers to search on (a row of XTFCondition).
struct FilterField
{
    QString fieldsName; // the SQL expression, written by the program or the dictionary
    QString cFieldName; // its caption
    int dataType = 1; // 1 text, 2 number, 3 date, 4 tree path, 5 key as text, 6 key as number
    int typeValue = 1; // how the value is entered: 1 text, 2 date range, 10… choosers, 31… lists
    bool demanded = false; // a condition on it must be present
};

// One condition being built (a row of the working table XTFilterTemp).
struct FilterRow
{
    QString fieldsName;
    QString cFieldName;
    int dataType = 1;
    int typeValue = 1;
    QString op; // the operator word ("等于", "包含" …)
    QString andOr; // "And" or "Or": how the row joins the ones before it
    QString cValue1; // the value the condition compares with (a key, a path, the start date)
    QString cValue2; // the end date of a range
    QString cValue; // the value as the operator sees it
};

struct FilterOperator
{
    QString word;
    QString caption;
};

// The operators a field's type offers; the first is preselected for numbers, the second for
// text.
QList<FilterOperator> FilterOperators(int dataType);
int PreselectedOperator(int dataType);

// The fields a module offers, in the table's order.
QList<FilterField> LoadFilterFields(Connection &book, const QString &moduleNo);

// The conditions as SQL with placeholders (every value bound, names like O'Brien as they
// are; a date range takes its whole last day), and the explanation in words. The first row's
// joint mark is dropped, as callers always did. Empty when there are no rows.
struct BuiltCondition
{
    QString sql;
    Params params;
    QString explain;
    bool isEmpty() const { return sql.isEmpty(); }
};
BuiltCondition BuildFilterCondition(const Dialect &dialect, const QList<FilterRow> &rows,
                                    const QString &markerPrefix = QStringLiteral("fc"));
// A window's fixed condition and the operator's chain: the fixed one always holds.
QString CombineConditions(const QString &fixed, const QString &chain);

// What "Add" refuses, in the order it checks; empty when the row may be added. withList
// and withDates say how the value was entered (a list, a date range, else a text box).
QString CheckFilterRow(const FilterRow &row, bool withList, bool withDates, const QDate &from,
                       const QDate &to);
// What "OK" refuses: a demanded field without a condition.
QString CheckDemandedFields(const QList<FilterField> &fields, const QList<FilterRow> &rows);

} // namespace vorta
