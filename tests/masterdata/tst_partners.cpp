/*
 * Runs the master-data save, check and delete routines directly against a new account book, once
 * for each backend row that initTestCase_data adds. Each test function gets its own book. init
 * opens a registry connection, creates the book, opens a second connection to it, adds clerk 002
 * and builds a session for that clerk. cleanup drops both connections and then empties the server.
 * Tests call the Save, Delete and Check routines as the dialogs would, then read the stored
 * columns back, pinning down codes, operator grants, opening balances and refusals.
 */
#include "core/dbroutines.h"
#include "core/session.h"
#include "masterdata/partners.h"
#include "platform/datafield.h"
#include "shell/accountbook.h"
#include "support/testenv.h"

#include <QTest>

using namespace vorta;
using namespace vorta::test;

// Partners, employees, warehouses, expense items, payment accounts, client levels and kinds
// of other stock movements, saved and deleted as their dialogs do, on both backends.
class TestPartners : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Adds one global data row per backend, so Qt runs every test function below once for each of
    // them.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void dialogChecks_data();
    void dialogChecks();
    void codesAndVisibility();
    void openingBalanceMovesByTheDifference();
    void postingOnAnotherWorkstationSurvives();
    void usedRowsAreNotDeleted();
    void inOutTypesArePlainNumbers();
    void paymentAccounts();

private:
    double scalar(const QString &sql, const Params &params = {})
    {
        return m_book->scalar(sql, params).toDouble();
    }

    TestEnv m_env;
    ServerProfile m_profile;
    // m_registry is connected to the MSDB registry and only serves to create the book; m_book is
    // the connection every test works through.
    std::unique_ptr<Connection> m_registry, m_book;
    Session m_session;
};

void TestPartners::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    m_registry = std::make_unique<Connection>("Registry");
    m_registry->open(m_profile, "MSDB");
    // The book connection below can only open once the Partners book exists, so QVERIFY ends the
    // function if creation fails.
    QVERIFY(CreateAccountBook(*m_registry, "Partners", "Partners", "admin pw"));
    m_book = std::make_unique<Connection>("Book");
    m_book->open(m_profile, "Partners");
    // The session below must name a real operator. The grant the tests expect on saved clients,
    // P002P, carries this UserNo.
    m_book->exec("INSERT INTO JBUser(UserNo, UserCode, UserName) VALUES('002', 'c2', 'Clerk')");
    // Reset first, so that fields changed by an earlier function, such as the OrgDptNo that
    // inOutTypesArePlainNumbers clears, do not carry over.
    m_session = Session();
    m_session.UserNo = "002";
    m_session.UserCode = "c2";
    m_session.UserName = "Clerk";
    m_session.OrgDptNo = "1111";
}

void TestPartners::cleanup()
{
    // Both connections are released before emptyServer runs, so the next init creates the book
    // anew on an empty server.
    m_book.reset();
    m_registry.reset();
    emptyServer(m_profile);
}

// Each row gives a key into the check table of dialogChecks, the values a dialog would pass and
// the exact text expected back. The texts are compared verbatim, spacing and punctuation included.
void TestPartners::dialogChecks_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("message");
    QTest::newRow("client without name")
        << "client" << QVariantMap {} << "The name of client can not be empty";
    // A name made of a single space counts as empty, just like an absent key.
    QTest::newRow("supplier without name") << "supplier" << QVariantMap {{"SupplierName", " "}}
                                           << "The name of supplier can not be empty";
    QTest::newRow("employee without name")
        << "employee" << QVariantMap {} << "The name of employee can not be empty!";
    QTest::newRow("warehouse without name")
        << "store" << QVariantMap {} << "The name can not be  is empty!";
    // Both code and type are absent here and the code message is expected, so the expense check
    // tests the code before the type.
    QTest::newRow("expense without code")
        << "expense" << QVariantMap {{"ExpenseName", "Rent"}} << "The code can not be empty!";
    QTest::newRow("expense without type")
        << "expense" << QVariantMap {{"ExpenseCode", "01"}, {"ExpenseName", "Rent"}}
        << "The type can not be empty!";
    QTest::newRow("account without type")
        << "account" << QVariantMap {{"AccSubjectCode", "01"}, {"AccSubjectName", "Till"}}
        << "The Type of account can not be empty!";
    QTest::newRow("level without code")
        << "level" << QVariantMap {{"LevelName", "Gold"}} << "The level code can not be empty!";
    QTest::newRow("in/out type without kind")
        << "inout" << QVariantMap {{"Name", "Gift"}} << "Please choose In-and-Out Warehouse Type !";
}

