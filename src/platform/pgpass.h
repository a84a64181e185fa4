#pragma once

#include <QString>

namespace vorta {

// Remembers a PostgreSQL password the way libpq reads it back: a line of the password file
// ($PGPASSFILE, or ~/.pgpass), kept at mode 0600. Written only when the operator asks.
bool RememberPgPassword(const QString &host, int port, const QString &user, const QString &password,
                        QString *error = nullptr);
QString PgPassFile();

} // namespace vorta
