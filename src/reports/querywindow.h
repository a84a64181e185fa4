#pragma once

#include <optional>

#include "reports/filtercondition.h"
#include "reports/periods.h"
#include "reports/quickpanel.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace vorta {

class DataSet;
struct Session;

// Where a row of a query window leads.
struct QueryDrill
{
    enum class Kind {
        None,
        List, // a list window narrowed to the row: `field` = the row's `column`
        Bill, // the bill of the row's `column` in the bill window `target`
        ByColumn, // the bill window named by the row's `column` value (`targets`)
        ByPrefix, // the bill window named by the first two letters of `column`
        Boxes, // a parameterised list with the row's `boxes` columns put in its boxes
    };
    Kind kind = Kind::None;
    QString target; // the module opened (List, Bill, Boxes)
    QString field; // List: the SQL expression the list is narrowed on ("a.OrderNo")
    QString column = QStringLiteral("OrderNo"); // the row's column the drill reads
    QHash<QString, QString> targets; // ByColumn and ByPrefix: value or prefix -> bill module
    QStringList boxes; // Boxes: the columns handed over by name
};

// One query window as data: everything that tells one member of the family from another.
struct QueryDescriptor
{
    QString windowClass; // "TfrmQryCKJHCheckTotal"
    QString moduleNo; // "frmQryCKJHCheckTotal": rights, conditions, templates
    QString caption;
    QString dataNo; // the dictionary entry of its SQL
    QStringList sumFields; // the footer: the first shows "Total", the others their sums
    QueryDrill drill;
    QStringList maskedCost; // cost columns an operator without the cost right sees masked
    QString periodField; // opens on the current month of this date column; empty: no default
    QString explain; // the default's explanation
    bool ownSearch = false; // the SQL takes named parameters from the boxes, not a condition
    QString balance; // a running balance the window computes: payable, receivable, account
    QString chartLabel, chartValue; // a chart over the rows: label and value columns
    bool clientRights = false; // the operator sees the rows of the clients open to him only

    // 1: rows drill to a list ("List"); 2: rows open their bill ("Bill"); 0: no drill.
    int viewFormType() const;
};

// The descriptor rows as the template ships them (a tab-separated table with a header).
QList<QueryDescriptor> ParseQueryDescriptors(const QString &tsv, QString *error = nullptr);
// The shipped descriptors, read once.
const QList<QueryDescriptor> &QueryDescriptors();
const QueryDescriptor *FindQueryDescriptor(const QString &moduleNo);

// What a window always holds, whatever the operator searches: the clients open to the
// operator, where the window shows clients.
Condition QueryFixedCondition(const QueryDescriptor &query, const Session &session);

// The condition a window opens with: the current month (from the server's date) on its date
// column, explained as the descriptor says. Empty when it has no default period.
BuiltCondition DefaultQueryCondition(const Dialect &dialect, const QueryDescriptor &query,
                                     const QDate &today);

// A summary's condition narrowed to one row for the list it drills to: the summary's own
// condition and the row's value, bound; the explanation adds the row's value under caption.
BuiltCondition DrillCondition(const BuiltCondition &summary, const QueryDrill &drill,
                              const QVariant &value, const QString &caption = QString());

// The bill window a list's row opens, or empty when the row leads nowhere.
QString DrillBillModule(const QueryDrill &drill, const DataSet &rows, int row);

// The statement of a window: its dictionary text with the fixed condition and the operator's
// joined (the fixed one always holds). Parameterised windows pass only the fixed one.
QString QueryStatement(const QString &dataSql, const QString &fixed, const BuiltCondition &chain);

// The named values of a parameterised window: each box by the name it searches, its text
// trimmed; a date range gives BeginDate and EndDate. Names the SQL asks for and no box has
// are empty text.
Params QueryParameters(const QString &dataSql, const QList<QuickBox> &boxes);
// What a parameterised search refuses: the two ends of its date range must be dates.
QString CheckQueryDates(const QList<QuickBox> &boxes);

// The points of a query's chart: one per row, labelled by `label` and sized by `value`. With
// `most` set (a pie), the largest `most` - 1 stay and the rest become one "Other" point.
struct ChartPoint
{
    QString label;
    double value = 0;
};
QList<ChartPoint> ChartPoints(const DataSet &rows, const QString &label, const QString &value,
                              int most = 0);

// Running balances, computed in the window after loading: per partner (or account), the
// balance column restarts at each opening row and follows the movements on the other rows.
// Nothing is written to the book. Returns the balance of them all: each partner's last.
std::optional<double> ApplyRunningBalance(DataSet &rows, const QString &kind);
// The column the running balance of a kind is kept in ("EnAmount", "EndAmount").
QString RunningBalanceField(const QString &kind);

} // namespace vorta
