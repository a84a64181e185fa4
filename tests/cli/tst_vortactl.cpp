/*
 * Runs the vortactl tool as a separate process against a freshly built book and checks its exit
 * codes, standard output and error text. The commands covered are export, book management, backup
 * and restore, upgrade packages, amount spelling, report rendering, ledger verification, bill
 * files and base-data import. Every call goes through run(). It puts the home folder and server
 * first, adds the database user for a non-embedded server, passes the server password in
 * PGPASSWORD and feeds operator passwords on standard input. init() rebuilds a book named Shop
 * with a two-row Goods table before each test, and cleanup() empties the server after it, so no
 * test sees another's books. Many tests open their own Connection to the book or to the MSDB
 * registry, either to seed rows before a command or to check what it left.
 */
#include "admin/bookmaintenance.h"
#include "bills/purchase_sales/billfile.h"
#include "core/dbroutines.h"
#include "core/login.h"
#include "core/rights.h"
#include "platform/dbserver.h"
#include "shell/upgradepackage.h"
#include "support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace vorta;
using namespace vorta::test;

// vortactl as an administrator runs it: a real process over a book in the data folder.
class TestVortactl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Global test data: QtTest runs every test function once for each row added here.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void exportFormats();
    void refusesWrites_data();
    void refusesWrites();
    void failuresAreClear_data();
    void failuresAreClear();
    void bookCommands();
    void backupAndRestore();
    void restoreKilledAtRandomMoments();
    void filesAreTheOwnersOnly();
    void makeUpgrade();
    void evalCapitals_data();
    void evalCapitals();
    void renderAndEval();
    void verifyReportsDifferences();
    void billStoryFromTheCommandLine_data();
    void billStoryFromTheCommandLine();
    void billFileRunAgainAfterAStop();
    void importBaseData();

private:
    // Returns the tool's exit code, or -1 if it crashed, was killed or did not finish within 60
    // seconds. err and out are filled only when the process finished in time. input is written and
    // standard input is then closed, so a command that reads a password line meets end of input
    // after it.
    int run(const QStringList &args, QString *err = nullptr, const QByteArray &input = {},
            QString *out = nullptr);
    // Opens its own connection each time, so the count reflects what the tool committed rather
    // than anything held in the test's other connections.
    int goodsCount();

    TestEnv m_env;
    // Set in init() for the current backend row; run(), goodsCount() and every direct Connection
    // depend on it.
    ServerProfile m_profile;
};

void TestVortactl::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    // Recreated before every test so the Goods rows always start as exactly the two inserted
    // below.
    TestEnv::recreateBook(m_profile, "Shop");
    Connection c("Setup");
    c.open(m_profile, "Shop");
    c.execBatch("CREATE TABLE Goods(GoodsNo TEXT PRIMARY KEY, GoodsName TEXT, Qty INTEGER, "
                "Price DOUBLE PRECISION)");
    // The Chinese name checks that UTF-8 text survives the export untouched.
    c.exec("INSERT INTO Goods VALUES('001', '绿茶', 12, 2.5)");
    // The apostrophe, comma and double quotes test CSV quoting. The negative quantity and 0.125,
    // which is exact as a double, let the .xls read-back compare numbers exactly.
    c.exec("INSERT INTO Goods VALUES('002', 'O''Neil, \"tea\"', -3, 0.125)");
}

void TestVortactl::cleanup()
{
    // Books created by a test, such as Quob9, Shop2 or Tea, would otherwise make the next test's
    // init or create-book fail as duplicates.
    emptyServer(m_profile);
}

