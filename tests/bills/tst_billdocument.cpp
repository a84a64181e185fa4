/*
 * Drives the purchase receipt's BillDocument without a window, on each backend row and with a
 * fresh book per test. The kind's audit, anti-audit and reversal hooks do nothing, so only the
 * document's own states, numbers and stored rows are checked. init seeds supplier S1, warehouse W1
 * and three goods. Tea is sold in kg, with a bag of 10, a case of 12, a reference price of 10, a
 * cost price of 4, and bar codes 690001 and 690012. A cup costs 2.5 and a teapot 30. saveBill
 * drives a whole new bill through NewBill, the look-ups and the goods lines, and returns the first
 * refusal or an empty string once the bill is saved.
 */
#include "bills/billdocument.h"
#include "bills/purchase_sales/checkbill.h"
#include "bills/purchase_sales/tradeoptions.h"
#include "core/numbering.h"
#include "core/rights.h"
#include "core/session.h"
#include "shell/accountbook.h"
#include "support/bookfixture.h"

#include <QTest>

#include <limits>

using namespace vorta;
using namespace vorta::test;

// The life of a bill through the headless document, on both backends: numbers, saves that
// replace lines, two workstations on one bill, audit, anti-audit and reversal by a kind
// whose audit posts nothing, copy, navigation, and entry by code and scan.
class TestBillDocument : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void savedBillReopensWithItsTotals();
    void saveRefusesWhatTheBackendsWouldKeepApart_data();
    void saveRefusesWhatTheBackendsWouldKeepApart();
    void duplicateNumberIsToldAndTheNextSaveTakesTheNext();
    void modifiedBillKeepsOnlyItsRemainingLines();
    void staleWindowCannotSaveOverOrActTwice();
    void redCopyNegatesAndEndsTheBillsLife();
    void copyStartsNewAndCancelTakesNoNumber();
    void navigationWalksBillNumbers();
    void scansAddToTheirLineInTheirUnit();
    void unitChangeNeverPricesALineZero_data();
    void unitChangeNeverPricesALineZero();
    void wholeBillDiscountStopsAtTheFirstEmptyLine();
    void receiptChecks_data();
    void receiptChecks();
    void rightsAreAskedByTheDocument();
    void importsArePlannedBeforeTheyChangeTheBill();
    void importedPricesAreTheFilesOwn_data();
    void importedPricesAreTheFilesOwn();

private:
    // The receipt with audit, anti-audit and reversal that post nothing.
    static BillKind testKind()
    {
        // Takes PurchaseReceiptKind and swaps only its hooks: the document still records audit and
        // reversal state, as isAudited and isRed show, but nothing is posted.
        BillKind k = PurchaseReceiptKind();
        // The chained assignment gives audit and unAudit the same empty lambda.
        k.audit = k.unAudit = [](Connection &, const BillDocument &) {
        };
        k.red = [](Connection &, const BillDocument &, const QString &) {
        };
        return k;
    }
    std::unique_ptr<BillDocument> document(Connection &book, const BillKind &kind = testKind())
    {
        // Each document shares the fixture's registry connection and session, so a test that
        // changes m_session's user before calling this gets a document acting as that user.
        return std::make_unique<BillDocument>(book, *m_registry, m_session, kind);
    }
    // A new bill of the supplier and warehouse with one line per goods code and quantity.
    QString saveBill(BillDocument &bill, const QList<std::pair<QString, double>> &lines);
    int count(const QString &sql, const Params &params = {})
    {
        // The first column of the first row as an int, used to count stored rows.
        return m_book->scalar(sql, params).toInt();
    }

    TestEnv m_env;
    ServerProfile m_profile;
    BookFixture m_fixture;
    // References to the fixture's members, so they follow what each init opens.
    std::unique_ptr<Connection> &m_registry = m_fixture.registry, &m_book = m_fixture.book;
    Session &m_session = m_fixture.session;
};

void TestBillDocument::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    QVERIFY(m_fixture.open(m_profile, "Bills"));
    // Tea's bag and case factors of 10 and 12 and its reference price of 10 drive the unit, scan
    // and price examples below; 690012 is tea's case bar code.
    m_book->execBatch(
        "INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName, LinkMan) "
        "VALUES('S1', 's01', 'Tea Farm', 'Li');"
        "INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', 'w01', 'Main');"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BarCode, BaseUnit, SmallUnit, "
        "SmallUnitQty, BigUnit, BigUnitQty, BRefPrice, CostPrice, StopFlag, DiscountFlag) "
        "VALUES('G1', 'tea', 'Green tea', '690001', 'kg', 'bag', 10, 'case', 12, 10, 4, 0, 0);"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, BRefPrice, StopFlag, "
        "DiscountFlag) VALUES('G2', 'cup', 'Cup', 'pc', 2.5, 0, 1);"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, BRefPrice, StopFlag, "
        "DiscountFlag) VALUES('G3', 'pot', 'Teapot', 'pc', 30, 0, 0);"
        "INSERT INTO JBGoodsBarCode(GoodsNo, BarCode, UnitType) VALUES('G1', '690012', 2);");
}

