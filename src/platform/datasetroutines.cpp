/*
 * Helpers that change or scan a DataSet in memory. Each routine that names a column finds it
 * through requireField, then deletes, pads, flags, copies or scans rows. The routines that write
 * many rows (ClearDataSet, PadRows, SetFlagAllRows) run between disableControls and
 * enableControls. DeleteBlankRows first clears the filter through SetDataSetFilter.
 */
#include "platform/datasetroutines.h"

namespace vorta {

// Returns the field's position, or throws DataSetError naming the column instead of returning a
// negative index, so callers can index rows with the result directly.
static int requireField(const DataSet &data, const QString &column)
{
    const int f = data.fieldIndex(column);
    if (f < 0)
        throw DataSetError(QStringLiteral("Field '%1' not found").arg(column));
    return f;
}

void SetDataSetFilter(DataSet &data, const QString &filterText)
{
    // The filter is switched off first so the new text takes effect when it is switched back on;
    // the data set is left filtered even when the text is empty.
    data.setFiltered(false);
    data.setFilterText(filterText);
    data.setFiltered(true);
}

int DeleteBlankRows(DataSet &data, const QString &column)
{
    const int f = requireField(data, column);
    // Every row counts, whatever filter was on; a number 0 is a value, not a blank.
    SetDataSetFilter(data, QString());
    const int deleted = data.deleteRowsWhere([f](const QVector<QVariant> &row) {
        const QVariant &v = row[f];
        // Only null values and empty strings count as blank; a text of one space, or any
        // non-string value such as 0, stays.
        return isNullValue(v) || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
    });
    data.first();
    // The filter is cleared again after moving to the first row, so all rows show when the call
    // returns.
    SetDataSetFilter(data, QString());
    return deleted;
}

void ClearDataSet(DataSet &data)
{
    data.disableControls();
    data.deleteRowsWhere([](const QVector<QVariant> &) { return true; });
    data.enableControls();
}

void PadRows(DataSet &data, int rowCount)
{
    data.disableControls();
    // The loop only appends: 3 rows padded to 5 gain two posted empty rows, while a data set
    // already at or above rowCount is left unchanged.
    while (data.rowCount() < rowCount) {
        data.append();
        data.post();
    }
    data.first();
    data.enableControls();
}

void SetFlagAllRows(DataSet &data, int value, const QString &column)
{
    const int f = requireField(data, column);
    data.disableControls();
    for (int row = 0; row < data.rowCount(); ++row)
        data.setValue(row, f, value == 1 ? 1 : 0);
    data.enableControls();
}

void CopyRowValues(const DataSet &source, DataSet &target)
{
    // Nothing is copied unless target is in a non-browse state and positioned on a row.
    if (target.state() == EditState::Browse || target.eof())
        return;
    // Pairs of source and target field positions matched by name; source fields that target lacks
    // are skipped.
    QList<QPair<int, int>> shared;
    for (int s = 0; s < source.fieldCount(); ++s) {
        const int t = target.fieldIndex(source.field(s).name);
        if (t >= 0)
            shared << qMakePair(s, t);
    }
    // Every write goes to this one row, so with source rows A then B the shared columns end up
    // holding B's values.
    const int current = target.currentRow();
    for (int row = 0; row < source.rowCount(); ++row) {
        for (const auto &[s, t] : std::as_const(shared))
            target.setValue(current, t, source.value(row, s));
    }
}

qlonglong MaxFieldValue(const DataSet &data, const QString &column)
{
    const int f = requireField(data, column);
    // best starts at 0, so a column holding only negative numbers gives 0.
    qlonglong best = 0;
    for (int row = 0; row < data.rowCount(); ++row) {
        const QVariant v = data.value(row, f);
        if (isNullValue(v))
            continue;
        bool ok = false;
        qlonglong n = v.toLongLong(&ok);
        if (!ok)
            n = qlonglong(v.toDouble(&ok));
        if (ok && n > best)
            best = n;
    }
    return best;
}

bool HasDuplicate(const DataSet &data, const QString &column, const QString &value)
{
    const int f = requireField(data, column);
    int seen = 0;
    for (int row = 0; row < data.rowCount(); ++row) {
        // Matching uses the display text, and the scan stops at the second match: rows "7", "7"
        // return true at the second row.
        if (data.displayText(row, f) == value && ++seen >= 2)
            return true;
    }
    return false;
}

} // namespace vorta
