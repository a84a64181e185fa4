/*
 * Tests the account-book registry and its books once for each backend row. init opens a registry
 * connection on "MSDB" for the current row, and cleanup drops it and empties the server, so every
 * test starts with no book. Tests that need a book create the demo book "Quob9" through
 * CreateDemoAccount and open their own Connection on it. The tests cover schema text errors, the
 * demo book's contents, account listing, name checks, undoing a failed creation and login. The
 * login tests include password hashing and the wrong-password throttle, which is counted in the
 * registry. The remaining tests cover repairing the organ code, the procedure dispatcher, deletion
 * with a backup and module rows for menu windows.
 */
#include "core/dbroutines.h"
#include "core/dmfm.h"
#include "core/login.h"
#include "core/password.h"
#include "core/procedures.h"
#include "core/userlog.h"
#include "platform/dbserver.h"
#include "shell/accountbook.h"
#include "shell/backup.h"
#include "shell/template.h"
#include "shell/upgrade.h"
#include "support/testenv.h"

#include <QFile>
#include <QTest>

using namespace vorta;
using namespace vorta::test;

// Account books on both backends: the template, the registry, the default book, login and
// deletion.
class TestAccountBooks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void badSchemaText_data();
    void badSchemaText();
    void defaultBookFromTemplate();
    void listLeavesOutHiddenAndForeignBooks();
    void newBookNames_data();
    void newBookNames();
    void failedCreationLeavesNothing();
    void login_data();
    void login();
    void legacyPasswordIsHashed();
    void sameNameOperatorsAreEachTried();
    void wrongPasswordsInARowWait();
    void triesAtOnceAreCountedBeforeTheyAreChecked();
    void organCode();
    void procedures();
    void deleteKeepsABackup();
    void menuWindowsHaveModules();

private:
    TestEnv m_env;
    ServerProfile m_profile;
    std::unique_ptr<Connection> m_registry;
};

void TestAccountBooks::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    m_registry = std::make_unique<Connection>("Registry");
    m_registry->open(m_profile, "MSDB");
}

void TestAccountBooks::cleanup()
{
    m_registry.reset();
    emptyServer(m_profile);
}

void TestAccountBooks::badSchemaText_data()
{
    QTest::addColumn<QString>("text");
    // Each schema text below breaks one parse rule.
    QTest::newRow("column outside a table") << "  Name text";
    QTest::newRow("unknown type") << "table T\n  Name string";
    QTest::newRow("reference to nothing") << "table T\n  A text ref U(B)";
    QTest::newRow("index on a missing column") << "table T\n  A text\nindex IX T(B)";
    QTest::newRow("name that is not an identifier") << "table T;drop\n  A text";
    QTest::newRow("view without end") << "view V\n  SELECT 1";
}

void TestAccountBooks::badSchemaText()
{
    QFETCH(QString, text);
    Schema s;
    // Every bad text must make parse throw std::runtime_error.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, s.parse(text, "test.schema"));
}