void TestBillDocument::cleanup()
{
    m_fixture.close(m_profile);
}

QString TestBillDocument::saveBill(BillDocument &bill,
                                   const QList<std::pair<QString, double>> &lines)
{
    // Each step's refusal is returned unchanged, so a test can compare it with the message it
    // expects.
    if (QString why = bill.NewBill(); !why.isEmpty())
        return why;
    // The supplier and the warehouse are found by code, s01 and w01, as an operator would type
    // them.
    if (!bill.lookupCode(1, "s01") || !bill.lookupCode(3, "w01"))
        return "look-ups failed";
    for (const auto &[code, quantity] : lines) {
        // Each goods code or name goes on the next empty line, and editLine sets the quantity so
        // the line's price and amount follow it.
        const int row = bill.emptyLine();
        if (!bill.enterGoodsText(row, code))
            return "no goods " + code;
        bill.editLine(row, "Quantity", quantity);
    }
    return bill.SaveBill();
}

void TestBillDocument::savedBillReopensWithItsTotals()
{
    auto bill = document(*m_book);
    QCOMPARE(bill->OpenBill(), QString());
    // Tea is entered by code and the teapot by its name.
    QCOMPARE(saveBill(*bill, {{"tea", 3}, {"Teapot", 1}}), QString());
    const QString number = bill->strMTableIDValue;
    QVERIFY(number.startsWith("1111JH"));
    QCOMPARE(bill->intEdit, 0);
    QCOMPARE(bill->header("SupplierName").toString(), QString("Tea Farm"));
    QCOMPARE(bill->header("Operator").toString(), QString("Administrator"));
    QCOMPARE(bill->dtsDetail.rowCount(), 2);
    QCOMPARE(bill->dtsDetail.value(0, "GoodsCode").toString(), QString("tea"));
    QCOMPARE(bill->dtsDetail.value(1, "SerialNo").toInt(), 2);
    // Prices proposed by the standard purchase price; totals are the lines' sums.
    QCOMPARE(bill->header("Amount").toDouble(), 60.0);
    QCOMPARE(bill->header("CKAmount").toDouble(), 12.0);
    // Saving a new bill writes exactly one log row naming the kind and the number.
    QCOMPARE(count("SELECT COUNT(*) FROM XTUserLog WHERE ActionContent=:m",
                   {{"m", "Add [Purchase Bill],the bill number (" + number + ")"}}),
             1);

    // A second document reads the bill back, so the check is on what was stored rather than on the
    // first document's memory.
    auto again = document(*m_book);
    QCOMPARE(again->OpenBill(number), QString());
    QCOMPARE(again->dtsDetail.rowCount(), 2);
    QCOMPARE(again->dtsDetail.value(1, "Amount").toDouble(), 30.0);
}

void TestBillDocument::saveRefusesWhatTheBackendsWouldKeepApart_data()
{
    QTest::addColumn<int>("row"); // -1: the header
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("NUL in the header's memo")
        << -1 << "Memo" << QVariant(QString("a") + QChar(0) + "b")
        << "The header: Memo contains a NUL character.";
    QTest::newRow("NUL in a line's memo") << 1 << "Memo" << QVariant(QString("x") + QChar(0))
                                          << "Line 2: Memo contains a NUL "
                                             "character.";
    QTest::newRow("a price written past the arithmetic")
        << 0 << "Price" << QVariant(std::numeric_limits<double>::quiet_NaN())
        << "Line 1: Price \"nan\" is not a finite number below 10^12 in size.";
    // 1e-7 appears in the message with all the digits the double holds.
    QTest::newRow("a quantity below the step")
        << 1 << "Quantity" << QVariant(1e-7)
        << "Line 2: The quantity 9.9999999999999995e-08 is below the smallest step of 0.000001: "
           "it moves nothing.";
}

void TestBillDocument::saveRefusesWhatTheBackendsWouldKeepApart()
{
    QFETCH(int, row);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, refusal);
    auto bill = document(*m_book);
    QCOMPARE(bill->OpenBill(), QString());
    QCOMPARE(bill->NewBill(), QString());
    QVERIFY(bill->lookupCode(1, "s01") && bill->lookupCode(3, "w01"));
    for (const char *code : {"tea", "cup"})
        QVERIFY(bill->enterGoodsText(bill->emptyLine(), code));
    if (row < 0) {
        bill->setHeader(column, value);
    } else {
        // A copy of the line is changed and then written back whole with setLine.
        BillLine l = bill->line(row);
        SetLineValue(l, column, value);
        bill->setLine(row, l);
    }
    QCOMPARE(bill->SaveBill(), refusal);
    // No header row is stored after any of these refusals.
    QCOMPARE(count("SELECT COUNT(*) FROM CKJHCheck"), 0);
}

