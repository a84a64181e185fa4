#pragma once

#include <QString>

namespace vorta {

// The files of the application folder hold every book with its operators' password hashes,
// and every backup: they are readable by their owner only (0600, folders 0700).

// Creates path empty and private when it does not exist yet, so whatever fills it (SQLite,
// a copy) never leaves it readable to others for a moment.
void CreatePrivateFile(const QString &path);
// A folder made (with its parents) and kept to its owner.
void MakePrivateFolder(const QString &path);
// Tightens what is already there: the data and backup folders and the books, journals and
// snapshots in them. Run at every start of the programs.
void SecureApplicationFolder(const QString &home);

} // namespace vorta
