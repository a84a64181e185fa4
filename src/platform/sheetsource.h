#pragma once

#include <QStringList>
#include <QVariantList>

#include <memory>

namespace vorta {

// A spreadsheet or text table opened for reading, whatever wrote it.
class SheetSource
{
public:
    virtual ~SheetSource() = default;
    virtual QStringList sheetNames() const = 0;
    // The cells of a sheet, row by row from its first row: numbers as double, text as
    // QString, dates as QDateTime, empty cells as invalid QVariants.
    virtual QList<QVariantList> rows(int sheet) const = 0;
    // Why the last rows() came back empty when the source itself failed (a database that
    // refused the read); empty otherwise.
    virtual QString lastError() const { return {}; }
};

// Opens a file by its content and name: an .xls workbook (through freexl), the plain BIFF
// sheet the program's own .xls export writes, and .xlsx, .ods and .csv (through orcus).
// nullptr with *error when the file cannot be read. A text table (.csv, .txt) is read in
// encoding (an iconv name: "latin1", "cp1252", "gb18030" …) or, when none is named, as UTF-8
// or else GBK; bytes the encoding cannot read, and a quote never closed, are refused with
// their row.
std::unique_ptr<SheetSource> OpenSheetSource(const QString &path, QString *error = nullptr,
                                             const QString &encoding = {});

// A sheet as a table: its first row that is not empty names the columns.
struct SheetTable
{
    QStringList columns;
    QList<QVariantList> rows;
    // The column of the first name that matches (any case, spaces ignored), -1 for none.
    int column(const QStringList &names) const;
    QVariant value(int row, int column) const;
};
SheetTable ReadSheetTable(const SheetSource &source, int sheet = 0);

// Text in GB 2312 / GBK bytes (code page 936) as Unicode.
QString fromGbk(const QByteArray &bytes);

} // namespace vorta