void TestBillDocument::duplicateNumberIsToldAndTheNextSaveTakesTheNext()
{
    // Another workstation stored a bill under the number this one is about to take.
    const QString taken = GetBillNo(*m_book, m_session, "CKJHCheck", 0);
    m_book->exec("INSERT INTO CKJHCheck(OrderNo, SupplierNo) VALUES(:n, 'S1')", {{"n", taken}});
    auto bill = document(*m_book);
    bill->OpenBill();
    QCOMPARE(saveBill(*bill, {{"tea", 1}}), QString(SameBillNumberMessage));
    QCOMPARE(bill->intEdit, 1); // the operator's lines stay to be saved again
    // The refused save stored no lines either.
    QCOMPARE(count("SELECT COUNT(*) FROM CKJHCheckDetail"), 0);
    // The number box shows the number the bill will really get, not the one refused.
    const QString shown = bill->header("OrderNo").toString();
    QVERIFY(shown != taken);
    QCOMPARE(bill->SaveBill(), QString());
    QCOMPARE(bill->strMTableIDValue, shown);
    QCOMPARE(count("SELECT COUNT(*) FROM CKJHCheckDetail WHERE OrderNo=:n",
                   {{"n", bill->strMTableIDValue}}),
             1);
}

void TestBillDocument::modifiedBillKeepsOnlyItsRemainingLines()
{
    auto bill = document(*m_book);
    bill->OpenBill();
    QCOMPARE(saveBill(*bill, {{"tea", 1}, {"cup", 2}, {"pot", 1}}), QString());
    const QString number = bill->strMTableIDValue;
    QCOMPARE(bill->EditBill(), QString());
    // Row 1 is the cup with serial 2; a cup is then entered again on a new line.
    bill->deleteLine(1);
    const int added = bill->emptyLine();
    QVERIFY(bill->enterGoodsText(added, "cup"));
    QCOMPARE(bill->SaveBill(), QString());
    QCOMPARE(count("SELECT COUNT(*) FROM CKJHCheckDetail WHERE OrderNo=:n", {{"n", number}}), 3);
    // Kept lines keep their numbers; the new one follows the highest.
    QCOMPARE(count("SELECT SUM(SerialNo) FROM CKJHCheckDetail WHERE OrderNo=:n", {{"n", number}}),
             1 + 3 + 4);
    // 10 for the tea, 30 for the teapot and 2.5 for the new cup line, which was entered without a
    // typed quantity.
    QCOMPARE(
        m_book->scalar("SELECT Amount FROM CKJHCheck WHERE OrderNo=:n", {{"n", number}}).toDouble(),
        10 + 30 + 2.5);
    // One saved modification counts as one edit.
    QCOMPARE(bill->header("EditCount").toInt(), 1);
}

void TestBillDocument::staleWindowCannotSaveOverOrActTwice()
{
    // A second connection to the same book stands for another workstation.
    Connection other("Other");
    other.open(m_profile, "Bills");
    auto mine = document(*m_book);
    mine->OpenBill();
    QCOMPARE(saveBill(*mine, {{"tea", 1}}), QString());
    const QString number = mine->strMTableIDValue;
    auto theirs = document(other);
    QCOMPARE(theirs->OpenBill(number), QString());

    // Both start modifying; the first save wins, the second is refused and reloaded.
    QCOMPARE(mine->EditBill(), QString());
    QCOMPARE(theirs->EditBill(), QString());
    mine->editLine(0, "Quantity", 5);
    QCOMPARE(mine->SaveBill(), QString());
    theirs->editLine(0, "Quantity", 7);
    // The refused save drops this window's 7, reloads the stored 5 and leaves the window browsing.
    QCOMPARE(theirs->SaveBill(), QString(BillChangedMessage));
    QCOMPARE(theirs->intEdit, 0);
    QCOMPARE(theirs->dtsDetail.value(0, "Quantity").toDouble(), 5.0);
    QCOMPARE(m_book->scalar("SELECT Quantity FROM CKJHCheckDetail").toDouble(), 5.0);

    // Audited here; the other window, shown before the audit, cannot act on its copy.
    auto stale = document(other);
    stale->OpenBill(number);
    QCOMPARE(mine->AuditBill(), QString());
    QVERIFY(mine->isAudited());
    QCOMPARE(stale->AuditBill(), QString("The bill  has  audited,it can not be audited again!"));
    // Reloaded after its refusal, stale now shows the audited bill, and stale2 opens in the same
    // state.
    stale->OpenBill(number);
    auto stale2 = document(other);
    stale2->OpenBill(number);
    QCOMPARE(stale->UnAuditBill(), QString());
    // stale's anti-audit came first, so stale2's is refused on the stored state.
    QCOMPARE(stale2->UnAuditBill(), QString("The bill  has not  audited,, unable to anti-audit!"));
    QCOMPARE(stale2->isAudited(), false); // reloaded
    // Deleting an audited bill from a stale window is refused on the stored state.
    mine->ReopenBill();
    QCOMPARE(mine->AuditBill(), QString());
    QVERIFY(stale2->DeleteBill().endsWith(BillAuditedMessage));
    QCOMPARE(count("SELECT COUNT(*) FROM CKJHCheck WHERE OrderNo=:n", {{"n", number}}), 1);
    // The refused delete is logged as a failure.
    QCOMPARE(count("SELECT COUNT(*) FROM XTUserLog WHERE ActionContent LIKE 'Deleting[Purchase "
                   "Bill]failed%'"),
             1);
}

