/*
 * Runs the testkind kinds through BillDocument once per backend row, on a fresh book for each
 * test. initTestCase registers the kinds. init opens the book, installs the kinds' tables, adds
 * stores W1 and W2 and goods G1, and posts 10 of G1 into W1 as opening stock. The tests then save,
 * audit, anti-audit and reverse bills, comparing the stock sums in CKCurrStore after each step and
 * expecting an empty list from VerifyBook.
 */
#include "testkind.h"

#include "bills/billdocument.h"
#include "core/billkinds.h"
#include "core/bookverify.h"
#include "core/stockledger.h"
#include "support/bookfixture.h"

#include <QTest>

using namespace vorta;
using namespace vorta::test;

// A kind added from its own folder: two line tables, no partner, a transfer between stores,
// and a read-only variant, each through the one state table, the registry's views and verify.
class TestTestKind : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { testkind::Register(); }
    // QtTest runs every test once for each row added here.
    void initTestCase_data() { addBackendRows(); }
    void init();
    // The book opened in init is closed after each test, so no bill survives into the next.
    void cleanup() { m_fixture.close(m_profile); }

    void transferLivesThroughTheStateTable();
    void tillBillIsAuditedButNeverWritten();
    void registryRefusesASecondKindOverATable();

private:
    double stock(const QString &store)
    {
        // Sums G1's quantity in one store; COALESCE makes a store with no rows read 0.
        return m_book
            ->scalar("SELECT COALESCE(SUM(Quantity),0) FROM CKCurrStore WHERE "
                     "GoodsNo='G1' AND StoreNo=:s",
                     {{"s", store}})
            .toDouble();
    }
    std::unique_ptr<BillDocument> document(const char *kind)
    {
        // The kind must already be registered, which initTestCase ensures.
        return std::make_unique<BillDocument>(*m_book, *m_fixture.registry, m_fixture.session,
                                              *FindBillKind(kind));
    }

    TestEnv m_env;
    ServerProfile m_profile;
    BookFixture m_fixture;
    // A reference to the fixture's own pointer, so it follows the book each init opens.
    std::unique_ptr<Connection> &m_book = m_fixture.book;
};

void TestTestKind::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    QVERIFY(m_fixture.open(m_profile, "TestKind"));
    testkind::Install(*m_book);
    m_book->execBatch(
        "INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', 'w01', 'Main');"
        "INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W2', 'w02', 'Shop');"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, CostPrice) VALUES('G1', "
        "'tea', 'Green tea', 'kg', 0);");
    // Ten of G1 at unit cost 5 into W1: every later stock figure starts from W1 holding 10 and W2
    // holding nothing.
    Move in;
    in.goodsNo = "G1";
    in.storeNo = "W1";
    in.quantity = 10;
    in.unitCost = 5;
    m_book->runCommand([&](Connection &c) {
        PostMoves(c, LedgerBill {"Opening", "O1", {}}, {in}, ReadBookOptions(c), false);
    });
}