void TestPartners::dialogChecks()
{
    QFETCH(QString, list);
    QFETCH(QVariantMap, values);
    QFETCH(QString, message);
    // Every data row must use one of these keys. For any other key, value() returns an empty
    // std::function, and calling it throws std::bad_function_call.
    const QHash<QString, std::function<QString(const QVariantMap &)>> checks
        = {{"client", CheckClient},     {"supplier", CheckSupplier}, {"employee", CheckEmployee},
           {"store", CheckStore},       {"expense", CheckExpense},   {"account", CheckAccount},
           {"level", CheckClientLevel}, {"inout", CheckInOutType}};
    QCOMPARE(checks.value(list)(values), message);
}

void TestPartners::codesAndVisibility()
{
    // The last argument is the key of the row to modify: empty inserts, and the result carries the
    // new key and the generated code.
    const SaveResult first = SaveClient(*m_book, m_session, {{"ClientName", "Tea House"}}, {});
    QVERIFY2(first.ok, qPrintable(first.message));
    QCOMPARE(first.code, QString("0001")); // four digits in an empty table
    // The clerk who added it sees it; another operator does not.
    QCOMPARE(LookupValue(*m_book, "JBClient", "ClientNo", "OperatorRight", first.key),
             QString("P002P"));
    // An explicit code that already exists must be refused with the duplicate message, not
    // renumbered or overwritten.
    const SaveResult twin
        = SaveClient(*m_book, m_session, {{"ClientName", "Twin"}, {"ClientCode", "0001"}}, {});
    QCOMPARE(twin.message, QString("saving data has failed. The same code exists!"));
    // A name like O'Brien is a value like any other.
    QVERIFY(SaveClient(*m_book, m_session, {{"ClientName", "O'Brien"}}, {}).ok);
    // Modifying keeps the grant once.
    QVERIFY(SaveClient(*m_book, m_session, {{"ClientName", "Tea House 2"}}, first.key).ok);
    QCOMPARE(LookupValue(*m_book, "JBClient", "ClientNo", "OperatorRight", first.key),
             QString("P002P"));
    // The store goes through the generic SaveMasterRow. A null StopFlag must be stored as 0, and
    // store codes get three digits where client codes get four.
    const SaveResult store = SaveMasterRow(*m_book, m_session, StoreTable(),
                                           {{"StoreName", "Main"}, {"StopFlag", QVariant()}}, {});
    QCOMPARE(store.code, QString("001"));
    QCOMPARE(scalar("SELECT StopFlag FROM JBstore"), 0.0);
}