void TestBillDocument::redCopyNegatesAndEndsTheBillsLife()
{
    auto bill = document(*m_book);
    bill->OpenBill();
    QCOMPARE(saveBill(*bill, {{"tea", 2}, {"pot", 1}}), QString());
    const QString number = bill->strMTableIDValue;
    QCOMPARE(bill->RedBill(), QString("Only an audited bill can be invalided!"));
    // Paid on the bill: the red copy gives the payment back as well.
    m_book->exec("UPDATE CKJHCheck SET CollateType=1, RePayType='A1', PatchAmount=50");
    bill->ReopenBill();
    QCOMPARE(bill->EditBill(), QString());
    QCOMPARE(bill->AuditBill(), QString(SaveFirstMessage)); // not while it is being edited
    bill->ToBrowse();
    QCOMPARE(bill->AuditBill(), QString());
    BillCommands c = bill->commands({}, true);
    // Once the bill is audited, only reversal and anti-audit are offered.
    QVERIFY(c.red && c.unAudit && !c.modify && !c.deleteBill && !c.audit);

    auto stale = document(*m_book);
    // Opened before the reversal, so the refusals below are decided on a copy that is out of date.
    stale->OpenBill(number);
    QCOMPARE(bill->RedBill(), QString());
    const QString red = bill->strMTableIDValue;
    QVERIFY(red != number);
    QVERIFY(bill->isRed() && bill->isAudited());
    QCOMPARE(bill->header("Memo").toString(), "Invalided bill [" + number + "]");
    // Amount -50 is the tea's 20 and the teapot's 30 negated; CKAmount -8 is 2 kg at a cost of 4,
    // negated.
    QCOMPARE(bill->header("Amount").toDouble(), -50.0);
    QCOMPARE(bill->header("CKAmount").toDouble(), -8.0);
    QCOMPARE(bill->header("PatchAmount").toDouble(), -50.0);
    QCOMPARE(bill->dtsDetail.rowCount(), 2);
    QCOMPARE(bill->dtsDetail.value(0, "Quantity").toDouble(), -2.0);
    QCOMPARE(bill->dtsDetail.value(0, "UnitQuantity").toDouble(), -2.0);
    QCOMPARE(bill->dtsDetail.value(0, "MixUnit").toString(), QString("-2kg"));
    QCOMPARE(bill->dtsDetail.value(1, "BuyAmount").toDouble(), -30.0);
    // Quantities and amounts are negated but the price stays positive, so -1 times 30 still gives
    // the amount of -30.
    QCOMPARE(bill->dtsDetail.value(1, "Price").toDouble(), 30.0);
    c = bill->commands({}, true);
    QVERIFY(!c.red && !c.unAudit);

    // Neither the reversed bill nor its red copy is reversed or anti-audited again.
    QCOMPARE(stale->RedBill(), QString("The bill has invalied,it can not be invalied again!"));
    QVERIFY(stale->hasRed());
    // Reloaded by its refused reversal, stale now shows the bill as reversed and no longer offers
    // reversal.
    QVERIFY(!stale->commands({}, true).red);
    QCOMPARE(stale->UnAuditBill(),
             QString("A reversed bill or its red copy can not be anti-audited!"));
    QCOMPARE(bill->RedBill(), QString("A red copy can not be invalided!"));
    // Two receipts remain: the reversed bill and its red copy.
    QCOMPARE(count("SELECT COUNT(*) FROM CKJHCheck"), 2);
}

