#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <stdexcept>

namespace vorta {

class Connection;
struct Session;

// What differs between the base lists: names. Everything else (keys and codes from the
// organisation code, DownLogNo, flags saved as 0, the log line, the duplicate and
// business-relation refusals) is the same for every list and lives in the routines below.
struct MasterTable
{
    QString moduleNo; // "frmGoodsInfo"
    QString displayName; // in log lines: "Add Goods"
    QString dataNo; // the dictionary entry of the list
    QString table, keyColumn, codeColumn, nameColumn;
    int codeWidth = 4; // GetNextCode width of an empty code; 0: an empty code stays empty
    int keyWidth = 6;
    bool plainKey = false; // keys 1, 2, 3 … (the table's maximum + 1), no organisation code
    QString duplicateMessage = QStringLiteral("Saving data has failed. The same code exists!");
    // Client lists show each operator only the clients granted to them (the session's
    // client condition), in every query.
    bool clientRights = false;
    // The type tree the rows are filed under, when there is one.
    QString typeTable, typeKey, typeCode, typeName;
};

// A check of a save that refuses inside the transaction, with the operator's message.
class SaveRefused : public std::runtime_error
{
public:
    explicit SaveRefused(const QString &message)
        : std::runtime_error(message.toStdString())
        , text(message)
    { }
    QString text;
};

struct SaveResult
{
    bool ok = false;
    QString key;
    QString code;
    QString message; // the refusal or failure, empty when saved
};

// The common save of an edit dialog, in one transaction: an empty code gets GetNextCode, a
// new row its key from the organisation code (under the table's key lock), DownLogNo the
// table's maximum + 1, null flags 0; then the row is written, `more` runs (a list's own
// rows, its checks that must see committed data), and the log line is written. A
// duplicate is told only for a real unique violation; any other failure keeps the
// server's reason.
SaveResult SaveMasterRow(Connection &book, const Session &session, const MasterTable &table,
                         QVariantMap values, const QString &key,
                         const std::function<void(Connection &, const QString &key)> &more = {});

// Deletes a row: shipped rows (SysFlag or SystemFlag 1) are refused; the log line is
// written first; `before` runs in the delete's transaction (a list's own dependent rows).
// A row other data refers to is refused with the business-relation message and nothing
// changes. Returns the message, empty when deleted.
QString DeleteMasterRow(Connection &book, const Session &session, const MasterTable &table,
                        const QString &key, const std::function<void(Connection &)> &before = {});

// Whether a row is data the system ships (SysFlag or SystemFlag 1): never deleted.
bool IsShippedRow(Connection &book, const MasterTable &table, const QString &key);

// "Go on adding": the values of the row just saved, as the start of the next one.
QVariantMap NextRowFrom(const QVariantMap &saved, const MasterTable &table);

inline constexpr const char *NoOrganCodeMessage = "请在本单位信息中设置机构标志";
inline constexpr const char *BusinessRelationMessage
    = "The data has set up the business relation, it can not be deleted.";
inline constexpr const char *SystemDataDeleteMessage
    = "System administrator's data can not be deleted!";
inline constexpr const char *SavedMessage = "Saving the data has succeeded!";
// A save, rename or delete that found no row: another workstation deleted or changed it.
inline constexpr const char *RowGoneMessage
    = "The row is no longer there: another workstation deleted it. Nothing was saved.";

// Type trees: categories whose AutoCode is the parent's AutoCode followed by their own key.
struct TypeTable
{
    QString table, keyColumn, codeColumn, nameColumn;
    QString parentColumn = QStringLiteral("ParentNo");
};

// The category tree of a list's table (empty names when it has none).
TypeTable TypeTableOf(const MasterTable &table);

struct TypeNode
{
    QString key, code, name, parent, autoCode;
    int level = 1; // 1 for top-level categories
};

// The categories in path order, each with its level (AutoCode length / 8).
QList<TypeNode> LoadTypeTree(Connection &book, const TypeTable &table);
// Adds a category under parentKey (empty: at the top). An empty code gets GetNextCode of
// width 3. Returns the new key, or empty with the message.
QString AddTypeRow(Connection &book, const QString &organCode, const TypeTable &table,
                   const QString &parentKey, QString code, const QString &name, QString *message);
QString ModifyTypeRow(Connection &book, const TypeTable &table, const QString &key,
                      const QString &code, const QString &name);
QString DeleteTypeRow(Connection &book, const TypeTable &table, const QString &key);

} // namespace vorta
