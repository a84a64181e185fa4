/*
 * Builds and reads signed upgrade packages and works out what a start-up upgrades a book with.
 * WriteUpgradePackage fills a scratch SQLite file with the steps (XTUpgrade) and the shipped rows
 * (PackageRows). It then writes that file's bytes, the mark and an Ed25519 detached signature.
 * ReadUpgradePackage splits the same tail off and verifies it, and only then opens the body as a
 * database and parses the steps against BookSchema. StartupUpgradeSteps adds a package's newer
 * steps to the built-in ones and keeps a refusal as text. NeedsNewBook, MoveIntoNewBook and
 * CopyAccountData carry a major upgrade: the old book's data is copied table by table into a
 * freshly created book.
 */
#include "shell/upgradepackage.h"

#include "core/dbroutines.h"
#include "platform/connection.h"
#include "platform/dbserver.h"
#include "platform/inifile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <sodium.h>

namespace vorta {

namespace {

// The trusted key unless a setting names another. Its secret half is kept by whoever makes
// the program's packages, outside the program and its sources.
constexpr const char builtInPublicKey[]
    = "945f452f3952cc2a1ca202fdf746eec8f09ff37e1ea38c14130ad1be1ce6b0df";
// After the SQLite file: this mark, then the signature of everything before the mark.
constexpr char signatureMark[] = "VORTA-UPGRADE-SIGNATURE-1";
// sizeof counts the terminating NUL, so the minus one keeps it out: the file carries only the
// mark's 25 characters.
constexpr qsizetype markSize = sizeof(signatureMark) - 1;

// sodium_init returns 0 on first start and 1 when already started, so only a negative result
// throws, and every entry point can call it again.
void initSodium()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

// QByteArray::fromHex skips characters that are not hex digits, so the byte count is the check
// that rejects a malformed key: 64 hex digits give the 32 bytes of a public key, and 128 give the
// 64 bytes of a secret key.
QByteArray fromHex(const QByteArray &hex, qsizetype size, const char *what)
{
    const QByteArray bytes = QByteArray::fromHex(hex.trimmed());
    if (bytes.size() != size)
        throw UpgradeRefused(
            QStringLiteral("The %1 is not a key of upgrade packages.").arg(QLatin1String(what)));
    return bytes;
}

// A null QString becomes JSON null so the reader can give back a null rather than an empty string:
// the row {"A", null} is written as ["A",null].
QString rowsJson(const ShippedRows &set)
{
    QJsonArray rows;
    for (const QStringList &row : set.rows) {
        QJsonArray values;
        for (const QString &v : row)
            values.append(v.isNull() ? QJsonValue() : QJsonValue(v));
        rows.append(values);
    }
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

} // namespace

UpgradeKeyPair MakeUpgradeKeyPair()
{
    initSodium();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    UpgradeKeyPair pair {QByteArray(reinterpret_cast<char *>(pk), sizeof pk).toHex(),
                         QByteArray(reinterpret_cast<char *>(sk), sizeof sk).toHex()};
    // Only the raw array is wiped; the pair returned still holds the secret key as hex.
    sodium_memzero(sk, sizeof sk);
    return pair;
}

QByteArray TrustedUpgradeKey(const QString &home)
{
    const QString set = ReadIniString(home + QStringLiteral("/ConfigServer.ini"),
                                      QStringLiteral("Upgrade"), QStringLiteral("PublicKey"));
    // An empty or blank setting falls back to the built-in key; any other value is used trimmed
    // and is only checked for length when a package is read.
    return set.trimmed().isEmpty() ? QByteArray(builtInPublicKey) : set.trimmed().toLatin1();
}

void WriteUpgradePackage(const QString &file, const QByteArray &secretKeyHex,
                         const QList<UpgradeStep> &steps, const QList<ShippedRows> &rows)
{
    initSodium();
    // The key is decoded before anything is written, so a bad key file fails with no package made.
    const QByteArray secretKey = fromHex(secretKeyHex, crypto_sign_SECRETKEYBYTES, "key file");
    QTemporaryDir work;
    const QString body = work.filePath(QStringLiteral("package.sqlite"));
    {
        // The connection lives in its own block, so it is destroyed before the file's bytes are
        // read and signed.
        Connection c(QStringLiteral("PackageWriter"));
        c.openFile(body);
        c.runCommand([&](Connection &t) {
            t.execBatch(QStringLiteral(
                "CREATE TABLE XTUpgrade(UpgradeID INTEGER PRIMARY KEY, CurrVersion REAL NOT NULL, "
                "UpgradeDate TEXT, TableSQL TEXT, ProceViewSQL TEXT, Description TEXT)"));
            // In the order of the tables, as the rows go in: a referenced row comes first.
            t.execBatch(QStringLiteral("CREATE TABLE PackageRows(Seq INTEGER PRIMARY KEY, "
                                       "TableName TEXT NOT NULL, Columns TEXT NOT NULL, "
                                       "Rows TEXT NOT NULL)"));
            // UpgradeID keeps the step number, which the reader hands back to ParseUpgradeStep;
            // CurrVersion is the version in the book's form, e.g. step 011 gives 9011 and is
            // stored as 9.011.
            for (const UpgradeStep &s : steps)
                t.exec(QStringLiteral("INSERT INTO XTUpgrade(UpgradeID, CurrVersion, UpgradeDate, "
                                      "TableSQL, ProceViewSQL, Description) VALUES(:id, :v, :d, "
                                      ":t, '', :what)"),
                       {{QStringLiteral("id"), s.number},
                        {QStringLiteral("v"), s.version() / 1000.0},
                        {QStringLiteral("d"), QDateTime::currentDateTime()},
                        {QStringLiteral("t"), s.text},
                        {QStringLiteral("what"), s.description}});
            // Seq starts at 1 and follows the list's order; the reader sorts by it, so a
            // referenced table's rows still come first.
            int seq = 0;
            for (const ShippedRows &set : rows)
                t.exec(QStringLiteral("INSERT INTO PackageRows(Seq, TableName, Columns, Rows) "
                                      "VALUES(:s, :t, :c, :r)"),
                       {{QStringLiteral("s"), ++seq},
                        {QStringLiteral("t"), set.table},
                        {QStringLiteral("c"), set.columns.join(QLatin1Char('\t'))},
                        {QStringLiteral("r"), rowsJson(set)}});
        });
    }
    QFile in(body);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(in.errorString().toStdString());
    const QByteArray content = in.readAll();
    unsigned char signature[crypto_sign_BYTES];
    // The signature covers every byte of the finished database file; its length is fixed, so none
    // is returned.
    crypto_sign_detached(
        signature, nullptr, reinterpret_cast<const unsigned char *>(content.data()),
        quint64(content.size()), reinterpret_cast<const unsigned char *>(secretKey.data()));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(
            QStringLiteral("Cannot write %1: %2").arg(file, out.errorString()).toStdString());
    // The layout is database bytes, then the mark, then crypto_sign_BYTES of signature;
    // ReadUpgradePackage takes it apart from the end.
    out.write(content);
    out.write(signatureMark, markSize);
    out.write(reinterpret_cast<const char *>(signature), sizeof signature);
    if (!out.flush())
        throw std::runtime_error(out.errorString().toStdString());
}

UpgradePackage ReadUpgradePackage(const QString &file, const QByteArray &publicKeyHex)
{
    initSodium();
    const QString name = QFileInfo(file).fileName();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw UpgradeRefused(QStringLiteral("The upgrade package %1 cannot be read.").arg(name));
    const QByteArray bytes = in.readAll();
    // The tail is 25 mark bytes plus the 64-byte signature, 89 in all; a file of 89 bytes or fewer
    // has no body and is refused as unsigned, like one whose mark is not in place.
    const qsizetype tail = markSize + crypto_sign_BYTES;
    if (bytes.size() <= tail
        || bytes.mid(bytes.size() - tail, markSize) != QByteArray(signatureMark, markSize))
        throw UpgradeRefused(
            QStringLiteral("The upgrade package %1 is not signed; it is not used.").arg(name));
    // The key is checked only after the mark, so an unsigned file is reported as unsigned even
    // when the setting's key is malformed.
    const QByteArray publicKey
        = fromHex(publicKeyHex, crypto_sign_PUBLICKEYBYTES, "public key of the settings");
    const QByteArray content = bytes.left(bytes.size() - tail);
    const QByteArray signature = bytes.right(crypto_sign_BYTES);
    // crypto_sign_verify_detached returns 0 only when the signature matches this content under
    // this key.
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.data()),
                                    reinterpret_cast<const unsigned char *>(content.data()),
                                    quint64(content.size()),
                                    reinterpret_cast<const unsigned char *>(publicKey.data()))
        != 0)
        throw UpgradeRefused(QStringLiteral("The upgrade package %1 was altered or not made by the "
                                            "maker this program trusts; it is not used.")
                                 .arg(name));
    // Only now, signed, is it read as a database.
    QTemporaryDir work;
    const QString body = work.filePath(QStringLiteral("package.sqlite"));
    {
        // The body goes into the temporary directory, which is removed when work goes out of scope
        // at the end of the function.
        QFile out(body);
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
            throw UpgradeRefused(
                QStringLiteral("The upgrade package %1 cannot be read.").arg(name));
    }
    UpgradePackage package;
    try {
        Connection c(QStringLiteral("PackageReader"));
        c.openFile(body, true);
        // Each step is parsed against BookSchema, with an origin naming the package and the step
        // so that a parse error points at it.
        Query steps = c.exec(
            QStringLiteral("SELECT UpgradeID, TableSQL FROM XTUpgrade ORDER BY UpgradeID"));
        while (steps.next())
            package.steps << ParseUpgradeStep(
                steps.value(1).toString(), steps.value(0).toInt(),
                QStringLiteral("%1, step %2").arg(name).arg(steps.value(0).toInt()), BookSchema());
        Query rows = c.exec(
            QStringLiteral("SELECT TableName, Columns, Rows FROM PackageRows ORDER BY Seq"));
        while (rows.next()) {
            ShippedRows set;
            set.table = rows.value(0).toString();
            // Text that does not parse as a JSON array yields an empty array, so such a set has no
            // rows.
            set.columns = rows.value(1).toString().split(QLatin1Char('\t'));
            for (const QJsonValue &row :
                 QJsonDocument::fromJson(rows.value(2).toString().toUtf8()).array()) {
                QStringList values;
                for (const QJsonValue &v : row.toArray())
                    values << (v.isNull() ? QString() : v.toString());
                set.rows << values;
            }
            package.rows << set;
        }
    } catch (const DbError &e) {
        // Database and parse failures alike become UpgradeRefused, so callers handle one kind of
        // refusal.
        throw UpgradeRefused(
            QStringLiteral("The upgrade package %1 cannot be read: %2").arg(name, e.message()));
    } catch (const std::runtime_error &e) {
        throw UpgradeRefused(QStringLiteral("The upgrade package %1 cannot be read: %2")
                                 .arg(name, QString::fromUtf8(e.what())));
    }
    // A package with no steps counts as 9.01 (9010); one whose last step is beyond this program's
    // built-in steps is refused.
    if (package.version() > TemplateVersion())
        throw UpgradeRefused(
            QStringLiteral("The upgrade package %1 is of edition %2, newer than this program's %3; "
                           "it needs the new program.")
                .arg(name, VersionText(package.version()), VersionText(TemplateVersion())));
    return package;
}