void TestBillDocument::copyStartsNewAndCancelTakesNoNumber()
{
    auto bill = document(*m_book);
    bill->OpenBill();
    QCOMPARE(saveBill(*bill, {{"tea", 2}}), QString());
    // Taken over from an order line, and paid on the bill.
    m_book->exec("UPDATE CKJHCheckDetail SET RelatedOrderNo='PO1', OrderSerialNo=1");
    m_book->exec("UPDATE CKJHCheck SET CollateType=1, PatchAmount=20, PayAmount=20");
    bill->ReopenBill();
    QCOMPARE(bill->AuditBill(), QString());
    const QString source = bill->strMTableIDValue;
    // The number the copy will show, read before copying.
    const QString next = GetBillNo(*m_book, m_session, "CKJHCheck", 0);

    QCOMPARE(bill->CopyBill(), QString());
    QCOMPARE(bill->intEdit, 1);
    // The copy shows the next number and clears the audit state, the payment and the order-line
    // links, but keeps the supplier.
    QCOMPARE(bill->header("OrderNo").toString(), next);
    QCOMPARE(bill->header("CheckFlag").toInt(), 0);
    QVERIFY(bill->header("CheckMan").isNull());
    QCOMPARE(bill->header("SupplierNo").toString(), QString("S1"));
    QCOMPARE(bill->header("CollateType").toInt(), 0);
    QVERIFY(bill->header("PayAmount").isNull());
    QCOMPARE(bill->dtsDetail.rowCount(), 1);
    QVERIFY(bill->dtsDetail.value(0, "RelatedOrderNo").isNull());
    QVERIFY(bill->dtsDetail.value(0, "OrderSerialNo").isNull());
    bill->ToBrowse();
    // Abandoning the copy took no number: the next number is unchanged and only the source bill is
    // stored.
    QCOMPARE(GetBillNo(*m_book, m_session, "CKJHCheck", 0), next);
    QCOMPARE(count("SELECT COUNT(*) FROM CKJHCheck"), 1);

    bill->OpenBill(source);
    QCOMPARE(bill->CopyBill(), QString());
    QCOMPARE(bill->SaveBill(), QString());
    // Copied again and saved, the copy takes that number and starts unaudited with the source's
    // quantity.
    QCOMPARE(bill->strMTableIDValue, next);
    QCOMPARE(bill->isAudited(), false);
    QCOMPARE(bill->dtsDetail.value(0, "Quantity").toDouble(), 2.0);
    // The copy is an ordinary bill: modified and deleted like any other.
    QCOMPARE(bill->DeleteBill(), QString());
    // After a delete no bill is shown, and its lines are gone.
    QVERIFY(!bill->isShown());
    QCOMPARE(count("SELECT COUNT(*) FROM CKJHCheckDetail WHERE OrderNo=:n", {{"n", next}}), 0);
}

void TestBillDocument::navigationWalksBillNumbers()
{
    auto bill = document(*m_book);
    bill->OpenBill();
    QStringList numbers;
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(saveBill(*bill, {{"cup", 1}}), QString());
        numbers << bill->strMTableIDValue;
    }
    bill->First();
    QCOMPARE(bill->strMTableIDValue, numbers[0]);
    bill->Previous(); // nothing before the first: the bill stays
    QCOMPARE(bill->strMTableIDValue, numbers[0]);
    bill->Next();
    QCOMPARE(bill->strMTableIDValue, numbers[1]);
    bill->Last();
    QCOMPARE(bill->strMTableIDValue, numbers[2]);
    bill->Next();
    // Next on the last bill also leaves the bill where it is, and the shown bill's line is loaded.
    QCOMPARE(bill->strMTableIDValue, numbers[2]);
    QCOMPARE(bill->dtsDetail.rowCount(), 1);
}

void TestBillDocument::scansAddToTheirLineInTheirUnit()
{
    auto bill = document(*m_book);
    bill->OpenBill();
    // Scans are refused while no bill is being edited.
    QCOMPARE(bill->scanBarCode("690001", "1"), QString(NotEditingScanMessage));
    QCOMPARE(bill->NewBill(), QString());
    int row = -1;
    // A case's bar code starts the line in cases.
    QCOMPARE(bill->scanBarCode("690012", "2", &row), QString());
    QCOMPARE(bill->dtsDetail.value(row, "Unit").toString(), QString("case"));
    // 2 cases of 12 kg enter 24 kg, shown as 2case.
    QCOMPARE(bill->dtsDetail.value(row, "Quantity").toDouble(), 24.0);
    QCOMPARE(bill->dtsDetail.value(row, "MixUnit").toString(), QString("2case"));
    // The kilo bar code adds base units to the same line; a case more adds 12 kg.
    QCOMPARE(bill->scanBarCode("690001", "3"), QString());
    QCOMPARE(bill->scanBarCode("690012", "1"), QString());
    QCOMPARE(bill->dtsDetail.rowCount(), 1);
    // 24 kg, plus 3 kg from the kilo code, plus 12 kg from one more case, makes 39; at 10 a kg the
    // line comes to 390.
    QCOMPARE(bill->dtsDetail.value(0, "Quantity").toDouble(), 39.0);
    QCOMPARE(bill->dtsDetail.value(0, "BuyAmount").toDouble(), 390.0);
    // By goods code too; unknown codes and bad quantities change nothing.
    QCOMPARE(bill->scanBarCode("pot", "1"), QString());
    QCOMPARE(bill->scanBarCode("nothing", "1"), QString(BarCodeNotFoundMessage));
    QCOMPARE(bill->scanBarCode("690001", "x"), QString("Please input num"));
    // The teapot scanned by goods code made the second line; the refused scans added none.
    QCOMPARE(bill->dtsDetail.rowCount(), 2);
    // A box that holds nothing (an old goods record) is refused, and leaves no line behind,
    // alone or inside a file of scans.
    m_book->execBatch("INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, BigUnit, "
                      "BigUnitQty, StopFlag) VALUES('G9', 'odd', 'Odd', 'pc', 'box', 0, 0);"
                      "INSERT INTO JBGoodsBarCode(GoodsNo, BarCode, UnitType) VALUES('G9', "
                      "'990002', 2);");
    // G9's box factor is 0, so its box bar code is refused and no line is made.
    QCOMPARE(bill->scanBarCode("990002", "1"), QString(UnitFactorZeroMessage));
    QCOMPARE(bill->dtsDetail.rowCount(), 2);
    // The file import needs a warehouse, as the import test's ChooseStoreMessage shows.
    bill->lookupCode(3, "w01");
    const ImportPlan scans = PlanScanImport(*m_book, "690001,1\n990002,1\n");
    QCOMPARE(scans.error, QString());
    QCOMPARE(bill->importScans(scans), QString(ImportFailedMessage) + UnitFactorZeroMessage);
    QCOMPARE(bill->dtsDetail.rowCount(), 2);
    // The whole file is refused: its first scan, a valid kilo of tea, was not added either, so the
    // line stays at 39.
    QCOMPARE(bill->dtsDetail.value(0, "Quantity").toDouble(), 39.0);
}

