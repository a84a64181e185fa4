#pragma once

#include "platform/sheetsource.h"

#include <QVariantMap>

namespace vorta {

class Connection;

// A line an import will add, worked out before anything changes so the window can show it.
struct ImportedLine
{
    int sourceRow = 0; // the row of the file, counting from 1 at the first data row
    QString code, name, unit, model; // as the file gives them (a text file: the bar code)
    QString goodsNo; // empty: no goods has this code
    // The line's values by column, in the order they are entered: Quantity, Price,
    // Discount, TaxRate, Memo.
    QList<std::pair<QString, QVariant>> values;
};

struct ImportPlan
{
    QList<ImportedLine> lines;
    QStringList unknownCodes; // codes of lines without goods, each once
    QString error; // the file cannot be imported at all
};

// A spreadsheet's rows as bill lines: "Code" (rows without one, and the "Total" row, are
// left out), "Name", "Basic Unit", "Model", "Quantity", "Price" (or "Selling Price" or
// "Purchase Price"), "Discount", "Tax Rate", "Memo". Columns match in any case, spaces
// ignored; a grid the program exported (its captions, or its column names) reads too.
ImportPlan PlanSheetImport(Connection &book, const SheetTable &table);
// A text file of "bar code,quantity" lines. Every bar code must find its goods.
ImportPlan PlanScanImport(Connection &book, const QString &text);

inline constexpr const char *ImportFailedMessage = "Import data failed!Reason:：";
inline constexpr const char *ChooseStoreMessage = "Please choose the store!";
inline constexpr const char *NotEditingCheckImportMessage
    = "The bill is not in edit mode，can not input the goods";

} // namespace vorta
