#pragma once

#include "platform/dataset.h"

namespace vorta {

// The in-memory routines the windows use on their data sets. They work on the visible rows.

// Filter off, new text, filter on; an empty text shows every row.
void SetDataSetFilter(DataSet &data, const QString &filterText);
// Deletes every row whose column is null or empty text, then shows all rows from the first.
int DeleteBlankRows(DataSet &data, const QString &column);
// Deletes every visible row (recorded as deletions), with display updates suspended.
void ClearDataSet(DataSet &data);
// Appends empty rows up to rowCount and goes to the first row.
void PadRows(DataSet &data, int rowCount);
// Sets the column of every visible row to 1 when value is 1, else to 0.
void SetFlagAllRows(DataSet &data, int value, const QString &column);
// When target is being edited or inserted: copies every column the two share from each
// source row in turn into target's current row, so the last source row wins.
void CopyRowValues(const DataSet &source, DataSet &target);
// Largest integer value of the column, 0 when none is larger. The current row is kept.
qlonglong MaxFieldValue(const DataSet &data, const QString &column);
// True when at least two rows hold the value (compared as text).
bool HasDuplicate(const DataSet &data, const QString &column, const QString &value);

} // namespace vorta