void TestAccountBooks::defaultBookFromTemplate()
{
    QString error;
    QVERIFY2(CreateDemoAccount(*m_registry, &error), qPrintable(error));
    // The lower-case "quob9" still finds DBName "Quob9", so this lookup ignores letter case.
    const auto row = FindAccount(*m_registry, "quob9");
    QVERIFY(row);
    QCOMPARE(row->AccountName, QString("Business(Default)"));
    QCOMPARE(row->DBName, QString("Quob9"));
    QCOMPARE(row->VersionFlag, 9);
    QCOMPARE(row->OrderNoLength, 6);
    // A second start creates nothing new.
    QVERIFY(!CreateDemoAccount(*m_registry, &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(ListAccounts(*m_registry).size(), 1);

    Connection book("Book");
    book.open(m_profile, "Quob9");
    for (const TableDef &t : BookSchema().tables)
        QVERIFY2(TableExists(book, t.name), qPrintable(t.name));
    // The demo book ships with 29 bill rows.
    QCOMPARE(book.scalar("SELECT COUNT(*) FROM JBBill").toInt(), 29);
    // The arguments are table, key column, result column and key: the bill named 'CKJHCheck' has
    // the prefix 'JH'.
    QCOMPARE(LookupValue(book, "JBBill", "BillName", "PreNo", "CKJHCheck"), QString("JH"));
    // A new book is of the program's version: 9.01 and a thousandth per upgrade step.
    QCOMPARE(VersionFromNumber(
                 book.scalar("Select Max(CurrVersion) As CurrVersion From XTUpgrade").toDouble()),
             TemplateVersion());
    DataSet admin;
    OpenDataSet(book, admin, "SELECT * FROM JBUser");
    QCOMPARE(admin.rowCount(), 1);
    QCOMPARE(admin.value(0, "UserCode").toString(), QString("system"));
    QCOMPARE(admin.value(0, "UserName").toString(), QString("Administrator"));
    // The administrator starts with an empty password.
    QVERIFY(!HasPassword(admin.value(0, "Password").toString())); // no password is shipped
    QVERIFY(IsSystemUser(book, "system"));
    QVERIFY(IsSystemUserName(book, "Administrator"));
    QVERIFY(vorta::TestAccountBook(book));
    // Foreign keys of the template hold.
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        book.exec("INSERT INTO XTOPRight(UserNo, ModuleID, RightTypeNo) VALUES('999','1','1')"));
}

void TestAccountBooks::listLeavesOutHiddenAndForeignBooks()
{
    // The registry tables exist here without any book being created.
    EnsureRegistry(*m_registry);
    m_registry->exec("INSERT INTO AccountInfo(AccountNo, AccountName, DBName, VersionFlag) "
                     "VALUES(1, 'Shown', 'Shown', 9)");
    m_registry->exec("INSERT INTO AccountInfo(AccountNo, AccountName, DBName, VersionFlag, "
                     "HideFlag) VALUES(2, 'Hidden', 'Hidden', 9, 1)");
    m_registry->exec("INSERT INTO AccountInfo(AccountNo, AccountName, DBName, VersionFlag) "
                     "VALUES(3, 'Old', 'Old', 8)");
    m_registry->exec("INSERT INTO AccountInfo(AccountNo, AccountName, DBName, VersionFlag) "
                     "VALUES(4, 'Other', 'Other', 9)");
    // Rows 1 and 4 are listed; the hidden row 2 and row 3, with VersionFlag 8, are left out.
    QCOMPARE(ListAccounts(*m_registry).size(), 2);
    // "OTHER" finds "Other", so the name filter ignores case.
    QCOMPARE(ListAccounts(*m_registry, "OTHER").size(), 1);
    QCOMPARE(ListAccounts(*m_registry, "Hidden").size(), 0);
    SetAccountHidden(*m_registry, 1, true);
    QCOMPARE(ListAccounts(*m_registry).size(), 1);
    ShowAllAccounts(*m_registry);
    // Unhiding brings back row 2, but the VersionFlag 8 row stays out, which makes 3.
    QCOMPARE(ListAccounts(*m_registry).size(), 3);
    // With books listed, no default book is made.
    QVERIFY(!CreateDemoAccount(*m_registry));
}

void TestAccountBooks::newBookNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("message");
    // Messages are compared by prefix, because some, such as "The database name may hold",
    // continue with more text.
    QTest::newRow("empty name") << " "
                                << "Shop"
                                << "The account-book name can not be empty !";
    QTest::newRow("empty database") << "Shop"
                                    << ""
                                    << "The database name can not be empty !";
    QTest::newRow("Demo") << "Shop"
                          << "Demo2"
                          << "the name of  database name can not include Demo";
    QTest::newRow("digit first")
        << "1Shop"
        << "Shop"
        << "The first letter of the accout name and database name should be letter!  ";
    QTest::newRow("same name") << "Business(Default)"
                               << "Shop"
                               << "The same name of account book or database name  exist!";
    // "QUOB9" clashes with the demo book's "Quob9" in any case.
    QTest::newRow("same database in any case")
        << "Shop"
        << "QUOB9"
        << "The same name of account book or Database Name Name exist!";
    QTest::newRow("quote in database name") << "Shop"
                                            << "Shop'x"
                                            << "The database name may hold";
    QTest::newRow("reserved") << "Shop"
                              << "postgres"
                              << "The database name may hold";
    // Only "Demo" with a capital D is refused, so "demo2" passes.
    QTest::newRow("lower-case demo passes") << "Shop"
                                            << "demo2"
                                            << "";
}

