#pragma once

#include "reports/filtercondition.h"

#include <QDate>

namespace vorta {

// A box of a query window's quick-search panel. It describes itself: the SQL field and caption
// it searches, the operator code of its tag (11–16 numbers, 21–26 texts, 4 a category path,
// 31 and 32 the two ends of a date range) and the chooser of its help context (8, 9 and 10
// are the supplier, client and goods type trees, whose chosen path is searched).
struct QuickBox
{
    QString fieldsName, caption;
    int tag = 23;
    int helpContext = 0;
    QString text; // as the box shows it
    QString path; // the category path a type tree chose
    QString key; // the record a chooser chose: the box then searches its key field for it
    QDate date; // tags 31 and 32; invalid: the box is left out
};

// The condition rows of the boxes that hold a value, joined with And, in the panel's order;
// a date range becomes one row of its field, open on the side whose date is not given.
QList<FilterRow> QuickPanelRows(const QList<QuickBox> &boxes);

} // namespace vorta