void TestPartners::openingBalanceMovesByTheDifference()
{
    const SaveResult c
        = SaveClient(*m_book, m_session, {{"ClientName", "Tea House"}, {"PreAmount", 100}}, {});
    QVERIFY2(c.ok, qPrintable(c.message));
    // Re-reads this client's receivable on each call, so each comparison sees the value after the
    // save just before it.
    const auto receivable = [&] {
        return scalar("SELECT NeedRecive FROM JBClient WHERE ClientNo=:k", {{"k", c.key}});
    };
    QCOMPARE(receivable(), 100.0);
    // Raising the opening from 100 to 150 moves the receivable by the difference: 100 + (150 −
    // 100) = 150.
    QVERIFY(SaveClient(*m_book, m_session, {{"ClientName", "Tea House"}, {"PreAmount", 150}}, c.key)
                .ok);
    QCOMPARE(receivable(), 150.0);
    QVERIFY(SaveClient(*m_book, m_session, {{"ClientName", "Tea House"}, {"PreAmount", 150}}, c.key)
                .ok);
    QCOMPARE(receivable(), 150.0); // unchanged opening, unchanged receivable
    // What posting keeps is not the dialog's to write.
    QVERIFY(SaveClient(*m_book, m_session,
                       {{"ClientName", "Tea House"},
                        {"PreAmount", 150},
                        {"NeedRecive", 999},
                        {"SaleAmount", 5}},
                       c.key)
                .ok);
    // The NeedRecive 999 and SaleAmount 5 passed in are dropped: the receivable stays 150.
    QCOMPARE(receivable(), 150.0);
    // Read as a raw value because the scalar helper would turn NULL into 0 and hide whether 5 was
    // written.
    QVERIFY(isNullValue(m_book->scalar("SELECT SaleAmount FROM JBClient")));

    // Left blank, the opening amount is 0 on every backend; not a number, it is refused.
    const SaveResult blank
        = SaveClient(*m_book, m_session, {{"ClientName", "Blank"}, {"PreAmount", ""}}, {});
    QVERIFY2(blank.ok, qPrintable(blank.message));
    // One count checks both columns on the new key at once: the opening amount and the receivable
    // both start at 0.
    QCOMPARE(m_book
                 ->scalar("SELECT COUNT(*) FROM JBClient WHERE ClientNo=:k AND PreAmount=0 "
                          "AND NeedRecive=0",
                          {{"k", blank.key}})
                 .toInt(),
             1);
    // The refusal quotes the column name and the text as given, and states the accepted range.
    QCOMPARE(
        SaveClient(*m_book, m_session, {{"ClientName", "Blank"}, {"PreAmount", "inf"}}, blank.key)
            .message,
        QString("PreAmount \"inf\" is not a finite number below 10^12 in size."));

    const SaveResult s
        = SaveSupplier(*m_book, m_session, {{"SupplierName", "Farm"}, {"PreAmount", 40}}, {});
    QVERIFY(
        SaveSupplier(*m_book, m_session, {{"SupplierName", "Farm"}, {"PreAmount", 25}}, s.key).ok);
    // Suppliers follow the same rule on NeedPay: 40 + (25 − 40) = 25.
    QCOMPARE(scalar("SELECT NeedPay FROM JBSupplier"), 25.0);
}

void TestPartners::postingOnAnotherWorkstationSurvives()
{
    const SaveResult c
        = SaveClient(*m_book, m_session, {{"ClientName", "Tea House"}, {"PreAmount", 100}}, {});
    // A dialog opens on the client (opening 100, receivable 100). Meanwhile an audit on
    // another workstation raises the receivable by 30, as posting does: relatively.
    QCOMPARE(RunWorkstations(m_profile, "Partners", 1,
                             [&](Connection &other, int) {
                                 other.runCommand([&](Connection &t) {
                                     // COALESCE makes a NULL receivable count as 0, so the
                                     // addition cannot yield NULL.
                                     t.exec("UPDATE JBClient SET NeedRecive=COALESCE(NeedRecive,0)"
                                            "+30 WHERE ClientNo=:k",
                                            {{"k", c.key}});
                                 });
                             }),
             0);
    // The dialog saves the opening changed to 150, with what it loaded before.
    QVERIFY(SaveClient(*m_book, m_session,
                       {{"ClientName", "Tea House"}, {"PreAmount", 150}, {"NeedRecive", 100}},
                       c.key)
                .ok);
    // 100 loaded, 30 posted elsewhere, opening raised by 50: the save adds only the difference to
    // what is stored, 130 + 50 = 180. The stale NeedRecive 100 that the dialog passes does not
    // overwrite the posting.
    QCOMPARE(scalar("SELECT NeedRecive FROM JBClient WHERE ClientNo=:k", {{"k", c.key}}), 180.0);
}