int TestVortactl::run(const QStringList &args, QString *err, const QByteArray &input, QString *out)
{
    // The global options must come before the command and its own arguments, which follow them in
    // all + args.
    QStringList all {"--home", m_env.home(), "--server", m_profile.serverName};
    if (!m_profile.isEmbedded())
        all << "--pg-user" << m_profile.login;
    QProcess p;
    if (!m_profile.password.isEmpty()) { // the password never goes on the command line
        // The whole system environment is copied, so the child keeps PATH and the rest and only
        // gains PGPASSWORD.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PGPASSWORD", m_profile.password);
        p.setProcessEnvironment(env);
    }
    p.start(VORTACTL_PATH, all + args);
    p.write(input);
    p.closeWriteChannel();
    // On a timeout the process is left running, but the QProcess destructor kills it when run
    // returns.
    if (!p.waitForFinished(60000))
        return -1;
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    // A crash or kill counts as -1, so it can never pass a QCOMPARE against 0, 1 or 2.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int TestVortactl::goodsCount()
{
    Connection c("Check");
    c.open(m_profile, "Shop");
    return c.scalar("SELECT COUNT(*) FROM Goods").toInt();
}

void TestVortactl::exportFormats()
{
    // No extension here, because export picks its format from the --out extension (the unknown
    // format row shows .txt is refused).
    const QString base = m_env.home() + "/goods";
    const QString sql = "SELECT GoodsNo, GoodsName, Qty, Price FROM Goods ORDER BY GoodsNo";
    QString err;
    // The database name is given in upper case, so this also checks that --db matches Shop
    // regardless of case.
    QCOMPARE(run({"export", "--db", "SHOP", "--out", base + ".csv", sql}, &err), 0);
    QFile csv(base + ".csv");
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // The whole file is lowercased so the header compares the same whatever case the backend
    // reports for column names. Fields holding a comma or quote are wrapped in quotes with inner
    // quotes doubled, and each row ends in CRLF.
    QCOMPARE(QString::fromUtf8(csv.readAll()).toLower(),
             QString("goodsno,goodsname,qty,price\r\n001,绿茶,12,2.5\r\n002,\"o'neil, "
                     "\"\"tea\"\"\",-3,0.125\r\n"));

    QCOMPARE(run({"export", "--db", "Shop", "--out", base + ".xlsx", sql}), 0);
    // Only a non-empty .xlsx is checked; its content is not read back.
    QVERIFY(QFile(base + ".xlsx").size() > 0);

    QCOMPARE(run({"export", "--db", "Shop", "--out", base + ".xls", sql}), 0);
    // The .xls is written before this check, so its export runs everywhere. Only reading it back
    // needs xlrd, whose absence fails under CI but merely skips the rest locally.
    if (!pythonModuleAvailable("xlrd")) {
        if (qEnvironmentVariable("CI") == "true")
            QFAIL("python3-xlrd is needed to read the .xls back");
        QSKIP("python3-xlrd is not installed");
    }
    bool ok = false;
    const QByteArray json
        = runPython(VORTA_TEST_SUPPORT_DIR "/read_sheet.py", {base + ".xls"}, &ok, &err);
    QVERIFY2(ok, qPrintable(err));
    const QJsonArray rows = QJsonDocument::fromJson(json).array();
    // Three rows means the header plus the two goods. Numeric cells come back as doubles, so 12
    // and -3 are compared as 12.0 and -3.0.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1].toArray()[1].toString(), QString("绿茶"));
    QCOMPARE(rows[1].toArray()[2].toDouble(), 12.0);
    QCOMPARE(rows[2].toArray()[2].toDouble(), -3.0);
    QCOMPARE(rows[2].toArray()[3].toDouble(), 0.125);
}

void TestVortactl::refusesWrites_data()
{
    // Each row hides a write where an export must refuse it: a bare DELETE, a second statement, a
    // COMMIT that would end a read-only transaction, a data-modifying WITH, and a semicolon inside
    // a comment.
    QTest::addColumn<QString>("sql");
    QTest::newRow("delete") << "DELETE FROM Goods";
    QTest::newRow("second statement") << "SELECT 1; DELETE FROM Goods";
    QTest::newRow("commit then delete") << "SELECT 1; COMMIT; DELETE FROM Goods";
    QTest::newRow("writing common table expression")
        << "WITH d AS (DELETE FROM Goods RETURNING *) SELECT * FROM d";
    QTest::newRow("hidden after a comment") << "SELECT 1 /* ; */ ; DELETE FROM Goods";
    // In E'\'' the backslash escapes the quote, so the literal closes at the next quote and
    // COMMIT; BEGIN READ WRITE; DELETE... are real statements. A scanner blind to backslash
    // escapes would instead see one string running on to the quote in the trailing comment, and
    // take the whole text for a single SELECT.
    QTest::newRow("hidden behind an escaped quote")
        << "SELECT E'\\'' AS a; COMMIT; BEGIN READ WRITE; DELETE FROM Goods; COMMIT; SELECT 1 --'";
}

void TestVortactl::refusesWrites()
{
    QFETCH(QString, sql);
    const QString out = m_env.home() + "/w.csv";
    QString err;
    // A refusal exits with 1 and says why. Both rows remain, and no output file is left behind.
    QCOMPARE(run({"export", "--db", "Shop", "--out", out, sql}, &err), 1);
    QVERIFY(!err.isEmpty());
    QCOMPARE(goodsCount(), 2);
    QVERIFY(!QFile::exists(out));
}

void TestVortactl::failuresAreClear_data()
{
    QTest::addColumn<QStringList>("args");
    // Exit code 1 marks a failure at run time and 2 a usage error; message is a fragment the error
    // text must contain.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QString sql = "SELECT * FROM Goods";
    QTest::newRow("bad query") << QStringList {"export", "--db",    "Shop",
                                               "--out",  "OUT.csv", "SELECT Nope FROM Goods"}
                               << 1 << "The query failed";
    // Besides the message, the test function checks that the export did not create Nowhere as a
    // side effect.
    QTest::newRow("missing database")
        << QStringList {"export", "--db", "Nowhere", "--out", "OUT.csv", sql} << 1
        << "does not exist";
    // The relative no/such/dir path has no folder to write into, so opening the output fails.
    QTest::newRow("unwritable file")
        << QStringList {"export", "--db", "Shop", "--out", "no/such/dir/x.csv", sql} << 1
        << "Cannot write";
    QTest::newRow("unknown format")
        << QStringList {"export", "--db", "Shop", "--out", "OUT.txt", sql} << 1
        << "Unknown export format";
    QTest::newRow("no out") << QStringList {"export", "--db", "Shop", sql} << 2 << "needs";
    QTest::newRow("unknown option")
        << QStringList {"--frobnicate", "export"} << 2 << "unknown option";
    QTest::newRow("unknown command") << QStringList {"explode"} << 2 << "unknown command";
}

void TestVortactl::failuresAreClear()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // The replacement is case-sensitive and substring-based. It touches only arguments containing
    // upper-case OUT, and none of the SQL here contains it.
    args.replaceInStrings("OUT", m_env.home() + "/out");
    QString err;
    QCOMPARE(run(args, &err), exitCode);
    QVERIFY2(err.contains(message), qPrintable(err));
    // Checked for every row: no failure may leave a partial out.csv behind.
    QVERIFY(!QFile::exists(m_env.home() + "/out.csv"));
    // Checked for every row, so no failing command may create the missing database.
    QVERIFY(!DbServer(m_profile).exists("Nowhere"));
}

