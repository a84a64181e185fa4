#pragma once

#include "platform/sheetsource.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace vorta {

// Sources of base data besides spreadsheets. Each is a SheetSource whose sheets are the
// source's user tables, and whose first row of a table names its columns, so the import reads
// every kind the same way.

// An Access file (.mdb, .accdb) through mdbtools. Jet's database password is not encryption
// and mdbtools reads the file without it.
std::unique_ptr<SheetSource> OpenAccessSource(const QString &path, QString *error = nullptr);

// A table of another database through Qt SQL.
struct SourceDatabase
{
    QString driver; // "QSQLITE", "QPSQL" or "QODBC"
    QString server; // host, or host:port; unused for SQLite
    QString user;
    QString password; // typed for this import, kept in memory only
    QString database; // the database name; an SQLite file; an ODBC data source or string
};
// The drivers of SourceDatabase that this machine has, in the order above.
QStringList DatabaseSourceDrivers();
// Connects once to list the tables (and to tell a wrong login at once); each read of a table
// connects again on the reading thread, so the rows can be read off the window's thread.
std::unique_ptr<SheetSource> OpenDatabaseSource(const SourceDatabase &database,
                                                QString *error = nullptr);

// Opens a file by its suffix: an Access file, an SQLite database, or a spreadsheet (a text
// table in encoding, when one is named).
std::unique_ptr<SheetSource> OpenImportFile(const QString &path, QString *error = nullptr,
                                            const QString &encoding = {});

} // namespace vorta
