/*
 * Writes the libpq password-file line for one host, port and user, replacing any line for the same
 * three and keeping the others, and keeps the file readable by its owner only.
 */
#include "platform/pgpass.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace vorta {

QString PgPassFile()
{
    const QString env = qEnvironmentVariable("PGPASSFILE");
    // An empty PGPASSFILE counts as unset.
    return env.isEmpty() ? QDir::homePath() + QStringLiteral("/.pgpass") : env;
}

static QString escaped(QString field)
{
    // Backslashes are doubled before colons are escaped; the other order would double the
    // backslash just added. "a:b" gives "a\:b".
    field.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    field.replace(QLatin1Char(':'), QLatin1String("\\:"));
    return field;
}

bool RememberPgPassword(const QString &host, int port, const QString &user, const QString &password,
                        QString *error)
{
    const QString path = PgPassFile();
    const QString prefix
        = QStringLiteral("%1:%2:*:%3:").arg(escaped(host)).arg(port).arg(escaped(user));
    QStringList lines;
    QFile in(path);
    if (in.open(QIODevice::ReadOnly)) {
        for (const QString &line : QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'))) {
            // Lines beginning with this prefix are for the same host, port and user and are
            // replaced by the new line at the end; empty lines are dropped.
            if (!line.isEmpty() && !line.startsWith(prefix))
                lines << line;
        }
        in.close();
    }
    lines << prefix + escaped(password);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    // Permissions are set before any content is written, and again on the final path after commit.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    if (!out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace vorta
