#include "core/numbering.h"

#include "core/dbroutines.h"
#include "core/session.h"
#include "platform/connection.h"
#include "platform/datafield.h"
#include "platform/sqlparams.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace vorta {

namespace {

QString padded(qint64 value, int width)
{
    // A serial already as long as the width is written in full, never cut.
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

struct BillRow
{
    bool found = false;
    QString preNo;
    qint64 orderNo = 0;
    qint64 billLine = 0;
    QDateTime billDate;
};

BillRow readRow(Query &q)
{
    BillRow row;
    if (q.next()) {
        const QSqlRecord r = q.record();
        // Each style reads only its own columns.
        const auto value = [&](const char *name) {
            const int i = r.indexOf(QLatin1String(name));
            return i < 0 ? QVariant() : q.value(i);
        };
        row.found = true;
        row.preNo = value("PreNo").toString();
        row.orderNo = value("OrderNo").toLongLong();
        row.billLine = value("BillLine").toLongLong();
        row.billDate = coerceValue(value("BillDate"), FieldType::DateTime).toDateTime();
    }
    // An UPDATE … RETURNING holds its write until the statement ends.
    q.finish();
    return row;
}

// Runs fn alone when no transaction is open, or inside the caller's.
template<typename F> BillRow onBillRow(Connection &book, F &&fn)
{
    return book.runCommand([&](Connection &c) { return fn(c); });
}

// Empty when the number would have to lose its prefix: two kinds could then issue the same
// number.
QString dateNumber(const QString &preNo, const QDate &date, qint64 serial)
{
    // Past 9,999 bills of one kind in a day the number keeps within 17 characters and ends
    // with its serial: first the century goes, then (with no prefix) the dash.
    const QString serialText = padded(serial, 4);
    QString number
        = preNo + date.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-') + serialText;
    if (number.size() > 17)
        number = preNo + date.toString(QStringLiteral("yyMMdd")) + QLatin1Char('-') + serialText;
    if (number.size() > 17 && !preNo.isEmpty())
        return {};
    if (number.size() > 17)
        number = date.toString(QStringLiteral("yyMMdd")) + serialText;
    return number;
}

QString prefixTooLong(const QString &preNo, const QString &kind)
{
    return QStringLiteral("The prefix \"%1\" of the bill kind %2 leaves no room for the date "
                          "and serial in a bill number of at most 17 characters. Please "
                          "shorten it.")
        .arg(preNo, kind);
}

} // namespace

bool IsDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar ch : text)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    return true;
}

QString GetBillNo(Connection &book, const Session &session, const QString &kind, int take,
                  QString *error)
{
    return session.GetBillType != 0 ? GetSerialBillNo(book, session, kind, take, error)
                                    : GetDateBillNo(book, kind, take, error);
}

QString GetSerialBillNo(Connection &book, const Session &session, const QString &kind, int take,
                        QString *error)
{
    const Params params {{QStringLiteral("kind"), kind}};
    const BillRow row = onBillRow(book, [&](Connection &c) {
        Query q = take == 1
            ? c.exec(QStringLiteral("UPDATE JBBill SET OrderNo=COALESCE(OrderNo,0)+1 "
                                    "WHERE BillName=:kind RETURNING PreNo,OrderNo"),
                     params)
            : c.exec(QStringLiteral("SELECT PreNo,COALESCE(OrderNo,0)+1 AS OrderNo "
                                    "FROM JBBill WHERE BillName=:kind"),
                     params);
        return readRow(q);
    });
    if (!row.found) {
        setError(error, QString::fromLatin1(BillKindMissingMessage));
        return {};
    }
    const int width = std::clamp(session.OrderNoLength, 1, 12);
    return session.OrgDptNo + row.preNo + padded(row.orderNo, width);
}