void TestBillDocument::unitChangeNeverPricesALineZero_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("bagPrice"); // the small unit's own reference price, 0: none
    QTest::addColumn<double>("unitPrice");
    QTest::addColumn<double>("discount");
    // Tea costs 10 a kg, the line 90 %: a case of 12 kg carries the line's price over.
    QTest::newRow("case without a price of its own") << "case" << 0.0 << 108.0 << 90.0;
    // With the line at 9 a kg and 10 bags to the kg, a bag comes to 0.9.
    QTest::newRow("bag without a price of its own") << "bag" << 0.0 << 0.9 << 90.0;
    // A unit with a reference price of its own proposes it, the discount follows from it.
    QTest::newRow("bag with its own price") << "bag" << 1.5 << 1.5 << 150.0;
}

void TestBillDocument::unitChangeNeverPricesALineZero()
{
    QFETCH(QString, unit);
    QFETCH(double, bagPrice);
    QFETCH(double, unitPrice);
    QFETCH(double, discount);
    m_book->exec("UPDATE JBGoods SET SUBRefPRice=:p WHERE GoodsNo='G1'", {{"p", bagPrice}});
    auto bill = document(*m_book);
    bill->OpenBill();
    QCOMPARE(bill->NewBill(), QString());
    const int row = bill->emptyLine();
    QVERIFY(bill->enterGoodsText(row, "tea"));
    bill->editLine(row, "Quantity", 24);
    bill->editLine(row, "Discount", 90);
    // The unit change raises no message, and the quantity of 24 stays in base units.
    QCOMPARE(bill->setLineUnit(row, unit).kind, LineMessage::None);
    QCOMPARE(bill->dtsDetail.value(row, "UnitPrice").toDouble(), unitPrice);
    QCOMPARE(bill->dtsDetail.value(row, "Discount").toDouble(), discount);
    QVERIFY(bill->dtsDetail.value(row, "Amount").toDouble() > 0);
    QCOMPARE(bill->dtsDetail.value(row, "Quantity").toDouble(), 24.0);

    // The case's bar code typed into the goods cell enters one case, as a scan does.
    const int cased = bill->emptyLine();
    QVERIFY(bill->enterGoodsText(cased, "690012"));
    QCOMPARE(bill->dtsDetail.value(cased, "Unit").toString(), QString("case"));
    QCOMPARE(bill->dtsDetail.value(cased, "UnitQuantity").toDouble(), 1.0);
    QCOMPARE(bill->dtsDetail.value(cased, "Quantity").toDouble(), 12.0);
    // A fresh line with no discount: one case is 12 kg at 10, so 120 a case.
    QCOMPARE(bill->dtsDetail.value(cased, "UnitPrice").toDouble(), 120.0);
}

void TestBillDocument::wholeBillDiscountStopsAtTheFirstEmptyLine()
{
    auto bill = document(*m_book);
    bill->OpenBill();
    bill->NewBill();
    QVERIFY(bill->enterGoodsText(bill->emptyLine(), "tea"));
    QVERIFY(bill->enterGoodsText(bill->emptyLine(), "cup"));
    bill->appendLine(); // a blank line
    QVERIFY(bill->enterGoodsText(bill->appendLine(), "pot"));
    // 90 % takes tea from 10 to 9, the cup keeps 100 %, and the return is NoDiscountMessage.
    QCOMPARE(bill->applyWholeDiscount("90"), QString(NoDiscountMessage));
    QCOMPARE(bill->dtsDetail.value(0, "Price").toDouble(), 9.0);
    QCOMPARE(bill->dtsDetail.value(1, "Discount").toDouble(), 100.0); // may not be discounted
    QCOMPARE(bill->dtsDetail.value(3, "Price").toDouble(), 30.0); // after the blank line
    QCOMPARE(bill->applyWholeDiscount("ninety"), QString(NotNumberMessage));
    // An empty answer repeats the last number, now 0, which means no discount.
    bill->applyWholeDiscount("");
    QCOMPARE(bill->dtsDetail.value(0, "Discount").toDouble(), 100.0);
}

