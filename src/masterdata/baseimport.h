#pragma once

#include "platform/sheetsource.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vorta {

class Connection;
struct Session;

// A name column of a source resolved to a key of another list: a brand, a category, a
// department. A missing name either leaves the key empty or adds a top-level row.
struct ImportLookup
{
    QString nameColumn; // as mapped: "GoodsTypeName"
    QString keyColumn; // written to the target: "GoodsTypeNo"
    QString table, tableKey, tableCode, tableName; // where the name is looked up
    bool createMissing = false;
    QString caption; // offered for mapping when the dictionary does not show the column
};

// One list the import writes into.
struct ImportTarget
{
    QString caption; // "Goods"
    QString name; // for the command line: "goods"
    QString table, dataNo, keyColumn, codeColumn, nameColumn;
    QString codeCaption, nameCaption; // "商品代码", "商品名称"
    int keyWidth = 6;
    bool typeList = false; // a category list: top-level rows, AutoCode = key
    QList<ImportLookup> lookups;
    // Opening balances that start the running balance posting keeps (PreAmount → NeedRecive).
    QString openingColumn, runningColumn;
};

// The lists in the order the wizard offers them; the first is the default.
const QList<ImportTarget> &ImportTargets();
// By caption, command-line name or table, any case; null when none.
const ImportTarget *FindImportTarget(const QString &name);

// A column the source may be mapped to: a dictionary field of the list shown to users.
struct ImportField
{
    QString field;
    QString caption;
};
// The fields of the target's dictionary entry shown to users, without the columns posting
// keeps (cost, balances and running figures: a file must not set them).
QList<ImportField> ImportFields(Connection &book, const ImportTarget &target);

struct ImportMapping
{
    QString source; // a source column
    QString target; // a field, empty when the column is not imported
    int column = -1; // the source column's place; -1: found by name (titles can repeat)
};
// Every source column, mapped where its name is a field's name or caption, or the list's own
// caption of its code or name column (any case, spaces ignored).
QList<ImportMapping> AutoMapColumns(const QStringList &sourceColumns,
                                    const QList<ImportField> &fields, const ImportTarget &target);

enum class ImportMode {
    RowByRow, // a failed row is reported and skipped; the rows before it stay
    AllOrNothing, // every row is tried; one failure and nothing is written
    DryRun, // every row is tried and nothing is written
};

struct ImportReport
{
    QStringList lines; // the result box, in order
    int added = 0; // imported, or that would be in a dry run
    int failed = 0;
    QStringList createdNames; // categories and departments made for the rows
    bool written = false; // whether anything stays in the book
    bool stopped = false; // stopped by the caller before the end
    QString refusal; // the import did not start: the message box text
};

// Called on the importing thread after each batch with the rows done; false stops the
// import after that batch.
using ImportProgress = std::function<bool(int done, int total)>;

// Imports the rows of a source table into the target. The rows are written in batches of
// batchRows, each batch one transaction in which every row can fail alone; the operator's
// one log line goes with the first batch.
ImportReport ImportBaseRows(Connection &book, const Session &session, const ImportTarget &target,
                            const SheetTable &source, const QList<ImportMapping> &mapping,
                            ImportMode mode = ImportMode::RowByRow,
                            const ImportProgress &progress = {}, int batchRows = 500);

inline constexpr const char *ImportModuleNo = "frmImportBaseInfo";
// A table whose cells could not be read, or whose first row names nothing.
inline constexpr const char *NoColumnsMessage
    = "This table has no columns to import: its first row that is not empty must name them. A "
      "workbook written by another program may need to be opened and saved again in a "
      "spreadsheet program first.";

} // namespace vorta
