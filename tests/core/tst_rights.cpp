/*
 * Checks operator rights, client visibility, password and operator maintenance, the operator log
 * and the cost price view against one account book per test, run once for each backend row. init
 * creates the book through a registry connection, then adds two clerks, one module, three right
 * types, per-operator rights and four clients with different OperatorRight token lists. Each slot
 * then works only through m_book, and cleanup drops that connection and empties the server so the
 * next test starts from a new book. The tests treat operator 001, code "system", password "admin
 * pw", as the administrator that CreateAccountBook makes.
 */
#include "core/costview.h"
#include "core/dbroutines.h"
#include "core/mastertable.h"
#include "core/numbering.h"
#include "core/operators.h"
#include "core/password.h"
#include "core/procedures.h"
#include "core/rights.h"
#include "platform/datafield.h"
#include "platform/dataset.h"
#include "platform/dbserver.h"
#include "shell/accountbook.h"
#include "support/testenv.h"

#include <QTest>

using namespace vorta;
using namespace vorta::test;

// Rights and client visibility over a book with an administrator and two clerks.
class TestRights : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Global data rows make QtTest run every test slot once per backend row that addBackendRows
    // adds.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void moduleRights_data();
    void moduleRights();
    void passwordByCode();
    void clientVisibility_data();
    void clientVisibility();
    void tokens();
    void changePassword_data();
    void changePassword();
    void deleteOperator();
    void saveOperator();
    void nothingTouchedIsAFailure();
    void lastAdministratorStays();
    void oneLockPerTable();
    void operatorLog();
    void authorisationEditor();
    void costPriceView();

private:
    // Turns ClientRightCondition into a real SELECT on JBClient, so visibility is checked by what
    // the server actually returns, sorted by ClientNo.
    QStringList visibleClients(const QString &userNo);

    TestEnv m_env;
    ServerProfile m_profile;
    // Recreated by each init and reset by cleanup, so no state carries from one test to the next.
    std::unique_ptr<Connection> m_book;
};

