#pragma once

#include "core/session.h"
#include "platform/connection.h"
#include "platform/dataset.h"

#include <QDate>

namespace vorta {

inline constexpr const char *LastAdministratorMessage
    = "The last administrator in use can not be set Not used.";
inline constexpr const char *AdministratorPasswordMessage
    = "An administrator must have a password.";

// Changes the session operator's own password. Empty on success, else the message to show.
QString ChangePassword(Connection &conn, const QString &userCode, const QString &oldPassword,
                       const QString &newPassword, const QString &confirmPassword);

// An operator as the edit dialog holds it; an empty UserNo adds a new one.
struct OperatorInput
{
    QString UserNo;
    QString UserCode;
    QString UserName;
    QString Password;
    QString Confirm;
    bool StopFlag = false;
    bool changePassword = true; // editing keeps the stored password unless a new one is typed
};
// Saves an operator; the password is stored as a hash (empty: none). Empty on success, else
// the message. A new operator's UserNo is set in input.
QString SaveOperator(Connection &conn, OperatorInput &input);

// Deletes an operator and its rights in one transaction. Empty on success, else the message.
QString DeleteOperator(Connection &conn, const QString &userNo);

// The operation log between two days (both included), narrowed by the texts given; every value
// is bound and "%" or "_" in them match themselves.
struct LogSearch
{
    QDate from;
    QDate to;
    QString computer;
    QString content;
    QString userName;
};
Condition LogCondition(Connection &conn, const LogSearch &search);
// Deletes the log rows matching the condition and leaves one line saying how many went.
int ClearLog(Connection &conn, const Session &session, const Condition &condition);

// The authorisation editor's data.
struct RightType
{
    QString RightTypeNo;
    QString AsRightName;
    QString RightTypeName;
    bool SysFlag = false; // the view right
};
struct ModuleEntry
{
    QString ModuleID;
    QString ModuleName;
    bool SelectFlag = false; // the operator holds some right on it
};
// The right types offered for a top-level group (the first four characters of AutoCode).
QList<RightType> P_GroupRight(Connection &conn, const QString &groupCode);
// The modules in a group's subtree (AutoCode prefix) with whether the operator has rights there.
QList<ModuleEntry> P_IniModuleName(Connection &conn, const QString &userNo,
                                   const QString &autoCodePrefix);
// The right types an operator holds on one module.
QStringList OperatorRightTypes(Connection &conn, const QString &userNo, const QString &moduleId);
// Gives every listed module exactly the listed right types (the view right is added when any
// right is given), in one transaction.
void SaveOperatorRights(Connection &conn, const QString &userNo, const QStringList &moduleIds,
                        const QStringList &rightTypeNos);
// Gives every listed module its own right types (the view right added as above; none: the
// module is taken away), all in one transaction.
void SaveOperatorRightSets(Connection &conn, const QString &userNo,
                           const QList<std::pair<QString, QStringList>> &moduleRights);

} // namespace vorta