void TestVortactl::bookCommands()
{
    QString err, out;
    // The empty password line is refused with exit 1, and the following init still finds nothing
    // set up.
    QCOMPARE(run({"init"}, &err, "\n"), 1); // an empty password is refused
    QVERIFY2(err.contains("needs a password"), qPrintable(err));
    // On success init prints the account number, book name and database name, separated by tabs.
    QCOMPARE(run({"init"}, &err, "s3cret word\n", &out), 0);
    QCOMPARE(out, QString("1\tBusiness(Default)\tQuob9\n"));
    // A second init exits 0 and prints nothing; the different password it was given is not used
    // for anything visible here.
    QCOMPARE(run({"init"}, &err, "other\n", &out), 0); // a second start creates nothing
    QCOMPARE(out, QString());
    QCOMPARE(run({"books"}, &err, {}, &out), 0);
    // books prints a header line and then one tab-separated line per registered book.
    QCOMPARE(out, QString("AccountNo\tAccountName\tDBName\n1\tBusiness(Default)\tQuob9\n"));

    // The lower-case quob9 matches the book registered as Quob9.
    const QStringList login {"login", "--db", "quob9", "--user", "Administrator"};
    // The surrounding spaces on the password line are stripped and the inner space is kept, so
    // this matches s3cret word. A successful login prints the user name.
    QCOMPARE(run(login, &err, " s3cret word \n", &out), 0);
    QCOMPARE(out, QString("Administrator\n"));
    QCOMPARE(run(login, &err, "wrong\n"), 1);
    QVERIFY2(err.contains("The password imported is wrong!"), qPrintable(err));
    // A quoted SQL fragment as the password is simply a wrong password; it gets the same message
    // and exit code.
    QCOMPARE(run(login, &err, "' or '1'='1\n"), 1);
    QVERIFY2(err.contains("The password imported is wrong!"), qPrintable(err));
    QCOMPARE(run({"login", "--db", "Quob9", "--user", "Nobody"}, &err, "x\n"), 1);
    // An unknown user gets its own message, distinct from the wrong-password one.
    QVERIFY2(err.contains("The User Name imported is wrong!"), qPrintable(err));

    QCOMPARE(run({"create-book", "--name", "Second Shop", "--db", "Shop2"}, &err, "pw2\n", &out),
             0);
    // The new book takes account number 2, after the default book made by init.
    QCOMPARE(out, QString("2\tSecond Shop\tShop2\n"));
    // SHOP2 differs from Shop2 only in case and is refused as a duplicate.
    QCOMPARE(run({"create-book", "--name", "Third", "--db", "SHOP2"}, &err, "pw3\n"), 1);
    QVERIFY2(err.contains("The same name of account book or Database Name Name exist!"),
             qPrintable(err));
    QCOMPARE(run({"create-book", "--name", "Third", "--db", "Shop3"}, &err, "\n"), 1);
    // An empty password refuses create-book before any database is made.
    QVERIFY(!DbServer(m_profile).exists("Shop3"));
    QCOMPARE(run({"login", "--db", "Shop2", "--user", "Administrator"}, &err, "pw2\n"), 0);
    // The password never lands anywhere in clear.
    Connection book("Book");
    book.open(m_profile, "Shop2");
    // The stored password column must not contain the plain text.
    QVERIFY(
        !book.scalar("SELECT Password FROM JBUser WHERE UserNo='001'").toString().contains("pw2"));
    // The user log must not mention the plain password either.
    QCOMPARE(book.scalar("SELECT COUNT(*) FROM XTUserLog WHERE ActionContent LIKE '%pw2%'").toInt(),
             0);
    // Exactly one logon entry means only the login on Shop2 logged one; create-book itself logged
    // none.
    QCOMPARE(
        book.scalar("SELECT COUNT(*) FROM XTUserLog WHERE ActionContent = 'Log on system'").toInt(),
        1);
}

void TestVortactl::backupAndRestore()
{
    QString err, out;
    QCOMPARE(run({"create-book", "--name", "Tea", "--db", "Tea"}, &err, "pw\n", &out), 0);
    const QString dir = m_env.home() + "/Nightly";
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        // backup prints the path of the file it wrote. The lower-case tea matches Tea. With --keep
        // 2, each run leaves only the two newest .dat files in the folder.
        QCOMPARE(run({"backup", "--db", "tea", "--dir", dir, "--keep", "2"}, &err, {}, &out), 0);
        files << out.trimmed();
        QVERIFY2(QFile::exists(files.last()), qPrintable(err));
    }
    // After three backups with --keep 2, two files remain and the oldest, files.first(), is gone.
    QCOMPARE(QDir(dir).entryList({"*.dat"}).size(), 2);
    QVERIFY(!QFile::exists(files.first()));

    {
        // The block limits this connection's life to the insert, before any restore runs.
        Connection book("Book");
        book.open(m_profile, "Tea");
        // This store is added after the backup, so a real restore shows by the JBstore count
        // falling back to 0.
        book.exec("INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W9', 'w9', 'Late')");
    }
    QStringList restore {"restore", "--db", "Tea", "--file", files.last()};
    // A wrong password refuses the restore with the same message as a wrong login.
    QCOMPARE(run(restore, &err, "wrong\n"), 1);
    QVERIFY2(err.contains("The password imported is wrong!"), qPrintable(err));
    // The registry's throttle counts a restore's passwords as it counts logins: wrong ones in
    // a row soon make every try wait, the right password too.
    for (int i = 0; i < 8 && !err.contains("Too many wrong passwords"); ++i)
        QCOMPARE(run(restore, &err, "wrong\n"), 1);
    // Up to eight more wrong tries run, stopping as soon as the throttle message shows, because
    // the number of failures that trips it is not fixed here.
    QVERIFY2(err.contains("Too many wrong passwords for Administrator"), qPrintable(err));
    {
        // The longest wait, from now on, whatever time the tries above took.
        Connection registry("Registry");
        registry.open(m_profile, "MSDB");
        // Setting ten failures with the last one at the current server time gives the longest
        // wait, counted from now. That holds however long the earlier tries took, so even the
        // right password below is refused.
        registry.exec("UPDATE XTPasswordThrottle SET Failures=10, LastFailure=:t",
                      {{"t", GetServerTime(registry)}});
        QCOMPARE(run(restore, &err, "pw\n"), 1);
        QVERIFY2(err.contains("Too many wrong passwords for Administrator"), qPrintable(err));
        // Removing every throttle row lets the later restores through with the right password.
        registry.exec("DELETE FROM XTPasswordThrottle"); // the wait over
    }
    // Another workstation at work refuses the restore, unless it is told to close.
    {
        Connection other("Other");
        other.open(m_profile, "Tea");
        // LastSeen set to the server's current time and CloseRequest set to 0 make this row look
        // like a live workstation that has not been asked to close.
        other.exec("INSERT INTO XTWorkstation(StationId, ComputerName, UserName, LastSeen, "
                   "CloseRequest) VALUES('x', 'till-2', 'Clerk', :now, 0)",
                   {{"now", other.serverClock()}});
    }
    QCOMPARE(run(restore, &err, "pw\n"), 1);
    // The refusal names the other station by computer name and user, with the user in parentheses.
    QVERIFY2(err.contains("till-2 (Clerk)"), qPrintable(err));
    Connection book("Book");
    book.open(m_profile, "Tea");
    // The refused restore left the book as it was: the Late store is still there and no close
    // request was set.
    QCOMPARE(book.scalar("SELECT COUNT(*) FROM JBstore").toInt(), 1);
    QCOMPARE(book.scalar("SELECT CloseRequest FROM XTWorkstation").toInt(), 0);
    // The test's own connection is closed so it does not hold the book while the restore replaces
    // it.
    book.close();
    // Told to close, the workstation (here a row that is never refreshed again) goes by its
    // age; the restore waits for it.
    QVERIFY2(run(restore << "--close-others", &err, "pw\n", &out) == 0, qPrintable(err));
    QCOMPARE(out, QString("Account book restored successfully!\n"));
    book.open(m_profile, "Tea");
    // No stores means the book now matches the backup, taken before the Late store was added.
    QCOMPARE(book.scalar("SELECT COUNT(*) FROM JBstore").toInt(), 0);

    // A missing backup file exits with 1 before any password matters.
    QCOMPARE(run({"restore", "--db", "Tea", "--file", m_env.home() + "/none.dat"}, &err, "pw\n"),
             1);
    QVERIFY2(err.contains("does not exist"), qPrintable(err));
}

