#include "core/login.h"

#include "platform/datafield.h"

#include "core/dbroutines.h"

#include "core/password.h"
#include "core/rights.h"
#include "core/userlog.h"

#include <algorithm>

namespace vorta {

namespace {

// After the third wrong password in a row for a name, each attempt waits 1, 2, 4 and at most
// 8 seconds after the last failure. The count is kept in the book, so every workstation and
// vortactl share it. A book of an older version without the table is not throttled.
constexpr int FreeAttempts = 3;
constexpr int MaxWaitSeconds = 8;

int waitSeconds(int failures)
{
    if (failures < FreeAttempts)
        return 0;
    return std::min(1 << std::min(failures - FreeAttempts, 4), MaxWaitSeconds);
}

bool throttled(Connection &book)
{
    return !book.tableColumns(QStringLiteral("XTLoginFailure")).isEmpty();
}

// Seconds still to wait before the name may try again; 0 when it may.
int secondsToWait(Connection &book, const QString &key)
{
    QSqlQuery q = book.exec(QStringLiteral("Select Failures, LastFailure From XTLoginFailure "
                                           "Where UserName=:n"),
                            {{QStringLiteral("n"), key}});
    if (!q.next())
        return 0;
    const QDateTime last = coerceValue(q.value(1), FieldType::DateTime).toDateTime();
    if (!last.isValid())
        return 0;
    const qint64 left = GetServerTime(book).secsTo(last.addSecs(waitSeconds(q.value(0).toInt())));
    return left > 0 ? int(left) : 0;
}

void noteFailure(Connection &book, const QString &key)
{
    book.runCommand([&](Connection &c) {
        c.exec(QStringLiteral("Insert Into XTLoginFailure(UserName, Failures, LastFailure) "
                              "Values(:n, 1, :t) On Conflict(UserName) Do Update Set "
                              "Failures=XTLoginFailure.Failures+1, LastFailure=:t"),
               {{QStringLiteral("n"), key}, {QStringLiteral("t"), GetServerTime(c)}});
    });
}

} // namespace

LoginCheck CheckLogin(Connection &book, const QString &name, const QString &password)
{
    LoginCheck result;
    const QString key = name.trimmed().toLower();
    const bool counted = throttled(book);
    if (counted) {
        if (const int wait = secondsToWait(book, key)) {
            result.message = QStringLiteral("Too many wrong passwords for %1: please wait %2 "
                                            "seconds and try again.")
                                 .arg(name.trimmed())
                                 .arg(wait);
            return result;
        }
    }
    QList<std::pair<Operator, QString>> candidates;
    {
        QSqlQuery q
            = book.exec(QStringLiteral("Select UserNo, UserCode, UserName, Password From JBUser "
                                       "Where COALESCE(StopFlag,0)=0 And UserName=:name "
                                       "Order By UserNo"),
                        {{QStringLiteral("name"), name.trimmed()}});
        while (q.next()) {
            Operator op {q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
            candidates.append({op, q.value(3).toString()});
        }
    }
    if (candidates.isEmpty()) {
        result.message = QString::fromLatin1(WrongUserMessage);
        return result;
    }
    for (auto &[op, stored] : candidates) {
        if (!VerifyPassword(stored, password))
            continue;
        op.mustSetPassword = !HasPassword(stored);
        if (HasPassword(stored) && !IsPasswordHash(stored)) {
            const QString hash = HashPassword(password);
            book.runCommand([&](Connection &c) {
                c.exec(QStringLiteral(
                           "Update JBUser Set Password=:hash Where UserNo=:no And Password=:old"),
                       {{QStringLiteral("hash"), hash},
                        {QStringLiteral("no"), op.UserNo},
                        {QStringLiteral("old"), stored}});
            });
        }
        if (counted)
            book.runCommand([&](Connection &c) {
                c.exec(QStringLiteral("Delete From XTLoginFailure Where UserName=:n"),
                       {{QStringLiteral("n"), key}});
            });
        result.ok = true;
        result.op = op;
        return result;
    }
    if (counted)
        noteFailure(book, key);
    result.message = QString::fromLatin1(WrongPasswordMessage);
    return result;
}

void ApplyLogin(Connection &book, Session &session, const Operator &op)
{
    session.UserNo = op.UserNo;
    session.UserCode = op.UserCode;
    session.UserName = op.UserName;
    const Condition clients = ClientRightCondition(book, op.UserNo, op.UserCode);
    session.ClientRightFilter = clients.sql;
    session.ClientRightParams = clients.params;
    if (!session.OrgDptNo.isEmpty())
        WriteUserLog(book, session.UserName, QStringLiteral("Log on system"));
}

QString ConfirmAdministrator(Connection &book, const QString &nameIn, const QString &password)
{
    const QString name = nameIn.trimmed();
    QSqlQuery q
        = book.exec(QStringLiteral("Select Password, StopFlag From JBUser Where UserName=:name "
                                   "And SystemFlag=1 Order By UserNo"),
                    {{QStringLiteral("name"), name}});
    bool any = false;
    while (q.next()) {
        any = true;
        const QString stored = q.value(0).toString();
        if (!HasPassword(stored))
            continue; // an administrator without a password confirms nothing
        if (VerifyPassword(stored, password)) {
            if (q.value(1).toInt() == 1)
                return QStringLiteral("该用户帐号已停止！请与系统管理员联系");
            return {};
        }
    }
    if (!any)
        return QStringLiteral("Olny administrator can do it!");
    return QString::fromLatin1(WrongPasswordMessage);
}

static QStringList names(Connection &book, const QString &sql)
{
    QStringList out;
    QSqlQuery q = book.exec(sql);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QStringList AdministratorNames(Connection &book)
{
    return names(book,
                 QStringLiteral("Select UserName From JBUser Where SystemFlag=1 Order By UserNo"));
}

QStringList OperatorNames(Connection &book)
{
    return names(book, QStringLiteral("Select UserName From JBUser Order By UserNo"));
}

bool SetUserPassword(Connection &book, const QString &userNo, const QString &password)
{
    if (password.trimmed().isEmpty())
        return false;
    const QString hash = HashPassword(password);
    return book.runCommand([&](Connection &c) {
        return c.execAffected(QStringLiteral("Update JBUser Set Password=:hash Where UserNo=:no"),
                              {{QStringLiteral("hash"), hash}, {QStringLiteral("no"), userNo}})
            == 1;
    });
}

} // namespace vorta