StartupUpgrade StartupUpgradeSteps(const QString &home)
{
    StartupUpgrade out;
    // With the variable unset or empty, the built-in steps and rows come first.
    if (qEnvironmentVariableIsEmpty("VORTA_NO_BUILTIN_STEPS")) {
        out.steps = BuiltInSteps();
        out.rows = BookRows();
    }
    const QString file = QDir(home).filePath(QLatin1String(UpgradePackageFile));
    // With no package, the built-ins are returned and refusal stays empty.
    if (!QFile::exists(file))
        return out;
    try {
        const UpgradePackage package = ReadUpgradePackage(file, TrustedUpgradeKey(home));
        // The package counts only when it reaches further than the steps already held: with
        // built-ins up to 9.014 and a package up to 9.016, steps 015 and 016 are added and the
        // package's rows replace the built-in ones, while a package up to 9.013 is ignored
        // entirely. With no built-in steps the bar is 9010, so every package step is taken.
        if (package.version() > TemplateVersion(out.steps)) {
            for (const UpgradeStep &s : package.steps)
                if (s.version() > TemplateVersion(out.steps))
                    out.steps << s;
            out.rows = package.rows;
        }
    } catch (const UpgradeRefused &e) {
        // The refusal is kept as text; the start-up goes on with the steps it has.
        out.refusal = e.text;
    }
    return out;
}