void TestPartners::usedRowsAreNotDeleted()
{
    const SaveResult s = SaveSupplier(*m_book, m_session, {{"SupplierName", "Farm"}}, {});
    // A single CKJHCheck row naming the supplier is enough to make DeleteMasterRow refuse it.
    m_book->exec("INSERT INTO CKJHCheck(OrderNo, SupplierNo) VALUES('JH1', :s)", {{"s", s.key}});
    // A refused delete returns BusinessRelationMessage; a delete that goes through returns an
    // empty string, as the store at the end shows.
    QCOMPARE(DeleteMasterRow(*m_book, m_session, SupplierTable(), s.key),
             QString(BusinessRelationMessage));
    // Neither the supplier nor the row that refers to it is removed.
    QCOMPARE(scalar("SELECT COUNT(*) FROM JBSupplier"), 1.0);
    QCOMPARE(scalar("SELECT COUNT(*) FROM CKJHCheck"), 1.0);
    // An employee a client names as its salesman stays too.
    const SaveResult e = SaveMasterRow(*m_book, m_session, EmployeeTable(),
                                       {{"EmployeeName", "Wang"}, {"CountermanFlag", 1}}, {});
    QVERIFY(SaveClient(*m_book, m_session, {{"ClientName", "Shop"}, {"EmployeeNo", e.key}}, {}).ok);
    QCOMPARE(DeleteMasterRow(*m_book, m_session, EmployeeTable(), e.key),
             QString(BusinessRelationMessage));
    // A row nothing uses goes.
    const SaveResult w
        = SaveMasterRow(*m_book, m_session, StoreTable(), {{"StoreName", "Spare"}}, {});
    QCOMPARE(DeleteMasterRow(*m_book, m_session, StoreTable(), w.key), QString());
}

void TestPartners::inOutTypesArePlainNumbers()
{
    m_session.OrgDptNo.clear(); // no organisation code is needed for these keys
    QStringList keys;
    // Ten rows, so that the key following 9 is reached.
    for (int i = 1; i <= 10; ++i) {
        const SaveResult r
            = SaveMasterRow(*m_book, m_session, InOutTypeTable(),
                            {{"Name", QString("Kind %1").arg(i)}, {"InOutFlag", 0}}, {});
        QVERIFY2(r.ok, qPrintable(r.message));
        keys << r.key;
    }
    // Keys are plain integers starting at 1, with no padding.
    QCOMPARE(keys.first(), QString("1"));
    QCOMPARE(keys.last(), QString("10")); // after "9", not "91"
    // A kind added the way the dialog adds it is stored as a non-system row, with SysFlag 0.
    QCOMPARE(scalar("SELECT SysFlag FROM JBSTInOutType WHERE STInOutTypeNo='10'"), 0.0);
}

void TestPartners::paymentAccounts()
{
    // The accounting objects ship: cash and bank under 货币资金.
    QStringList types;
    // Column 1 of each row is the type name, and the list comparison also fixes the order of the
    // rows.
    Query q = m_book->exec(AccountTypesSql);
    while (q.next())
        types << q.value(1).toString();
    QCOMPARE(types, QStringList({"现金", "银行存款"}));
    // BeginAmount 500 becomes the starting Amount of the account's JBAccountDetail row.
    const SaveResult a = SaveAccount(*m_book, m_session,
                                     {{"AccSubjectCode", "01"},
                                      {"AccSubjectName", "Till"},
                                      {"TypeNo", "21120015"},
                                      {"BeginAmount", 500}},
                                     {});
    QVERIFY2(a.ok, qPrintable(a.message));
    m_book->exec("UPDATE JBAccountDetail SET Amount=Amount-120"); // a payment posted
    QVERIFY(SaveAccount(*m_book, m_session,
                        {{"AccSubjectCode", "01"},
                         {"AccSubjectName", "Till"},
                         {"TypeNo", "21120015"},
                         {"BeginAmount", 600},
                         {"Amount", 500}},
                        a.key)
                .ok);
    // 500 stored, 120 paid: 380. Raising the opening from 500 to 600 adds 100, giving 480. The
    // stale Amount 500 passed by the dialog is ignored.
    QCOMPARE(scalar("SELECT Amount FROM JBAccountDetail"), 480.0);
}

// A core application is enough, since only database routines run here.
QTEST_GUILESS_MAIN(TestPartners)
#include "tst_partners.moc"
