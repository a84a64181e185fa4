/*
 * Saves, deletes and loads rows of master tables and of their type trees, each table described by
 * a MasterTable or TypeTable. SaveMasterRow filters and checks the values, then in one runCommand
 * locks the table's keys, fills code, DownLogNo and key, writes the row, runs the caller's extra
 * step and logs it; refusals travel as SaveRefused and server errors as DbError, and both become
 * messages. Type rows form a tree through a parent column and an AutoCode path built from their
 * ancestors' keys. Delete functions turn foreign key violations into a refusal that the row is
 * still in use.
 */
#include "core/mastertable.h"

#include "core/numbering.h"
#include "core/session.h"
#include "core/userlog.h"
#include "platform/connection.h"
#include "platform/dberror.h"
#include "platform/numbers.h"
#include "platform/sqlparams.h"

#include <QSqlQuery>

namespace vorta {

namespace {

// Flags are the integer columns that are NOT NULL with a default: every query compares
// them, so an empty one is saved as 0.
bool isFlag(const ColumnInfo &c)
{
    // Any type name containing "int" counts, e.g. a NOT NULL int4 column with default 0.
    return c.notNull && !c.defaultValue.isNull() && c.type.contains(QLatin1String("int"));
}

void writeLog(Connection &c, const Session &s, const QString &text)
{
    QString error;
    // A failed log throws inside the command, so SaveMasterRow reports the save as refused with
    // the log's error.
    if (!WriteUserLog(c, s.UserName, text, &error))
        throw SaveRefused(error);
}

} // namespace

SaveResult SaveMasterRow(Connection &book, const Session &session, const MasterTable &t,
                         QVariantMap values, const QString &keyIn,
                         const std::function<void(Connection &, const QString &)> &more)
{
    SaveResult result;
    requireIdentifier(t.table);
    requireIdentifier(t.keyColumn);
    const bool adding = keyIn.isEmpty();
    // Keys that are not plain come from GetTableSerial with the session's OrgDptNo, so adding
    // without one is refused before anything runs.
    if (adding && !t.plainKey && session.OrgDptNo.isEmpty()) {
        result.message = QString::fromUtf8(NoOrganCodeMessage);
        return result;
    }
    // The key is never taken from values: it is keyIn, or a new one made below.
    values.remove(t.keyColumn);
    // Only the columns the open book's table has are written: a list's joined names stay
    // behind, and so do columns a book of an older version lacks.
    if (!book.tableColumns(t.table).isEmpty())
        for (auto it = values.begin(); it != values.end();) {
            const ColumnInfo *column = book.tableColumn(t.table, it.key());
            if (!column) {
                it = values.erase(it);
                continue;
            }
            // A null flag becomes 0; a numeric column's value must pass NumberRefusal, whose text
            // ends the save with a full stop added.
            if (isFlag(*column) && it.value().isNull())
                it.value() = 0;
            if (IsNumericColumn(*column)) {
                const QString why = NumberRefusal(it.value(), it.key());
                if (!why.isEmpty()) {
                    result.message = why + QLatin1Char('.');
                    return result;
                }
            }
            ++it;
        }
    try {
        book.runCommand([&](Connection &c) {
            // Every value taken from the table's maxima below is decided under its lock.
            LockTableKeys(c, t.table);
            QVariantMap row = values;
            QString key = keyIn;
            // A blank code is replaced by the table's next code, but only when the table has a
            // code column and a width above 0.
            if (!t.codeColumn.isEmpty() && t.codeWidth > 0
                && row.value(t.codeColumn).toString().trimmed().isEmpty())
                row.insert(t.codeColumn, GetNextCode(c, t.table, t.codeColumn, t.codeWidth));
            // DownLogNo becomes the table's maximum plus one on every add and modify, when the
            // table has the column.
            if (c.tableColumn(t.table, QStringLiteral("DownLogNo")))
                row.insert(QStringLiteral("DownLogNo"),
                           GetMaxValue(c, t.table, QStringLiteral("DownLogNo")) + 1);
            // Plain keys are the highest number plus one, e.g. 41 gives "42"; other keys are the
            // organ's next serial of keyWidth, and an empty serial refuses the save with its
            // error. A modify keeps keyIn.
            if (adding && t.plainKey) {
                key = QString::number(GetMaxNumber(c, t.table, t.keyColumn) + 1);
            } else if (adding) {
                QString error;
                key = GetTableSerial(c, session.OrgDptNo, t.table, t.keyColumn, t.keyWidth, &error);
                if (key.isEmpty())
                    throw SaveRefused(error);
            }
            // QVariantMap keys come sorted, so with Code and Name the SQL is INSERT INTO
            // T(K,Code,Name) VALUES(:key,:v0,:v1) or UPDATE T SET Code=:v0,Name=:v1 WHERE K=:key.
            QStringList columns = row.keys();
            // Column names are pasted into the SQL text, so each must pass requireIdentifier; only
            // the values are bound.
            for (const QString &column : columns)
                requireIdentifier(column);
            Params params;
            int i = 0;
            QStringList markers, sets;
            for (const QString &column : columns) {
                const QString marker = QStringLiteral("v%1").arg(i++);
                params.insert(marker, row.value(column));
                markers << QLatin1Char(':') + marker;
                sets << column + QStringLiteral("=:") + marker;
            }
            params.insert(QStringLiteral("key"), key);
            if (adding) {
                c.exec(QStringLiteral("INSERT INTO %1(%2,%3) VALUES(:key,%4)")
                           .arg(t.table, t.keyColumn, columns.join(QLatin1Char(',')),
                                markers.join(QLatin1Char(','))),
                       params);
            } else if (c.execAffected(QStringLiteral("UPDATE %1 SET %2 WHERE %3=:key")
                                          .arg(t.table, sets.join(QLatin1Char(',')), t.keyColumn),
                                      params)
                       != 1) {
                // Changing no row, or more than one, is refused as a row that is gone.
                throw SaveRefused(QString::fromLatin1(RowGoneMessage));
            }
            // more runs in the same command with the final key, before the log line; anything it
            // throws reaches the handlers below.
            if (more)
                more(c, key);
            writeLog(c, session,
                     (adding ? QStringLiteral("Add ") : QStringLiteral("Modify ")) + t.displayName);
            result.key = key;
            // The code written, the generated one if it was blank; with no code column it is
            // empty.
            result.code = row.value(t.codeColumn).toString();
        });
    } catch (const SaveRefused &r) {
        // result is reset, so a key set inside the command is not reported after a failure.
        result = {};
        result.message = r.text;
        return result;
    } catch (const DbError &e) {
        result = {};
        // A unique violation shows the table's own duplicate message; other errors show the
        // server's text.
        result.message = e.kind() == DbError::Kind::UniqueViolation
            ? t.duplicateMessage
            : QStringLiteral("Saving data has failed. Reason: ") + e.message();
        return result;
    }
    result.ok = true;
    return result;
}

bool IsShippedRow(Connection &book, const MasterTable &t, const QString &key)
{
    requireIdentifier(t.table);
    requireIdentifier(t.keyColumn);
    // SysFlag is checked before SystemFlag, each only when the table has it; a null flag counts as
    // 0 and only 1 marks a shipped row.
    for (const char *flag : {"SysFlag", "SystemFlag"}) {
        const QString column = QString::fromLatin1(flag);
        if (book.tableColumn(t.table, column)
            && book.scalar(QStringLiteral("SELECT COALESCE(%1,0) FROM %2 WHERE %3=:k")
                               .arg(column, t.table, t.keyColumn),
                           {{QStringLiteral("k"), key}})
                    .toInt()
                == 1)
            return true;
    }
    return false;
}

QString DeleteMasterRow(Connection &book, const Session &session, const MasterTable &t,
                        const QString &key, const std::function<void(Connection &)> &before)
{
    // Shipped rows are refused before anything is logged or deleted.
    if (IsShippedRow(book, t, key))
        return QString::fromLatin1(SystemDataDeleteMessage);
    QString error;
    // The attempt is logged whether or not the server lets the row go.
    WriteUserLog(book, session.UserName, QStringLiteral("Delete") + t.displayName + key, &error);
    try {
        book.runCommand([&](Connection &c) {
            // before runs in the delete's command, ahead of the DELETE.
            if (before)
                before(c);
            // Exactly one deleted row is success; none means the row is gone.
            if (c.execAffected(
                    QStringLiteral("DELETE FROM %1 WHERE %2=:k").arg(t.table, t.keyColumn),
                    {{QStringLiteral("k"), key}})
                != 1)
                throw SaveRefused(QString::fromLatin1(RowGoneMessage));
        });
    } catch (const SaveRefused &r) {
        return r.text;
    } catch (const DbError &e) {
        // A foreign key violation means other rows still refer to this one.
        if (e.kind() == DbError::Kind::ForeignKeyViolation)
            return QString::fromLatin1(BusinessRelationMessage);
        return QStringLiteral("Deleting has failed. Reason: ") + e.message();
    }
    return {};
}

QVariantMap NextRowFrom(const QVariantMap &saved, const MasterTable &table)
{
    // A saved row becomes the start of the next add: the key and DownLogNo are dropped so the save
    // assigns new ones, and every other value carries over.
    QVariantMap next = saved;
    next.remove(table.keyColumn);
    next.remove(QStringLiteral("DownLogNo"));
    return next;
}

TypeTable TypeTableOf(const MasterTable &t)
{
    return {t.typeTable, t.typeKey, t.typeCode, t.typeName};
}

QList<TypeNode> LoadTypeTree(Connection &book, const TypeTable &t)
{
    for (const QString &name : {t.table, t.keyColumn, t.codeColumn, t.nameColumn, t.parentColumn})
        requireIdentifier(name);
    QList<TypeNode> nodes;
    // For rows added by AddTypeRow a child's AutoCode starts with its parent's, so this order puts
    // each parent before its children.
    Query q = book.exec(QStringLiteral("SELECT %1,%2,%3,%4,AutoCode FROM %5 ORDER BY AutoCode")
                            .arg(t.keyColumn, t.codeColumn, t.nameColumn, t.parentColumn, t.table));
    while (q.next()) {
        TypeNode n {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                    q.value(3).toString(), q.value(4).toString()};
        // Level is the AutoCode length over 8, at least 1: 16 characters give level 2, 7 give 1.
        n.level = std::max(1, int(n.autoCode.size() / 8));
        nodes << n;
    }
    return nodes;
}

QString AddTypeRow(Connection &book, const QString &organCode, const TypeTable &t,
                   const QString &parentKey, QString code, const QString &name, QString *message)
{
    // refuse stores the text in *message when given and returns an empty key, which callers read
    // as failure.
    const auto refuse = [message](const QString &text) {
        if (message)
            *message = text;
        return QString();
    };
    if (organCode.isEmpty())
        return refuse(QString::fromUtf8(NoOrganCodeMessage));
    for (const QString &n : {t.table, t.keyColumn, t.codeColumn, t.nameColumn, t.parentColumn})
        requireIdentifier(n);
    try {
        return book.runCommand([&](Connection &c) -> QString {
            // A blank code is generated with width 3, before the name is checked.
            if (code.trimmed().isEmpty())
                code = GetNextCode(c, t.table, t.codeColumn, 3);
            if (name.trimmed().isEmpty())
                return refuse(QStringLiteral("The name can not be empty!"));
            // The code must be unused in the table; a clash the count does not see ends in the
            // unique violation handler below.
            if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2=:c")
                             .arg(t.table, t.codeColumn),
                         {{QStringLiteral("c"), code.trimmed()}})
                    .toInt()
                > 0)
                return refuse(
                    QStringLiteral("Saving the data has failed , The same code  exists ."));
            QString parentPath;
            if (!parentKey.isEmpty())
                parentPath = c.scalar(QStringLiteral("SELECT AutoCode FROM %1 WHERE %2=:p")
                                          .arg(t.table, t.keyColumn),
                                      {{QStringLiteral("p"), parentKey}})
                                 .toString();
            QString error;
            const QString key = GetTableSerial(c, organCode, t.table, t.keyColumn, 4, &error);
            if (key.isEmpty())
                return refuse(error);
            // Roots store "0" as parent. AutoCode is the parent's AutoCode followed by the new
            // key, so a parent path P and key K give PK.
            c.exec(QStringLiteral("INSERT INTO %1(%2,%3,%4,%5,AutoCode) VALUES(:k,:c,:n,:p,:a)")
                       .arg(t.table, t.keyColumn, t.codeColumn, t.nameColumn, t.parentColumn),
                   {{QStringLiteral("k"), key},
                    {QStringLiteral("c"), code.trimmed()},
                    {QStringLiteral("n"), name.trimmed()},
                    {QStringLiteral("p"), parentKey.isEmpty() ? QStringLiteral("0") : parentKey},
                    {QStringLiteral("a"), parentPath + key}});
            return key;
        });
    } catch (const DbError &e) {
        return refuse(e.kind() == DbError::Kind::UniqueViolation
                          ? QStringLiteral("Saving the data has failed , The same code  exists .")
                          : e.message());
    }
}

