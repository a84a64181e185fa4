/*
 * Loads, checks and saves the single company row in JBOrgan. SaveOrgan runs CheckOrgan first, then
 * in one book transaction refuses a changed organisation code once business data exists, replaces
 * the table's content with the new row and writes the code to the registry's account row. The
 * session's code is updated only after all of that succeeds.
 */
#include "masterdata/organ.h"

#include "core/numbering.h"
#include "core/session.h"
#include "platform/connection.h"
#include "platform/dberror.h"

#include <QSqlQuery>

namespace vorta {

// Reads only the first row by OrganNO; an empty table gives a record whose fields are all empty.
OrganRecord LoadOrgan(Connection &book)
{
    OrganRecord r;
    Query q = book.exec(QStringLiteral("SELECT OrganNO,OrganCode,OrganName,Telephone,Fax,"
                                       "LegMan,Address,Email,Url,Memo FROM JBOrgan "
                                       "ORDER BY OrganNO"));
    // The value order follows the SELECT's column order and OrganRecord's field order, so adding a
    // column means changing both.
    if (q.next())
        r = {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
             q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
             q.value(6).toString(), q.value(7).toString(), q.value(8).toString(),
             q.value(9).toString()};
    return r;
}

QString CheckOrgan(const OrganRecord &o)
{
    if (o.organNo.trimmed().isEmpty())
        return QStringLiteral("The Code of the company can not be empty!");
    if (o.organCode.trimmed().isEmpty())
        return QStringLiteral("The COrgan ID can not be empty!");
    if (o.organName.trimmed().isEmpty())
        return QStringLiteral("The Name of the company can not be empty!");
    const QString code = o.organCode.trimmed();
    // The code must be exactly four digits, must not start with 0 and must be below 2000: "1234"
    // passes, "0123" fails on the leading zero and "2001" fails the range, so only 1000 to 1999
    // are accepted.
    if (code.size() != 4)
        return QStringLiteral("机构标志应为4位数！");
    if (!IsDigits(code))
        return QStringLiteral("机构标志应为4位数！");
    if (code.startsWith(QLatin1Char('0')))
        return QStringLiteral("机构标志第一位数不能为0 ！");
    if (code.toInt() >= 2000)
        return QStringLiteral("The Organ Id can not be greater than 1999!");
    return {};
}

bool OrganCodeLocked(Connection &book)
{
    // The code counts as locked as soon as the view V_CheckUsedFlag yields any row.
    return book.exec(QStringLiteral("SELECT 1 FROM V_CheckUsedFlag LIMIT 1")).next();
}

QString SaveOrgan(Connection &book, Connection &registry, Session &session, const OrganRecord &o)
{
    const QString problem = CheckOrgan(o);
    if (!problem.isEmpty())
        return problem;
    const QString code = o.organCode.trimmed();
    try {
        book.runCommand([&](Connection &c) {
            // A locked code may still be saved unchanged, or when the session has no code yet.
            // With session code 1001, business data present and 1002 typed, the save is refused.
            if (OrganCodeLocked(c) && code != session.OrgDptNo && !session.OrgDptNo.isEmpty())
                throw DbError(DbError::Kind::Usage,
                              QStringLiteral("the book already holds business data, so the "
                                             "organisation code stays %1")
                                  .arg(session.OrgDptNo));
            const Params p {{QStringLiteral("no"), o.organNo.trimmed()},
                            {QStringLiteral("code"), code},
                            {QStringLiteral("name"), o.organName.trimmed()},
                            {QStringLiteral("tel"), o.telephone},
                            {QStringLiteral("fax"), o.fax},
                            {QStringLiteral("leg"), o.legMan},
                            {QStringLiteral("addr"), o.address},
                            {QStringLiteral("mail"), o.email},
                            {QStringLiteral("url"), o.url},
                            {QStringLiteral("memo"), o.memo}};
            // The delete comes before the insert so the table keeps exactly one row.
            c.exec(QStringLiteral("DELETE FROM JBOrgan"));
            c.exec(QStringLiteral("INSERT INTO JBOrgan(OrganNO,OrganCode,OrganName,Telephone,"
                                  "Fax,LegMan,Address,Email,Url,Memo) VALUES(:no,:code,:name,"
                                  ":tel,:fax,:leg,:addr,:mail,:url,:memo)"),
                   p);
            // The registry is another database: its row is written last, so a failure
            // there still rolls the book back.
            registry.exec(
                QStringLiteral("UPDATE AccountInfo SET OrgDptNo=:code WHERE "
                               "AccountNo=:n"),
                {{QStringLiteral("code"), code}, {QStringLiteral("n"), session.AccountNo}});
        });
    } catch (const DbError &e) {
        // Any DbError from the transaction, including the refusal above, reaches the caller as
        // this message.
        return QStringLiteral("Saving has failed: ") + e.message();
    }
    // The session changes only after the transaction succeeded, so a failed save leaves its code
    // as it was.
    session.OrgDptNo = code;
    return {};
}

} // namespace vorta