void TestBillDocument::receiptChecks_data()
{
    QTest::addColumn<QString>("blank");
    QTest::addColumn<QString>("message");
    QTest::newRow("date") << "OrderDate" << NoBillDateMessage;
    QTest::newRow("supplier") << "SupplierNo" << NoSupplierMessage;
    QTest::newRow("warehouse") << "StoreNo" << NoWarehouseMessage;
    QTest::newRow("lines") << "GoodsNo" << NoLinesMessage;
    QTest::newRow("paid without account") << "RePayType" << NoPayAccountMessage;
}

void TestBillDocument::receiptChecks()
{
    QFETCH(QString, blank);
    QFETCH(QString, message);
    auto bill = document(*m_book);
    bill->OpenBill();
    bill->NewBill();
    bill->lookupCode(1, "s01");
    bill->lookupCode(3, "w01");
    QVERIFY(bill->enterGoodsText(bill->emptyLine(), "tea"));
    // Each row empties one thing the save checks: a header field set to null, the only line
    // deleted, or payment on the bill turned on with no account.
    if (blank == "GoodsNo")
        bill->deleteLine(0);
    else if (blank == "RePayType")
        QCOMPARE(SetPaidOnBill(*bill, true), QString());
    else
        bill->setHeader(blank, QVariant());
    QCOMPARE(bill->SaveBill(), message);
    // No receipt is stored for any of these refusals.
    QCOMPARE(count("SELECT COUNT(*) FROM CKJHCheck"), 0);
}

void TestBillDocument::rightsAreAskedByTheDocument()
{
    // The clerk gets only two rights on the receipt's module. As the calls below show, that is
    // enough to make and save a bill, but not to pay on the bill, modify or delete.
    m_book->execBatch("INSERT INTO JBUser(UserNo, UserCode, UserName) VALUES('002', 'c2', 'Clerk');"
                      "INSERT INTO XTOPRight(UserNo, ModuleID, RightTypeNo) "
                      "SELECT '002', ModuleId, 'R00' FROM XTModule WHERE ModuleNo='frmCKJHOrder';"
                      "INSERT INTO XTOPRight(UserNo, ModuleID, RightTypeNo) "
                      "SELECT '002', ModuleId, 'R01' FROM XTModule WHERE ModuleNo='frmCKJHOrder';");
    m_session.UserNo = "002";
    m_session.UserName = "Clerk";
    auto bill = document(*m_book);
    bill->OpenBill();
    QCOMPARE(bill->NewBill(), QString());
    QCOMPARE(SetPaidOnBill(*bill, true), QString(CollateRightMessage));
    QVERIFY(bill->lookupCode(1, "s01") && bill->lookupCode(3, "w01"));
    QVERIFY(bill->enterGoodsText(bill->emptyLine(), "tea"));
    // Set around the window's box: the save asks again.
    bill->setHeader("CollateType", 1);
    bill->setHeader("RePayType", "A1");
    QCOMPARE(bill->SaveBill(), QString(CollateRightMessage));
    bill->setHeader("CollateType", 0);
    bill->setHeader("RePayType", QVariant());
    QCOMPARE(bill->SaveBill(), QString());
    QCOMPARE(bill->EditBill(), QString(NotAuthorizedMessage));
    QCOMPARE(bill->DeleteBill(), QString(NotAuthorizedMessage));
    // Only the one saved bill exists after the refused modify and delete.
    QCOMPARE(count("SELECT COUNT(*) FROM CKJHCheck"), 1);
}