QString GetDateBillNo(Connection &book, const QString &kind, int take, QString *error)
{
    const QDateTime today(GetServerTime(book).date(), QTime(0, 0));
    const Params params {{QStringLiteral("kind"), kind}, {QStringLiteral("today"), today}};
    // A day's serial continues while the row's date is today or later, and starts again at 1
    // on a new day; a number never carries a date earlier than the last one issued.
    // A date that cannot be read counts as another day, so the serial starts again.
    const QString sameDay = QStringLiteral("(%1 AND BillDate>=:today)")
                                .arg(book.dialect().readableTimestamp(QStringLiteral("BillDate")));
    const QString next
        = QStringLiteral("CASE WHEN %1 THEN COALESCE(BillLine,0)+1 ELSE 1 END").arg(sameDay);
    const QString date = QStringLiteral("CASE WHEN %1 THEN BillDate ELSE :today END").arg(sameDay);
    const auto number = [&](const BillRow &row) {
        return dateNumber(row.preNo, row.billDate.isValid() ? row.billDate.date() : today.date(),
                          row.billLine);
    };
    const auto look = [&](Connection &c) {
        Query q = c.exec(QStringLiteral("SELECT PreNo,%1 AS BillLine,%2 AS BillDate FROM "
                                        "JBBill WHERE BillName=:kind")
                             .arg(next, date),
                         params);
        return readRow(q);
    };
    // A prefix too long for the number refuses before any number is taken.
    BillRow row = onBillRow(book, look);
    if (row.found && take == 1 && !number(row).isEmpty())
        row = onBillRow(book, [&](Connection &c) {
            Query q = c.exec(QStringLiteral("UPDATE JBBill SET BillLine=%1,BillDate=%2 WHERE "
                                            "BillName=:kind RETURNING PreNo,BillLine,BillDate")
                                 .arg(next, date),
                             params);
            return readRow(q);
        });
    if (!row.found) {
        setError(error, QString::fromLatin1(BillKindMissingMessage));
        return {};
    }
    const QString result = number(row);
    if (result.isEmpty())
        setError(error, prefixTooLong(row.preNo, kind));
    return result;
}

void LockTableKeys(Connection &book, const QString &table)
{
    const QString sql = book.dialect().keyLockSql();
    if (book.inTransaction() && !sql.isEmpty())
        book.exec(sql, {{QStringLiteral("lockName"), table.toLower()}});
}

QString GetTableSerial(Connection &book, const QString &organCode, const QString &table,
                       const QString &keyColumn, int width, QString *error)
{
    if (width > 6) {
        setError(error, QStringLiteral("表序号超过6位"));
        return {};
    }
    width = std::max(width, 1);
    requireIdentifier(table);
    requireIdentifier(keyColumn);
    LockTableKeys(book, table);
    // The last key of this organisation code and width. Keys of one length compare as text
    // as they do as numbers, so the key's own index finds it without reading the table.
    const QString lowest = organCode + QString(width, QLatin1Char('0'));
    const QString highest = organCode + QString(width, QLatin1Char('9'));
    const QVariant last = book.scalar(
        QStringLiteral("SELECT %1 FROM %2 WHERE %1>=:lo AND %1<=:hi AND LENGTH(%1)=:len AND %3 "
                       "ORDER BY %1 DESC LIMIT 1")
            .arg(keyColumn, table, book.dialect().digitsOnly(keyColumn)),
        {{QStringLiteral("lo"), lowest},
         {QStringLiteral("hi"), highest},
         {QStringLiteral("len"), int(lowest.size())}});
    if (last.isNull())
        return organCode + padded(1, width);
    const qint64 next = last.toString().mid(organCode.size()).toLongLong() + 1;
    if (QString::number(next).size() > width) {
        setError(
            error,
            QStringLiteral("Every key of %1 with this organisation code is taken.").arg(table));
        return {};
    }
    return organCode + padded(next, width);
}

QString GetNextCode(Connection &book, const QString &table, const QString &codeColumn, int width)
{
    requireIdentifier(table);
    requireIdentifier(codeColumn);
    width = std::max(width, 1);
    LockTableKeys(book, table);
    // Among codes of one width and digits only, the largest text is the largest number;
    // reading down the code's index from the top finds it at once.
    const QVariant max = book.scalar(
        QStringLiteral("SELECT %1 FROM %2 WHERE %1>=:lo AND %1<=:hi AND LENGTH(%1)=:width AND "
                       "%3 ORDER BY %1 DESC LIMIT 1")
            .arg(codeColumn, table, book.dialect().digitsOnly(codeColumn)),
        {{QStringLiteral("lo"), QString(width, QLatin1Char('0'))},
         {QStringLiteral("hi"), QString(width, QLatin1Char('9'))},
         {QStringLiteral("width"), width}});
    if (max.isNull())
        return padded(1, width);
    const QString next = padded(max.toString().toLongLong() + 1, width);
    if (next.size() == width || width >= 18)
        return next;
    // The width is used up: the codes go on one digit wider, after the ones already there,
    // rather than handing out the same wider code again and again.
    const QString wider = GetNextCode(book, table, codeColumn, width + 1);
    return wider.toLongLong() > next.toLongLong() ? wider : next;
}

qint64 GetMaxNumber(Connection &book, const QString &table, const QString &column)
{
    requireIdentifier(table);
    requireIdentifier(column);
    return book
        .scalar(QStringLiteral("SELECT MAX(CAST(%1 AS BIGINT)) FROM %2 WHERE %3")
                    .arg(column, table, book.dialect().digitsOnly(column)))
        .toLongLong();
}

qint64 GetMaxValue(Connection &book, const QString &table, const QString &column)
{
    requireIdentifier(table);
    requireIdentifier(column);
    return book.scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(column, table)).toLongLong();
}

} // namespace vorta