void TestTestKind::transferLivesThroughTheStateTable()
{
    auto bill = document("TKMove");
    QCOMPARE(bill->OpenBill(), QString());
    QCOMPARE(bill->NewBill(), QString());
    bill->setHeader("OrderNo", "TK1");
    bill->setHeader("OutStoreNo", "W1");
    // The same store on both sides, so the kind's check refuses the first save.
    bill->setHeader("InStoreNo", "W1");
    bill->dtsDetail.setValue(bill->appendLine(), "GoodsNo", "G1");
    bill->dtsDetail.setValue(0, "Quantity", 4);
    bill->moreLines(0).setValue(bill->appendMoreLine(0), "NoteText", "fragile");
    bill->moreLines(0).setValue(0, "Amount", 2.5);
    bill->appendMoreLine(0); // an empty note is not saved
    QCOMPARE(bill->SaveBill(), QString(testkind::StoresMessage));
    bill->setHeader("InStoreNo", "W2");
    QCOMPARE(bill->SaveBill(), QString());
    // Only the filled note was stored; the blank note appended after it was dropped.
    QCOMPARE(bill->dtsDetail.rowCount(), 1);
    QCOMPARE(bill->moreLines(0).rowCount(), 1);
    // The registry's views know the kind: pending, with its caption.
    QCOMPARE(m_book
                 ->scalar("SELECT KindCaption FROM V_JXCAllOrder WHERE OrderType='TKMove' AND "
                          "CheckFlag=0")
                 .toString(),
             QString("Test Move"));

    // A copy takes both line tables, without the number.
    auto copy = document("TKMove");
    QCOMPARE(copy->OpenBill("TK1"), QString());
    // A copy of the stored bill, abandoned by ToBrowse without a save.
    QCOMPARE(copy->CopyBill(), QString());
    QCOMPARE(copy->moreLines(0).rowCount(), 1);
    QVERIFY(copy->moreLines(0).value(0, "OrderNo").isNull());
    copy->ToBrowse();

    QCOMPARE(bill->AuditBill(), QString());
    // Moving 4 of G1 takes W1 from 10 to 6 and W2 from 0 to 4.
    QCOMPARE(stock("W1"), 6.0);
    QCOMPARE(stock("W2"), 4.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
    // Every refusal comes from the state table, decided on the stored bill.
    QCOMPARE(bill->AuditBill(), QString("The bill  has  audited,it can not be audited again!"));
    QCOMPARE(bill->EditBill(), QString(BillAuditedMessage));
    QCOMPARE(bill->DeleteBill(),
             QString("Deleting bill has failed!The reason:") + BillAuditedMessage);

    QCOMPARE(bill->UnAuditBill(), QString());
    // Anti-audit undoes the ledger's rows, so both stores return to their opening figures.
    QCOMPARE(stock("W1"), 10.0);
    QCOMPARE(stock("W2"), 0.0);
    QCOMPARE(bill->UnAuditBill(), QString("The bill  has not  audited,, unable to anti-audit!"));
    QCOMPARE(bill->RedBill(), QString("Only an audited bill can be invalided!"));
    QCOMPARE(VerifyBook(*m_book), QStringList());

    // Reversed: the red copy negates both line tables and undoes the ledger's rows.
    QCOMPARE(bill->AuditBill(), QString());
    // The red copy takes the number TK1-R and, like anti-audit, leaves W1 at 10 and W2 at 0.
    QCOMPARE(bill->RedBill(), QString());
    QCOMPARE(bill->strMTableIDValue, QString("TK1-R"));
    QCOMPARE(bill->moreLines(0).value(0, "Amount").toDouble(), -2.5);
    QCOMPARE(stock("W1"), 10.0);
    QCOMPARE(stock("W2"), 0.0);
    QCOMPARE(bill->UnAuditBill(),
             QString("A reversed bill or its red copy can not be anti-audited!"));
    QCOMPARE(bill->RedBill(), QString("A red copy can not be invalided!"));
    QCOMPARE(VerifyBook(*m_book), QStringList());

    // A ledger row changed behind the bill's back is what verify names.
    m_book->exec("UPDATE CKStockLedger SET Quantity=Quantity+1 WHERE BillTable='TKMove' AND "
                 "JXFlag=51 AND Reverses IS NULL");
    const QStringList differences = VerifyBook(*m_book);
    QVERIFY(!differences.isEmpty());
    QVERIFY2(differences.join('\n').contains("TK1"), qPrintable(differences.join('\n')));
}

void TestTestKind::tillBillIsAuditedButNeverWritten()
{
    // Written by the till, outside the program.
    m_book->execBatch("INSERT INTO TKTill(OrderNo, OrderDate, OutStoreNo, InStoreNo, EditCount) "
                      "VALUES('T1', '2026-12-01 00:00:00', 'W1', 'W2', 0);"
                      "INSERT INTO TKTillDetail(OrderNo, SerialNo, GoodsNo, Quantity) "
                      "VALUES('T1', 1, 'G1', 3);"
                      "INSERT INTO TKTillNote(OrderNo, SerialNo, NoteText) VALUES('T1', 1, "
                      "'till 2');");
    auto bill = document("TKTill");
    QCOMPARE(bill->OpenBill("T1"), QString());
    QCOMPARE(bill->moreLines(0).rowCount(), 1);
    const BillCommands c = bill->commands({}, true);
    // The read-only kind offers no writing command but still offers audit, and each writing call
    // returns ReadOnlyKindMessage.
    QVERIFY(!c.add && !c.modify && !c.deleteBill && !c.copy);
    QVERIFY(c.audit);
    for (const QString &why :
         {bill->NewBill(), bill->EditBill(), bill->CopyBill(), bill->DeleteBill()})
        QCOMPARE(why, QString(ReadOnlyKindMessage));
    QCOMPARE(bill->AuditBill(), QString());
    // Audit posts 3 of G1 into W2 even though the bill was never saved through the document.
    QCOMPARE(stock("W2"), 3.0);
    QVERIFY(bill->commands({}, true).unAudit);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestTestKind::registryRefusesASecondKindOverATable()
{
    // A copy of TKMove's info under another name still claims the TKMove tables, so it is refused.
    BillKindInfo again = *FindBillKindInfo("TKMove");
    again.name = "TKMove2";
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, RegisterBillKindInfo(again));
    // A behaviour whose name has no registered info is refused, and so is TKMove's own behaviour
    // registered a second time.
    BillKind nameless;
    nameless.name = "NoSuchKind";
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, RegisterBillKind(nameless));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, RegisterBillKind(*FindBillKind("TKMove")));
}

QTEST_GUILESS_MAIN(TestTestKind)
#include "tst_testkind.moc"
