#pragma once

#include "platform/serverprofile.h"

namespace vorta {

// A portable snapshot of a book: one SQLite file holding its tables and rows, taken with
// SQLite's online backup for embedded books and as one consistent copy of every template
// table for PostgreSQL books. Returns the file written in folder. Throws on failure.
QString BackupBook(const ServerProfile &profile, const QString &dbName, const QString &folder);

} // namespace vorta
