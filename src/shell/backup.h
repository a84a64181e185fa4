#pragma once

#include "platform/serverprofile.h"

namespace vorta {

// A portable snapshot of a book: one SQLite file holding its tables and rows, taken with
// SQLite's online backup for embedded books and as one consistent copy of every table the
// book has (as its catalogue describes them) for PostgreSQL books. Returns the file written in
// folder (named by the book and the moment, never overwriting another), or file when given
// (which must not exist). Throws on failure.
QString BackupBook(const ServerProfile &profile, const QString &dbName, const QString &folder,
                   const QString &file = {});

// SQLite's online backup from one database file into another. NewFile fills a file that is
// being made, a little at a time; OverBook replaces a book other processes may hold open, in
// one step, so they see the old book or the new one, never a mixture. Throws DbError.
enum class SqliteCopy { NewFile, OverBook };
void CopySqliteDatabase(const QString &sourcePath, const QString &targetPath, SqliteCopy how);

// A snapshot may carry the book's registry row in this table; it is not part of the book.
inline constexpr const char *SnapshotAccountTable = "XTSnapshotAccount";

// Makes the database dbName (which must not exist yet) from a snapshot: the snapshot's tables
// as it recorded them, their rows, then the steps of every newer template version and the
// template's views. Either backend restores a snapshot of either. The registry is not
// touched. On failure the new database is dropped again. Throws DbError, UpgradeRefused (a
// snapshot newer than the program) or std::runtime_error.
void RestoreSnapshot(const ServerProfile &profile, const QString &snapshot, const QString &dbName);

} // namespace vorta
