/*
 * Implements the maintenance commands: backing up and restoring an account book, and making the
 * upgrade key pair and package. Backup and restore first open the registry of the profile's server
 * and resolve the book through DbServer's stored name. They leave the work to BackupAccountBook,
 * PruneBackups and RestoreAccountBook, turning MaintenanceRefused and database errors into
 * messages on err. The upgrade commands work on files only: the secret key is written once with
 * owner-only permissions and later read back to make the package. Each returns Usage for bad
 * arguments, Refused on failure and Done otherwise.
 */
#include "admin/bookmaintenance.h"
#include "admin/maintenanceerror.h"
#include "cli/commands.h"
#include "platform/connection.h"
#include "platform/dbserver.h"
#include "shell/upgradepackage.h"

#include <QFile>

#include <QDir>

namespace vorta::cli {

int backup(const Options &o, QTextStream &out, QTextStream &err)
{
    bool keepOk = true;
    // An absent --keep gives 0. A non-number or a negative count is a usage error, and what 0
    // means is left to PruneBackups.
    const int keep = o.keep.isEmpty() ? 0 : o.keep.toInt(&keepOk);
    if (o.db.isEmpty() || !o.positional.isEmpty() || !keepOk || keep < 0) {
        err << "backup needs --db NAME, and takes --dir DIR and --keep N\n";
        return Usage;
    }
    const ServerProfile profile = profileFor(o);
    Connection registry(QStringLiteral("Registry"));
    if (!openRegistry(registry, profile, err))
        return Refused;
    // Backups go to the Backup folder under the home folder unless --dir names another.
    const QString folder = o.dir.isEmpty() ? profile.home + QStringLiteral("/Backup") : o.dir;
    try {
        const QString stored = DbServer(profile).storedName(o.db);
        // An empty stored name means the server has no such book.
        if (stored.isEmpty()) {
            err << "The account-book database \"" << o.db << "\" does not exist.\n";
            return Refused;
        }
        // Only the new file's path goes to out, so a script can capture it. The path is passed to
        // PruneBackups as well, and each removed file is reported on err.
        const QString file = BackupAccountBook(registry, stored, folder);
        out << file << '\n';
        for (const QString &removed : PruneBackups(folder, stored, keep, file))
            err << "removed " << removed << '\n';
        return Done;
    } catch (const MaintenanceRefused &e) {
        err << e.text << '\n';
    } catch (const DbError &e) {
        err << "Account book backup doesn't succeed!," << e.message() << '\n';
    }
    return Refused;
}

int restore(const Options &o, QTextStream &in, QTextStream &out, QTextStream &err)
{
    if (o.db.isEmpty() || o.file.isEmpty() || !o.positional.isEmpty()) {
        err << "restore needs --db NAME and --file FILE\n";
        return Usage;
    }
    const ServerProfile profile = profileFor(o);
    Connection registry(QStringLiteral("Registry"));
    if (!openRegistry(registry, profile, err))
        return Refused;
    RestoreRequest r;
    r.snapshot = o.file;
    r.backupFolder = profile.home + QStringLiteral("/Backup");
    // With no --user, the name Administrator is used.
    r.adminName = o.user.isEmpty() ? QStringLiteral("Administrator") : o.user;
    try {
        const QString stored = DbServer(profile).storedName(o.db);
        // Unlike backup, a book unknown to the server is not refused: the given name is used as it
        // stands, and the result says whether it was registered.
        const QString dbName = stored.isEmpty() ? o.db : stored;
        // A book the server lacks is confirmed by the snapshot's own administrator.
        r.adminPassword = readPassword(in, err, "Administrator password: ");
        // RestoreAccountBook calls this with the other workstations using the book. The answer
        // whether to go on is just --close-others; err is flushed so the list appears at once.
        r.askCloseOthers = [&](const QList<Workstation> &others) {
            err << "Others are using this account-book:\n" << DescribeWorkstations(others) << '\n';
            if (o.closeOthers)
                err << "They are told to close.\n";
            err.flush();
            return o.closeOthers;
        };
        const RestoreResult result = RestoreAccountBook(registry, dbName, r);
        if (!result.backupOfOldBook.isEmpty())
            err << "The book as it was is in " << result.backupOfOldBook << '\n';
        if (result.registered)
            err << "The book was added to the account books of the server.\n";
        out << "Account book restored successfully!\n";
        return Done;
    } catch (const MaintenanceRefused &e) {
        err << e.text << '\n';
    } catch (const std::exception &e) {
        // A DbError reaching this handler shows its message(); any other standard exception shows
        // what().
        const auto *db = dynamic_cast<const DbError *>(&e);
        err << "Account book restored unsuccessfully!Reason: "
            << (db ? db->message() : QString::fromUtf8(e.what())) << '\n';
    }
    return Refused;
}

int makeUpgradeKey(const Options &o, QTextStream &out, QTextStream &err)
{
    if (o.out.isEmpty() || !o.positional.isEmpty()) {
        err << "make-upgrade-key needs --out FILE\n";
        return Usage;
    }
    // Checked before a pair is made, so an existing key file is refused rather than replaced.
    if (QFile::exists(o.out)) {
        err << o.out << " exists already; a key is never overwritten\n";
        return Refused;
    }
    const UpgradeKeyPair pair = MakeUpgradeKeyPair();
    QFile file(o.out);
    // Permissions are narrowed to owner read and write before the secret is written. Any failed
    // step reports the file's error.
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(pair.secretKey + '\n') < 0) {
        err << "Cannot write " << o.out << ": " << file.errorString() << '\n';
        return Refused;
    }
    // Only the public key goes to out; the advice on where to put it goes to err.
    out << pair.publicKey << '\n';
    err << "The public key above goes into [Upgrade] PublicKey of ConfigServer.ini on the "
           "workstations that take your packages.\n";
    return Done;
}

int makeUpgrade(const Options &o, QTextStream &out, QTextStream &err)
{
    if (o.key.isEmpty() || o.out.isEmpty() || !o.positional.isEmpty()) {
        err << "make-upgrade needs --key FILE and --out DIR\n";
        return Usage;
    }
    QFile key(o.key);
    if (!key.open(QIODevice::ReadOnly)) {
        err << "Cannot read the key " << o.key << ": " << key.errorString() << '\n';
        return Refused;
    }
    // mkpath also creates missing parents and succeeds when the folder already exists.
    if (!QDir().mkpath(o.out)) {
        err << "Cannot make the folder " << o.out << '\n';
        return Refused;
    }
    // The package always has the fixed name UpgradePackageFile inside the given folder.
    const QString file = QDir(o.out).filePath(QLatin1String(UpgradePackageFile));
    try {
        // UpgradeRefused carries a message for the user as it stands; other exceptions get a
        // generic prefix.
        WriteUpgradePackage(file, key.readAll());
    } catch (const UpgradeRefused &e) {
        err << e.text << '\n';
        return Refused;
    } catch (const std::exception &e) {
        err << "The upgrade package could not be made: " << e.what() << '\n';
        return Refused;
    }
    out << file << '\n';
    return Done;
}

} // namespace vorta::cli