void MoveIntoNewBook(Connection &registry, Connection &oldBook, const AccountRow &created)
{
    const ServerProfile &profile = registry.profile();
    try {
        Connection target(QStringLiteral("UpgradedBook"));
        target.open(profile, created.DBName);
        target.runCommand([&](Connection &t) { CopyAccountData(oldBook, t); });
    } catch (...) {
        // The old book is untouched; the half-made new one goes, its registry row only once
        // its database is gone.
        try {
            DbServer(profile).drop(created.DBName);
            registry.exec(QStringLiteral("DELETE FROM AccountInfo WHERE AccountNo=:no"),
                          {{QStringLiteral("no"), created.AccountNo}});
        } catch (const DbError &e) {
            qWarning("Deleting account book failed! The potential reason: Someone is using the "
                     "account book. (%s)",
                     qPrintable(e.message()));
        }
        // The original exception is rethrown; a failing cleanup is only logged, so it does not
        // replace that error.
        throw;
    }
}

bool NeedsNewBook(Connection &book, const QList<UpgradeStep> &steps)
{
    // A book with no XTUpgrade rows gives 0, so every major step counts.
    const int from = BookVersionNumber(book);
    for (const UpgradeStep &s : steps)
        if (s.version() > from && s.major)
            return true;
    return false;
}