QString ModifyTypeRow(Connection &book, const TypeTable &t, const QString &key, const QString &code,
                      const QString &name)
{
    // Code and name must both be nonblank; they are stored trimmed, and exactly one row must
    // change.
    if (code.trimmed().isEmpty())
        return QStringLiteral("The code can not be empty!");
    if (name.trimmed().isEmpty())
        return QStringLiteral("The name can not be empty!");
    try {
        if (book.execAffected(QStringLiteral("UPDATE %1 SET %2=:c,%3=:n WHERE %4=:k")
                                  .arg(t.table, t.codeColumn, t.nameColumn, t.keyColumn),
                              {{QStringLiteral("c"), code.trimmed()},
                               {QStringLiteral("n"), name.trimmed()},
                               {QStringLiteral("k"), key}})
            != 1)
            return QString::fromLatin1(RowGoneMessage);
    } catch (const DbError &e) {
        return e.kind() == DbError::Kind::UniqueViolation
            ? QStringLiteral("Saving the data has failed , The same code  exists .")
            : e.message();
    }
    return {};
}

QString DeleteTypeRow(Connection &book, const TypeTable &t, const QString &key)
{
    // A row that is named as some row's parent is refused before any delete is tried.
    if (book.scalar(
                QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2=:k").arg(t.table, t.parentColumn),
                {{QStringLiteral("k"), key}})
            .toInt()
        > 0)
        return QStringLiteral("The crunode comprises subordinate crunode ,it can not be deleted!");
    try {
        const int deleted = book.runCommand([&](Connection &c) {
            return c.execAffected(
                QStringLiteral("DELETE FROM %1 WHERE %2=:k").arg(t.table, t.keyColumn),
                {{QStringLiteral("k"), key}});
        });
        if (deleted != 1)
            return QString::fromLatin1(RowGoneMessage);
    } catch (const DbError &e) {
        // A foreign key violation means other rows still refer to this type.
        if (e.kind() == DbError::Kind::ForeignKeyViolation)
            return QStringLiteral("The data has set up the business relation, it can not be "
                                  "deleted. ");
        return e.message();
    }
    return {};
}

} // namespace vorta
