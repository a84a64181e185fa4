/*
 * Keeps the application's files and folders to their owner: new files are created private, folders
 * are made and restricted, and data and backup files already there are tightened.
 */
#include "platform/privatefiles.h"

#include <QDir>
#include <QFile>

namespace vorta {

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

} // namespace

void CreatePrivateFile(const QString &path)
{
    // An existing file keeps the permissions it has.
    if (QFile::exists(path))
        return;
    QFile f(path);
    // Made with its permissions, not changed after: no moment where others may read it.
    if (f.open(QIODevice::NewOnly | QIODevice::WriteOnly, ownerOnly))
        f.close();
}

void MakePrivateFolder(const QString &path)
{
    // Only the last folder of path is restricted; parents that mkpath creates keep the default
    // permissions.
    QDir().mkpath(path);
    QFile::setPermissions(path, ownerFolder);
}

void SecureApplicationFolder(const QString &home)
{
    // Only files directly inside Data and Backup that match these patterns are tightened;
    // subfolders are not walked.
    for (const auto &[folder, patterns] :
         {std::pair {QStringLiteral("Data"),
                     QStringList {QStringLiteral("*.sqlite"), QStringLiteral("*.sqlite-wal"),
                                  QStringLiteral("*.sqlite-shm"),
                                  QStringLiteral("*.sqlite-journal")}},
          std::pair {QStringLiteral("Backup"), QStringList {QStringLiteral("*.dat")}}}) {
        const QString path = QDir(home).filePath(folder);
        // A missing folder is skipped, not created.
        if (!QFileInfo::exists(path))
            continue;
        QFile::setPermissions(path, ownerFolder);
        for (const QFileInfo &f : QDir(path).entryInfoList(patterns, QDir::Files))
            QFile::setPermissions(f.filePath(), ownerOnly);
    }
}

} // namespace vorta
