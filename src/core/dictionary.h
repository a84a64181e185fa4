#pragma once

#include "platform/connection.h"
#include "platform/dataset.h"

namespace vorta {

// One column row of the data dictionary (XTSqlField).
struct DictColumn
{
    QString DataNo;
    int SerialNo = 0;
    QString SqFieldName;
    QString SqCFieldName;
    int FieldWidth = 0;
    bool ReadFlag = false;
    bool VisibleFlag = true;
    bool FixFlag = false;
    bool KeyFlag = false;
    QString CClientName;
    int ClientWidth = 0;
    bool ClientVisibleFlag = true;
    bool FieldWidthNull = false; // no width stored: the tidy-up may still fill it
    bool ClientWidthNull = false;

    // The width a grid shows: under 1 pixel means 90.
    int shownWidth() const { return ClientWidth < 1 ? 90 : ClientWidth; }
    QString caption() const { return CClientName.isEmpty() ? SqCFieldName : CClientName; }
};

// A grid column as the operator left it, in display order: the result column it shows
// (matched by name, so a layout saved meanwhile cannot shift it) and its width.
struct GridColumnState
{
    QString fieldName;
    int width = 0;
};

inline constexpr const char *NoSqlMessage = "Cannot find the SQl sentense of this module!";
inline constexpr const char *NoKeyMessage = "The SQl sentense of this module did not set key!";
inline constexpr const char *DictionaryDbErrorMessage = "Failed while saving-getting the database!";
inline constexpr const char *NoDictionaryMessage = "Cannot find the DD of this module!";
inline constexpr const char *AdminOnlyMessage = "Only system administrator can use this function!";

// The entry's SQL text; empty with *error set when there is none. Data numbers match in any
// letter case.
QString GetDataSql(Connection &conn, const QString &dataNo, QString *error = nullptr);
// The entry's column rows in SerialNo order; empty with *error set when there are none.
QList<DictColumn> OpenDataFields(Connection &conn, const QString &dataNo, QString *error = nullptr);
// SqFieldName of the key column; empty with *error when none is marked.
QString GetKeyField(Connection &conn, const QString &dataNo, QString *error = nullptr);

// Puts a program-written condition into the one "%s" slot of a DataSql text ("%%" is a
// percent sign). The condition's values stay bound parameters.
QString FillDataSql(const QString &dataSql, const QString &condition);

// Stores a grid's column order and widths for every operator. The caller has checked that the
// operator is an administrator. Dictionary rows the grid did not show are kept after the
// shown ones. Returns an error message, empty on success; nothing changes on failure.
QString SaveGridColumns(Connection &conn, const QString &dataNo,
                        const QList<GridColumnState> &columns);

// Fills caption, width and visibility in force where they are missing, and only there.
void FillMissingColumnSettings(Connection &conn);
// Caption, width and visibility in force back to the defaults for one entry.
void RestoreDefaultColumns(Connection &conn, const QString &dataNo);
// The rows the column settings window edits: entries open to users, fixed columns left out.
QList<DictColumn> SettableColumns(Connection &conn, const QString &dataNo);
// Writes caption, width and visibility in force of the given rows (by DataNo and SerialNo).
void SaveColumnSettings(Connection &conn, const QList<DictColumn> &rows);

// An entry of the dictionary tree: the groups (DataType "0") and the entries filed under them
// that users may set.
struct DictEntry
{
    QString DataNo;
    QString Name;
    QString DataType;
    QList<DictEntry> children;
};
QList<DictEntry> DictionaryTree(Connection &conn);

} // namespace vorta
