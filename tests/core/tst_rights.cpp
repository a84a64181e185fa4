#include "core/accountbook.h"
#include "core/dbroutines.h"
#include "core/dbserver.h"
#include "core/password.h"
#include "core/rights.h"
#include "support/testenv.h"

#include <QTest>

using namespace vorta;
using namespace vorta::test;

// Rights and client visibility over a book with an administrator and two clerks.
class TestRights : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void moduleRights_data();
    void moduleRights();
    void passwordByCode();
    void clientVisibility_data();
    void clientVisibility();
    void tokens();

private:
    QStringList visibleClients(const QString &userNo);

    TestEnv m_env;
    ServerProfile m_profile;
    std::unique_ptr<Connection> m_book;
};

void TestRights::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    Connection registry("Registry");
    registry.open(m_profile, "MSDB");
    CreateAccountBook(registry, "Rights", "Rights", "admin pw");
    m_book = std::make_unique<Connection>("Book");
    m_book->open(m_profile, "Rights");
    m_book->runCommand([](Connection &c) {
        c.exec("INSERT INTO JBUser(UserNo, UserCode, UserName, Password) VALUES('002', 'c2', "
               "'Clerk', :p)",
               {{"p", HashPassword("pw2")}});
        c.exec("INSERT INTO JBUser(UserNo, UserCode, UserName) VALUES('012', 'c12', 'Other')");
        c.exec("INSERT INTO XTModule(ModuleId, ModuleNo, ModuleName, IsMain) VALUES('M1', "
               "'frmClientInfo', 'Clients', 1)");
        c.exec("INSERT INTO XTSysRight(RightTypeNo, AsRightName, RightTypeName, SysFlag) "
               "VALUES('R0', 'bView', 'View', 1)");
        c.exec("INSERT INTO XTSysRight(RightTypeNo, AsRightName, RightTypeName) VALUES('R1', "
               "'bAdd', 'Add')");
        c.exec("INSERT INTO XTSysRight(RightTypeNo, AsRightName, RightTypeName) VALUES('R2', "
               "'bDelete', 'Delete')");
        c.exec("INSERT INTO XTOPRight(UserNo, ModuleID, RightTypeNo) VALUES('002', 'M1', 'R0')");
        c.exec("INSERT INTO XTOPRight(UserNo, ModuleID, RightTypeNo) VALUES('002', 'M1', 'R1')");
        c.exec("INSERT INTO XTOPRight(UserNo, ModuleID, RightTypeNo) VALUES('012', 'M1', "
               "'R2')"); // no view
        c.exec("INSERT INTO JBClient(ClientNo, ClientName, OperatorRight) VALUES('C1', "
               "'everyone', NULL)");
        c.exec("INSERT INTO JBClient(ClientNo, ClientName, OperatorRight) VALUES('C2', "
               "'clerk', 'P002P')");
        c.exec("INSERT INTO JBClient(ClientNo, ClientName, OperatorRight) VALUES('C3', "
               "'other', 'P012P')");
        c.exec("INSERT INTO JBClient(ClientNo, ClientName, OperatorRight) VALUES('C4', 'both', "
               "'P012PP002P')");
    });
}

void TestRights::cleanup()
{
    m_book.reset();
    emptyServer(m_profile);
}

void TestRights::moduleRights_data()
{
    QTest::addColumn<QString>("userNo");
    QTest::addColumn<QString>("module");
    QTest::addColumn<bool>("view");
    QTest::addColumn<QString>("allowed"); // right names allowed, of bAdd and bDelete
    QTest::newRow("administrator sees everything") << "001"
                                                   << "frmClientInfo" << true << "bAdd,bDelete";
    QTest::newRow("administrator, unregistered module") << "001"
                                                        << "frmNowhere" << true << "bAdd,bDelete";
    QTest::newRow("clerk with some actions") << "002"
                                             << "frmClientInfo" << true << "bAdd";
    QTest::newRow("action without the view right") << "012"
                                                   << "frmClientInfo" << false << "bDelete";
    QTest::newRow("unregistered module is closed") << "002"
                                                   << "frmNowhere" << false << "";
}

void TestRights::moduleRights()
{
    QFETCH(QString, userNo);
    QFETCH(QString, module);
    QFETCH(bool, view);
    QFETCH(QString, allowed);
    const ModuleRights r = RightsFor(*m_book, userNo, module);
    QCOMPARE(r.view, view);
    QStringList got;
    for (const QString &name : {QString("bAdd"), QString("bDelete")}) {
        if (r.allows(name))
            got << name;
        QCOMPARE(HasRight(*m_book, userNo, module, name), r.allows(name));
    }
    QCOMPARE(got.join(','), allowed);
    Session s;
    s.UserNo = userNo;
    QCOMPARE(HasModuleRight(*m_book, s, module), userNo == "001" || module == "frmClientInfo");
}

void TestRights::passwordByCode()
{
    QVERIFY(CheckUserPassword(*m_book, "c2", "pw2"));
    QVERIFY(!CheckUserPassword(*m_book, "c2", "' or '1'='1"));
    QVERIFY(!CheckUserPassword(*m_book, "c12", "")); // no password checks nothing
}

QStringList TestRights::visibleClients(const QString &userNo)
{
    const Condition c = ClientRightCondition(*m_book, userNo, QString());
    QStringList out;
    QSqlQuery q = m_book->exec(
        "SELECT ClientNo FROM JBClient WHERE " + c.sql + " ORDER BY ClientNo", c.params);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

void TestRights::clientVisibility_data()
{
    QTest::addColumn<QString>("userNo");
    QTest::addColumn<QString>("clients");
    QTest::newRow("administrator") << "001"
                                   << "C1,C2,C3,C4";
    QTest::newRow("clerk") << "002"
                           << "C1,C2,C4";
    QTest::newRow("other; 012 is no look-alike of 002") << "012"
                                                        << "C1,C3,C4";
    QTest::newRow("operator 01 sees no P012P client") << "01"
                                                      << "C1";
}

void TestRights::clientVisibility()
{
    QFETCH(QString, userNo);
    QFETCH(QString, clients);
    QCOMPARE(visibleClients(userNo).join(','), clients);
}

void TestRights::tokens()
{
    QVERIFY(SetClientOperatorRight(*m_book, "C3", "002", false));
    QVERIFY(!SetClientOperatorRight(*m_book, "C3", "002", false)); // already there
    QCOMPARE(LookupValue(*m_book, "JBClient", "ClientNo", "OperatorRight", "C3"),
             QString("P012PP002P"));
    QVERIFY(
        SetClientOperatorRight(*m_book, "C4", "012", true)); // removes that operator's token only
    QCOMPARE(LookupValue(*m_book, "JBClient", "ClientNo", "OperatorRight", "C4"), QString("P002P"));
    QVERIFY(SetClientOperatorRight(*m_book, "C1", "002",
                                   false)); // a client for everyone gets its first token
    QCOMPARE(visibleClients("012").join(','), QString("C3"));
}

QTEST_GUILESS_MAIN(TestRights)
#include "tst_rights.moc"
