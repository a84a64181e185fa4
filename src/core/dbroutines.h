#pragma once

#include "platform/connection.h"
#include "platform/dataset.h"

#include <QDateTime>

namespace vorta {

// The shared database routines. They keep no state, start no transaction (callers that
// need one hold it around their calls) and let database errors pass as DbError, except
// where a routine is said to answer false.

// Business "now": the server's clock, or the clock a test has fixed.
QDateTime GetServerTime(Connection &conn);
// Fixes the clock GetServerTime answers with; an invalid value returns to the real clock.
void SetFixedServerTime(const QDateTime &time);

// Text of resultColumn in the first row whose keyColumn equals keyValue; empty when none.
QString LookupValue(Connection &conn, const QString &table, const QString &keyColumn,
                    const QString &resultColumn, const QVariant &keyValue);
bool RecordExists(Connection &conn, const QString &table, const QString &column,
                  const QVariant &value);
// A table or view named objectName (any case) in database, or in conn's own database when
// database is empty or the same.
bool ObjectExists(Connection &conn, const QString &database, const QString &objectName);
// A user table (system tables and views excluded), compared without regard to case.
bool TableExists(Connection &conn, const QString &table);
// Flag kinds: 1 StopFlag, 2 DiscountFlag, 3 StoreFlag, 4 CombineFlag, 5 NewFlag. True when
// the goods has the flag set to 1; false for a missing goods or an unknown kind.
bool GetGoodsFlag(Connection &conn, const QString &goodsNo, int flagKind);

// Deletes the rows matching the condition (every row when it is empty). Returns the count.
int DeleteRows(Connection &conn, const QString &table, const Condition &condition = {});
// Appends the source rows matching the condition to the target table, copying each column
// the two share; nothing happens when the target table does not exist. Works across the
// two backends. Returns the rows copied.
int CopyTableRows(Connection &source, Connection &target, const QString &sourceTable,
                  const Condition &condition, const QString &targetTable);

// "insert into T(a,b) values(:a,:b)" over the columns the table and the data set share, in
// the table's order; empty when they share none.
QString BuildInsertSql(Connection &conn, const QString &table, const DataSet &data);
// The template with each marker replaced by the current row's value as an SQL literal:
// Null, quoted text with doubled quotes, dates as 'YYYY-MM-DD HH:MM:SS', numbers as shown.
QString FillSqlValues(const QString &sqlTemplate, const DataSet &data,
                      Backend backend = Backend::Sqlite);
// Runs the template once per visible row of the data set, first to last, as one prepared
// statement inside the caller's transaction. Returns the rows inserted.
int ExecBatchInsert(Connection &conn, const QString &sqlTemplate, const DataSet &data);

// A message a routine leaves for the window that called it to show.
struct Notice
{
    QString caption;
    QString text;
};

// Runs a script file batch by batch: a line that is exactly "GO" (any case) ends a batch.
// False on a missing file or the first failing batch, with the message in *notice.
bool RunSqlScript(Connection &conn, const QString &fileName, Notice *notice = nullptr);

// Executes a query and loads its rows into data (fields replaced).
void OpenDataSet(Connection &conn, DataSet &data, const QString &sql, const Params &params = {});

} // namespace vorta