// A restore killed anywhere leaves the old book or the new one, and the next start removes
// what it staged.
void TestVortactl::restoreKilledAtRandomMoments()
{
    QString err, out;
    QCOMPARE(run({"create-book", "--name", "Kill", "--db", "Kill"}, &err, "pw\n", &out), 0);
    Connection registry("Registry");
    registry.open(m_profile, "MSDB");
    // Leaves exactly one store whose name tells which book is present: Live is the old book,
    // Snapshot the one restored from the backup.
    const auto setStore = [&](const char *name) {
        Connection book("Book");
        book.open(m_profile, "Kill");
        book.exec("DELETE FROM JBstore");
        book.exec("INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', 'w1', :n)",
                  {{"n", name}});
    };
    setStore("Snapshot");
    // This backup holds the Snapshot store and is the file every round restores.
    QCOMPARE(run({"backup", "--db", "Kill", "--dir", m_env.home() + "/Kill"}, &err, {}, &out), 0);
    const QString snapshot = out.trimmed();
    const QStringList restore {"restore", "--db", "Kill", "--file", snapshot, "--close-others"};
    // The argument list is built as run() builds it, because the loop needs its own QProcess in
    // order to kill it mid-restore.
    QStringList all {"--home", m_env.home(), "--server", m_profile.serverName};
    if (!m_profile.isEmbedded())
        all << "--pg-user" << m_profile.login;
    all << restore;
    QElapsedTimer whole;
    setStore("Live");
    whole.start();
    // One restore left to finish is timed, giving the range for the random kill moments.
    QCOMPARE(run(restore, &err, "pw\n", &out), 0);
    // The 50 ms floor keeps the range positive for bounded(), which returns a delay from 0 up to
    // one less than full.
    const qint64 full = std::max<qint64>(whole.elapsed(), 50);
    // The seed is logged so the same kill moments can be reproduced.
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("restore takes %lld ms; kills seeded %u", full, seed);
    QRandomGenerator random(seed);
    int removed = 0, snapshots = 0;
    for (int round = 0; round < 6; ++round) {
        // Each round starts from Live, so finding Snapshot afterwards means the killed restore had
        // already swapped the book in.
        setStore("Live");
        QProcess p;
        if (!m_profile.password.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("PGPASSWORD", m_profile.password);
            p.setProcessEnvironment(env);
        }
        p.start(VORTACTL_PATH, all);
        p.write("pw\n");
        p.closeWriteChannel();
        // The kill lands somewhere within the time one full restore took, so it can fall at any
        // stage.
        QTest::qWait(int(random.bounded(full)));
        p.kill();
        p.waitForFinished();
        // The next start: what the killed restore staged goes (PostgreSQL may take a moment to
        // end the killed process's session).
        QStringList left;
        // Up to 50 tries, 100 ms apart: each try runs the same cleanup as a fresh start, then
        // lists any database whose name starts with restoring, in any case.
        for (int tries = 0; tries < 50; ++tries) {
            removed += RemoveStaleStagingCopies(registry).size();
            left = DbServer(m_profile).listDatabases().filter(
                QRegularExpression("^restoring", QRegularExpression::CaseInsensitiveOption));
            if (left.isEmpty())
                break;
            QTest::qWait(100);
        }
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
        Connection book("Book");
        book.open(m_profile, "Kill");
        const QString store = book.scalar("SELECT StoreName FROM JBstore").toString();
        // Whatever the moment, the book is the whole old one or the whole new one, never missing
        // or a mix.
        QVERIFY2(store == "Live" || store == "Snapshot", qPrintable(store));
        snapshots += store == "Snapshot";
        // The registry still lists the Kill book after each killed restore.
        QVERIFY(FindAccount(registry, "Kill").has_value());
    }
    qInfo("%d of 6 killed restores had replaced the book; %d staging copies removed after",
          snapshots, removed);
}

// Books and backups hold the operators' password hashes and all the business: nobody else may
// read them, and those an older program left readable are tightened at the next start.
void TestVortactl::filesAreTheOwnersOnly()
{
    QString err, out;
    QCOMPARE(run({"create-book", "--name", "Own", "--db", "Own"}, &err, "pw\n", &out), 0);
    QCOMPARE(run({"backup", "--db", "Own"}, &err, {}, &out), 0);
    const QString backup = out.trimmed();
    // Group and other read or write bits; none of them may be set on a book or backup file.
    const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
        | QFileDevice::WriteOther;
    QStringList files {backup};
    // Only an embedded backend keeps the book and the MSDB registry as local files that can be
    // checked; on a server just the backup file is checked.
    if (m_profile.isEmbedded())
        files << m_profile.physicalName("Own") << m_profile.physicalName("MSDB");
    for (const QString &f : files)
        QVERIFY2(!(QFile::permissions(f) & others), qPrintable(f));
    // The folders must also deny others execute, which on a folder means entering it.
    for (const QString &dir : {m_env.home() + "/Backup", m_env.home() + "/Data"})
        if (QFileInfo::exists(dir))
            QVERIFY2(!(QFile::permissions(dir) & (others | QFileDevice::ExeOther)),
                     qPrintable(dir));
    // The files are loosened on purpose to check that any start of the tool, here books, takes the
    // extra bits away again.
    for (const QString &f : files)
        QVERIFY(QFile::setPermissions(f, QFile::permissions(f) | QFileDevice::ReadOther));
    QCOMPARE(run({"books"}, &err, {}, &out), 0);
    for (const QString &f : files)
        QVERIFY2(!(QFile::permissions(f) & others), qPrintable(f));
}