void TestAccountBooks::newBookNames()
{
    QFETCH(QString, name);
    QFETCH(QString, db);
    QFETCH(QString, message);
    // The demo book must exist so the same-name rows have something to clash with.
    QVERIFY(CreateDemoAccount(*m_registry));
    const QString got = CheckNewBookNames(*m_registry, name, db);
    QVERIFY2(message.isEmpty() ? got.isEmpty() : got.startsWith(message), qPrintable(got));
}

void TestAccountBooks::failedCreationLeavesNothing()
{
    QVERIFY(CreateDemoAccount(*m_registry));
    // The registry refuses a second "Business(Default)": the new database goes again.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             CreateAccountBook(*m_registry, "Business(Default)", "Second"));
    QVERIFY(!DbServer(m_profile).exists("Second"));
    // The returned account number is 2, the next after the demo book.
    QCOMPARE(CreateAccountBook(*m_registry, "Second book", "Second", "s3cret"), 2);
    Connection book("Book");
    book.open(m_profile, "Second");
    QVERIFY(CheckLogin(book, "Administrator", "s3cret").ok);
}

void TestAccountBooks::login_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // The stored password is "pass word", so the spaces around both name and password are trimmed
    // before checking.
    QTest::newRow("right") << " Clerk "
                           << " pass word "
                           << "";
    QTest::newRow("wrong password") << "Clerk"
                                    << "nope" << WrongPasswordMessage;
    QTest::newRow("unknown name") << "Nobody"
                                  << "pass word" << WrongUserMessage;
    // A stopped operator gets the same message as an unknown name.
    QTest::newRow("stopped operator") << "Gone"
                                      << "pass word" << WrongUserMessage;
    // Injection text is treated as plain input and simply fails.
    QTest::newRow("injection in the password") << "Clerk"
                                               << "' or '1'='1" << WrongPasswordMessage;
    QTest::newRow("injection in the name") << "' or '1'='1"
                                           << "x" << WrongUserMessage;
    // For an operator who has a password, an empty one is just wrong.
    QTest::newRow("empty password") << "Clerk"
                                    << "" << WrongPasswordMessage;
}

void TestAccountBooks::login()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QVERIFY(CreateDemoAccount(*m_registry));
    Connection book("Book");
    book.open(m_profile, "Quob9");
    book.exec(
        "INSERT INTO JBUser(UserNo, UserCode, UserName, Password) VALUES('002', 'c', 'Clerk', :p)",
        {{"p", HashPassword("pass word")}});
    book.exec("INSERT INTO JBUser(UserNo, UserCode, UserName, Password, StopFlag) VALUES('003', "
              "'g', 'Gone', :p, 1)",
              {{"p", HashPassword("pass word")}});
    const LoginCheck check = CheckLogin(book, name, password);
    QCOMPARE(check.ok, message.isEmpty());
    QCOMPARE(check.message, message);
    if (!check.ok)
        return;
    Session session;
    // OrgDptNo is set in advance, as a session has it by the time of login.
    session.OrgDptNo = "1111";
    ApplyLogin(book, session, check.op);
    QCOMPARE(session.UserNo, QString("002"));
    QCOMPARE(session.UserName, QString("Clerk"));
    // Operator '002' is not the system user, so the client filter is limited by operator rights.
    QVERIFY(session.ClientRightFilter.contains("OperatorRight")); // a clerk sees only some clients
    DataSet log;
    OpenDataSet(book, log, "SELECT * FROM XTUserLog");
    QCOMPARE(log.rowCount(), 1);
    // The log's UserNo column holds the operator's name, not the number '002'.
    QCOMPARE(log.value(0, "UserNo").toString(), QString("Clerk"));
    QCOMPARE(log.value(0, "ActionContent").toString(), QString("Log on system"));
    // The log text never contains the password.
    QVERIFY(!log.value(0, "ActionContent").toString().contains("pass"));
}