void TestBillDocument::importsArePlannedBeforeTheyChangeTheBill()
{
    SheetTable sheet;
    sheet.columns
        = {"Code", "Name", "Basic Unit", "Quantity", "Purchase Price", "Discount", "Memo"};
    // The tea row carries price 10 and discount 90, new1 and ghost are unknown codes, and the
    // Total row is not taken as a line, so the plan holds three lines.
    sheet.rows = {{"tea", "", "", 2.0, 10.0, 90.0, "first"},
                  {"new1", "New cup", "pc", 5.0, 3.0},
                  {"ghost", "Ghost", "pc", 1.0, 1.0},
                  {"Total", "", "", 8.0}};
    const ImportPlan plan = PlanSheetImport(*m_book, sheet);
    QCOMPARE(plan.error, QString());
    QCOMPARE(plan.lines.size(), 3);
    QCOMPARE(plan.unknownCodes, (QStringList {"new1", "ghost"}));

    auto bill = document(*m_book);
    bill->OpenBill();
    QCOMPARE(bill->importLines(plan).kind, LineMessage::Error); // not editing
    bill->NewBill();
    QVERIFY(bill->enterGoodsText(bill->emptyLine(), "pot")); // replaced by the import
    // Only the codes chosen are added as goods; the others' lines are left out.
    QCOMPARE(bill->importLines(plan, {"new1"}).text, QString());
    QCOMPARE(bill->dtsDetail.rowCount(), 2);
    QCOMPARE(bill->dtsDetail.value(0, "Price").toDouble(), 9.0);
    QCOMPARE(bill->dtsDetail.value(0, "BuyAmount").toDouble(), 18.0);
    QCOMPARE(bill->dtsDetail.value(0, "Memo").toString(), QString("first"));
    QCOMPARE(bill->dtsDetail.value(1, "GoodsName").toString(), QString("New cup"));
    QCOMPARE(bill->dtsDetail.value(1, "SerialNo").toInt(), 2);
    // Only new1 was created as goods; ghost's line was dropped along with it.
    QCOMPARE(count("SELECT COUNT(*) FROM JBGoods WHERE GoodsCode IN ('new1', 'ghost')"), 1);

    // A text file of scans: every bar code is found before any line changes.
    ImportPlan scans = PlanScanImport(*m_book, "690012,2\n690001, 3\n\nnothing,1\n");
    QVERIFY(scans.error.contains("nothing"));
    // A warehouse is asked for first; after that, the plan's error refuses the whole file and no
    // line changes.
    QCOMPARE(bill->importScans(scans), QString(ChooseStoreMessage));
    bill->lookupCode(3, "w01");
    QCOMPARE(bill->importScans(scans), QString(ImportFailedMessage) + scans.error);
    QCOMPARE(bill->dtsDetail.rowCount(), 2);
    scans = PlanScanImport(*m_book, "690012,2\n690001, 3\n");
    QCOMPARE(bill->importScans(scans), QString());
    QCOMPARE(bill->dtsDetail.rowCount(), 2);
    // 2 kg, 2 cases of 12 and 3 kg all go into the one tea line, making 29.
    QCOMPARE(bill->dtsDetail.value(0, "Quantity").toDouble(), 2.0 + 24 + 3);

    // Adding goods asks the right to add goods.
    m_book->exec("INSERT INTO JBUser(UserNo, UserCode, UserName) VALUES('002', 'c2', 'Clerk')");
    // The clerk gets every right of the receipt's module but, as the refusal shows, not the right
    // to add goods.
    m_book->exec("INSERT INTO XTOPRight(UserNo, ModuleID, RightTypeNo) SELECT '002', ModuleId, "
                 "RightTypeNo FROM XTModule, XTSysRight WHERE ModuleNo='frmCKJHOrder'");
    m_session.UserNo = "002";
    m_session.UserName = "Clerk";
    auto clerks = document(*m_book);
    clerks->OpenBill();
    clerks->NewBill();
    QCOMPARE(clerks->importLines(plan, {"ghost"}).text, QString(NotAuthorizedMessage));
    // Planned again, new1 is known now: its line comes in with no goods to add.
    const ImportPlan again = PlanSheetImport(*m_book, sheet);
    // new1 was added as goods earlier in this test, so only ghost is still unknown.
    QCOMPARE(again.unknownCodes, QStringList {"ghost"});
    QCOMPARE(clerks->importLines(again).text, QString());
    // With no code chosen, ghost's line is left out, leaving tea and new1.
    QCOMPARE(clerks->dtsDetail.rowCount(), 2);
}

void TestBillDocument::importedPricesAreTheFilesOwn_data()
{
    // The rules propose 10 for tea; the file's prices stand whatever they propose.
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QVariantList>("row");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("discount");
    QTest::newRow("price alone") << QStringList {"Code", "Quantity", "Price"}
                                 << QVariantList {"tea", 2.0, 12.0} << 12.0 << 120.0;
    QTest::newRow("exported grid: original price, net price, discount")
        << QStringList {"Goods Code", "Quantity", "Original Price", "Price", "Discount(%)"}
        << QVariantList {"tea", 2.0, 15.0, 12.0, 80.0} << 12.0 << 80.0;
    QTest::newRow("discount of the proposed price")
        << QStringList {"Code", "Quantity", "Discount"} << QVariantList {"tea", 2.0, 90.0} << 9.0
        << 90.0;
}

void TestBillDocument::importedPricesAreTheFilesOwn()
{
    QFETCH(QStringList, columns);
    QFETCH(QVariantList, row);
    QFETCH(double, price);
    QFETCH(double, discount);
    SheetTable sheet;
    sheet.columns = columns;
    sheet.rows = {row};
    auto bill = document(*m_book);
    bill->OpenBill();
    bill->NewBill();
    QCOMPARE(bill->importLines(PlanSheetImport(*m_book, sheet)).text, QString());
    QCOMPARE(bill->dtsDetail.value(0, "Price").toDouble(), price);
    QCOMPARE(bill->dtsDetail.value(0, "Discount").toDouble(), discount);
    // The line's amount is 2 times the price, whichever way the price was set.
    QCOMPARE(bill->dtsDetail.value(0, "BuyAmount").toDouble(), 2 * price);
}

QTEST_GUILESS_MAIN(TestBillDocument)
#include "tst_billdocument.moc"