void TestRights::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    Connection registry("Registry");
    registry.open(m_profile, "MSDB");
    // The new book is created through the registry connection, and only then opened under its own
    // connection name.
    CreateAccountBook(registry, "Rights", "Rights", "admin pw");
    m_book = std::make_unique<Connection>("Book");
    m_book->open(m_profile, "Rights");
    m_book->runCommand([](Connection &c) {
        // Operator 002 gets a hashed "pw2", while 012 below has no password at all, which
        // passwordByCode relies on.
        c.exec("INSERT INTO JBUser(UserNo, UserCode, UserName, Password) VALUES('002', 'c2', "
               "'Clerk', :p)",
               {{"p", HashPassword("pw2")}});
        c.exec("INSERT INTO JBUser(UserNo, UserCode, UserName) VALUES('012', 'c12', 'Other')");
        c.exec("INSERT INTO XTModule(ModuleId, ModuleNo, ModuleName, IsMain) VALUES('M1', "
               "'frmClientInfo', 'Clients', 1)");
        // R0 alone carries SysFlag 1; authorisationEditor expects it first among the returned
        // types, and it is the view right the other tests grant.
        c.exec("INSERT INTO XTSysRight(RightTypeNo, AsRightName, RightTypeName, SysFlag) "
               "VALUES('R0', 'bView', 'View', 1)");
        c.exec("INSERT INTO XTSysRight(RightTypeNo, AsRightName, RightTypeName) VALUES('R1', "
               "'bAdd', 'Add')");
        c.exec("INSERT INTO XTSysRight(RightTypeNo, AsRightName, RightTypeName) VALUES('R2', "
               "'bDelete', 'Delete')");
        // 002 holds view and add on M1; 012 holds only delete, without view, to show an action
        // right without the view right.
        c.exec("INSERT INTO XTOPRight(UserNo, ModuleID, RightTypeNo) VALUES('002', 'M1', 'R0')");
        c.exec("INSERT INTO XTOPRight(UserNo, ModuleID, RightTypeNo) VALUES('002', 'M1', 'R1')");
        c.exec("INSERT INTO XTOPRight(UserNo, ModuleID, RightTypeNo) VALUES('012', 'M1', "
               "'R2')"); // no view
        // OperatorRight rules: NULL means every operator, and each visible operator is a "P<no>P"
        // token, so C4 lists 012 and 002 back to back.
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
    // The book connection is dropped before emptyServer runs, so nothing of this book survives
    // into the next init.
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
    // The administrator gets view and every action even on a module with no XTModule row, while a
    // clerk on that module gets nothing.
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
    // RightsFor is the reference; HasRight must agree with its allows() for each name checked.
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
    // The expectation ignores view, so 012 on frmClientInfo expects true here even though its
    // RightsFor view is false.
    QCOMPARE(HasModuleRight(*m_book, s, module), userNo == "001" || module == "frmClientInfo");
}

void TestRights::passwordByCode()
{
    QVERIFY(CheckUserPassword(*m_book, "c2", "pw2"));
    // A password made of quotes and an always-true OR clause must not match the stored hash.
    QVERIFY(!CheckUserPassword(*m_book, "c2", "' or '1'='1"));
    QVERIFY(!CheckUserPassword(*m_book, "c12", "")); // no password checks nothing
}

QStringList TestRights::visibleClients(const QString &userNo)
{
    // The condition arrives as SQL text plus bound params, and is pasted after WHERE with its
    // params passed along.
    const Condition c = ClientRightCondition(*m_book, userNo, QString());
    QStringList out;
    Query q = m_book->exec("SELECT ClientNo FROM JBClient WHERE " + c.sql + " ORDER BY ClientNo",
                           c.params);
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
    // Tokens must match whole: P012P must not be taken for 002, nor P002P for 012.
    QTest::newRow("other; 012 is no look-alike of 002") << "012"
                                                        << "C1,C3,C4";
    // 01 is a prefix of 012 but not a whole token, so only C1, which has NULL, is visible.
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
    // Adding 002 to C3 appends its token after the existing one; a second add changes nothing and
    // returns false.
    QVERIFY(SetClientOperatorRight(*m_book, "C3", "002", false));
    QVERIFY(!SetClientOperatorRight(*m_book, "C3", "002", false)); // already there
    QCOMPARE(LookupValue(*m_book, "JBClient", "ClientNo", "OperatorRight", "C3"),
             QString("P012PP002P"));
    // Removing 012 from C4 strips "P012P" and keeps "P002P".
    QVERIFY(
        SetClientOperatorRight(*m_book, "C4", "012", true)); // removes that operator's token only
    QCOMPARE(LookupValue(*m_book, "JBClient", "ClientNo", "OperatorRight", "C4"), QString("P002P"));
    QVERIFY(SetClientOperatorRight(*m_book, "C1", "002",
                                   false)); // a client for everyone gets its first token
    // Now C1, C2 and C4 are all "P002P", so 012 sees only its own C3.
    QCOMPARE(visibleClients("012").join(','), QString("C3"));
    // Taking away the last token leaves the client to everybody, not to nobody.
    QVERIFY(SetClientOperatorRight(*m_book, "C4", "002", true));
    // Removing the last token stores NULL rather than an empty string.
    QVERIFY(isNullValue(m_book->scalar("SELECT OperatorRight FROM JBClient WHERE ClientNo='C4'")));
    QVERIFY(visibleClients("012").contains("C4"));
    // An emptied list left by an older program means the same.
    m_book->exec("UPDATE JBClient SET OperatorRight='' WHERE ClientNo='C4'");
    QVERIFY(visibleClients("012").contains("C4"));
}

void TestRights::changePassword_data()
{
    QTest::addColumn<QString>("oldPw");
    QTest::addColumn<QString>("newPw");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");
    // The confirmation differs only by surrounding spaces and still counts as equal, so the change
    // succeeds.
    QTest::newRow("changed") << "pw2"
                             << "new one"
                             << " new one "
                             << "";
    QTest::newRow("wrong old password") << "nope"
                                        << "a"
                                        << "a"
                                        << "The old password you input is wrong!";
    QTest::newRow("confirmation differs")
        << "pw2"
        << "a"
        << "b"
        << "The new password and the confirm password are different!";
    // A blank new password is reported as empty, not as a mismatch with the empty confirmation.
    QTest::newRow("empty new password") << "pw2"
                                        << " "
                                        << ""
                                        << "The password can not be empty!";
}

void TestRights::changePassword()
{
    QFETCH(QString, oldPw);
    QFETCH(QString, newPw);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    QCOMPARE(ChangePassword(*m_book, "c2", oldPw, newPw, confirm), message);
    // Only the successful row makes "new one" the valid password; every failing row must leave
    // "pw2" in place.
    QCOMPARE(CheckUserPassword(*m_book, "c2", "new one"), message.isEmpty());
    // Whatever the outcome, the stored password remains a hash and never plain text.
    QVERIFY(IsPasswordHash(LookupValue(*m_book, "JBUser", "UserNo", "Password", "002")));
}

void TestRights::deleteOperator()
{
    // The administrator row is refused with a message and not deleted.
    QCOMPARE(DeleteOperator(*m_book, "001"),
             QString("System administrator's data can not be deleted!"));
    // Operator "2" would equal "002" if the key were compared as a number.
    m_book->exec(
        "INSERT INTO JBUser(UserNo, UserCode, UserName) VALUES('2', 'look', 'Look-alike')");
    // An empty message means success.
    QCOMPARE(DeleteOperator(*m_book, "002"), QString());
    QVERIFY(!RecordExists(*m_book, "JBUser", "UserNo", "002"));
    QVERIFY(RecordExists(*m_book, "JBUser", "UserNo",
                         "2")); // the key is bound, not compared as a number
    // Deleting 002 also removes its XTOPRight rows but leaves 012's delete right alone.
    QCOMPARE(m_book->scalar("SELECT COUNT(*) FROM XTOPRight WHERE UserNo='002'").toInt(), 0);
    QCOMPARE(m_book->scalar("SELECT COUNT(*) FROM XTOPRight WHERE UserNo='012'").toInt(), 1);
}

void TestRights::saveOperator()
{
    // Braced order is UserNo, UserCode, UserName, Password, Confirm; an empty UserNo makes
    // SaveOperator add a new operator.
    OperatorInput in {{}, "", "New", "a", "a"};
    // The empty code is caught first, even though the passwords match.
    QCOMPARE(SaveOperator(*m_book, in), QString("The code can not be empty!"));
    in.UserCode = "c13";
    in.Confirm = "b";
    QCOMPARE(SaveOperator(*m_book, in),
             QString("The password is not consistent with the affirmed password!"));
    in.Confirm = "a";
    QCOMPARE(SaveOperator(*m_book, in), QString());
    // The new number follows the highest existing one, 012, keeping three digits: 013.
    QCOMPARE(in.UserNo, QString("013")); // after 012
    QVERIFY(CheckUserPassword(*m_book, "c13", "a"));
    QVERIFY(IsPasswordHash(LookupValue(*m_book, "JBUser", "UserNo", "Password", "013")));
    // A second operator with code c2 is refused by code, whatever its name.
    OperatorInput dup {{}, "c2", "Twin", "", ""};
    QCOMPARE(SaveOperator(*m_book, dup), QString("saving data has failed. The same code exists!"));
    in.UserName = "Renamed";
    // With changePassword false the save updates the name only, and the empty password fields are
    // ignored.
    in.changePassword = false;
    QCOMPARE(SaveOperator(*m_book, in), QString());
    QCOMPARE(LookupValue(*m_book, "JBUser", "UserNo", "UserName", "013"), QString("Renamed"));
    QVERIFY(CheckUserPassword(*m_book, "c13", "a")); // kept
}

void TestRights::nothingTouchedIsAFailure()
{
    // Another workstation deleted the operator, or changed its code, meanwhile.
    OperatorInput gone {"099", "c99", "Gone", "", ""};
    gone.changePassword = false;
    // An update that touches no row is a failure, and it must not fall back to inserting 099.
    QCOMPARE(SaveOperator(*m_book, gone), QString(RowGoneMessage));
    QVERIFY(!RecordExists(*m_book, "JBUser", "UserNo", "099"));
    // ChangePassword for an unknown code reports the same gone-row message.
    QCOMPARE(ChangePassword(*m_book, "nobody", "", "new", "new"), QString(RowGoneMessage));
    QCOMPARE(DeleteOperator(*m_book, "099"), QString(RowGoneMessage));
}

void TestRights::lastAdministratorStays()
{
    OperatorInput admin {"001", "system", "Administrator", "", ""};
    admin.changePassword = false;
    admin.StopFlag = true;
    // Stopping the only administrator is refused.
    QCOMPARE(SaveOperator(*m_book, admin), QString(LastAdministratorMessage));
    admin.StopFlag = false;
    admin.changePassword = true;
    // Spaces only count as an empty password, which the administrator may not have; the old one
    // stays valid.
    admin.Password = admin.Confirm = "   "; // spaces in both boxes
    QCOMPARE(SaveOperator(*m_book, admin), QString(AdministratorPasswordMessage));
    QVERIFY(CheckUserPassword(*m_book, "system", "admin pw"));
    // With a second administrator in use, the first may be set aside.
    m_book->exec("INSERT INTO JBUser(UserNo, UserCode, UserName, SystemFlag) VALUES('100', "
                 "'boss', 'Boss', 1)");
    admin.changePassword = false;
    admin.StopFlag = true;
    QCOMPARE(SaveOperator(*m_book, admin), QString());
    QCOMPARE(LookupValue(*m_book, "JBUser", "UserNo", "StopFlag", "001").toInt(), 1);
}

void TestRights::oneLockPerTable()
{
    // The check below calls PostgreSQL advisory lock functions, so only a server backend can run
    // it.
    if (m_profile.isEmbedded())
        QSKIP("SQLite's write lock serialises every writer already");
    // Whatever case a table is named in, it is one lock.
    m_book->begin();
    // The lock is taken inside m_book's open transaction; another connection trying the lowercase
    // table name must fail while it is held.
    LockTableKeys(*m_book, "JBUser");
    Connection other("Other");
    other.open(m_profile, "Rights");
    QVERIFY(!other.scalar("SELECT pg_try_advisory_xact_lock(hashtext('jbuser'))").toBool());
    // A transaction-level advisory lock ends with its transaction, so after the rollback the other
    // connection gets it.
    m_book->rollback();
    QVERIFY(other.scalar("SELECT pg_try_advisory_xact_lock(hashtext('jbuser'))").toBool());
}

void TestRights::operatorLog()
{
    // Values are bound, so the "%" in a log text is stored as plain data.
    const auto log = [this](const QString &user, const QDateTime &when, const QString &text) {
        m_book->exec("INSERT INTO XTUserLog(UserNo, ActionDate, Computer, ActionContent) "
                     "VALUES(:u, :d, 'PC1', :t)",
                     {{"u", user}, {"d", when}, {"t", text}});
    };
    // The first entry is at 23:59 on the first day, the second at 08:00 on the second day, the
    // third at 00:00 on the third day.
    log("Clerk", QDateTime(QDate(2024, 3, 1), QTime(23, 59)), "Log on system");
    log("Clerk", QDateTime(QDate(2024, 3, 2), QTime(8, 0)), "100% done");
    log("Administrator", QDateTime(QDate(2024, 3, 3), QTime(0, 0)), "exit system");
    const auto count = [this](const LogSearch &s) {
        const Condition c = LogCondition(*m_book, s);
        return m_book->scalar("SELECT COUNT(*) FROM XTUserLog WHERE " + c.sql, c.params).toInt();
    };
    // A range of the first two days counts the 23:59 and 08:00 rows, but not the one at midnight
    // of the third day.
    QCOMPARE(count({QDate(2024, 3, 1), QDate(2024, 3, 2)}), 2); // whole days, both included
    // "clerk" in lower case still matches both rows logged under "Clerk".
    QCOMPARE(count({QDate(2024, 3, 1), QDate(2024, 3, 3), {}, {}, "clerk"}), 2);
    QCOMPARE(count({QDate(2024, 3, 1), QDate(2024, 3, 3), {}, "0%"}), 1); // % is text here
    Session admin;
    admin.UserName = "Administrator";
    // ClearLog deletes the two rows of the range and returns that count.
    QCOMPARE(
        ClearLog(*m_book, admin, LogCondition(*m_book, {QDate(2024, 3, 1), QDate(2024, 3, 2)})), 2);
    // Two rows remain: the third-day entry and the entry ClearLog writes about itself.
    QCOMPARE(m_book->scalar("SELECT COUNT(*) FROM XTUserLog").toInt(), 2);
    QCOMPARE(
        m_book
            ->scalar(
                "SELECT COUNT(*) FROM XTUserLog WHERE ActionContent='Clear log: 2 rows cleared'")
            .toInt(),
        1);
}

void TestRights::authorisationEditor()
{
    m_book->runCommand([](Connection &c) {
        // G2 is a child of G1, and its AutoCode extends G1's "7777".
        c.exec("INSERT INTO XTModuleGroup(GroupNo, ParentNo, GropName, AutoCode) VALUES('G1', '0', "
               "'Base', '7777')");
        c.exec("INSERT INTO XTModuleGroup(GroupNo, ParentNo, GropName, AutoCode) VALUES('G2', "
               "'G1', 'Lists', '77770001')");
        c.exec("UPDATE XTModule SET GroupNo='G2' WHERE ModuleId='M1'");
        c.exec("INSERT INTO XTModule(ModuleId, ModuleNo, ModuleName, IsMain, GroupNo) VALUES('M2', "
               "'frmGoodsInfo', 'Goods', 1, 'G2')");
        c.exec("INSERT INTO XTGroupRight(GroupNo, RightTypeNo) VALUES('G1', 'R0')");
        c.exec("INSERT INTO XTGroupRight(GroupNo, RightTypeNo) VALUES('G1', 'R1')");
    });
    // Asked with G2's code, it returns the two types granted to G1.
    const QList<RightType> types = P_GroupRight(*m_book, "77770001");
    QCOMPARE(types.size(), 2);
    QVERIFY(types[0].SysFlag);
    // Both modules now sit in G2 under the "7777" branch, so both come back for operator 002.
    const QList<ModuleEntry> modules = P_IniModuleName(*m_book, "002", "7777");
    // The same through the dispatcher, by name and with plain arguments.
    const QVariantList viaDispatcher
        = CallProcedure(*m_book, "P_IniModuleName", {{"UserNo", "002"}, {"AutoCode", "7777"}})
              .value("rows")
              .toList();
    QCOMPARE(viaDispatcher.size(), 2);
    QCOMPARE(viaDispatcher[0].toMap().value("ModuleID").toString(), modules[0].ModuleID);
    // The dispatcher finds the procedure whatever the letter case of its name.
    QCOMPARE(CallProcedure(*m_book, "p_groupright", {{"GroupCode", "7777"}})
                 .value("rows")
                 .toList()
                 .size(),
             2);
    QCOMPARE(modules.size(), 2);
    QVERIFY(modules[0].SelectFlag); // M1: the clerk has rights
    QVERIFY(!modules[1].SelectFlag); // M2: none yet
    // Granting "bAdd" to both modules gives both exactly the same rights, view included.
    SaveOperatorRights(*m_book, "002", {"M1", "M2"}, {"R1"});
    QCOMPARE(OperatorRightTypes(*m_book, "002", "M1"), (QStringList {"R0", "R1"}));
    QCOMPARE(OperatorRightTypes(*m_book, "002", "M2"), (QStringList {"R0", "R1"}));
    // An empty list takes every right away, not just the actions.
    SaveOperatorRights(*m_book, "002", {"M2"}, {}); // no view right: nothing at all
    QVERIFY(OperatorRightTypes(*m_book, "002", "M2").isEmpty());
    QVERIFY(!RightsFor(*m_book, "002", "frmGoodsInfo").view);
}

void TestRights::costPriceView()
{
    Session s;
    const auto sees = [&](const QString &userNo) {
        s.UserNo = userNo;
        return CanSeeCostPrice(*m_book, s);
    };
    QVERIFY(sees("001"));
    // A clerk sees cost prices only once a CostPriceView module exists and the clerk holds its
    // view right.
    QVERIFY(!sees("002"));
    m_book->exec("INSERT INTO XTModule(ModuleId, ModuleNo, ModuleName, IsMain) VALUES('MC', "
                 "'CostPriceView', 'Cost', 0)");
    m_book->exec("INSERT INTO XTOPRight(UserNo, ModuleID, RightTypeNo) VALUES('002', 'MC', 'R0')");
    QVERIFY(sees("002"));
    // 012 still has no right on MC, so it stays hidden for that operator.
    QVERIFY(!sees("012"));

    DataSet ds;
    // Column 1 is CostPrice as a float, and it is the column that ApplyCostPriceView masks by
    // name.
    ds.setFields({{"GoodsNo"}, {"CostPrice", {}, FieldType::Float}});
    for (double cost : {12.5, 3.0}) {
        ds.append();
        ds.setValue(ds.currentRow(), 1, cost);
    }
    ds.post();
    s.UserNo = "012";
    ApplyCostPriceView(*m_book, s, ds, "CostPrice");
    // Each masked value shows as six asterisks, so the two rows together give twelve.
    QCOMPARE(ds.displayText(0, 1) + ds.displayText(1, 1), QString("************"));
    s.UserNo = "002";
    // Applying again for an operator with the right removes the mask instead of leaving it in
    // place.
    ApplyCostPriceView(*m_book, s, ds, "CostPrice");
    QCOMPARE(ds.displayText(0, 1), QString("12.5"));
    // A whole value like 3.0 is shown without decimals.
    QCOMPARE(ds.displayText(1, 1), QString("3"));
}

QTEST_GUILESS_MAIN(TestRights)
#include "tst_rights.moc"
