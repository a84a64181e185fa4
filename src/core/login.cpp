/*
 * Checks operator passwords and sets up the logged-in operator. Every check first asks a
 * PasswordThrottle, whose count per book and lower-cased name sits in the registry table
 * XTPasswordThrottle: admit records the try as a failure under a row lock and refuses while the
 * wait is running, and passed deletes the row once a password verifies. CheckLogin and
 * ConfirmAdministrator follow that order; ApplyLogin then fills the session, and the remaining
 * functions list names or store a new hashed password.
 */
#include "core/login.h"

#include "platform/datafield.h"

#include "core/dbroutines.h"

#include "core/password.h"
#include "core/rights.h"
#include "core/userlog.h"

#include <algorithm>

namespace vorta {

namespace {

constexpr int FreeAttempts = 3;
constexpr int MaxWaitSeconds = 8;

// Wait after a count of recorded failures: 0 below three, then 1 << (failures-3) capped at 8, so 3
// gives 1, 4 gives 2, 5 gives 4, and 6 or more give 8 seconds.
int waitSeconds(int failures)
{
    if (failures < FreeAttempts)
        return 0;
    return std::min(1 << std::min(failures - FreeAttempts, 4), MaxWaitSeconds);
}

QString waitMessage(const QString &name, qint64 seconds)
{
    return QStringLiteral("Too many wrong passwords for %1: please wait %2 seconds and try again.")
        .arg(name.trimmed())
        .arg(seconds);
}

} // namespace

PasswordThrottle::PasswordThrottle(Connection &book)
    : m_profile(book.profile())
    , m_dbName(book.databaseName())
{ }

PasswordThrottle::PasswordThrottle(Connection &registry, const QString &dbName)
    : m_registry(&registry)
    , m_profile(registry.profile())
    , m_dbName(dbName)
{ }

PasswordThrottle::~PasswordThrottle() = default;

Connection &PasswordThrottle::registry()
{
    // Without a registry given, the first use opens a connection of its own to the profile's MSDB
    // and keeps it for later calls.
    if (!m_registry) {
        m_own = std::make_unique<Connection>(QStringLiteral("Throttle"));
        m_own->open(m_profile, QStringLiteral("MSDB"));
        m_registry = m_own.get();
    }
    return *m_registry;
}

QString PasswordThrottle::key(const QString &name) const
{
    // Lower-cased book name and trimmed, lower-cased operator name, so "Book1" and " Admin " give
    // "book1/admin" whatever the letter case typed.
    return m_dbName.toLower() + QLatin1Char('/') + name.trimmed().toLower();
}

QString PasswordThrottle::admit(const QString &name)
{
    const QString k = key(name);
    return registry().runCommand([&](Connection &c) -> QString {
        // The row first, so that every try of this name waits here for the one before it.
        c.exec(QStringLiteral("Insert Into XTPasswordThrottle(ThrottleKey, Failures) Values(:k, "
                              "0) On Conflict(ThrottleKey) Do Nothing"),
               {{QStringLiteral("k"), k}});
        // The row is read under the dialect's row lock, so the check and the increment below
        // happen as one locked step.
        Query q = c.exec(QStringLiteral("Select Failures, LastFailure From "
                                        "XTPasswordThrottle Where ThrottleKey=:k%1")
                             .arg(c.dialect().forUpdate()),
                         {{QStringLiteral("k"), k}});
        q.next();
        const int failures = q.value(0).toInt();
        const QDateTime last = coerceValue(q.value(1), FieldType::DateTime).toDateTime();
        q.finish();
        const QDateTime now = GetServerTime(c);
        // A fresh row has no LastFailure and no wait. Example: 4 failures give a 2 second wait; a
        // last failure at 10:00:00 and server time 10:00:01 leave 1 second, so the try is refused,
        // and a refused try is not counted.
        if (last.isValid()) {
            const qint64 left = now.secsTo(last.addSecs(waitSeconds(failures)));
            if (left > 0)
                return waitMessage(name, left);
        }
        // Counted as wrong until it proves right.
        c.exec(QStringLiteral("Update XTPasswordThrottle Set Failures=Failures+1, LastFailure=:t "
                              "Where ThrottleKey=:k"),
               {{QStringLiteral("k"), k}, {QStringLiteral("t"), now}});
        return QString();
    });
}

void PasswordThrottle::passed(const QString &name)
{
    const QString k = key(name);
    registry().runCommand([&](Connection &c) {
        // Deleting the row resets both the count and the last failure time.
        c.exec(QStringLiteral("Delete From XTPasswordThrottle Where ThrottleKey=:k"),
               {{QStringLiteral("k"), k}});
    });
}

LoginCheck CheckLogin(Connection &book, const QString &name, const QString &password)
{
    LoginCheck result;
    PasswordThrottle throttle(book);
    if (const QString wait = throttle.admit(name); !wait.isEmpty()) {
        result.message = wait;
        return result;
    }
    // Rows are read into a list first, so the query is done before any update runs on the book.
    QList<std::pair<Operator, QString>> candidates;
    {
        Query q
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
        // Candidates are tried in UserNo order; the first whose stored password verifies wins.
        if (!VerifyPassword(stored, password))
            continue;
        op.mustSetPassword = !HasPassword(stored);
        // A clear stored password is rehashed; the update also matches the old value, so a
        // password changed meanwhile is left alone.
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
        throttle.passed(name);
        result.ok = true;
        result.op = op;
        return result;
    }
    // The count admit added stays, so repeated wrong passwords lengthen the wait.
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
    // The log line is written only when the session already has an OrgDptNo.
    if (!session.OrgDptNo.isEmpty())
        WriteUserLog(book, session.UserName, QStringLiteral("Log on system"));
}

QString ConfirmAdministrator(Connection &book, const QString &nameIn, const QString &password,
                             PasswordThrottle *given)
{
    const QString name = nameIn.trimmed();
    std::unique_ptr<PasswordThrottle> own;
    // own keeps a throttle made here alive until return; a given one stays the caller's.
    PasswordThrottle &throttle = given ? *given : *(own = std::make_unique<PasswordThrottle>(book));
    if (const QString wait = throttle.admit(name); !wait.isEmpty())
        return wait;
    Query q = book.exec(QStringLiteral("Select Password, StopFlag From JBUser Where UserName=:name "
                                       "And SystemFlag=1 Order By UserNo"),
                        {{QStringLiteral("name"), name}});
    bool any = false;
    // Every administrator row of the name is tried in UserNo order; one without a password is
    // skipped.
    while (q.next()) {
        any = true;
        const QString stored = q.value(0).toString();
        if (!HasPassword(stored))
            continue; // an administrator without a password confirms nothing
        if (VerifyPassword(stored, password)) {
            throttle.passed(name);
            // The count is cleared before the StopFlag check, so a stopped administrator with the
            // right password gets the stopped refusal without further waits.
            if (q.value(1).toInt() == 1)
                return QStringLiteral("该用户帐号已停止！请与系统管理员联系");
            return {};
        }
    }
    // No administrator of that name gets its own refusal; the try was still counted by admit.
    if (!any)
        return QStringLiteral("Olny administrator can do it!");
    return QString::fromLatin1(WrongPasswordMessage);
}

static QStringList names(Connection &book, const QString &sql)
{
    QStringList out;
    Query q = book.exec(sql);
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
    // A blank or whitespace-only password is refused; any other is hashed as given, spaces
    // included.
    if (password.trimmed().isEmpty())
        return false;
    const QString hash = HashPassword(password);
    return book.runCommand([&](Connection &c) {
        // True only when exactly one row had that UserNo.
        return c.execAffected(QStringLiteral("Update JBUser Set Password=:hash Where UserNo=:no"),
                              {{QStringLiteral("hash"), hash}, {QStringLiteral("no"), userNo}})
            == 1;
    });
}

} // namespace vorta