void TestVortactl::makeUpgrade()
{
    QString err, out;
    const QString key = m_env.home() + "/maker.key";
    // The key file is removed first because make-upgrade-key refuses an existing file, as the
    // second call shows.
    QFile::remove(key);
    QCOMPARE(run({"make-upgrade-key", "--out", key}, &err, {}, &out), 0);
    // The key's public half is printed on standard output and must be 64 characters long.
    const QByteArray publicKey = out.trimmed().toLatin1();
    QCOMPARE(publicKey.size(), 64);
    // The key file must be unreadable to group and others.
    QCOMPARE(QFile(key).permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFileDevice::Permissions());
    QCOMPARE(run({"make-upgrade-key", "--out", key}, &err), 1); // never overwritten
    QCOMPARE(run({"make-upgrade", "--key", key, "--out", m_env.home() + "/Pack"}, &err, {}, &out),
             0);
    // The package is read back with the printed public key, and it must carry the current template
    // version.
    const UpgradePackage package = ReadUpgradePackage(out.trimmed(), publicKey);
    QCOMPARE(package.version(), TemplateVersion());
    QCOMPARE(
        run({"make-upgrade", "--key", m_env.home() + "/none.key", "--out", m_env.home()}, &err), 1);
}

void TestVortactl::evalCapitals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("text"); // standard output, or a part of the message
    // Exit code 0 rows compare standard output exactly; the others look for the fragment in the
    // error text.
    QTest::newRow("money") << QStringList {"eval-capitals", "1234567890.12"} << 0
                           << "拾贰亿叁仟肆佰伍拾陆万柒仟捌佰玖拾元壹角贰分\n";
    // -- ends the options so -0.5 is read as the amount, not as an option.
    QTest::newRow("negative after --")
        << QStringList {"eval-capitals", "--", "-0.5"} << 0 << "负伍角\n";
    // Mode 1 spells the digits plainly around a point and keeps all three decimals.
    QTest::newRow("plain") << QStringList {"eval-capitals", "--mode", "1", "12.305"} << 0
                           << "拾贰点叁零伍\n";
    QTest::newRow("exponent refused")
        << QStringList {"eval-capitals", "1e3"} << 1 << "is not an amount";
    // 10^15 is beyond the largest amount the command spells.
    QTest::newRow("too large") << QStringList {"eval-capitals", "1000000000000000"} << 1
                               << "too large";
    // Any --mode other than 0 or 1 is a usage error, exit 2.
    QTest::newRow("bad mode") << QStringList {"eval-capitals", "--mode", "2", "1"} << 2
                              << "--mode is 0";
    QTest::newRow("no amount") << QStringList {"eval-capitals"} << 2 << "needs one amount";
}

void TestVortactl::evalCapitals()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, text);
    QString out, err;
    QCOMPARE(run(args, &err, {}, &out), exitCode);
    if (exitCode == 0)
        QCOMPARE(out, text);
    else
        QVERIFY2(err.contains(text), qPrintable(err));
}

void TestVortactl::renderAndEval()
{
    const QString dir = m_env.home();
    // The quoted field with a comma and the CRLF line ends test the reader's CSV handling.
    QFile csv(dir + "/rows.csv");
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write(
        "GoodsCode,GoodsName,Qty,Amount\r\n00001,\"绿茶, green\",2,1.25\r\n00002,红茶,3,2.5\r\n");
    csv.close();
    const QString tpl = VORTA_TEST_SUPPORT_DIR "/reports/goods-list.json";
    QString out, err;
    // --var passes a name=value variable to the template; the command reports the page count on
    // standard output.
    QCOMPARE(run({"render", tpl, "--data", dir + "/rows.csv", "--out", dir + "/r.pdf", "--var",
                  "操作员=张三"},
                 &err, {}, &out),
             0);
    QVERIFY2(out.contains("1 page(s)"), qPrintable(out + err));
    QFile pdf(dir + "/r.pdf");
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // A PDF file starts with %PDF-.
    QVERIFY(pdf.read(5) == "%PDF-");
    // A CSV given where the template belongs is refused with exit 1 and a clear message.
    QCOMPARE(
        run({"render", dir + "/rows.csv", "--data", dir + "/rows.csv", "--out", dir + "/x.pdf"},
            &err),
        1);
    QVERIFY2(err.contains("not a template file"), qPrintable(err));
    // Rendering without --data is a usage error, exit 2.
    QCOMPARE(run({"render", tpl, "--out", dir + "/x.pdf"}, &err), 2);

    // Amount * 2 is 1.0, which the spelling function turns into one yuan exactly.
    QCOMPARE(run({"eval", "ChangeToCh(Amount * 2)", "--var", "Amount=0.5"}, &err, {}, &out), 0);
    QCOMPARE(out, QString("壹元整\n"));
    QCOMPARE(run({"eval", "[X]+1", "--var", "X=41"}, &err, {}, &out), 0);
    QCOMPARE(out, QString("42\n")); // a variable whose text is a number adds, not joins
    // An unfinished expression fails with exit 1.
    QCOMPARE(run({"eval", "1 +"}, &err), 1);
    QVERIFY2(err.contains("The expression is wrong"), qPrintable(err));
}

void TestVortactl::verifyReportsDifferences()
{
    QString err, out;
    QCOMPARE(run({"create-book", "--name", "Ledger", "--db", "Ledger"}, &err, "pw\n", &out), 0);
    // A fresh book's stock tables and stock ledger agree, so verify exits 0.
    QCOMPARE(run({"verify", "--db", "ledger"}, &err, {}, &out), 0);
    QVERIFY2(out.contains("agree"), qPrintable(out));
    {
        // Stock that arrived without the ledger knowing.
        Connection book("Book");
        book.open(m_profile, "Ledger");
        // Stock of 5 with no ledger entry behind it gives verify exactly one difference to report.
        book.execBatch(
            "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName) VALUES('G1', 't1', "
            "'Tea');"
            "INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', 'w1', "
            "'Main');"
            "INSERT INTO CKCurrStore(StoreNo, GoodsNo, Quantity) VALUES('W1', 'G1', 5);");
    }
    QCOMPARE(run({"verify", "--db", "Ledger"}, &err, {}, &out), 1);
    // Each difference is one line on standard output, and the count goes to the error text.
    QCOMPARE(out.split('\n', Qt::SkipEmptyParts).size(), 1);
    QVERIFY2(out.startsWith("Stock (CKCurrStore) of goods t1 \"Tea\" in store w1: 5, the stock "
                            "ledger adds up to 0"),
             qPrintable(out));
    QVERIFY2(err.contains("1 difference(s)"), qPrintable(err));
    // verify without --db is a usage error, exit 2.
    QCOMPARE(run({"verify"}, &err), 2);
}