void TestAccountBooks::legacyPasswordIsHashed()
{
    QVERIFY(CreateDemoAccount(*m_registry));
    Connection book("Book");
    book.open(m_profile, "Quob9");
    // The administrator has no password yet: an empty one logs in and must set one.
    LoginCheck check = CheckLogin(book, "Administrator", "");
    QVERIFY(check.ok);
    QVERIFY(check.op.mustSetPassword);
    // A password of only spaces is refused, and "x" still fails because no password was set.
    QVERIFY(!SetUserPassword(book, check.op.UserNo, "  "));
    QVERIFY(!CheckLogin(book, "Administrator", "x").ok);
    // A clear password from an older book works once and is then kept only as a hash.
    book.exec("UPDATE JBUser SET Password='old one' WHERE UserNo='001'");
    check = CheckLogin(book, "Administrator", "old one");
    QVERIFY(check.ok);
    QVERIFY(!check.op.mustSetPassword);
    // The successful login replaced the clear text with a hash.
    const QString stored = LookupValue(book, "JBUser", "UserNo", "Password", "001");
    QVERIFY(IsPasswordHash(stored));
    QVERIFY(!stored.contains("old one"));
    QVERIFY(CheckLogin(book, "Administrator", "old one").ok);
    // Inner spaces count: "old  one" does not match "old one".
    QVERIFY(!CheckLogin(book, "Administrator", "old  one").ok);
}

void TestAccountBooks::wrongPasswordsInARowWait()
{
    QVERIFY(CreateDemoAccount(*m_registry, nullptr, "right"));
    Connection book("Book"), other("Other");
    book.open(m_profile, "Quob9");
    // A second connection on the same book stands for another workstation sharing the count.
    other.open(m_profile, "Quob9"); // another workstation, or vortactl
    const QDateTime t0(QDate(2026, 12, 14), QTime(9, 0));
    // at(s) fixes the server time to t0 plus s seconds, so the wait lengths below are exact.
    const auto at = [&](int seconds) {
        SetFixedServerTime(t0.addSecs(seconds));
    };
    const QString wrong = WrongPasswordMessage;
    at(0);
    // The three failures alternate between the two connections and add up to one count.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(CheckLogin(i % 2 ? other : book, "Administrator", "nope").message, wrong);
    // The third failure makes the next attempt wait a second, right password or not, on
    // every workstation.
    QVERIFY(CheckLogin(other, "administrator", "right").message.startsWith("Too many wrong"));
    at(1);
    // One second later, the right password succeeds and resets the count.
    QVERIFY(CheckLogin(book, "Administrator", "right").ok);
    // A success starts the count again; then the waits grow, to 8 seconds at most.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(CheckLogin(book, "Administrator", "nope").message, wrong);
    at(2);
    // At t=2 the wait after the third failure has passed, so the fourth is checked and starts a
    // 2-second wait: at t=3, 1 second remains.
    QCOMPARE(CheckLogin(book, "Administrator", "nope").message, wrong); // the fourth
    at(3);
    QCOMPARE(CheckLogin(book, "Administrator", "right").message,
             QString("Too many wrong passwords for Administrator: please wait 1 seconds and "
                     "try again."));
    at(4);
    // The fifth, at t=4, starts a 4-second wait, so at t=5, 3 seconds remain; the waits double
    // from 1, 2, 4 up to 8.
    QCOMPARE(CheckLogin(book, "Administrator", "nope").message, wrong); // the fifth
    at(5);
    QVERIFY(CheckLogin(book, "Administrator", "right").message.contains("wait 3 seconds"));
    // The count is the registry's: every book's operator names, every workstation's tries.
    m_registry->exec("UPDATE XTPasswordThrottle SET Failures=40");
    QVERIFY(CheckLogin(book, "Administrator", "right").message.contains("wait 7 seconds"));
    // ConfirmAdministrator is held back by the same count.
    QVERIFY(ConfirmAdministrator(other, "Administrator", "right").contains("wait 7 seconds"));
    // An empty time returns the server clock to normal for the later tests.
    SetFixedServerTime({});
}

