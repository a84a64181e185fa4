/*
 * Operator administration over JBUser and its rights tables: changing a password, saving or
 * deleting an operator, building the search condition for the user log and clearing it, and
 * reading and writing per-module rights. Every write runs inside conn.runCommand, so its
 * statements go through together. Refusals found during a save are thrown as SaveRefused and
 * turned back into the operator's message, and a DbError unique violation becomes the
 * duplicate-code message. The password and operator routines return an empty string on success and
 * the message otherwise. SaveOperatorRights gives one right list to many modules and hands the
 * writing to SaveOperatorRightSets.
 */
#include "core/operators.h"

#include "core/dbroutines.h"
#include "core/login.h"
#include "core/mastertable.h"
#include "core/numbering.h"
#include "core/password.h"
#include "core/rights.h"
#include "core/userlog.h"
#include "platform/helpers.h"

#include <algorithm>

namespace vorta {

QString ChangePassword(Connection &conn, const QString &userCode, const QString &oldPassword,
                       const QString &newPassword, const QString &confirmPassword)
{
    // An operator who never had a password confirms with an empty old one.
    const QVariant stored
        = conn.scalar(QStringLiteral("Select Password From JBUser Where UserCode=:c"),
                      {{QStringLiteral("c"), userCode}});
    const bool noPassword = !HasPassword(stored.toString());
    // The check is skipped only when no password is stored and the old one is blank. A typed old
    // password when none is stored, or a blank one against a stored password, goes through the
    // throttle and is refused below.
    if (!(noPassword && oldPassword.trimmed().isEmpty())) {
        // The old password is a password check like any other: through the throttle.
        const QString name = conn.scalar(QStringLiteral("Select UserName From JBUser Where "
                                                        "UserCode=:c"),
                                         {{QStringLiteral("c"), userCode}})
                                 .toString();
        // The throttle is keyed by user name, and admit returns a waiting message when it holds
        // the check back. passed is called only after a correct old password, never on the
        // refusals.
        PasswordThrottle throttle(conn);
        if (const QString wait = throttle.admit(name); !wait.isEmpty())
            return wait;
        if (noPassword || !CheckUserPassword(conn, userCode, oldPassword))
            return QStringLiteral("The old password you input is wrong!");
        throttle.passed(name);
    }
    // The comparison and the emptiness check use trimmed text, but the hash is made from
    // newPassword as typed, so surrounding spaces are part of the stored password.
    if (newPassword.trimmed() != confirmPassword.trimmed())
        return QStringLiteral("The new password and the confirm password are different!");
    if (newPassword.trimmed().isEmpty())
        return QStringLiteral("The password can not be empty!");
    const QString hash = HashPassword(newPassword);
    const int changed = conn.runCommand([&](Connection &c) {
        return c.execAffected(QStringLiteral("Update JBUser Set Password=:p Where UserCode=:c"),
                              {{QStringLiteral("p"), hash}, {QStringLiteral("c"), userCode}});
    });
    // A count other than 1 means no row with this UserCode was there to update.
    if (changed != 1)
        return QString::fromLatin1(RowGoneMessage);
    return {};
}

// in is not const because a new operator's UserNo is written back, so the caller sees the key that
// was given. The checks up to the hash need no database and refuse before any transaction.
QString SaveOperator(Connection &conn, OperatorInput &in)
{
    if (in.UserCode.trimmed().isEmpty())
        return QStringLiteral("The code can not be empty!");
    if (in.UserName.trimmed().isEmpty())
        return QStringLiteral("The name can not be empty");
    if (in.changePassword && in.Password.trimmed() != in.Confirm.trimmed())
        return QStringLiteral("The password is not consistent with the affirmed password!");
    // The hash is empty when the password is not being changed or is changed to blank. Either way
    // NULL is stored: on insert always, and on an edit only when changePassword is set.
    const QString hash = in.changePassword && !in.Password.trimmed().isEmpty()
        ? HashPassword(in.Password)
        : QString();
    try {
        conn.runCommand([&](Connection &c) {
            // An empty UserNo means a new operator. With width 3, a last UserNo of "041" gives
            // "042", and after "999" the numbers go on at four digits.
            if (in.UserNo.isEmpty()) {
                // The next number, taken under the key lock so two workstations never share it.
                in.UserNo = GetNextCode(c, QStringLiteral("JBUser"), QStringLiteral("UserNo"), 3);
                c.exec(
                    QStringLiteral(
                        "Insert Into JBUser(UserNo,UserCode,UserName,Password,StopFlag,SystemFlag) "
                        "Values(:no,:code,:name,:pw,:stop,0)"),
                    {{QStringLiteral("no"), in.UserNo},
                     {QStringLiteral("code"), in.UserCode.trimmed()},
                     {QStringLiteral("name"), in.UserName.trimmed()},
                     {QStringLiteral("pw"), hash.isEmpty() ? QVariant() : QVariant(hash)},
                     {QStringLiteral("stop"), in.StopFlag ? 1 : 0}});
                // This return only ends the lambda; the update branch below is for existing
                // operators.
                return;
            }
            // Decided on the stored rows: the operator may be gone, or be the last
            // administrator a workstation could still log in with.
            LockTableKeys(c, QStringLiteral("JBUser"));
            const bool administrator = IsAdministratorNo(c, in.UserNo);
            // Refused when stopping an administrator would leave no other active one. With two
            // active administrators, stopping one counts 1 other and passes; stopping the
            // remaining one counts 0 and is refused.
            if (administrator && in.StopFlag
                && c.scalar(QStringLiteral("Select COUNT(*) From JBUser Where SystemFlag=1 And "
                                           "COALESCE(StopFlag,0)=0 And UserNo<>:no"),
                            {{QStringLiteral("no"), in.UserNo}})
                        .toInt()
                    == 0)
                throw SaveRefused(QString::fromLatin1(LastAdministratorMessage));
            // An administrator's password may be changed but not cleared.
            if (administrator && in.changePassword && hash.isEmpty())
                throw SaveRefused(QString::fromLatin1(AdministratorPasswordMessage));
            // Zero rows updated means another workstation deleted the operator; the refusal
            // carries that message out.
            if (c.execAffected(QStringLiteral("Update JBUser Set UserCode=:code, UserName=:name, "
                                              "StopFlag=:stop Where UserNo=:no"),
                               {{QStringLiteral("no"), in.UserNo},
                                {QStringLiteral("code"), in.UserCode.trimmed()},
                                {QStringLiteral("name"), in.UserName.trimmed()},
                                {QStringLiteral("stop"), in.StopFlag ? 1 : 0}})
                != 1)
                throw SaveRefused(QString::fromLatin1(RowGoneMessage));
            if (in.changePassword)
                c.exec(QStringLiteral("Update JBUser Set Password=:pw Where UserNo=:no"),
                       {{QStringLiteral("no"), in.UserNo},
                        {QStringLiteral("pw"), hash.isEmpty() ? QVariant() : QVariant(hash)}});
        });
    } catch (const SaveRefused &e) {
        return e.text;
    } catch (const DbError &e) {
        // Only a real unique violation is told as a duplicate code; any other database error keeps
        // the server's message.
        if (e.isUniqueViolation())
            return QStringLiteral("saving data has failed. The same code exists!");
        return e.message();
    }
    return {};
}

// Administrators are refused before any transaction. The operator's rights rows go first in the
// same transaction as the operator row.
QString DeleteOperator(Connection &conn, const QString &userNo)
{
    if (IsAdministratorNo(conn, userNo))
        return QStringLiteral("System administrator's data can not be deleted!");
    try {
        const int deleted = conn.runCommand([&](Connection &c) {
            c.exec(QStringLiteral("Delete From XTOPRight Where UserNo=:no"),
                   {{QStringLiteral("no"), userNo}});
            return c.execAffected(QStringLiteral("Delete From JBUser Where UserNo=:no"),
                                  {{QStringLiteral("no"), userNo}});
        });
        if (deleted != 1)
            return QString::fromLatin1(RowGoneMessage);
    } catch (const DbError &) {
        // Any database error during the delete is reported as a business relation, and nothing is
        // deleted.
        return QStringLiteral("The data has set up the business relation, it can not be deleted.");
    }
    return {};
}

Condition LogCondition(Connection &conn, const LogSearch &s)
{
    Condition c;
    // The range is half-open. from and to on the same day give midnight of that day to midnight of
    // the next, so the whole day is included.
    c.sql = QStringLiteral("ActionDate >= :LogFrom And ActionDate < :LogTo");
    c.params.insert(QStringLiteral("LogFrom"), QDateTime(s.from, QTime(0, 0)));
    c.params.insert(QStringLiteral("LogTo"), QDateTime(s.to.addDays(1), QTime(0, 0)));
    const Dialect &d = conn.dialect();
    // A blank filter adds nothing. Otherwise it adds a case-insensitive contains match, and the
    // text's own wildcards are escaped, so "50%" matches a literal percent sign.
    const auto like = [&](const QString &column, const QString &text, const QString &name) {
        if (text.trimmed().isEmpty())
            return;
        c.sql += QStringLiteral(" And ") + d.likeCi(column, QLatin1Char(':') + name);
        c.params.insert(name,
                        QLatin1Char('%') + Dialect::escapeLike(text.trimmed()) + QLatin1Char('%'));
    };
    like(QStringLiteral("Computer"), s.computer, QStringLiteral("LogComputer"));
    like(QStringLiteral("ActionContent"), s.content, QStringLiteral("LogContent"));
    // The user filter matches the UserNo column, which holds the operator's name, as ClearLog's
    // own line shows.
    like(QStringLiteral("UserNo"), s.userName, QStringLiteral("LogUser"));
    return c;
}

// The delete and the line recording it share one transaction. The line is inserted after the
// delete, so it outlives the clear it reports. Returns the number of rows cleared.
int ClearLog(Connection &conn, const Session &session, const Condition &condition)
{
    return conn.runCommand([&](Connection &c) {
        const int cleared = DeleteRows(c, QStringLiteral("XTUserLog"), condition);
        c.exec(QStringLiteral("Insert Into XTUserLog(UserNo,ActionDate,Computer,ActionContent) "
                              "values(:u,:d,:c,:t)"),
               {{QStringLiteral("u"), session.UserName},
                {QStringLiteral("d"), GetServerTime(c)},
                {QStringLiteral("c"), GetLocalComputerName()},
                {QStringLiteral("t"), QStringLiteral("Clear log: %1 rows cleared").arg(cleared)}});
        return cleared;
    });
}

QList<RightType> P_GroupRight(Connection &conn, const QString &groupCode)
{
    QList<RightType> out;
    // Groups are matched on the first four characters of AutoCode. A groupCode of "00010002" uses
    // "0001" and takes rights from every group under that top-level group, and Distinct merges
    // rights found in several groups. The last field is true when SysFlag is 1.
    Query q
        = conn.exec(QStringLiteral("Select Distinct r.RightTypeNo, r.AsRightName, r.RightTypeName, "
                                   "COALESCE(r.SysFlag,0) From XTGroupRight g "
                                   "Join XTSysRight r On g.RightTypeNo=r.RightTypeNo "
                                   "Join XTModuleGroup m On g.GroupNo=m.GroupNo "
                                   "Where substr(m.AutoCode,1,4)=:code Order By r.RightTypeNo"),
                    {{QStringLiteral("code"), groupCode.left(4)}});
    while (q.next())
        out << RightType {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                          q.value(3).toInt() == 1};
    return out;
}

QList<ModuleEntry> P_IniModuleName(Connection &conn, const QString &userNo,
                                   const QString &autoCodePrefix)
{
    QList<ModuleEntry> out;
    // The prefix is escaped and followed by %, so it takes every group whose AutoCode begins with
    // it; an empty prefix takes all. The third field is true when the operator holds any right on
    // the module.
    Query q = conn.exec(
        QStringLiteral(
            "Select m.ModuleId, m.ModuleName, "
            "(Select COUNT(*) From XTOPRight o Where o.UserNo=:u And o.ModuleID=m.ModuleId) "
            "From XTModule m Join XTModuleGroup g On m.GroupNo=g.GroupNo "
            "Where g.AutoCode LIKE :prefix ESCAPE '\\' Order By g.AutoCode, m.ModuleId"),
        {{QStringLiteral("u"), userNo},
         {QStringLiteral("prefix"), Dialect::escapeLike(autoCodePrefix) + QLatin1Char('%')}});
    while (q.next())
        out << ModuleEntry {q.value(0).toString(), q.value(1).toString(), q.value(2).toInt() > 0};
    return out;
}

QStringList OperatorRightTypes(Connection &conn, const QString &userNo, const QString &moduleId)
{
    QStringList out;
    Query q = conn.exec(
        QStringLiteral("Select RightTypeNo From XTOPRight Where UserNo=:u And ModuleID=:m "
                       "Order By RightTypeNo"),
        {{QStringLiteral("u"), userNo}, {QStringLiteral("m"), moduleId}});
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Each module gets the same right list. An empty moduleIds list writes nothing.
void SaveOperatorRights(Connection &conn, const QString &userNo, const QStringList &moduleIds,
                        const QStringList &rightTypeNos)
{
    QList<std::pair<QString, QStringList>> sets;
    for (const QString &module : moduleIds)
        sets.append({module, rightTypeNos});
    SaveOperatorRightSets(conn, userNo, sets);
}

void SaveOperatorRightSets(Connection &conn, const QString &userNo,
                           const QList<std::pair<QString, QStringList>> &moduleRights)
{
    conn.runCommand([&](Connection &c) {
        QStringList views;
        // View rights are the XTSysRight rows with SysFlag 1, read in RightTypeNo order, so the
        // first one is the lowest number.
        Query v = c.exec(QStringLiteral(
            "Select RightTypeNo From XTSysRight Where SysFlag=1 Order By RightTypeNo"));
        while (v.next())
            views << v.value(0).toString();
        // The insert is prepared once and reused for every module and right.
        Statement insert(c,
                         QStringLiteral("Insert into XTOPRight(UserNo,RightTypeNo,ModuleID) "
                                        "values(:UserNo,:RightTypeNo,:ModuleID)"));
        for (const auto &[module, given] : moduleRights) {
            QStringList rights = given;
            rights.removeDuplicates();
            // Any right brings the view right with it.
            const bool hasView = std::any_of(rights.cbegin(), rights.cend(),
                                             [&](const QString &r) { return views.contains(r); });
            // With views ["01"] and a given list of ["03","03"], the module ends with ["01","03"].
            // An empty list stays empty, which removes every right on that module.
            if (!rights.isEmpty() && !hasView && !views.isEmpty())
                rights.prepend(views.first());
            // Each listed module is replaced whole, first deleted and then inserted. Modules not
            // in the list keep their rows.
            c.exec(QStringLiteral("delete from XTOPRight where UserNo=:u and ModuleID=:m"),
                   {{QStringLiteral("u"), userNo}, {QStringLiteral("m"), module}});
            for (const QString &right : std::as_const(rights))
                insert.execValues({userNo, right, module});
        }
    });
}

} // namespace vorta