void CopyAccountData(Connection &source, Connection &target)
{
    // The new book's own list: an older book may not list its tables yet.
    QList<QPair<int, QString>> tables;
    // The target's own list is read, leaving out tables whose SysDefault is set.
    Query q = target.exec(
        QStringLiteral("SELECT TLevel, TableName FROM XTTables WHERE COALESCE(SysDefault,0)=0"));
    while (q.next())
        tables.append({q.value(0).toInt(), q.value(1).toString()});
    q.finish();
    // Pairs sort by TLevel, then name, so lower levels come first; the delete below walks them in
    // reverse so that rows at higher levels go first.
    std::sort(tables.begin(), tables.end());
    // What the template put into the tables that are copied goes first (the administrator,
    // the company row): the old book's rows take their place. Highest level first.
    for (auto it = tables.crbegin(); it != tables.crend(); ++it)
        target.exec(QStringLiteral("DELETE FROM %1").arg(it->second));
    for (const auto &[level, table] : std::as_const(tables)) {
        // XTUpgrade is skipped so the new book keeps its own history; a table the old book lacks
        // (no columns) is skipped as well.
        if (table.compare(QLatin1String("XTUpgrade"), Qt::CaseInsensitive) == 0
            || source.tableColumns(table).isEmpty())
            continue;
        CopyTableRows(source, target, table, {}, table);
        // ResetSerial runs only for tables BookSchema defines, and only after their rows are
        // copied.
        if (const TableDef *def = BookSchema().table(table))
            ResetSerial(target, *def);
    }
}

} // namespace vorta
