#pragma once

#include <QDate>
#include <QString>

namespace vorta {

// Period bounds of the query windows. Weeks run Sunday to Saturday.
QDate MonthStart(int offset, const QDate &date);
QDate MonthEnd(int offset, const QDate &date);
QDate WeekStart(int offset, const QDate &date);
QDate WeekEnd(int offset, const QDate &date);
QDate YearStart(int offset, const QDate &date);
QDate YearEnd(int offset, const QDate &date);

// Whole numbers (of any length) not below -99999998, or two such parts around the first ".".
bool IsNumber(const QString &text);
// A date in the process-wide "YYYY-MM-DD" format (one-digit month and day accepted).
bool IsDate(const QString &text);
QDate ParseDate(const QString &text);

// The workstation name for logs: at most 15 characters, "Unknow computer" when empty.
QString GetLocalComputerName();
// The operating system's name; only "Windows Xp" changes anything (the dialog border).
QString GetWindowsVersionName();

// The process-wide display formats.
inline constexpr const char *DateFormat = "yyyy-MM-dd";
inline constexpr const char *TimeFormat = "HH:mm:ss";
inline constexpr const char *DateTimeFormat = "yyyy-MM-dd HH:mm:ss";

} // namespace vorta