// Tries made at the same moment cannot slip past the throttle together: whether each may go
// ahead, and its count, are one transaction before its password is verified.
void TestAccountBooks::triesAtOnceAreCountedBeforeTheyAreChecked()
{
    QVERIFY(CreateDemoAccount(*m_registry, nullptr, "right"));
    // With the time fixed, no wait can run out while the workstations run.
    SetFixedServerTime(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    QAtomicInt checked, waited;
    // Twelve workstations each try once on their own connection; the returned value counts those
    // that failed.
    const int failed = RunWorkstations(m_profile, "Quob9", 12, [&](Connection &book, int) {
        const QString message = CheckLogin(book, "Administrator", "nope").message;
        if (message == QLatin1String(WrongPasswordMessage))
            checked.fetchAndAddRelaxed(1);
        else if (message.startsWith("Too many wrong passwords"))
            waited.fetchAndAddRelaxed(1);
    });
    SetFixedServerTime({});
    QCOMPARE(failed, 0);
    // Exactly 3 tries are checked and 9 are made to wait, matching the third failure starting the
    // wait.
    QCOMPARE(checked.loadRelaxed(), 3);
    QCOMPARE(waited.loadRelaxed(), 9);
}

void TestAccountBooks::sameNameOperatorsAreEachTried()
{
    QVERIFY(CreateDemoAccount(*m_registry));
    Connection book("Book");
    book.open(m_profile, "Quob9");
    book.exec(
        "INSERT INTO JBUser(UserNo, UserCode, UserName, Password) VALUES('002', 'a', 'Li', :p)",
        {{"p", HashPassword("first")}});
    book.exec(
        "INSERT INTO JBUser(UserNo, UserCode, UserName, Password) VALUES('003', 'b', 'Li', :p)",
        {{"p", HashPassword("second")}});
    // Both operators are named "Li"; the password decides which one logs in.
    QCOMPARE(CheckLogin(book, "Li", "second").op.UserNo, QString("003"));
    QCOMPARE(CheckLogin(book, "Li", "first").op.UserNo, QString("002"));
}

void TestAccountBooks::organCode()
{
    QVERIFY(CreateDemoAccount(*m_registry));
    Connection book("Book");
    book.open(m_profile, "Quob9");
    Session session;
    LoadAccountIntoSession(*FindAccount(*m_registry, "Quob9"), session, m_env.home());
    // The data path is the given home directory plus "/Data".
    QCOMPARE(session.DataPath, m_env.home() + "/Data");
    // A new book has its code from the start, the same on every backend.
    QCOMPARE(session.OrgDptNo, QString("1111"));
    QCOMPARE(book.scalar("SELECT OrganCode FROM JBOrgan").toString(), QString("1111"));
    // A book that lost it gets it again at the login.
    book.exec("DELETE FROM JBOrgan");
    session.OrgDptNo.clear();
    // With JBOrgan empty, the organ row '001' "Vorta" is written again with the registry's code
    // 1111.
    EnsureOrganCode(book, *m_registry, session);
    QCOMPARE(session.OrgDptNo, QString("1111"));
    QCOMPARE(LookupValue(book, "JBOrgan", "OrganNO", "OrganName", "001"), QString("Vorta"));
    QCOMPARE(FindAccount(*m_registry, "Quob9")->OrgDptNo, QString("1111"));
    // A code already kept in the book is taken over, and nothing is inserted twice.
    book.exec("UPDATE JBOrgan SET OrganCode='2222'");
    session.OrgDptNo.clear();
    // A code kept in the book wins: "2222" goes into the session and no second row is added.
    EnsureOrganCode(book, *m_registry, session);
    QCOMPARE(session.OrgDptNo, QString("2222"));
    QCOMPARE(book.scalar("SELECT COUNT(*) FROM JBOrgan").toInt(), 1);
}

void TestAccountBooks::procedures()
{
    QVERIFY(CreateDemoAccount(*m_registry));
    Connection book("Book");
    book.open(m_profile, "Quob9");
    book.runCommand(
        [](Connection &c) { LogModuleUse(c, "Purchase Bill", "frmCKJHOrder", "Administrator"); });
    QCOMPARE(book.scalar("SELECT ActionContent FROM XTUserLog").toString(),
             QString(" EnterPurchase Bill Module"));
    QVERIFY_THROWS_EXCEPTION(DbError, CallProcedure(book, "P_NoSuchThing", {}));
    // A known procedure called without its required parameters also throws DbError.
    QVERIFY_THROWS_EXCEPTION(DbError, CallProcedure(book, "p_insertuserlog", {{"Caption", "x"}}));
    // A library's own procedure joins the dispatcher under its name, called in any case; a
    // name taken already is refused.
    if (!ProcedureNames().contains("p_testecho"))
        RegisterProcedure("P_TestEcho", [](Connection &, const Params &p, const Session *) {
            return Params {{"Echo", p.value("Value")}};
        });
    // Names match in any case: "p_TESTecho" reaches "P_TestEcho", which returns Value as Echo.
    QCOMPARE(CallProcedure(book, "p_TESTecho", {{"Value", 7}}).value("Echo").toInt(), 7);
    // A name already taken by a built-in procedure is refused with std::logic_error.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, RegisterProcedure("P_UpdateCKStock", {}));
    QVERIFY(WriteUserLog(book, "Administrator", "exit system"));
    book.execBatch("DROP TABLE XTUserLog");
    QString error;
    // With the log table gone, the failure is returned along with an error text instead of being
    // thrown.
    QVERIFY(!WriteUserLog(book, "Administrator", "exit system", &error)); // reported, not thrown
    QVERIFY(!error.isEmpty());
}

void TestAccountBooks::deleteKeepsABackup()
{
    QVERIFY(CreateDemoAccount(*m_registry));
    {
        Connection book("Book");
        book.open(m_profile, "Quob9");
        // The doubled quote is SQL escaping, and the backup must keep "O'Neil".
        book.exec("INSERT INTO JBUser(UserNo, UserCode, UserName) VALUES('002', 'o', 'O''Neil')");
    }
    // The result is the path of the backup file written under Backup, before the database and its
    // registry row are removed.
    const QString file = DeleteAccountBook(*m_registry, *FindAccount(*m_registry, "Quob9"),
                                           m_env.home() + "/Backup");
    QVERIFY(!DbServer(m_profile).exists("Quob9"));
    QVERIFY(!FindAccount(*m_registry, "Quob9"));
    Connection snapshot("Snapshot");
    // The backup opens as a database file of its own and holds the demo rows plus the added
    // operator.
    snapshot.openFile(file);
    QCOMPARE(snapshot.scalar("SELECT COUNT(*) FROM JBUser").toInt(), 2);
    QCOMPARE(snapshot.scalar("SELECT COUNT(*) FROM JBBill").toInt(), 29);
    QCOMPARE(LookupValue(snapshot, "JBUser", "UserNo", "UserName", "002"), QString("O'Neil"));
}

void TestAccountBooks::menuWindowsHaveModules()
{
    QVERIFY(CreateDemoAccount(*m_registry));
    Connection book("Book");
    book.open(m_profile, "Quob9");
    QFile menu(":/template/menu.tsv");
    QVERIFY(menu.open(QIODevice::ReadOnly));
    // The first line is the header row naming the columns.
    const QStringList lines = QString::fromUtf8(menu.readAll()).split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 200);
    // If there is no "ModuleNo" column, this is -1, every value comes back empty, and the count
    // check below fails.
    const int moduleColumn = lines[0].split('\t').indexOf("ModuleNo");
    int windows = 0;
    for (const QString &line : lines.mid(1)) {
        const QString module = line.split('\t').value(moduleColumn);
        if (module.isEmpty())
            continue;
        ++windows;
        // next() is true only if XTModule has a main row for this module.
        QVERIFY2(book.exec("SELECT 1 FROM XTModule WHERE IsMain=1 AND ModuleNo=:m", {{"m", module}})
                     .next(),
                 qPrintable(module));
    }
    QVERIFY(windows > 200);
    // Pseudo-modules and the windows everyone opens have their rows too.
    for (const char *module : {"CostPriceView", "SeeShopMoney", "SeeMonthMoney", "ReportDesign",
                               "frmChangePasswoed", "frmAbout"})
        QVERIFY2(book.exec("SELECT 1 FROM XTModule WHERE ModuleNo=:m", {{"m", module}}).next(),
                 module);
    // Exactly one XTSysRight row carries SysFlag 1.
    QCOMPARE(book.scalar("SELECT COUNT(*) FROM XTSysRight WHERE SysFlag=1").toInt(), 1);
}

QTEST_GUILESS_MAIN(TestAccountBooks)
#include "tst_accountbook.moc"
