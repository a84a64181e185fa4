#pragma once

#include <QString>

namespace vorta {

class Connection;
struct Session;

// Bill numbers from JBBill, one row per kind of bill. take 1 takes the number: the row
// advances in the same statement that reads it, so two workstations never get the same
// number, and inside the caller's transaction a rolled-back save gives its number back.
// Any other take only looks and changes nothing. An empty result means failure; error then
// holds the message for the operator.
QString GetBillNo(Connection &book, const Session &session, const QString &kind, int take,
                  QString *error = nullptr);
// "Number" style: organisation code + prefix + a serial of OrderNoLength digits at least.
QString GetSerialBillNo(Connection &book, const Session &session, const QString &kind, int take,
                        QString *error = nullptr);
// "date+Number" style: prefix + the server's date + "-" + a daily serial of four digits.
QString GetDateBillNo(Connection &book, const QString &kind, int take, QString *error = nullptr);

// The next key of a master-data table: the organisation code followed by `width` digits,
// one after the last key of that code (keys of other codes or shapes do not count).
// Inside a transaction the table's key lock is held until it ends, so the caller can insert
// the key before anyone else reads the same maximum.
QString GetTableSerial(Connection &book, const QString &organCode, const QString &table,
                       const QString &keyColumn, int width, QString *error = nullptr);
// The next visible code of exactly `width` digits; codes of other shapes are ignored.
// Locks like GetTableSerial.
QString GetNextCode(Connection &book, const QString &table, const QString &codeColumn, int width);
// Serialises key and code generation for a table until the transaction ends (a PostgreSQL
// advisory lock; SQLite's write lock already does). Nothing outside a transaction.
void LockTableKeys(Connection &book, const QString &table);
// The largest whole number among a text column's digits-only values ("10" after "9"), 0 when
// there is none; callers add 1.
qint64 GetMaxNumber(Connection &book, const QString &table, const QString &column);
// The integer maximum of a column, 0 for an empty table; callers add 1.
qint64 GetMaxValue(Connection &book, const QString &table, const QString &column);

// Digits and nothing else: the shape of generated codes and keys.
bool IsDigits(const QString &text);

inline constexpr const char *BillKindMissingMessage = "Can not find the bill type!";
inline constexpr const char *FetchBillNoFailedMessage
    = "Fetch bill number failed! Please make sure whether the network connection is normal.";

} // namespace vorta