// A run that stopped between a bill's save and its audit is completed by running the file
// again; a file without end is refused before it fills the memory.
void TestVortactl::billFileRunAgainAfterAStop()
{
    QString err, out;
    QCOMPARE(run({"create-book", "--name", "Again", "--db", "Again"}, &err, "pw\n", &out), 0);
    Connection book("Book");
    book.open(m_profile, "Again");
    // The bill file names the supplier, store and goods by code, so these rows must carry the
    // codes s01, w01 and tea.
    book.execBatch(
        "INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName) VALUES('S1', 's01', "
        "'Tea Farm');"
        "INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', 'w01', 'Main');"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, StopFlag, DiscountFlag) "
        "VALUES('G1', 'tea', 'Green tea', 'kg', 0, 0);");
    const QString file = m_env.home() + "/again.json";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"({"bills": [{"ref": "R-1", "kind": "CKJHCheck", "header": {"SupplierNo": "s01",
        "StoreNo": "w01"}, "lines": [{"GoodsCode": "tea", "Quantity": 3, "Price": 2}]}]})");
    f.close();
    const QStringList import {"bill", "import", "--db", "Again", "--user", "Administrator"};
    // Without --audit the bill is only saved. The output line is ref, tab, number, so the second
    // field is the bill number.
    QCOMPARE(run(QStringList(import) << file, &err, "pw\n", &out), 0);
    const QString number = out.trimmed().section('\t', 1);
    // The ref is already entered, so this run saves nothing new and only audits the existing bill.
    QCOMPARE(run(QStringList(import) << file << "--audit", &err, "pw\n", &out), 0);
    QCOMPARE(out, QString("R-1\t%1\talready entered, audited now\n").arg(number));
    QCOMPARE(book.scalar("SELECT CheckFlag FROM CKJHCheck").toInt(), 1);
    // With the bill saved and audited, a third run has nothing left to do.
    QCOMPARE(run(QStringList(import) << file << "--audit", &err, "pw\n", &out), 0);
    QCOMPARE(out, QString("R-1\t%1\talready entered\n").arg(number));
    QCOMPARE(run({"verify", "--db", "Again"}, &err, {}, &out), 0);

    // /dev/zero never ends, so the import must stop at a size limit rather than read on; it fails
    // with exit 1.
    QCOMPARE(run(QStringList(import) << "/dev/zero"
                                     << "--audit",
                 &err, "pw\n", &out),
             1);
    QCOMPARE(err.trimmed(), QString(BillFileTooLargeMessage));
}

void TestVortactl::billStoryFromTheCommandLine_data()
{
    // The same story runs once as a purchase and once as a sale.
    QTest::addColumn<bool>("sales");
    QTest::newRow("purchase") << false;
    QTest::newRow("sales") << true;
}

