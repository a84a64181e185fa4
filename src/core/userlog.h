#pragma once

#include "platform/connection.h"

namespace vorta {

// One line of the operation log under the operator's name, with the workstation name and
// the server time. False when it could not be written (*error holds the reason); the log
// never stops the work it records.
bool WriteUserLog(Connection &conn, const QString &userName, const QString &text,
                  QString *error = nullptr);
inline constexpr const char *WriteLogFailedMessage
    = "Writing log has failed,cannot connect with the appointed server Or the log is full!";
// A window opening as the log keeps it: the caption travels in the text. This is what the
// procedure P_InsertUserLog runs; errors reach the caller.
void InsertModuleUse(Connection &conn, const QVariant &caption, const QVariant &userName,
                     const QVariant &computer);
// A window opening, with the caption, operator and workstation cut to the log's widths.
void LogModuleUse(Connection &conn, const QString &caption, const QString &moduleNo,
                  const QString &userName);

bool IsSystemUser(Connection &conn, const QString &userCode);
bool IsSystemUserName(Connection &conn, const QString &userName);

// The text of the client-visibility condition (ClientRightCondition holds it with its
// values). Its values are bound, so the doubled form for quoted arguments is the same text.
QString ClientRightFilter(Connection &conn, const QString &userNo, const QString &userCode,
                          bool doubled);

} // namespace vorta
