/*
 * Keeps the registry of account books, the AccountInfo table, and creates, lists, finds, hides and
 * deletes the books it names. EnsureRegistry creates or extends the registry before anything
 * writes to it. CheckNewBookNames vets names that CreateAccountBook then uses to make the
 * database, fill it from the template and register it; a failure along the way drops the new
 * database. LoadAccountIntoSession copies a registry row and the workstation's ini defaults into
 * the Session, and AdoptBookOptions and EnsureOrganCode then bring the open book and the registry
 * into line with that session.
 */
#include "shell/accountbook.h"
#include "reports/reportstore.h"

#include "core/dbroutines.h"
#include "core/numbering.h"
#include "core/password.h"
#include "platform/catalog.h"
#include "platform/dbserver.h"
#include "platform/inifile.h"
#include "shell/backup.h"
#include "shell/template.h"
#include "shell/upgrade.h"

#include <QSqlRecord>

namespace vorta {

// A registry made by an older program gains what the registry's structure has added since:
// its columns, indexes and tables are only ever added to.
static void upgradeRegistry(Connection &registry)
{
    // A cheap first check: when nothing is missing, no command is opened and no lock taken.
    if (AdditiveDdl(ReadSchema(registry), RegistrySchema(), registry.backend()).isEmpty())
        return;
    registry.runCommand([](Connection &c) {
        // The schema is read again after the lock, so the statements match the registry as it is
        // inside the command rather than at the first check.
        LockTableKeys(c, QStringLiteral("AccountInfo"));
        for (const QString &statement : AdditiveDdl(ReadSchema(c), RegistrySchema(), c.backend()))
            c.execBatch(statement);
    });
}

// Returns true only when this call created the registry; false when it already existed (after any
// upgrade) or when another workstation created it concurrently.
bool EnsureRegistry(Connection &registry)
{
    if (ObjectExists(registry, QString(), QStringLiteral("ACCountInfo"))) {
        upgradeRegistry(registry);
        return false;
    }
    try {
        // What the registry lacks, whatever part of it a server already has.
        registry.runCommand([](Connection &c) {
            for (const QString &statement :
                 AdditiveDdl(ReadSchema(c), RegistrySchema(), c.backend()))
                c.execBatch(statement);
        });
    } catch (const DbError &) {
        // Another workstation made it at the same moment.
        if (!ObjectExists(registry, QString(), QStringLiteral("ACCountInfo")))
            throw;
        // False because this call did not create the registry, even though it now exists.
        return false;
    }
    return true;
}

// Each column is found by name through the record, so the select's column order does not matter.
// Flags are true only for the value 1, so a stored 2 reads as false.
AccountRow AccountRowFrom(const Query &q)
{
    const QSqlRecord r = q.record();
    const auto v = [&](const char *name) {
        return q.value(r.indexOf(QLatin1String(name)));
    };
    AccountRow a;
    a.AccountNo = v("accountno").toInt();
    a.AccountName = v("accountname").toString();
    a.DBName = v("dbname").toString();
    a.SqlPath = v("sqlpath").toString();
    a.VersionFlag = v("versionflag").toInt();
    a.PosFlag = v("posflag").toInt() == 1;
    a.UseOA = v("useoa").toInt() == 1;
    a.StorageCountType = v("storagecounttype").toInt();
    a.GetBillType = v("getbilltype").toInt();
    a.OrderNoLength = v("ordernolength").toInt();
    a.MinusStorage = v("minusstorage").toInt() == 1;
    a.UnderCostSale = v("undercostsale").toInt() == 1;
    a.PrintPrivew = v("printprivew").toInt() == 1;
    a.BirthAlarm = v("birthalarm").toInt() == 1;
    a.AlarmBeforeDay = v("alarmbeforeday").toInt();
    a.DayAlarm = v("dayalarm").toInt() == 1;
    a.SGetPriceType = v("sgetpricetype").toInt();
    a.BuyPriceType = v("buypricetype").toInt();
    a.CPriceY = v("cpricey").isNull() ? 1.0 : v("cpricey").toDouble();
    a.CPriceX = v("cpricex").isNull() ? 1.0 : v("cpricex").toDouble();
    a.OrgDptNo = v("orgdptno").toString();
    a.HideFlag = v("hideflag").toInt() == 1;
    a.Statues = v("statues").toInt();
    return a;
}

// Column names come back in the server's case; QSqlRecord::indexOf ignores case.
static const char accountColumns[]
    = "AccountNo, AccountName, DBName, SqlPath, VersionFlag, PosFlag, UseOA, StorageCountType, "
      "GetBillType, OrderNoLength, MinusStorage, UnderCostSale, PrintPrivew, BirthAlarm, "
      "AlarmBeforeDay, DayAlarm, SGetPriceType, CPriceY, BuyPriceType, CPriceX, OrgDptNo, "
      "HideFlag, "
      "Statues";

// Only rows of this program's BookVersionFlag that are not hidden are listed; COALESCE makes a
// NULL HideFlag count as shown. A non-empty hostedDbName adds the dialect's case-insensitive
// DBName match, and rows come back ordered by AccountNo.
QList<AccountRow> ListAccounts(Connection &registry, const QString &hostedDbName)
{
    QString sql = QStringLiteral(
                      "Select %1 From AccountInfo Where VersionFlag=:v And COALESCE(HideFlag,0)=0")
                      .arg(QLatin1String(accountColumns));
    Params params {{QStringLiteral("v"), BookVersionFlag}};
    if (!hostedDbName.isEmpty()) {
        sql += QStringLiteral(" And ")
            + registry.dialect().equalsCi(QStringLiteral("DBName"), QStringLiteral(":db"));
        params.insert(QStringLiteral("db"), hostedDbName);
    }
    sql += QStringLiteral(" Order By AccountNo");
    QList<AccountRow> out;
    Query q = registry.exec(sql, params);
    while (q.next())
        out << AccountRowFrom(q);
    return out;
}

// Matches DBName case-insensitively across every version flag, hidden rows included, and returns
// the first row found, or nullopt when none match.
std::optional<AccountRow> FindAccount(Connection &registry, const QString &dbName)
{
    Query q = registry.exec(
        QStringLiteral("Select %1 From AccountInfo Where ").arg(QLatin1String(accountColumns))
            + registry.dialect().equalsCi(QStringLiteral("DBName"), QStringLiteral(":db")),
        {{QStringLiteral("db"), dbName}});
    if (q.next())
        return AccountRowFrom(q);
    return std::nullopt;
}

// Uses a plain "=" rather than the dialect's case-insensitive form used for DBName, and ignores
// HideFlag and VersionFlag.
static bool accountNameTaken(Connection &registry, const QString &accountName)
{
    return registry
        .exec(QStringLiteral("Select 1 From AccountInfo Where AccountName=:n"),
              {{QStringLiteral("n"), accountName}})
        .next();
}

// Gives the highest CurrVersion in XTUpgrade as text.
QString BookVersion(Connection &book)
{
    try {
        return book.scalar(QStringLiteral("Select Max(CurrVersion) As CurrVersion From XTUpgrade"))
            .toString();
    } catch (const DbError &) {
        return {}; // no book open yet: the edition shows without a number
    }
}

// Returns the first failing rule's message, or an empty string when both names pass. Both names
// are trimmed first, so "  Shop " is checked as "Shop". The digit test reads the first character
// safely because the emptiness checks run before it.
QString CheckNewBookNames(Connection &registry, const QString &accountNameIn,
                          const QString &dbNameIn)
{
    const QString accountName = accountNameIn.trimmed();
    const QString dbName = dbNameIn.trimmed();
    if (accountName.isEmpty())
        return QStringLiteral("The account-book name can not be empty !");
    if (dbName.isEmpty())
        return QStringLiteral("The database name can not be empty !");
    // Only the case-sensitive prefix "Demo" is refused; "demo1" passes this check.
    if (dbName.startsWith(QLatin1String("Demo")))
        return QStringLiteral("the name of  database name can not include Demo");
    if (accountName.at(0).isDigit() || dbName.at(0).isDigit())
        return QStringLiteral(
            "The first letter of the accout name and database name should be letter!  ");
    if (accountNameTaken(registry, accountName))
        return QStringLiteral("The same name of account book or database name  exist!");
    // A database name is taken if the registry lists it or the server already has a database of
    // that name, even one the registry does not know.
    if (FindAccount(registry, dbName) || DbServer(registry.profile()).exists(dbName))
        return QStringLiteral("The same name of account book or Database Name Name exist!");
    if (!isValidDbName(dbName))
        return QStringLiteral(
            "The database name may hold only letters, digits and \"_\" (at most 31, "
            "starting with a letter), and cannot be a name the server reserves.");
    return {};
}

// Names are trimmed but not validated here. The steps run in order: registry, empty database, book
// contents, registry row. Returns the new AccountNo. Any exception after the database exists drops
// it again and rethrows.
int CreateAccountBook(Connection &registry, const QString &accountNameIn, const QString &dbNameIn,
                      const QString &adminPassword)
{
    const QString accountName = accountNameIn.trimmed();
    const QString dbName = dbNameIn.trimmed();
    const ServerProfile &profile = registry.profile();
    EnsureRegistry(registry);
    DbServer server(profile);
    server.create(dbName);
    try {
        {
            Connection book(QStringLiteral("NewBook"));
            book.open(profile, dbName);
            // The blank test trims, but the hash is taken of the password as typed, so " pw " is
            // hashed with its spaces. A blank password leaves JBUser's password as the template
            // set it.
            const QString hash
                = adminPassword.trimmed().isEmpty() ? QString() : HashPassword(adminPassword);
            book.runCommand([&](Connection &c) {
                ApplyBookTemplate(c);
                // The organisation code every key and code starts with, from the start and the
                // same on every backend.
                c.exec(QStringLiteral("Insert Into JBOrgan(OrganNO,OrganCode,OrganName) "
                                      "Values('001',:code,'Vorta')"),
                       {{QStringLiteral("code"), QString::fromLatin1(DefaultOrganCode)}});
                if (!hash.isEmpty())
                    c.exec(QStringLiteral("Update JBUser Set Password=:p Where SystemFlag=1"),
                           {{QStringLiteral("p"), hash}});
            });
        }
        return registry.runCommand([&](Connection &c) {
            LockTableKeys(c, QStringLiteral("AccountInfo"));
            // Numbering runs after LockTableKeys within the same command. For example, an empty
            // table gives COALESCE(NULL,0)+1 = 1, and a highest AccountNo of 7 gives 8.
            const int accountNo
                = c.scalar(QStringLiteral("Select COALESCE(MAX(AccountNo),0)+1 From AccountInfo"))
                      .toInt();
            // UseOA and PosFlag start at 0, and SqlPath records the server profile's data folder.
            c.exec(QStringLiteral(
                       "insert Into "
                       "AccountInfo(AccountNo,AccountName,DBName,SqlPath,VersionFlag,PosFlag,UseOA,"
                       "OrgDptNo) values(:AccountNo,:AccountName,:DBName,:SqlPath,:VersionFlag,"
                       ":PosFlag,0,:org)"),
                   {{QStringLiteral("AccountNo"), accountNo},
                    {QStringLiteral("AccountName"), accountName},
                    {QStringLiteral("DBName"), dbName},
                    {QStringLiteral("SqlPath"), profile.dataFolder()},
                    {QStringLiteral("VersionFlag"), BookVersionFlag},
                    {QStringLiteral("PosFlag"), 0},
                    {QStringLiteral("org"), QString::fromLatin1(DefaultOrganCode)}});
            return accountNo;
        });
    } catch (...) {
        try {
            server.drop(dbName);
        } catch (const DbError &e) {
            qWarning("could not remove the half-made book %s: %s", qPrintable(dbName),
                     qPrintable(e.message()));
        }
        throw;
    }
}

// Returns true only when it made the default book. It returns false when any book of this version
// exists (hidden ones included, as HideFlag is not filtered), when the default database or name is
// taken, or on failure. On failure the message goes into *error when error is non-null, with a
// DbError's message() preferred over what().
bool CreateDemoAccount(Connection &registry, QString *error, const QString &adminPassword)
{
    try {
        EnsureRegistry(registry);
        if (registry
                .exec(QStringLiteral("Select AccountNo From AccountInfo Where VersionFlag=:v"),
                      {{QStringLiteral("v"), BookVersionFlag}})
                .next())
            return false;
        const QString dbName = QString::fromLatin1(DefaultBookDBName);
        const QString name = QString::fromLatin1(DefaultBookName);
        if (FindAccount(registry, dbName) || accountNameTaken(registry, name))
            return false;
        CreateAccountBook(registry, name, dbName, adminPassword);
        return true;
    } catch (const std::exception &e) {
        if (error) {
            const auto *db = dynamic_cast<const DbError *>(&e);
            *error = QStringLiteral("Created the Default Account has failed! Reason:")
                + (db ? db->message() : QString::fromUtf8(e.what()));
        }
        return false;
    }
}

// The account state is cleared first so nothing from a previously loaded book survives. DataPath
// comes from home, not from the row's SqlPath. The default store, client and supplier come from
// the [Select] section of ConfigServer.ini under home.
void LoadAccountIntoSession(const AccountRow &row, Session &s, const QString &home)
{
    s.clearAccount();
    s.AccountNo = row.AccountNo;
    s.AccountName = row.AccountName;
    s.DBName = row.DBName;
    s.DataPath = home + QStringLiteral("/Data");
    s.StorageCountType = row.StorageCountType;
    s.GetBillType = row.GetBillType;
    s.OrderNoLength = row.OrderNoLength;
    s.MinusStorage = row.MinusStorage;
    s.UnderCostSale = row.UnderCostSale;
    s.DayAlarm = row.DayAlarm;
    s.BirthAlarm = row.BirthAlarm;
    s.AlarmBeforeDay = row.AlarmBeforeDay;
    s.SGetPriceType = row.SGetPriceType;
    s.BuyPriceType = row.BuyPriceType;
    s.OrgDptNo = row.OrgDptNo;
    s.PrintPrivew = row.PrintPrivew;
    s.USeOA = row.UseOA;
    const QString config = home + QStringLiteral("/ConfigServer.ini");
    s.DefStoreNo = ReadIniString(config, QStringLiteral("Select"), QStringLiteral("StoreNo"));
    s.DefClientNo = ReadIniString(config, QStringLiteral("Select"), QStringLiteral("ClientNo"));
    s.DefSupplierNo = ReadIniString(config, QStringLiteral("Select"), QStringLiteral("SupplierNo"));
}

// Does nothing when XTBookOption has no columns. Otherwise it copies the session's stock options
// into option row 1 once only: setting FromAccountInfo=1 makes later calls match no row, so later
// session changes are not copied.
void AdoptBookOptions(Connection &book, const Session &s)
{
    book.runCommand([&](Connection &c) {
        if (c.tableColumns(QStringLiteral("XTBookOption")).isEmpty())
            return;
        c.exec(
            QStringLiteral("UPDATE XTBookOption SET StorageCountType=:m, MinusStorage=:neg, "
                           "FromAccountInfo=1 WHERE OptionNo=1 AND COALESCE(FromAccountInfo,0)=0"),
            {{QStringLiteral("m"), s.StorageCountType},
             {QStringLiteral("neg"), s.MinusStorage ? 1 : 0}});
    });
}

// Runs only when the session has no organisation code. It takes the first JBOrgan row by OrganNO.
void EnsureOrganCode(Connection &book, Connection &registry, Session &s)
{
    if (!s.OrgDptNo.isEmpty())
        return;
    book.runCommand([&](Connection &c) {
        Query q = c.exec(QStringLiteral("Select OrganNO, OrganCode From JBOrgan Order By OrganNO"));
        const bool hasRow = q.next();
        const QString organNo = hasRow ? q.value(0).toString() : QString();
        const QString code = hasRow ? q.value(1).toString() : QString();
        // The select is finished before the same connection runs the update or insert.
        q.finish();
        if (!code.trimmed().isEmpty()) {
            s.OrgDptNo = code;
            return;
        }
        // A blank or whitespace-only code is replaced by DefaultOrganCode; a non-blank code is
        // kept exactly as stored.
        s.OrgDptNo = QString::fromLatin1(DefaultOrganCode);
        // A company row without a code gets one; only a book without the row gets a new row.
        if (hasRow)
            c.exec(QStringLiteral("Update JBOrgan Set OrganCode=:code Where OrganNO=:no"),
                   {{QStringLiteral("code"), s.OrgDptNo}, {QStringLiteral("no"), organNo}});
        else
            c.exec(
                QStringLiteral(
                    "Insert Into JBOrgan(OrganNO,OrganCode,OrganName) Values('001',:code,'Vorta')"),
                {{QStringLiteral("code"), s.OrgDptNo}});
    });
    // The return inside the lambda only leaves the lambda, so the registry row receives the code
    // whether it was found or newly made.
    registry.exec(QStringLiteral("Update AccountInfo Set OrgDptNo=:code Where AccountNo=:no"),
                  {{QStringLiteral("code"), s.OrgDptNo}, {QStringLiteral("no"), s.AccountNo}});
}

// A hidden row drops out of ListAccounts, but FindAccount and name checks still see it.
void SetAccountHidden(Connection &registry, int accountNo, bool hidden)
{
    registry.exec(QStringLiteral("Update AccountInfo Set HideFlag=:h Where AccountNo=:no"),
                  {{QStringLiteral("h"), hidden ? 1 : 0}, {QStringLiteral("no"), accountNo}});
}

// Clears HideFlag on every row, whatever its VersionFlag.
void ShowAllAccounts(Connection &registry)
{
    registry.exec(QStringLiteral("Update AccountInfo Set HideFlag=0"));
}

// The backup is made first, so if BackupBook throws, nothing is deleted. Returns the backup file
// path. A database already missing from the server is not an error, which lets a stale registry
// row be removed.
QString DeleteAccountBook(Connection &registry, const AccountRow &row, const QString &backupFolder)
{
    const ServerProfile &profile = registry.profile();
    const QString file = BackupBook(profile, row.DBName, backupFolder);
    // The registry row goes in the same transaction that sees the drop succeed, so a
    // failed drop leaves the book listed.
    const Params no {{QStringLiteral("no"), row.AccountNo}};
    try {
        registry.runCommand([&](Connection &c) {
            c.exec(QStringLiteral("Delete From AccountInfo Where AccountNo=:no"), no);
            if (DbServer(profile).exists(row.DBName))
                DbServer(profile).drop(row.DBName);
        });
    } catch (...) {
        // The drop went through but the registry did not commit: the row must not point to
        // a database that is gone.
        if (!DbServer(profile).exists(row.DBName))
            registry.runCommand([&](Connection &c) {
                c.exec(QStringLiteral("Delete From AccountInfo Where AccountNo=:no"), no);
            });
        throw;
    }
    return file;
}

} // namespace vorta