// The story of an order settled in goods and money, from files and the command line: its
// audit generates the audited goods bill and money bill and moves stock, the partner's open
// balance, the account and the order's progress; anti-audit puts everything back; verify is
// clean after each step. Entering the file again enters nothing twice.
void TestVortactl::billStoryFromTheCommandLine()
{
    QFETCH(bool, sales);
    QString err, out;
    QCOMPARE(run({"create-book", "--name", "Story", "--db", "Story"}, &err, "pw\n", &out), 0);
    Connection book("Book");
    book.open(m_profile, "Story");
    // Both partners start with zero open balance and the cash account at 1000. One box of the
    // goods is 5 kg. The clerk user is given no rights.
    book.execBatch(
        "INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName, NeedPay) VALUES('S1', "
        "'s01', 'Tea Farm', 0);"
        "INSERT INTO JBClient(ClientNo, ClientCode, ClientName, NeedRecive) VALUES('C1', 'c01', "
        "'Tea House', 0);"
        "INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', 'w01', 'Main');"
        "INSERT INTO JBAccountDetail(AccSubjectNo, AccSubjectCode, AccSubjectName, BeginAmount, "
        "Amount) VALUES('A1', 'a01', 'Cash', 1000, 1000);"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, BigUnit, BigUnitQty, "
        "BarCode, CostPrice, StopFlag, DiscountFlag) VALUES('G1', 'tea', 'Green tea', 'kg', "
        "'box', 5, '690001', 0, 0, 0);"
        "INSERT INTO JBUser(UserNo, UserCode, UserName) VALUES('002', 'clerk', 'Clerk');");
    QVERIFY(SetUserPassword(book, "002", "clerk pw"));
    const auto number = [&](const QString &sql) {
        return book.scalar(sql).toDouble();
    };
    const auto write = [&](const QString &name, const QByteArray &json) {
        QFile f(m_env.home() + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(json);
        return;
    };
    const QStringList admin {"--db", "Story", "--user", "Administrator"};
    const QString file = m_env.home() + "/bills.json";
    // A sale needs stock first: 20 kg at 4 come in through an audited goods bill that finds the
    // goods by barcode.
    if (sales) { // goods to deliver: 20 kg at 4
        write("stock.json", R"({"bills": [{"ref": "R-0", "kind": "CKJHCheck",
            "header": {"SupplierNo": "s01", "StoreNo": "w01"},
            "lines": [{"BarCode": "690001", "Quantity": 20, "Price": 4}]}]})");
        QCOMPARE(run(QStringList {"bill", "import"} << admin << m_env.home() + "/stock.json"
                                                    << "--audit",
                     &err, "pw\n", &out),
                 0);
    }
    const QString kind = sales ? "XSOrder" : "JHOrder";
    const QString partner = sales ? "\"ClientNo\": \"c01\"" : "\"SupplierNo\": \"s01\"";
    // Two boxes at 30 make 10 kg and 60 in money. The settlement flag with RePayType a01 has the
    // order settled through the cash account when audited.
    write("bills.json",
          QString(R"({"bills": [
        {"ref": "O-1", "kind": "%1", "header": {%2, "StoreNo": "w01", "SettleTypeFlag": 3,
         "RePayType": "a01", "OrderDate": "2026-12-01"},
         "lines": [{"GoodsCode": "tea", "Unit": "box", "Quantity": 2, "Price": 30}]}]})")
              .arg(kind, partner)
              .toUtf8());

    // An operator without rights enters nothing.
    QCOMPARE(run(QStringList {"bill", "import", "--db", "Story", "--user", "Clerk", file}, &err,
                 "clerk pw\n", &out),
             1);
    // The clerk's refusal names the bill by position and ref, and no order row is saved.
    QVERIFY2(err.contains(NotAuthorizedMessage) && err.contains("bill 1 (ref \"O-1\")"),
             qPrintable(err));
    QCOMPARE(number(QString("SELECT COUNT(*) FROM %1").arg(kind)), 0.0);

    QCOMPARE(run(QStringList {"bill", "import"} << admin << file << "--audit", &err, "pw\n", &out),
             0);
    // An audited import prints one line, ref and number, which gives the order's number.
    const QStringList printed = out.trimmed().split('\t');
    QCOMPARE(printed.size(), 2);
    QCOMPARE(printed.first(), QString("O-1"));
    const QString order = printed.last();
    const QString open
        = sales ? "SELECT NeedRecive FROM JBClient" : "SELECT NeedPay FROM JBSupplier";
    const QString goodsBill = sales ? "CKXSCheck" : "CKJHCheck";
    const QString doneColumn = sales ? "OutStoreQty" : "InStoreQty";
    const double stockBefore = sales ? 20 : 0;
    // 10 kg move: 0 + 10 for the purchase, 20 - 10 for the sale.
    QCOMPARE(number("SELECT COALESCE(SUM(Quantity),0) FROM CKCurrStore"),
             stockBefore + (sales ? -10 : 10));
    QCOMPARE(number(open), 0.0); // paid in full by the generated money bill
    // The 60 paid or received moves cash from 1000 to 940 for the purchase or 1060 for the sale.
    QCOMPARE(number("SELECT Amount FROM JBAccountDetail"), sales ? 1060.0 : 940.0);
    QCOMPARE(number(QString("SELECT FinishFlag FROM %1").arg(kind)), 1.0);
    // The order's progress column counts 10, the two boxes in kg.
    QCOMPARE(number(QString("SELECT %1 FROM %2Detail").arg(doneColumn, kind)), 10.0);
    QCOMPARE(number(QString("SELECT COUNT(*) FROM %1 WHERE BillOrderNo='%2' AND CheckFlag=1")
                        .arg(goodsBill, order)),
             1.0);
    QCOMPARE(number(QString("SELECT COUNT(*) FROM %1 WHERE BillOrderNo='%2' AND CheckFlag=1")
                        .arg(sales ? "XSReceive" : "JHPay", order)),
             1.0);
    if (!sales) // the goods came in at the order's price
        QCOMPARE(number("SELECT CostPrice FROM JBGoods"), 6.0);
    QCOMPARE(run({"verify", "--db", "Story"}, &err, {}, &out), 0);

    // The same file again enters nothing.
    QCOMPARE(run(QStringList {"bill", "import"} << admin << file << "--audit", &err, "pw\n", &out),
             0);
    // The second import of the same file is reported as already entered and leaves one order row.
    QCOMPARE(out, QString("O-1\t%1\talready entered\n").arg(order));
    QCOMPARE(number(QString("SELECT COUNT(*) FROM %1").arg(kind)), 1.0);

    // The generated goods bill is undone through its order only; then the order's anti-audit.
    const QString generated
        = book.scalar(
                  QString("SELECT OrderNo FROM %1 WHERE BillOrderNo='%2'").arg(goodsBill, order))
              .toString();
    // The generated goods bill is paid, so its own anti-audit is refused.
    QCOMPARE(run(QStringList {"bill", "unaudit"} << admin << "--kind" << goodsBill << generated,
                 &err, "pw\n"),
             1);
    QVERIFY2(err.contains(sales ? "The Bill has received payment , unable to anti-audit!"
                                : "The Bill has paid, unable to anti-audit!"),
             qPrintable(err));
    // Anti-audit of the order prints its number and reverses stock, balance, cash, progress and
    // the generated bills.
    QCOMPARE(run(QStringList {"bill", "unaudit"} << admin << "--kind" << kind << order, &err,
                 "pw\n", &out),
             0);
    QCOMPARE(out, order + "\n");
    QCOMPARE(number("SELECT COALESCE(SUM(Quantity),0) FROM CKCurrStore"), stockBefore);
    QCOMPARE(number(open), 0.0);
    QCOMPARE(number("SELECT Amount FROM JBAccountDetail"), 1000.0);
    QCOMPARE(number(QString("SELECT COALESCE(%1,0) FROM %2Detail").arg(doneColumn, kind)), 0.0);
    QCOMPARE(
        number(QString("SELECT COUNT(*) FROM %1 WHERE BillOrderNo='%2'").arg(goodsBill, order)),
        0.0);
    QCOMPARE(run({"verify", "--db", "Story"}, &err, {}, &out), 0);

    // The order audited again without settlement; a goods bill takes one box of it over; a bad
    // bill after it stops the run and leaves it saved.
    book.exec(QString("UPDATE %1 SET SettleTypeFlag=0, RePayType=NULL").arg(kind));
    QCOMPARE(run(QStringList {"bill", "audit"} << admin << "--kind" << kind << order, &err, "pw\n"),
             0);
    write("bills.json",
          QString(R"({"bills": [
        {"ref": "G-1", "kind": "%1", "lines": [{"from": "@O-1#1", "Quantity": 1}]},
        {"ref": "G-2", "kind": "%1", "header": {"StoreNo": "nowhere"},
         "lines": [{"GoodsCode": "tea", "Quantity": 1}]}]})")
              .arg(goodsBill)
              .toUtf8());
    // G-2's failure ends the run with 1, but G-1 was already saved, audited and printed.
    QCOMPARE(run(QStringList {"bill", "import"} << admin << file << "--audit", &err, "pw\n", &out),
             1);
    QVERIFY2(err.contains("bill 2 (ref \"G-2\"): \"nowhere\" is not the code of any warehouse"),
             qPrintable(err));
    QVERIFY2(out.startsWith("G-1\t"), qPrintable(out));
    const QString taken = out.trimmed().split('\t').last();
    // One box taken over puts 5 kg of progress on the order line.
    QCOMPARE(number(QString("SELECT %1 FROM %2Detail").arg(doneColumn, kind)), 5.0);
    QCOMPARE(number(QString("SELECT COUNT(*) FROM %1 WHERE BillOrderNo='%2' AND CheckFlag=1")
                        .arg(goodsBill, order)),
             1.0);
    QCOMPARE(run({"verify", "--db", "Story"}, &err, {}, &out), 0);

    // The goods bill taken over is invalidated: the order's progress goes back.
    QCOMPARE(run(QStringList {"bill", "red"} << admin << "--kind" << goodsBill << taken, &err,
                 "pw\n", &out),
             0);
    // red prints a new bill's number, distinct from the one it invalidated, and the order's
    // progress falls back to 0.
    QVERIFY(!out.trimmed().isEmpty() && out.trimmed() != taken);
    QCOMPARE(number(QString("SELECT %1 FROM %2Detail").arg(doneColumn, kind)), 0.0);
    QCOMPARE(run({"verify", "--db", "Story"}, &err, {}, &out), 0);
    // An unknown bill kind is a usage error, exit 2.
    QCOMPARE(run(QStringList {"bill", "audit"} << admin << "--kind"
                                               << "Nothing"
                                               << "1",
                 &err, "pw\n"),
             2);
}

