#pragma once

#include <QString>

namespace vorta {
class DataSet;
}

namespace vorta::reports {

// Reads a UTF-8 CSV file (RFC 4180, a header row of field names) into a data set. A column
// whose every non-empty value is a number becomes numeric, so sums and number formats work
// on it; the rest stay text. False with error for an unreadable or malformed file.
bool ReadCsvDataSet(const QString &fileName, DataSet &data, QString *error);

} // namespace vorta::reports
