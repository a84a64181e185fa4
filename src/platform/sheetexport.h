#pragma once

#include "platform/dataset.h"

namespace vorta {

// Spreadsheet export of the visible rows of a data set. Each returns false with a message
// in *error when the file cannot be written or the rows do not fit the format.

// The raw BIFF worksheet the grids have always written, with a CODEPAGE record (936) so
// readers decode its 8-bit text as GBK; characters GBK lacks become "?". At most 65,535
// data rows: the format's row numbers are 16-bit.
bool ExportDataSetToXls(const QString &fileName, bool withHeader, const DataSet &data,
                        QString *error = nullptr);
// Office Open XML through libxlsxwriter: every character kept, numbers as numbers, dates
// as dates.
bool ExportDataSetToXlsx(const QString &fileName, bool withHeader, const DataSet &data,
                         QString *error = nullptr);
// UTF-8 text with a header row and RFC 4180 quoting.
bool ExportDataSetToCsv(const QString &fileName, bool withHeader, const DataSet &data,
                        QString *error = nullptr);
// Chooses the format by the file's extension (.xls, .xlsx or .csv).
bool ExportDataSetToFile(const QString &fileName, bool withHeader, const DataSet &data,
                         QString *error = nullptr);

inline constexpr int MaxXlsDataRows = 65535;

// Text as GBK bytes, "?" for every character GBK cannot hold.
QByteArray toGbk(const QString &text);

} // namespace vorta