// Goods from a text table, mapped by hand, in each mode; an operator without the import's
// right imports nothing.
void TestVortactl::importBaseData()
{
    QString err, out;
    QCOMPARE(run({"create-book", "--name", "Base", "--db", "Base"}, &err, "pw\n", &out), 0);
    Connection book("Book");
    book.open(m_profile, "Base");
    book.exec("INSERT INTO JBUser(UserNo, UserCode, UserName) VALUES('002', 'clerk', 'Clerk')");
    QVERIFY(SetUserPassword(book, "002", "clerk pw"));
    // Counts goods in the Base book through the test's own connection.
    const auto goods = [&book] {
        return book.scalar("SELECT COUNT(*) FROM JBGoods").toInt();
    };
    // Writes the text under the home folder and returns the full path for the command line.
    const auto write = [this](const QString &name, const QByteArray &text) {
        QFile f(m_env.home() + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return f.fileName();
    };
    // T2's empty price checks that a blank number imports as 0.
    const QString file = write("goods.csv", "编号,品名,类别,售价\nT1,绿茶,茶,3.5\nT2,红茶,茶,\n");
    // Each --map pairs a source column header with a target field name; Goods Type has a space in
    // it.
    const QStringList maps {"--map", "编号=GoodsCode",  "--map", "品名=GoodsName",
                            "--map", "类别=Goods Type", "--map", "售价=SRefPrice"};
    const QStringList admin = QStringList {"import",        "--db",     "Base",  "--user",
                                           "Administrator", "--target", "goods", file}
        + maps;

    QCOMPARE(run({"import", "--db", "Base", "--user", "Clerk", "--target", "goods", file}, &err,
                 "clerk pw\n"),
             1);
    // The clerk is refused for lack of rights even without maps. An administrator without maps
    // instead gets the missing-code message, so rights are checked before mapping.
    QVERIFY2(err.contains(NotAuthorizedMessage), qPrintable(err));
    // Mapping a column the file does not have is a usage error, exit 2.
    QCOMPARE(run(admin + QStringList {"--map", "nothing=GoodsCode"}, &err, "pw\n"), 2);
    // An unknown --target is a usage error, exit 2.
    QCOMPARE(run(QStringList {"import", "--db", "Base", "--user", "Administrator", "--target",
                              "gadgets", file},
                 &err, "pw\n"),
             2);
    // Without the code's column mapped nothing starts.
    QCOMPARE(run({"import", "--db", "Base", "--user", "Administrator", "--target", "goods", file},
                 &err, "pw\n", &out),
             1);
    // Without GoodsCode among the target fields, the import fails with 1 before any row is read.
    QVERIFY2(err.contains("导入初始化失败！原因：在目的字段中没有商品代码字段。"), qPrintable(err));

    // A dry run counts both rows as importable and writes nothing.
    QVERIFY2(run(admin + QStringList {"--dry-run"}, &err, "pw\n", &out) == 0, qPrintable(err));
    QVERIFY2(out.contains("Dry run, nothing was written: 2 rows can be imported, 0 can not."),
             qPrintable(out));
    QCOMPARE(goods(), 0);
    QCOMPARE(run(admin, &err, "pw\n", &out), 0);
    QVERIFY2(out.contains("[绿茶] has imported succeed !"), qPrintable(out));
    QCOMPARE(goods(), 2);
    // T2's blank price was stored as 0.
    QCOMPARE(book.scalar("SELECT SRefPrice FROM JBGoods WHERE GoodsCode='T2'").toDouble(), 0.0);

    // T3 is new, and T1 repeats a code already imported.
    const QString more = write("more.csv", "编号,品名,类别,售价\nT3,白茶,茶,1\nT1,Again,茶,1\n");
    QStringList again = admin;
    // Only the file argument is swapped; the maps stay the same.
    again.replace(again.indexOf(file), more);
    // With --all-or-nothing the one bad row blocks both, so the goods count stays at 2.
    QCOMPARE(run(again + QStringList {"--all-or-nothing"}, &err, "pw\n", &out), 1);
    QVERIFY2(out.contains("Nothing was imported: 1 rows can not be imported."), qPrintable(out));
    QCOMPARE(goods(), 2);
    // Row by row, T3 goes in and T1 fails, so the exit code is still 1.
    QCOMPARE(run(again, &err, "pw\n", &out), 1); // row by row: the new one goes in
    QVERIFY(out.contains("[Again]has imported failed!\n      Reason:The same code exists!"));
    QCOMPARE(goods(), 3);
    // Every row names the same type, so only one goods type exists after all three imports.
    QCOMPARE(book.scalar("SELECT COUNT(*) FROM JBGoodsType").toInt(), 1);

    // A text table in another encoding is refused until the operator names it.
    const QString latin = m_env.home() + "/latin.csv";
    {
        QFile f(latin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The single byte after Caf is not valid UTF-8, and the error text reports it as not GBK
        // either.
        f.write("Code,Name,Price\nT4,Caf\xE9 noir,2\n");
    }
    const QStringList latinArgs {"import",        "--db",           "Base",  "--user",
                                 "Administrator", "--target",       "goods", latin,
                                 "--map",         "Code=GoodsCode", "--map", "Name=GoodsName",
                                 "--map",         "Price=SRefPrice"};
    QCOMPARE(run(latinArgs, &err, "pw\n", &out), 1);
    // Row 2 is the first data row, counting the header as row 1.
    QVERIFY2(err.contains("Row 2 is neither UTF-8 nor GBK"), qPrintable(err));
    // Once --encoding latin1 is named, the same file imports, and the name is stored as UTF-8
    // text.
    QVERIFY2(run(latinArgs + QStringList {"--encoding", "latin1"}, &err, "pw\n", &out) == 0,
             qPrintable(err + out));
    QCOMPARE(book.scalar("SELECT GoodsName FROM JBGoods WHERE GoodsCode='T4'").toString(),
             QString::fromUtf8("Café noir"));
}

QTEST_GUILESS_MAIN(TestVortactl)
#include "tst_vortactl.moc"
