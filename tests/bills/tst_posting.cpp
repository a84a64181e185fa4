/*
 * Drives BillDocument through save, audit, anti-audit and red reversal on each backend row. It
 * then checks stock in CKCurrStore, the goods' cost price, partner balances, the cash account and
 * ledger rows against hand-worked figures, and most cases end by expecting VerifyBook to report no
 * difference. init seeds the same small book before every test function, and the private helpers
 * build and save bills through the document's look-ups and line edits. Lower-level cases call the
 * posting routines and the book's procedures directly on a connection inside runCommand. Several
 * cases tamper with tables by SQL and expect VerifyBook to name exactly the figure that was
 * planted.
 */
#include "bills/billdocument.h"
#include "bills/posting.h"
#include "bills/purchase_sales/checkbill.h"
#include "bills/purchase_sales/orderbill.h"
#include "bills/purchase_sales/tradeoptions.h"
#include "core/bookverify.h"
#include "core/dbroutines.h"
#include "core/procedures.h"
#include "core/session.h"
#include "core/stockledger.h"
#include "core/tradeposting.h"
#include "platform/dataset.h"
#include "shell/accountbook.h"
#include "support/bookfixture.h"

#include <QMutex>
#include <QTest>

#include <QThread>
#include <limits>

#include <atomic>

using namespace vorta;
using namespace vorta::test;

// Posting on both backends: stock, cost under each costing method, payables and money, the
// undoing of each by anti-audit and red reversal, two workstations at once, and the proof
// that what posting keeps adds up (VerifyBook).
class TestPosting : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Global data: every test function runs once for each backend row added here, so every
    // expectation below must hold on each backend alike.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void negativeStockFollowsTheBooksOption_data();
    void negativeStockFollowsTheBooksOption();
    void costingMethodsAndTheirUndoing_data();
    void costingMethodsAndTheirUndoing();
    void paidReceiptWritesItsPaymentAndRedTakesItBack();
    void redOfAReceiptWhosePaymentWasReversedMovesThePayableOnly();
    void receiptAuditedBeforeTheLedger_data();
    void receiptAuditedBeforeTheLedger();
    void undoingAnIssueALaterReceiptFilled_data();
    void undoingAnIssueALaterReceiptFilled();
    void redReceiptUndoesStockAtTheCostsOfThen();
    void salesDeliveryIsTheTwin_data();
    void salesDeliveryIsTheTwin();
    void orderSettlementsAndTheirUndoing_data();
    void orderSettlementsAndTheirUndoing();
    void orderRedReversal_data() { orderSettlementsAndTheirUndoing_data(); }
    void orderRedReversal();
    void refusalsOfReceiptsAndOrders_data();
    void refusalsOfReceiptsAndOrders();
    void moneyBillPostingsAddUpAndUndo_data();
    void moneyBillPostingsAddUpAndUndo();
    void orderProgressFinishesTheOrder();
    void settledLinesAndReturnsFindTheirTables();
    void orderMoneyBillPostsThroughTheProcedure();
    void stockAtADateComesFromTheLedger();
    void auditsPrepareEachStatementOnce();
    void verifyNamesEveryDifference_data();
    void verifyNamesEveryDifference();
    void verifyChecksEachBillsRows_data();
    void verifyChecksEachBillsRows();
    void auditsCallNoProcedureByName_data();
    void auditsCallNoProcedureByName();
    void verifySeesFiguresThatAreNoNumbers_data();
    void verifySeesFiguresThatAreNoNumbers();
    void aBalanceLeavingTheBoundRefusesTheAudit();
    void twoWorkstationsAuditAtOnce();
    void bookOptionsComeFromTheRegistryOnce();

private:
    // One bill line as the helpers enter it. The goods code is typed text resolved by
    // enterGoodsText, followed by quantity and unit price, so {"tea", 10, 5} is a line worth 50.
    struct Line
    {
        QString code;
        double quantity, price;
    };
    // Each call gives an independent purchase-receipt editor on the same connections. This lets a
    // test hold two bills open at once and reopen either by number.
    std::unique_ptr<BillDocument> document(Connection &book, Connection &registry,
                                           const Session &session)
    {
        return std::make_unique<BillDocument>(book, registry, session, PurchaseReceiptKind());
    }
    // A receipt (type 1) or return (type 2) of the lines, saved; its number in *number.
    static QString saveReceipt(BillDocument &bill, const QList<Line> &lines, int type = 1,
                               bool paid = false, QString *number = nullptr);
    // Reads one scalar of the book as a double. It serves counts as well as figures, so COUNT(*)
    // results are compared as doubles throughout.
    double value(const QString &sql, const Params &params = {})
    {
        return m_book->scalar(sql, params).toDouble();
    }
    // Sums the goods' quantity over every store row, with COALESCE giving 0 when the goods has no
    // row yet. It defaults to G1, the tea.
    double stock(const QString &goods = "G1")
    {
        return value("SELECT COALESCE(SUM(Quantity),0) FROM CKCurrStore WHERE GoodsNo=:g",
                     {{"g", goods}});
    }
    // Reads the cost price on the goods master row. The costing method rewrites this figure on
    // each posting and each undoing.
    double cost(const QString &goods = "G1")
    {
        return value("SELECT CostPrice FROM JBGoods WHERE GoodsNo=:g", {{"g", goods}});
    }
    // Writes the book's costing method and negative-stock switch inside a command, so the next
    // audit reads them. Tests call it before their first bill is audited.
    void setOptions(CostingMethod method, bool minusStorage)
    {
        m_book->runCommand([&](Connection &c) {
            WriteBookOptions(c, BookOptions {method, minusStorage});
        });
    }

    TestEnv m_env;
    ServerProfile m_profile;
    BookFixture m_fixture;
    // References into the fixture, bound in declaration order after m_fixture exists. They see
    // whatever connections and session the fixture's open() leaves there.
    std::unique_ptr<Connection> &m_registry = m_fixture.registry, &m_book = m_fixture.book;
    Session &m_session = m_fixture.session;
};

void TestPosting::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    QVERIFY(m_fixture.open(m_profile, "Posting"));
    // Seed figures every expectation is worked from: S1 owed 100 (NeedPay and PreAmount), C1 owing
    // 0, cash A1 at 1000, one store W1, and tea G1 and cup G2 at cost 0 with reference prices 5
    // and 2.
    m_book->execBatch(
        "INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName, PreAmount, NeedPay) "
        "VALUES('S1', 's01', 'Tea Farm', 100, 100);"
        "INSERT INTO JBClient(ClientNo, ClientCode, ClientName, PreAmount, NeedRecive) "
        "VALUES('C1', 'c01', 'Tea House', 0, 0);"
        "INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', 'w01', 'Main');"
        "INSERT INTO JBAccountDetail(AccSubjectNo, AccSubjectCode, AccSubjectName, BeginAmount, "
        "Amount) VALUES('A1', 'a01', 'Cash', 1000, 1000);"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, BRefPrice, CostPrice, "
        "StopFlag, DiscountFlag) VALUES('G1', 'tea', 'Green tea', 'kg', 5, 0, 0, 0);"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, BRefPrice, CostPrice, "
        "StopFlag, DiscountFlag) VALUES('G2', 'cup', 'Cup', 'pc', 2, 0, 0, 0);");
}

void TestPosting::cleanup()
{
    // Closes this backend's connections, so the next test's init opens and seeds a fresh book.
    m_fixture.close(m_profile);
}

// Returns the first refusal text, or an empty string once SaveBill accepts. Each step stops the
// helper on failure, so an early refusal leaves the bill unsaved. The partner look-up is kind 2
// with c01 for a sales delivery and kind 1 with s01 otherwise; kind 3 with w01 picks the store.
QString TestPosting::saveReceipt(BillDocument &bill, const QList<Line> &lines, int type, bool paid,
                                 QString *number)
{
    if (QString why = bill.NewBill(); !why.isEmpty())
        return why;
    // The same helper serves purchase receipts and sales deliveries; the document kind's header
    // table decides which partner to look up.
    const bool sales = bill.kind().headerTable == "CKXSCheck";
    if (!bill.lookupCode(sales ? 2 : 1, sales ? "c01" : "s01") || !bill.lookupCode(3, "w01"))
        return "look-ups failed";
    bill.setHeader("InOutTypeNo", type);
    for (const Line &l : lines) {
        // Each line goes on a fresh empty row, and the price is entered after the quantity.
        const int row = bill.emptyLine();
        if (!bill.enterGoodsText(row, l.code))
            return "no goods " + l.code;
        bill.editLine(row, "Quantity", l.quantity);
        bill.editLine(row, "Price", l.price);
    }
    // Paid on the bill means SetPaidOnBill followed by the settling account A1, so the audit also
    // writes a payment against cash.
    if (paid) {
        if (QString why = SetPaidOnBill(bill, true); !why.isEmpty())
            return why;
        bill.setHeader("RePayType", "A1");
    }
    const QString why = bill.SaveBill();
    // The number is copied even when SaveBill refused, so callers compare the returned text before
    // trusting it.
    if (number)
        *number = bill.strMTableIDValue;
    return why;
}

void TestPosting::negativeStockFollowsTheBooksOption_data()
{
    QTest::addColumn<bool>("minusStorage");
    QTest::newRow("refused") << false;
    QTest::newRow("allowed") << true;
}

// A return (type 2) of 4 cups @ 2 and 3 tea @ 5 is made from empty stock. When negative stock is
// allowed, its value 8 + 15 = 23 comes off the payable, 100 - 23 = 77, and stock goes negative for
// both goods. When it is refused, the audit must leave no trace in the ledger, in stock or in the
// balance.
void TestPosting::negativeStockFollowsTheBooksOption()
{
    QFETCH(bool, minusStorage);
    setOptions(CostingMethod::MovingAverage, minusStorage);
    auto bill = document(*m_book, *m_registry, m_session);
    QCOMPARE(bill->OpenBill(), QString());
    QCOMPARE(saveReceipt(*bill, {{"cup", 4, 2}, {"tea", 3, 5}}, 2), QString());
    const QString why = bill->AuditBill();
    if (minusStorage) {
        QCOMPARE(why, QString());
        QCOMPARE(stock(), -3.0);
        QCOMPARE(stock("G2"), -4.0);
        QCOMPARE(value("SELECT NeedPay FROM JBSupplier"), 100.0 - 23.0);
        QCOMPARE(VerifyBook(*m_book), QStringList());
    } else {
        // The first goods in key order is the one refused; nothing of the bill stays posted.
        QCOMPARE(why, NegativeStockMessage("Green tea"));
        QVERIFY(!bill->isAudited());
        QCOMPARE(value("SELECT COUNT(*) FROM CKStockLedger"), 0.0);
        QCOMPARE(value("SELECT COUNT(*) FROM CKCurrStore WHERE Quantity<>0"), 0.0);
        QCOMPARE(value("SELECT NeedPay FROM JBSupplier"), 100.0);
    }
}

void TestPosting::costingMethodsAndTheirUndoing_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<double>("costOfBoth"); // 10 @ 5 then 10 @ 7
    QTest::addColumn<double>("costAfterLaterUndo"); // 5 returned, then the 7s taken back
    QTest::addColumn<bool>("laterUndoRefused");
    // Moving average: 10 @ 5 and 10 @ 7 average 120 / 20 = 6. The return of 5 at 6 leaves 15 worth
    // 90, and taking back 10 @ 7 leaves 5 worth 20, hence 4.
    QTest::newRow("moving average") << 0 << 6.0 << 4.0 << false;
    // FIFO: the return draws on the first layer, leaving 5 @ 5 and 10 @ 7. Taking back the 7s then
    // leaves 5 @ 5, hence 5.
    QTest::newRow("FIFO") << 1 << 6.0 << 5.0 << false;
    // LIFO: the return draws the 7s layer down to 5, so 10 @ 7 can no longer be taken back and the
    // anti-audit is refused. The cost column is not read on this row.
    QTest::newRow("LIFO") << 2 << 6.0 << 0.0 << true;
    // Last price: cost follows the latest receipt, 7. The figures fit a stock value of 120, less
    // the return at 7 (85), less the 70 taken back, leaving 15 over 5 units, hence 3.
    QTest::newRow("last price") << 3 << 7.0 << 3.0 << false;
}

// Posts two receipts under the row's method, then undoes and redoes the later one. A return is
// then audited on a second document before the later receipt is undone once more. `second` and
// `returned` keep the bill numbers, one for reopening and one for the expected refusal text.
void TestPosting::costingMethodsAndTheirUndoing()
{
    QFETCH(int, method);
    QFETCH(double, costOfBoth);
    QFETCH(double, costAfterLaterUndo);
    QFETCH(bool, laterUndoRefused);
    setOptions(CostingMethod(method), false);
    auto bill = document(*m_book, *m_registry, m_session);
    QCOMPARE(bill->OpenBill(), QString());
    QCOMPARE(saveReceipt(*bill, {{"tea", 10, 5}}), QString());
    QCOMPARE(bill->AuditBill(), QString());
    QCOMPARE(cost(), 5.0);
    QString second;
    QCOMPARE(saveReceipt(*bill, {{"tea", 10, 7}}, 1, false, &second), QString());
    QCOMPARE(bill->AuditBill(), QString());
    QCOMPARE(stock(), 20.0);
    // Costs are compared within 1e-9, since they are quotients that need not be exact in binary.
    QVERIFY(qAbs(cost() - costOfBoth) < 1e-9);
    // The payable grows by both receipts: 100 + 50 + 70 = 220.
    QCOMPARE(value("SELECT NeedPay FROM JBSupplier"), 100.0 + 50 + 70);
    // LastBuyPrice follows the latest receipt whatever the costing method.
    QCOMPARE(value("SELECT LastBuyPrice FROM JBGoods WHERE GoodsNo='G1'"), 7.0);

    // Anti-audit gives back 10 @ 5 whatever the method; audited again, the same as before.
    QCOMPARE(bill->UnAuditBill(), QString());
    QCOMPARE(stock(), 10.0);
    QVERIFY(qAbs(cost() - 5.0) < 1e-9);
    QCOMPARE(value("SELECT NeedPay FROM JBSupplier"), 150.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
    QCOMPARE(bill->AuditBill(), QString());
    QVERIFY(qAbs(cost() - costOfBoth) < 1e-9);

    // A later return of 5, then the 7s taken back.
    auto other = document(*m_book, *m_registry, m_session);
    QCOMPARE(other->OpenBill(), QString());
    QString returned;
    QCOMPARE(saveReceipt(*other, {{"tea", 5, 6}}, 2, false, &returned), QString());
    QCOMPARE(other->AuditBill(), QString());
    QCOMPARE(stock(), 15.0);
    // OpenBill with a number loads that saved bill, here the 10 @ 7 receipt the return came after.
    QCOMPARE(bill->OpenBill(second), QString());
    const QString why = bill->UnAuditBill();
    if (laterUndoRefused) {
        // The refusal names the goods and the return that consumed the layer. The receipt stays
        // audited and stock stays at 15.
        QCOMPARE(why, QString(ReversalRefusedMessage).arg("Green tea", returned));
        QVERIFY(bill->isAudited());
        QCOMPARE(stock(), 15.0);
    } else {
        QCOMPARE(why, QString());
        QCOMPARE(stock(), 5.0);
        QVERIFY2(qAbs(cost() - costAfterLaterUndo) < 1e-9, qPrintable(QString::number(cost())));
    }
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestPosting::paidReceiptWritesItsPaymentAndRedTakesItBack()
{
    // Paid on the bill, the audit generates an audited JHPay whose BillOrderNo is the receipt,
    // with a detail line settling 50 of it. The payable rises 50 and falls 50, cash drops to 1000
    // - 50 = 950, and the receipt's PayAmount shows 50.
    auto bill = document(*m_book, *m_registry, m_session);
    QCOMPARE(bill->OpenBill(), QString());
    QString number;
    QCOMPARE(saveReceipt(*bill, {{"tea", 10, 5}}, 1, true, &number), QString());
    QCOMPARE(bill->AuditBill(), QString());
    const QString payment = bill->header("JHPayOrderNo").toString();
    QVERIFY(!payment.isEmpty());
    QCOMPARE(value("SELECT Amount FROM JHPay WHERE OrderNo=:n AND CheckFlag=1 AND BillOrderNo=:b",
                   {{"n", payment}, {"b", number}}),
             50.0);
    QCOMPARE(value("SELECT NowCollated FROM JHPayDetail WHERE PayOrderNo=:b", {{"b", number}}),
             50.0);
    QCOMPARE(value("SELECT NeedPay FROM JBSupplier"), 100.0); // received and paid at once
    QCOMPARE(value("SELECT Amount FROM JBAccountDetail"), 950.0);
    QCOMPARE(bill->header("PayAmount").toDouble(), 50.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());

    // A receipt paid on itself refuses anti-audit with ReceiptPaidMessage. Its red reversal undoes
    // stock, payable and cash together: the payment is marked HasRed and a -50 payment is tied to
    // the red bill.
    QCOMPARE(bill->UnAuditBill(), QString(ReceiptPaidMessage));
    QCOMPARE(bill->RedBill(), QString());
    QCOMPARE(stock(), 0.0);
    QCOMPARE(value("SELECT Amount FROM JBAccountDetail"), 1000.0);
    QCOMPARE(value("SELECT NeedPay FROM JBSupplier"), 100.0);
    QCOMPARE(value("SELECT HasRed FROM JHPay WHERE OrderNo=:n", {{"n", payment}}), 1.0);
    // After RedBill, strMTableIDValue holds the red copy's number, which is what the -50 payment
    // is tied to.
    QCOMPARE(value("SELECT COUNT(*) FROM JHPay WHERE Amount=-50 AND BillOrderNo=:r",
                   {{"r", bill->strMTableIDValue}}),
             1.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestPosting::redOfAReceiptWhosePaymentWasReversedMovesThePayableOnly()
{
    // The payment is reversed by hand here, leaving the payable back at 150 and cash at 1000. The
    // receipt's red reversal must then take only its 50 off the payable, leaving 100, and must not
    // reverse the payment a second time.
    auto bill = document(*m_book, *m_registry, m_session);
    QCOMPARE(bill->OpenBill(), QString());
    QString number;
    QCOMPARE(saveReceipt(*bill, {{"tea", 10, 5}}, 1, true, &number), QString());
    QCOMPARE(bill->AuditBill(), QString());
    const QString payment = bill->header("JHPayOrderNo").toString();
    // The payment reversed in the money window: its red copy, and its postings undone.
    m_book->execBatch(QString("UPDATE JHPay SET HasRed=1 WHERE OrderNo='%1';"
                              "INSERT INTO JHPay(OrderNo, SupplierNo, PayType, Amount, RePayType, "
                              "CheckFlag, RedFlag) VALUES('RP', 'S1', 1, -50, 'A1', 1, 1);"
                              "INSERT INTO JHPayDetail(OrderNo, SerialNo, PayOrderNo, TableType, "
                              "NowCollated, Adjust, Amount) VALUES('RP', 1, '%2', 1, -50, 0, -50);"
                              "UPDATE JBSupplier SET NeedPay=NeedPay+50;"
                              "UPDATE JBAccountDetail SET Amount=Amount+50;"
                              "UPDATE CKJHCheck SET PayAmount=PayAmount-50 WHERE OrderNo='%2'")
                          .arg(payment, number));
    QCOMPARE(VerifyBook(*m_book), QStringList());
    // Reloads the receipt from the book, so the document sees the PayAmount changed behind it
    // before the red reversal.
    QCOMPARE(bill->ReopenBill(), QString());
    QCOMPARE(bill->RedBill(), QString());
    QCOMPARE(value("SELECT NeedPay FROM JBSupplier"), 100.0);
    QCOMPARE(value("SELECT Amount FROM JBAccountDetail"), 1000.0);
    // The two JHPay rows are the original and the hand-made red copy RP.
    QCOMPARE(value("SELECT COUNT(*) FROM JHPay"), 2.0); // no second red payment
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestPosting::receiptAuditedBeforeTheLedger_data()
{
    QTest::addColumn<bool>("red");
    QTest::newRow("reversed") << true;
    QTest::newRow("anti-audited, changed, audited again") << false;
}

// Builds a receipt that looks posted without ledger rows of its own: CheckFlag set and payable
// raised by SQL, its stock carried only by an opening move of 10 @ 5, and the bill listed in
// CKPreLedgerBill. Both ways of undoing must keep VerifyBook clean: the red reversal, or an
// anti-audit followed by an edit and a fresh audit.
void TestPosting::receiptAuditedBeforeTheLedger()
{
    QFETCH(bool, red);
    auto bill = document(*m_book, *m_registry, m_session);
    QCOMPARE(bill->OpenBill(), QString());
    QString number;
    QCOMPARE(saveReceipt(*bill, {{"tea", 10, 5}}, 1, false, &number), QString());
    // As an older program left it: audited, its stock and payable posted, no ledger rows but
    // the opening the upgrade wrote.
    m_book->runCommand([&](Connection &c) {
        c.exec("UPDATE CKJHCheck SET CheckFlag=1 WHERE OrderNo=:n", {{"n", number}});
        c.exec("UPDATE JBSupplier SET NeedPay=NeedPay+50");
        Move opening;
        opening.goodsNo = "G1";
        opening.storeNo = "W1";
        opening.leg = Leg::Opening;
        opening.quantity = 10;
        opening.unitCost = 5;
        // Posts the opening move under a bill named Opening with an empty number, using the book's
        // current options.
        PostMoves(c, LedgerBill {"Opening", "", {}}, {opening}, ReadBookOptions(c), false);
        // Listing the receipt here marks it as audited before the ledger, so its undoing takes
        // stock out of the opening instead of out of rows of its own.
        c.exec("INSERT INTO CKPreLedgerBill(BillTable, OrderNo) VALUES ('CKJHCheck', :n)",
               {{"n", number}});
    });
    QCOMPARE(VerifyBook(*m_book), QStringList());
    QCOMPARE(bill->ReopenBill(), QString());
    if (red) {
        QCOMPARE(bill->RedBill(), QString());
        QCOMPARE(stock(), 0.0);
        QCOMPARE(value("SELECT NeedPay FROM JBSupplier"), 100.0);
        QCOMPARE(VerifyBook(*m_book), QStringList());
        return;
    }
    // Its anti-audit takes its stock out of the opening; audited again it posts what it says
    // now, as any bill does, and verify checks it from then on.
    QCOMPARE(bill->UnAuditBill(), QString());
    QCOMPARE(stock(), 0.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
    QCOMPARE(bill->EditBill(), QString());
    // Row 0 is the only line; its 10 are cut to 4, so the fresh audit posts 4 and stock reads 4.
    bill->editLine(0, "Quantity", 4);
    QCOMPARE(bill->SaveBill(), QString());
    QCOMPARE(bill->AuditBill(), QString());
    QCOMPARE(stock(), 4.0);
    // The fresh audit drops the bill from CKPreLedgerBill, so from then on its own ledger rows are
    // what undo and verify use.
    QCOMPARE(value("SELECT COUNT(*) FROM CKPreLedgerBill"), 0.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
    QCOMPARE(bill->UnAuditBill(), QString());
    QCOMPARE(stock(), 0.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestPosting::undoingAnIssueALaterReceiptFilled_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("refused");
    QTest::newRow("moving average") << 0 << false;
    QTest::newRow("FIFO") << 1 << true;
    QTest::newRow("LIFO") << 2 << true;
}

// Negative stock is allowed and cost preset to 5. A return of 3 @ 5 takes stock to -3, then a
// receipt of 10 @ 7 brings it to 7 at cost 7. Undoing the return puts the 3 back: moving average
// accepts it and reaches 10, while FIFO and LIFO refuse and stock stays at 7.
void TestPosting::undoingAnIssueALaterReceiptFilled()
{
    QFETCH(int, method);
    QFETCH(bool, refused);
    setOptions(CostingMethod(method), true);
    // The preset cost of 5 is what the three issued beyond stock are valued at.
    m_book->exec("UPDATE JBGoods SET CostPrice=5 WHERE GoodsNo='G1'");
    auto bill = document(*m_book, *m_registry, m_session);
    QCOMPARE(bill->OpenBill(), QString());
    QString returned, received;
    QCOMPARE(saveReceipt(*bill, {{"tea", 3, 5}}, 2, false, &returned), QString());
    QCOMPARE(bill->AuditBill(), QString());
    QCOMPARE(stock(), -3.0);
    QCOMPARE(saveReceipt(*bill, {{"tea", 10, 7}}, 1, false, &received), QString());
    QCOMPARE(bill->AuditBill(), QString());
    QVERIFY(qAbs(cost() - 7.0) < 1e-9);
    QCOMPARE(bill->OpenBill(returned), QString());
    const QString why = bill->UnAuditBill();
    if (refused) {
        // The three issued beyond the layers were filled at 7: giving them back at 5 would
        // lose what that receipt brought.
        QCOMPARE(why, QString(ReversalFilledMessage).arg("Green tea", received));
        QCOMPARE(stock(), 7.0);
    } else {
        QCOMPARE(why, QString());
        QCOMPARE(stock(), 10.0);
    }
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestPosting::redReceiptUndoesStockAtTheCostsOfThen()
{
    // Receipts of 10 @ 5 and then 10 @ 7 leave cost at 6. Red-reversing the first takes out 10 at
    // 5, its cost then, so 70 over the 10 left gives 7. The payable keeps only the 70, and the red
    // bill writes exactly one ledger row carrying Reverses.
    auto bill = document(*m_book, *m_registry, m_session);
    QCOMPARE(bill->OpenBill(), QString());
    QString first;
    QCOMPARE(saveReceipt(*bill, {{"tea", 10, 5}}, 1, false, &first), QString());
    QCOMPARE(bill->AuditBill(), QString());
    QCOMPARE(saveReceipt(*bill, {{"tea", 10, 7}}), QString());
    QCOMPARE(bill->AuditBill(), QString());
    QCOMPARE(bill->OpenBill(first), QString());
    QCOMPARE(bill->RedBill(), QString());
    QVERIFY(bill->isRed());
    // The 10 @ 5 leave at 5, not at today's 6: the 7s remain at their own cost.
    QCOMPARE(stock(), 10.0);
    QVERIFY(qAbs(cost() - 7.0) < 1e-9);
    QCOMPARE(value("SELECT NeedPay FROM JBSupplier"), 100.0 + 70);
    QCOMPARE(value("SELECT COUNT(*) FROM CKStockLedger WHERE OrderNo=:r AND Reverses IS NOT NULL",
                   {{"r", bill->strMTableIDValue}}),
             1.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestPosting::salesDeliveryIsTheTwin_data()
{
    QTest::addColumn<bool>("gathered");
    QTest::newRow("on account") << false;
    QTest::newRow("gathered on the bill") << true;
}

void TestPosting::salesDeliveryIsTheTwin()
{
    QFETCH(bool, gathered);
    // A receipt of 10 @ 5 stocks the tea before the delivery is tried.
    auto receipt = document(*m_book, *m_registry, m_session);
    QCOMPARE(receipt->OpenBill(), QString());
    QCOMPARE(saveReceipt(*receipt, {{"tea", 10, 5}}), QString());
    QCOMPARE(receipt->AuditBill(), QString());

    BillDocument delivery(*m_book, *m_registry, m_session, SalesDeliveryKind());
    QCOMPARE(delivery.OpenBill(), QString());
    QCOMPARE(saveReceipt(delivery, {{"tea", 12, 9}}), QString());
    // 12 asked against 10 in stock is refused as negative stock; the delivery is then edited to 4
    // @ 9 = 36 and saved again.
    QCOMPARE(delivery.AuditBill(), NegativeStockMessage("Green tea"));
    QCOMPARE(delivery.EditBill(), QString());
    delivery.editLine(0, "Quantity", 4);
    QCOMPARE(delivery.SaveBill(), QString());
    // Gathered on the bill, the audit also writes an audited XSReceive into A1, so cash reaches
    // 1036 and the client owes nothing. On account, NeedRecive is 36 instead.
    if (gathered) {
        QCOMPARE(delivery.EditBill(), QString());
        QCOMPARE(SetPaidOnBill(delivery, true), QString());
        delivery.setHeader("RePayType", "A1");
        QCOMPARE(delivery.SaveBill(), QString());
    }
    QCOMPARE(delivery.AuditBill(), QString());
    QCOMPARE(stock(), 6.0);
    QVERIFY(qAbs(cost() - 5.0) < 1e-9); // goods leave at their cost
    // The delivery's ledger amount is at cost, -4 × 5 = -20, not at the selling price of 36.
    QCOMPARE(value("SELECT Amount FROM CKStockLedger WHERE OrderNo=:n",
                   {{"n", delivery.strMTableIDValue}}),
             -20.0);
    QCOMPARE(value("SELECT NeedRecive FROM JBClient"), gathered ? 0.0 : 36.0);
    QCOMPARE(value("SELECT Amount FROM JBAccountDetail"), gathered ? 1036.0 : 1000.0);
    QCOMPARE(value("SELECT COUNT(*) FROM XSReceive WHERE CheckFlag=1"), gathered ? 1.0 : 0.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());

    if (gathered) {
        // A delivery gathered on itself refuses anti-audit. Otherwise the anti-audit restores
        // stock and the receivable, and a fresh audit follows so the red reversal below acts on an
        // audited bill in both rows.
        QCOMPARE(delivery.UnAuditBill(), QString(DeliveryPaidMessage));
    } else {
        QCOMPARE(delivery.UnAuditBill(), QString());
        QCOMPARE(stock(), 10.0);
        QCOMPARE(value("SELECT NeedRecive FROM JBClient"), 0.0);
        QCOMPARE(delivery.AuditBill(), QString());
    }
    QCOMPARE(delivery.RedBill(), QString());
    // The red reversal writes a marker at the start of the memo; its first five characters are
    // compared with it.
    QCOMPARE(delivery.header("Memo").toString().left(5), QString("冲红单据["));
    QCOMPARE(stock(), 10.0);
    QCOMPARE(value("SELECT NeedRecive FROM JBClient"), 0.0);
    QCOMPARE(value("SELECT Amount FROM JBAccountDetail"), 1000.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestPosting::orderSettlementsAndTheirUndoing_data()
{
    QTest::addColumn<bool>("sales");
    QTest::addColumn<bool>("returnOrder");
    // Settlement code, as the row names show: 1 goods only, 2 advance only, 3 goods and paid.
    QTest::addColumn<int>("settle");
    QTest::addColumn<double>("stockAfter");
    QTest::addColumn<double>("openAfter"); // NeedPay or NeedRecive
    QTest::addColumn<double>("advanceAfter");
    QTest::addColumn<double>("accountAfter");
    // Purchase: 10 @ 6 ordered from a supplier who is owed 100; advance 20.
    QTest::newRow("purchase, goods") << false << false << 1 << 10.0 << 160.0 << 0.0 << 1000.0;
    // An advance moves no stock: 20 leaves cash (980) into AdvanceAmount, and NeedPay stays at
    // 100.
    QTest::newRow("purchase, advance") << false << false << 2 << 0.0 << 100.0 << 20.0 << 980.0;
    // Goods and paid: 60 owed and then paid at once, so NeedPay stays at 100 and cash falls to
    // 940.
    QTest::newRow("purchase, goods and paid")
        << false << false << 3 << 10.0 << 100.0 << 0.0 << 940.0;
    // Sales: 4 @ 9 of the 10 in stock ordered by a client who owes nothing; advance 20.
    QTest::newRow("sales, goods") << true << false << 1 << 6.0 << 36.0 << 0.0 << 1000.0;
    QTest::newRow("sales, advance") << true << false << 2 << 10.0 << 0.0 << 20.0 << 1020.0;
    QTest::newRow("sales, goods and gathered") << true << false << 3 << 6.0 << 0.0 << 0.0 << 1036.0;
    // Purchase return: 4 @ 6 of the 10 received (the supplier was owed 150) go back.
    QTest::newRow("purchase return, goods") << false << true << 1 << 6.0 << 126.0 << 0.0 << 1000.0;
    QTest::newRow("purchase return, advance")
        << false << true << 2 << 10.0 << 150.0 << -20.0 << 1020.0;
    // Goods returned and paid back: payable unchanged at 150, cash 1000 + 24.
    QTest::newRow("purchase return, goods and paid")
        << false << true << 3 << 6.0 << 150.0 << 0.0 << 1024.0;
    // Sales return: the client brings 4 @ 9 back.
    QTest::newRow("sales return, goods") << true << true << 1 << 4.0 << -36.0 << 0.0 << 1000.0;
    QTest::newRow("sales return, advance") << true << true << 2 << 0.0 << 0.0 << -20.0 << 980.0;
    // Goods taken back and paid out: cash 1000 - 36 = 964.
    QTest::newRow("sales return, goods and gathered")
        << true << true << 3 << 4.0 << 0.0 << 0.0 << 964.0;
}

// Saves and audits one tea order of the row's side and direction, then checks what the audit
// generated: a goods bill unless settle is 2, and a money bill unless it is 1. Stock, balances and
// cash are checked against the row. Anti-audit of the order must then put everything back and
// leave no generated bill and no progress on the order's lines.
void TestPosting::orderSettlementsAndTheirUndoing()
{
    QFETCH(bool, sales);
    QFETCH(bool, returnOrder);
    QFETCH(int, settle);
    QFETCH(double, stockAfter);
    QFETCH(double, openAfter);
    QFETCH(double, advanceAfter);
    QFETCH(double, accountAfter);
    const TradeSide &side = sales ? SalesSide() : PurchaseSide();
    if (sales != returnOrder) { // goods leave: some must be there
        auto receipt = document(*m_book, *m_registry, m_session);
        QCOMPARE(receipt->OpenBill(), QString());
        QCOMPARE(saveReceipt(*receipt, {{"tea", 10, 5}}), QString());
        QCOMPARE(receipt->AuditBill(), QString());
    }
    // The baseline is taken after any stocking receipt, so the undoing is compared with it rather
    // than with the seed.
    const double stockBefore = stock();
    // Reads the side's open balance column and AdvanceAmount from its partner table. Each such
    // table holds the single seeded partner, so the first row is the one.
    const auto balances = [&] {
        Query q = m_book->exec(QString("SELECT COALESCE(%1,0), COALESCE(AdvanceAmount,0) FROM %2")
                                   .arg(side.openColumn, side.partnerTable));
        q.next();
        return std::pair {q.value(0).toDouble(), q.value(1).toDouble()};
    };
    const auto before = balances();

    BillDocument order(*m_book, *m_registry, m_session,
                       sales ? (returnOrder ? SalesReturnOrderKind() : SalesOrderKind())
                             : (returnOrder ? PurchaseReturnOrderKind() : PurchaseOrderKind()));
    QCOMPARE(order.OpenBill(), QString());
    QCOMPARE(order.NewBill(), QString());
    QVERIFY(order.lookupCode(sales ? 2 : 1, sales ? "c01" : "s01"));
    QVERIFY(order.lookupCode(3, "w01"));
    const int row = order.emptyLine();
    QVERIFY(order.enterGoodsText(row, "tea"));
    // The quantity is 4 when goods leave or come back and 10 on a plain purchase; the price is 9
    // on sales and 6 on purchases.
    order.editLine(row, "Quantity", sales || returnOrder ? 4 : 10);
    order.editLine(row, "Price", sales ? 9 : 6);
    QCOMPARE(SetSettlement(order, settle), QString());
    if (settle == 2)
        order.setHeader("PreAmount", 20);
    order.setHeader("RePayType", "A1");
    QCOMPARE(order.SaveBill(), QString());
    const QString number = order.strMTableIDValue;
    QCOMPARE(order.AuditBill(), QString());

    // The audited order must show in V_JXCAllOrder, picked out by its number and the kind's
    // numbering as OrderType.
    QCOMPARE(value("SELECT CheckFlag FROM V_JXCAllOrder WHERE OrderNo=:n AND OrderType=:t",
                   {{"n", number}, {"t", order.kind().numbering}}),
             1.0);
    // The generated bills' numbers sit on the order header in columns named after the generated
    // table plus OrderNO.
    const QString goodsBill = order.header(side.checkTable + "OrderNO").toString();
    const QString moneyBill = order.header(side.moneyTable + "OrderNO").toString();
    QCOMPARE(goodsBill.isEmpty(), settle == 2);
    QCOMPARE(moneyBill.isEmpty(), settle == 1);
    QCOMPARE(stock(), stockAfter);
    QCOMPARE(balances().first, openAfter);
    QCOMPARE(balances().second, advanceAfter);
    QCOMPARE(value("SELECT Amount FROM JBAccountDetail"), accountAfter);
    if (settle != 2) {
        QCOMPARE(value(QString("SELECT CheckFlag FROM %1 WHERE OrderNo=:n").arg(side.checkTable),
                       {{"n", goodsBill}}),
                 1.0);
        // A goods settlement receives the whole order, so the order is finished at once.
        QCOMPARE(order.header("FinishFlag").toInt(), 1);
    }
    // The generated goods bill carries the whole value as paid: 36 on sales, 24 on a purchase
    // return and 60 on a purchase, negated on return orders.
    if (settle == 3)
        QCOMPARE(value(QString("SELECT PayAmount FROM %1 WHERE OrderNo=:n").arg(side.checkTable),
                       {{"n", goodsBill}}),
                 (returnOrder ? -1 : 1)
                     * (sales             ? 36.0
                            : returnOrder ? 24.0
                                          : 60.0));
    QCOMPARE(VerifyBook(*m_book), QStringList());

    // The receipt an order generated is undone through the order only.
    if (settle != 2) {
        BillDocument generated(*m_book, *m_registry, m_session,
                               sales ? SalesDeliveryKind() : PurchaseReceiptKind());
        QCOMPARE(generated.OpenBill(goodsBill), QString());
        const QString why = generated.UnAuditBill();
        // The generated goods bill refuses its own anti-audit. It gives the paid message when it
        // was settled with money (settle 3) and the from-order message otherwise.
        QVERIFY2(why
                     == QString(settle == 3
                                    ? (sales ? DeliveryPaidMessage : ReceiptPaidMessage)
                                    : (sales ? DeliveryFromOrderMessage : ReceiptFromOrderMessage)),
                 qPrintable(why));
    }

    QCOMPARE(order.UnAuditBill(), QString());
    QCOMPARE(stock(), stockBefore);
    // The pair compares both the open balance and the advance with the baseline.
    QCOMPARE(balances(), before);
    QCOMPARE(value("SELECT Amount FROM JBAccountDetail"), 1000.0);
    QCOMPARE(order.header(side.checkTable + "OrderNO").toString(), QString());
    QCOMPARE(order.header(side.moneyTable + "OrderNO").toString(), QString());
    QCOMPARE(value(QString("SELECT COUNT(*) FROM %1 WHERE BillOrderNo=:n").arg(side.checkTable),
                   {{"n", number}}),
             0.0);
    QCOMPARE(value(QString("SELECT COUNT(*) FROM %1 WHERE BillOrderNo=:n").arg(side.moneyTable),
                   {{"n", number}}),
             0.0);
    // The order line's progress column must be back at 0, read from the return order's line table
    // on return orders.
    QCOMPARE(value(QString("SELECT COALESCE(%1,0) FROM %2")
                       .arg(side.doneColumn,
                            returnOrder ? side.returnOrderLineTable : side.orderLineTable)),
             0.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestPosting::orderRedReversal()
{
    // Same setup as the settlement test, with the audited order red-reversed instead of
    // anti-audited. Only the first four data columns are fetched; the rest of the shared table
    // goes unused here.
    QFETCH(bool, sales);
    QFETCH(bool, returnOrder);
    QFETCH(int, settle);
    QFETCH(double, stockAfter);
    const TradeSide &side = sales ? SalesSide() : PurchaseSide();
    if (sales != returnOrder) {
        auto receipt = document(*m_book, *m_registry, m_session);
        QCOMPARE(receipt->OpenBill(), QString());
        QCOMPARE(saveReceipt(*receipt, {{"tea", 10, 5}}), QString());
        QCOMPARE(receipt->AuditBill(), QString());
    }
    const double stockBefore = stock();
    const auto balances = [&] {
        Query q = m_book->exec(QString("SELECT COALESCE(%1,0), COALESCE(AdvanceAmount,0) FROM %2")
                                   .arg(side.openColumn, side.partnerTable));
        q.next();
        return std::pair {q.value(0).toDouble(), q.value(1).toDouble()};
    };
    const auto before = balances();
    BillDocument order(*m_book, *m_registry, m_session,
                       sales ? (returnOrder ? SalesReturnOrderKind() : SalesOrderKind())
                             : (returnOrder ? PurchaseReturnOrderKind() : PurchaseOrderKind()));
    QCOMPARE(order.OpenBill(), QString());
    QCOMPARE(order.NewBill(), QString());
    QVERIFY(order.lookupCode(sales ? 2 : 1, sales ? "c01" : "s01"));
    QVERIFY(order.lookupCode(3, "w01"));
    QVERIFY(order.enterGoodsText(order.emptyLine(), "tea"));
    // Row 0 is the line emptyLine just gave on the new bill.
    order.editLine(0, "Quantity", sales || returnOrder ? 4 : 10);
    order.editLine(0, "Price", sales ? 9 : 6);
    QCOMPARE(SetSettlement(order, settle), QString());
    if (settle == 2)
        order.setHeader("PreAmount", 20);
    order.setHeader("RePayType", "A1");
    QCOMPARE(order.SaveBill(), QString());
    const QString number = order.strMTableIDValue;
    QCOMPARE(order.AuditBill(), QString());
    QCOMPARE(stock(), stockAfter);

    // Reversed: red copies of what was generated put every figure back; the originals stay,
    // marked reversed.
    QCOMPARE(order.RedBill(), QString());
    QVERIFY(order.isRed());
    QCOMPARE(stock(), stockBefore);
    QCOMPARE(balances(), before);
    QCOMPARE(value("SELECT Amount FROM JBAccountDetail"), 1000.0);
    // Exactly one generated goods bill is marked reversed unless the order settled only an
    // advance, and one money bill unless it settled only goods.
    QCOMPARE(value(QString("SELECT COUNT(*) FROM %1 WHERE HasRed=1").arg(side.checkTable)),
             settle == 2 ? 0.0 : 1.0);
    QCOMPARE(value(QString("SELECT COUNT(*) FROM %1 WHERE HasRed=1").arg(side.moneyTable)),
             settle == 1 ? 0.0 : 1.0);
    QCOMPARE(value(QString("SELECT HasRed FROM %1 WHERE OrderNo=:n")
                       .arg(returnOrder ? side.returnOrderTable : side.orderTable),
                   {{"n", number}}),
             1.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestPosting::refusalsOfReceiptsAndOrders_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("paid receipt") << "paid" << QString(ReceiptPaidMessage);
    QTest::newRow("receipt of a stopped order") << "stopped" << QString(SourceStoppedMessage);
    QTest::newRow("receipt of a finished order") << "finished" << QString(SourceFinishedMessage);
    QTest::newRow("order that received goods")
        << "received" << QString(OrderTextsOf(PurchaseSide()).received);
    QTest::newRow("order whose receipt was paid again")
        << "settled" << QString(OrderTextsOf(PurchaseSide()).generatedPaid);
    QTest::newRow("order whose receipt a saved payment names")
        << "quoted" << QString(GeneratedQuotedMessage);
    QTest::newRow("order a return order was taken from")
        << "returned" << QString(GeneratedQuotedMessage);
    QTest::newRow("receipt of a reversed order") << "reversed" << QString(SourceReversedMessage);
}

// An audited purchase order of 10 @ 6 is made, settled by goods (1) for the cases that need a
// generated receipt and with settlement 0 otherwise. A separate receipt of the same 10 @ 6 is also
// saved. Each branch then plants one situation, mostly by SQL, and expects the row's refusal with
// the bill's audit state left as it was.
void TestPosting::refusalsOfReceiptsAndOrders()
{
    QFETCH(QString, situation);
    QFETCH(QString, refusal);
    BillDocument order(*m_book, *m_registry, m_session, PurchaseOrderKind());
    QCOMPARE(order.OpenBill(), QString());
    QCOMPARE(order.NewBill(), QString());
    QVERIFY(order.lookupCode(1, "s01"));
    QVERIFY(order.lookupCode(3, "w01"));
    QVERIFY(order.enterGoodsText(order.emptyLine(), "tea"));
    order.editLine(0, "Quantity", 10);
    order.editLine(0, "Price", 6);
    QCOMPARE(
        SetSettlement(
            order,
            situation == "settled" || situation == "quoted" || situation == "reversed" ? 1 : 0),
        QString());
    QCOMPARE(order.SaveBill(), QString());
    QCOMPARE(order.AuditBill(), QString());
    const QString orderNo = order.strMTableIDValue;

    auto receipt = document(*m_book, *m_registry, m_session);
    QCOMPARE(receipt->OpenBill(), QString());
    QString number;
    QCOMPARE(saveReceipt(*receipt, {{"tea", 10, 6}}, 1, situation == "paid", &number), QString());
    if (situation == "stopped" || situation == "finished") {
        // Stops or finishes the order, then links the receipt to it through BillOrderNo. The
        // receipt is reopened so it sees the link, and its audit must be refused.
        m_book->exec(QString("UPDATE JHOrder SET %1=1")
                         .arg(situation == "stopped" ? "StopFlag" : "FinishFlag"));
        m_book->exec("UPDATE CKJHCheck SET BillOrderNo=:o WHERE OrderNo=:n",
                     {{"o", orderNo}, {"n", number}});
        QCOMPARE(receipt->ReopenBill(), QString());
        QCOMPARE(receipt->AuditBill(), refusal);
        QVERIFY(!receipt->isAudited());
    } else if (situation == "paid") {
        QCOMPARE(receipt->AuditBill(), QString());
        QCOMPARE(receipt->UnAuditBill(), refusal);
    } else if (situation == "reversed") {
        // The order is red-reversed first; the receipt is then linked to it, and its audit names
        // the reversal.
        QCOMPARE(order.RedBill(), QString());
        m_book->exec("UPDATE CKJHCheck SET BillOrderNo=:o WHERE OrderNo=:n",
                     {{"o", orderNo}, {"n", number}});
        QCOMPARE(receipt->ReopenBill(), QString());
        QCOMPARE(receipt->AuditBill(), refusal);
    } else if (situation == "quoted") {
        // A payment saved, not yet audited, that settles the generated receipt.
        m_book->execBatch(QString("INSERT INTO JHPay(OrderNo, SupplierNo, PayType, Amount) "
                                  "VALUES('P8', 'S1', 1, 60);"
                                  "INSERT INTO JHPayDetail(OrderNo, SerialNo, PayOrderNo, "
                                  "TableType, NowCollated, Adjust, Amount) VALUES('P8', 1, '%1', "
                                  "1, 60, 0, 60)")
                              .arg(order.header("CKJHCheckOrderNO").toString()));
        QCOMPARE(order.UnAuditBill(), refusal);
        QVERIFY(order.isAudited());
    } else if (situation == "returned") {
        // A ReturnQty of 4 is planted on the order line, as if a return order had been taken from
        // it.
        m_book->exec("UPDATE JHOrderDetail SET ReturnQty=4 WHERE OrderNo=:o", {{"o", orderNo}});
        QCOMPARE(order.ReopenBill(), QString());
        QCOMPARE(order.UnAuditBill(), refusal);
    } else if (situation == "received") {
        m_book->runCommand([&](Connection &c) { UpdateOrderFinish(c, orderNo, 1, 3, 0, 0); });
        QCOMPARE(order.ReopenBill(), QString());
        QCOMPARE(order.UnAuditBill(), refusal);
    } else { // the generated receipt settled by a payment of its own
        const QString generated = order.header("CKJHCheckOrderNO").toString();
        // An audited payment P9 of 10 settles the generated receipt. The receipt's PayAmount, the
        // payable and cash are adjusted by hand so that only the refusal is being tested.
        m_book->execBatch(QString("INSERT INTO JHPay(OrderNo, SupplierNo, PayType, Amount, "
                                  "RePayType, CheckFlag) VALUES('P9', 'S1', 1, 10, 'A1', 1);"
                                  "INSERT INTO JHPayDetail(OrderNo, SerialNo, PayOrderNo, "
                                  "TableType, NowCollated, Adjust, Amount) VALUES('P9', 1, '%1', "
                                  "1, 10, 0, 10);"
                                  "UPDATE CKJHCheck SET PayAmount=10 WHERE OrderNo='%1';"
                                  "UPDATE JBSupplier SET NeedPay=NeedPay-10;"
                                  "UPDATE JBAccountDetail SET Amount=Amount-10")
                              .arg(generated));
        QCOMPARE(order.UnAuditBill(), refusal);
        QVERIFY(order.isAudited());
    }
    // The progress planted without a bill behind it is what verify finds, and nothing else.
    const QStringList differences = VerifyBook(*m_book);
    // Only these two situations plant progress without a bill; VerifyBook names each by its column
    // and value, and nothing else.
    if (situation == "received" || situation == "returned") {
        QCOMPARE(differences.size(), 1);
        QVERIFY2(differences.first().contains(situation == "received" ? "InStoreQty is 3"
                                                                      : "ReturnQty is 4"),
                 qPrintable(differences.first()));
    } else {
        QCOMPARE(differences, QStringList());
    }
}

void TestPosting::moneyBillPostingsAddUpAndUndo_data()
{
    QTest::addColumn<bool>("sales");
    QTest::addColumn<int>("payType");
    QTest::addColumn<double>("open"); // the partner's open balance after posting 30
    QTest::addColumn<double>("advance");
    QTest::addColumn<double>("account");
    QTest::addColumn<bool>("accountOnly"); // the money of a red copy
    // Paying bills takes 30 off both the payable and cash.
    QTest::newRow("pay bills") << false << 1 << 100.0 - 30 << 0.0 << 1000.0 - 30 << false;
    QTest::newRow("pay advance") << false << 2 << 100.0 << 30.0 << 1000.0 - 30 << false;
    // Advance offsets use no account: payable and advance both fall 30, and cash is untouched.
    QTest::newRow("advance offsets") << false << 3 << 100.0 - 30 << -30.0 << 1000.0 << false;
    // Open to advance raises the payable and the advance by 30 each, with no cash.
    QTest::newRow("open to advance") << false << 4 << 100.0 + 30 << 30.0 << 1000.0 << false;
    QTest::newRow("pay directly") << false << 5 << 100.0 - 30 << 0.0 << 1000.0 - 30 << false;
    QTest::newRow("gather bills") << true << 1 << -30.0 << 0.0 << 1000.0 + 30 << false;
    QTest::newRow("gather advance") << true << 2 << 0.0 << 30.0 << 1000.0 + 30 << false;
    QTest::newRow("gather directly") << true << 5 << -30.0 << 0.0 << 1000.0 + 30 << false;
    QTest::newRow("red receipt's money") << false << 1 << 100.0 << 0.0 << 1000.0 - 30 << true;
    QTest::newRow("red delivery's money") << true << 1 << 0.0 << 0.0 << 1000.0 + 30 << true;
}

// Writes one money bill of 30 for bill X1 directly through GenerateMoneyBill and checks the
// partner's balances and cash against the row. It then undoes it three times: naming X2 yields
// nullopt, X1 returns the 30 taken back, and a repeat of X1 yields nullopt. The money table must
// end empty with the seed figures restored.
void TestPosting::moneyBillPostingsAddUpAndUndo()
{
    QFETCH(bool, sales);
    QFETCH(int, payType);
    QFETCH(double, open);
    QFETCH(double, advance);
    QFETCH(double, account);
    QFETCH(bool, accountOnly);
    const TradeSide &side = sales ? SalesSide() : PurchaseSide();
    const QString partner = sales ? "C1" : "S1";
    const MoneyPosting posting = accountOnly ? MoneyPosting::AccountOnly : MoneyPosting::Balances;
    GeneratedMoneyBill m;
    m.posting = posting;
    m.partner = partner;
    m.payType = payType;
    m.amount = 30;
    // Pay types 3 and 4 move only balances and carry no account.
    m.account = payType == 3 || payType == 4 ? QString() : QString("A1");
    m.checkMan = "Administrator";
    m.billOrderNo = "X1";
    QString number;
    m_book->runCommand([&](Connection &c) { number = GenerateMoneyBill(c, m_session, side, m); });
    const QString balances = QString("SELECT %1, COALESCE(AdvanceAmount,0) FROM %2")
                                 .arg(side.openColumn, side.partnerTable);
    Query q = m_book->exec(balances);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toDouble(), open);
    QCOMPARE(q.value(1).toDouble(), advance);
    // Ends this result set before the next statements run on the same connection.
    q.finish();
    QCOMPARE(value("SELECT Amount FROM JBAccountDetail"), account);
    if (!accountOnly) // alone it is half of a red copy's posting
        QCOMPARE(VerifyBook(*m_book), QStringList());

    // Taken back once, everything is as it was; a second time, or by another bill, nothing.
    m_book->runCommand([&](Connection &c) {
        QCOMPARE(UndoGeneratedMoneyBill(c, side, number, "X2", posting, {}), std::nullopt);
        QCOMPARE(UndoGeneratedMoneyBill(c, side, number, "X1", posting, {}),
                 std::optional<double>(30));
        QCOMPARE(UndoGeneratedMoneyBill(c, side, number, "X1", posting, {}), std::nullopt);
    });
    QCOMPARE(value(QString("SELECT COUNT(*) FROM %1").arg(side.moneyTable)), 0.0);
    // The open balance returns to the seed: 100 owed to the supplier, 0 for the client.
    QCOMPARE(value(QString("SELECT %1 FROM %2").arg(side.openColumn, side.partnerTable)),
             sales ? 0.0 : 100.0);
    QCOMPARE(value("SELECT Amount FROM JBAccountDetail"), 1000.0);
    QCOMPARE(value(QString("SELECT COALESCE(AdvanceAmount,0) FROM %1").arg(side.partnerTable)),
             0.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestPosting::orderProgressFinishesTheOrder()
{
    m_book->execBatch("INSERT INTO JHOrder(OrderNo, SupplierNo, CheckFlag) VALUES('O1', 'S1', 1);"
                      "INSERT INTO JHOrderDetail(OrderNo, SerialNo, GoodsNo, Quantity) "
                      "VALUES('O1', 1, 'G1', 10);"
                      "INSERT INTO JHOrderDetail(OrderNo, SerialNo, GoodsNo, Quantity) "
                      "VALUES('O1', 2, 'G2', 4);");
    // Records a quantity against one line of order O1, where add flag 1 takes it back, then reads
    // the order's FinishFlag.
    const auto progress = [&](int serial, double quantity, int addFlag) {
        m_book->runCommand(
            [&](Connection &c) { UpdateOrderFinish(c, "O1", serial, quantity, addFlag, 0); });
        return value("SELECT FinishFlag FROM JHOrder");
    };
    QCOMPARE(progress(1, 10, 0), 0.0);
    QCOMPARE(progress(2, 4, 0), 1.0);
    QCOMPARE(progress(2, 1, 1), 0.0); // one taken back: open again
    QCOMPARE(value("SELECT InStoreQty FROM JHOrderDetail WHERE SerialNo=2"), 3.0);
}

void TestPosting::settledLinesAndReturnsFindTheirTables()
{
    // A receipt R1 and an expense bill R1 share a number, and payment P1 has a line of table type
    // 2 settling 18 with 2 adjusted. A delivery line D1 returns through return order T1, whose
    // line points to sales order O1, while a purchase order O1 with the same goods also exists.
    m_book->execBatch(
        "INSERT INTO CKJHCheck(OrderNo, SupplierNo, Amount) VALUES('R1', 'S1', 50);"
        "INSERT INTO JHExpense(OrderNo, SupplierNo, Amount) VALUES('R1', 'S1', 20);"
        "INSERT INTO JHPay(OrderNo, SupplierNo, PayType, Amount) VALUES('P1', 'S1', 1, 60);"
        "INSERT INTO JHPayDetail(OrderNo, SerialNo, PayOrderNo, TableType, NowCollated, Adjust) "
        "VALUES('P1', 1, 'R1', 2, 18, 2);"
        "INSERT INTO JHOrder(OrderNo) VALUES('O1');"
        "INSERT INTO JHOrderDetail(OrderNo, SerialNo, GoodsNo, Quantity) VALUES('O1', 1, 'G1', 9);"
        "INSERT INTO XSOrder(OrderNo) VALUES('O1');"
        "INSERT INTO XSOrderDetail(OrderNo, SerialNo, GoodsNo, Quantity) VALUES('O1', 1, 'G1', 9);"
        "INSERT INTO XSReOrder(OrderNo) VALUES('T1');"
        "INSERT INTO XSReOrderDetail(OrderNo, SerialNo, GoodsNo, Quantity, RelateOrderNo, "
        "OrderSerialNo) VALUES('T1', 1, 'G1', 4, 'O1', 1);"
        "INSERT INTO CKXSCheck(OrderNo, ClientNo) VALUES('D1', 'C1');"
        "INSERT INTO CKXSCheckDetail(OrderNo, SerialNo, GoodsNo, Quantity, RelatedOrderNo, "
        "OrderSerialNo) VALUES('D1', 1, 'G1', 4, 'T1', 1);");
    m_book->runCommand([&](Connection &c) {
        DataSet pay, delivery;
        // Each posting works on the stored lines read back into a DataSet, as they are kept in the
        // book.
        ReadStoredLines(c, "JHPayDetail", "P1", pay);
        PostSettledLines(c, PurchaseSide(), pay, true);
        ReadStoredLines(c, "CKXSCheckDetail", "D1", delivery);
        PostReturnViaReturnOrder(c, SalesSide(), delivery, true);
    });
    // An expense line settles the expense bill that shares the receipt's number, not the
    // receipt; a sales return through its return order reaches the sales order line only.
    QCOMPARE(value("SELECT COALESCE(PayAmount,0) FROM CKJHCheck"), 0.0);
    QCOMPARE(value("SELECT PayAmount + AdjustAmount FROM JHExpense"), 20.0);
    QCOMPARE(value("SELECT ReturnQty FROM XSOrderDetail"), 4.0);
    QCOMPARE(value("SELECT COALESCE(ReturnQty,0) FROM JHOrderDetail"), 0.0);
}

void TestPosting::orderMoneyBillPostsThroughTheProcedure()
{
    m_book->execBatch("INSERT INTO JHPay(OrderNo, SupplierNo, PayType, Amount, RePayType, "
                      "CheckFlag, BillOrderNo) VALUES('P1', 'S1', 2, 40, 'A1', 1, 'O1')");
    // Runs P_UpdateJHPay on advance payment P1 of 40, which is linked to order O1. intType picks
    // the kind of payment, IsUnCheck the anti-audit and blnAddFlag the direction.
    const auto call = [&](int intType, int isUnCheck, int add) {
        m_book->runCommand([&](Connection &c) {
            CallProcedure(c, "P_UpdateJHPay",
                          {{"OrderNo", "P1"},
                           {"intType", intType},
                           {"IsQingKuan", 0},
                           {"CheckMan", "Administrator"},
                           {"IsUnCheck", isUnCheck},
                           {"blnAddFlag", add},
                           {"blnGetJHPay", 1}},
                          &m_session);
        });
    };
    // Posting the advance moves 40 from cash (960) into the supplier's AdvanceAmount.
    call(1, 0, 1); // the order's advance
    QCOMPARE(value("SELECT AdvanceAmount FROM JBSupplier"), 40.0);
    QCOMPARE(value("SELECT Amount FROM JBAccountDetail"), 960.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
    // A payment of goods is not what this bill is: refused, nothing moves.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, call(2, 0, 1));
    QCOMPARE(value("SELECT AdvanceAmount FROM JBSupplier"), 40.0);
    // The anti-audit returns the 40 to cash, clears the advance and sets the payment's CheckFlag
    // back to 0.
    call(1, 1, 0); // the order's anti-audit
    QCOMPARE(value("SELECT AdvanceAmount FROM JBSupplier"), 0.0);
    QCOMPARE(value("SELECT Amount FROM JBAccountDetail"), 1000.0);
    QCOMPARE(value("SELECT CheckFlag FROM JHPay"), 0.0);
    // Taken back once only.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, call(1, 1, 0));
    QCOMPARE(value("SELECT Amount FROM JBAccountDetail"), 1000.0);
}

void TestPosting::stockAtADateComesFromTheLedger()
{
    auto bill = document(*m_book, *m_registry, m_session);
    QCOMPARE(bill->OpenBill(), QString());
    // Two receipts, of 10 and of 4, are dated by SQL to day 1 and day 3 at 18:30. Each is reopened
    // before its audit so the posting uses the changed date.
    for (const auto &[day, qty] : {std::pair {1, 10.0}, std::pair {3, 4.0}}) {
        QCOMPARE(saveReceipt(*bill, {{"tea", qty, 5}}), QString());
        const QString number = bill->strMTableIDValue;
        m_book->exec("UPDATE CKJHCheck SET OrderDate=:d WHERE OrderNo=:n",
                     {{"d", QDateTime(QDate(2026, 12, day), QTime(18, 30))}, {"n", number}});
        QCOMPARE(bill->OpenBill(number), QString());
        QCOMPARE(bill->AuditBill(), QString());
    }
    // StockAtDate gives rows per store; they are summed for the tea.
    const auto at = [&](const QDate &day) {
        double sum = 0;
        for (const StockAt &s : StockAtDate(*m_book, day, "G1"))
            sum += s.quantity;
        return sum;
    };
    QCOMPARE(at(QDate(2026, 11, 30)), 0.0);
    // A bill at 18:30 on the 1st already counts at the 1st, so the date includes the whole day.
    QCOMPARE(at(QDate(2026, 12, 1)), 10.0); // the whole of the day counts
    QCOMPARE(at(QDate(2026, 12, 2)), 10.0);
    QCOMPARE(at(QDate(2026, 12, 3)), 14.0);
}

void TestPosting::auditsPrepareEachStatementOnce()
{
    // Runs a thousand audit and anti-audit rounds of a two-line receipt. The server's statement
    // count after round 10 must equal the count after round 1000. The ledger insert must be
    // prepared exactly once.
    auto bill = document(*m_book, *m_registry, m_session);
    QCOMPARE(bill->OpenBill(), QString());
    QCOMPARE(saveReceipt(*bill, {{"tea", 10, 5}, {"cup", 2, 7}}), QString());
    int open = 0;
    for (int i = 1; i <= 1000; ++i) {
        // Either step refusing fails the test at once, naming the round.
        if (!bill->AuditBill().isEmpty() || !bill->UnAuditBill().isEmpty())
            QFAIL(qPrintable(QString("round %1 failed").arg(i)));
        if (i == 10)
            open = m_book->serverStatements(QString());
    }
    // As the server sees it: the posting statement prepared once, and no more statements
    // after a thousand audits than after ten.
    QCOMPARE(m_book->serverStatements("INSERT INTO CKStockLedger"), 1);
    QCOMPARE(m_book->serverStatements(QString()), open);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestPosting::verifyNamesEveryDifference_data()
{
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<QString>("named");
    // A clean receipt of 10 @ 5 is tampered with. Stock becomes 10 + 1 = 11, the kept value 50 + 3
    // = 53, the payable 150 + 10 = 160, the advance 0 to 5, and cash 1000 - 1 = 999.
    QTest::newRow("stock") << "UPDATE CKCurrStore SET Quantity=Quantity+1"
                           << "Stock (CKCurrStore) of goods tea \"Green tea\" in store w01: 11";
    QTest::newRow("cost layer") << "UPDATE CKCostLayer SET QtyLeft=QtyLeft-2"
                                << "Quantity left in the cost layers of goods tea";
    QTest::newRow("cost price") << "UPDATE JBGoods SET CostPrice=9 WHERE GoodsNo='G1'"
                                << "Cost price of goods tea \"Green tea\": 9";
    QTest::newRow("kept stock value") << "UPDATE CKGoodsValue SET Amount=Amount+3"
                                      << "Stock value of goods tea \"Green tea\": the stock "
                                         "ledger holds 50, CKGoodsValue 53";
    QTest::newRow("payable") << "UPDATE JBSupplier SET NeedPay=NeedPay+10"
                             << "Supplier s01 \"Tea Farm\": NeedPay is 160.00";
    QTest::newRow("advance") << "UPDATE JBSupplier SET AdvanceAmount=5"
                             << "Supplier s01 \"Tea Farm\": AdvanceAmount is 5.00";
    QTest::newRow("account") << "UPDATE JBAccountDetail SET Amount=Amount-1"
                             << "Account a01 \"Cash\": Amount is 999.00";
}

// Each row tampers with one figure after a clean audit, and verify must report exactly one
// difference, starting with the row's text.
void TestPosting::verifyNamesEveryDifference()
{
    QFETCH(QString, tamper);
    QFETCH(QString, named);
    auto bill = document(*m_book, *m_registry, m_session);
    QCOMPARE(bill->OpenBill(), QString());
    QCOMPARE(saveReceipt(*bill, {{"tea", 10, 5}}), QString());
    QCOMPARE(bill->AuditBill(), QString());
    QCOMPARE(VerifyBook(*m_book), QStringList());
    m_book->exec(tamper);
    const QStringList found = VerifyBook(*m_book);
    QCOMPARE(found.size(), 1);
    QVERIFY2(found.first().startsWith(named), qPrintable(found.first()));
}

void TestPosting::verifyChecksEachBillsRows_data()
{
    QTest::addColumn<QString>("tamper");
    // The tamper moves the ledger rows to leg 1 through JXFlag, so leg 0 lacks 10 and leg 1 holds
    // 10 that no line moves; both are named.
    QTest::addColumn<QStringList>("named"); // %1: the receipt's number
    // All of the receipt's rows gone, with what they kept: only the bill can tell.
    QTest::newRow("rows deleted")
        << "DELETE FROM CKLayerUse; DELETE FROM CKCostLayer; DELETE FROM CKStockLedger; DELETE "
           "FROM CKGoodsValue; UPDATE CKCurrStore SET Quantity=0"
        << QStringList {"Bill %1 (CKJHCheck): goods tea in store w01 on leg 0: its lines move 10, "
                        "its stock ledger rows 0"};
    QTest::newRow("rows on another leg")
        << "UPDATE CKStockLedger SET JXFlag=1"
        << QStringList {"Bill %1 (CKJHCheck): goods tea in store w01 on leg 0: its lines move 10, "
                        "its stock ledger rows 0",
                        "Bill %1 (CKJHCheck): goods tea in store w01 on leg 1: its lines move 0, "
                        "its stock ledger rows 10"};
}

// The receipt is audited, undone and audited again before the tamper, so its reversed rows are
// part of what must add up. The expected lines are compared in order once %1 is filled with the
// receipt's number.
void TestPosting::verifyChecksEachBillsRows()
{
    QFETCH(QString, tamper);
    QFETCH(QStringList, named);
    auto bill = document(*m_book, *m_registry, m_session);
    QCOMPARE(bill->OpenBill(), QString());
    QString number;
    QCOMPARE(saveReceipt(*bill, {{"tea", 10, 5}}, 1, false, &number), QString());
    QCOMPARE(bill->AuditBill(), QString());
    // Undone and posted again, its rows and their reversals still add up to its lines.
    QCOMPARE(bill->UnAuditBill(), QString());
    QCOMPARE(VerifyBook(*m_book), QStringList());
    QCOMPARE(bill->AuditBill(), QString());
    QCOMPARE(VerifyBook(*m_book), QStringList());
    m_book->execBatch(tamper);
    for (QString &n : named)
        n = n.arg(number);
    QCOMPARE(VerifyBook(*m_book), named);
}

void TestPosting::auditsCallNoProcedureByName_data()
{
    QTest::addColumn<bool>("sales");
    QTest::addColumn<bool>("paid");
    QTest::newRow("receipt") << false << false;
    QTest::newRow("receipt paid on the bill") << false << true;
    QTest::newRow("delivery gathered on the bill") << true << true;
}

// The procedures' names are for the book's own statements; a bill's audit, anti-audit and red
// reversal call the postings directly.
void TestPosting::auditsCallNoProcedureByName()
{
    QFETCH(bool, sales);
    QFETCH(bool, paid);
    // The procedure call counter is read before the bills are made; every audit, anti-audit and
    // red reversal below must leave it unchanged.
    const quint64 before = ProcedureCallCount();
    auto receipt = document(*m_book, *m_registry, m_session);
    QCOMPARE(receipt->OpenBill(), QString());
    // The receipt is paid on itself only on the paid purchase row; on the sales row it only stocks
    // the tea for the delivery.
    QCOMPARE(saveReceipt(*receipt, {{"tea", 10, 5}}, 1, paid && !sales), QString());
    QCOMPARE(receipt->AuditBill(), QString());
    // On the sales row a delivery document takes over; otherwise the receipt's own document is
    // moved into `bill`.
    auto bill = sales
        ? std::make_unique<BillDocument>(*m_book, *m_registry, m_session, SalesDeliveryKind())
        : std::move(receipt);
    if (sales) {
        QCOMPARE(bill->OpenBill(), QString());
        QCOMPARE(saveReceipt(*bill, {{"tea", 4, 9}}, 1, paid), QString());
        QCOMPARE(bill->AuditBill(), QString());
    }
    if (!paid) { // a bill paid on itself is undone by its red reversal only
        QCOMPARE(bill->UnAuditBill(), QString());
        QCOMPARE(bill->AuditBill(), QString());
    }
    QCOMPARE(bill->RedBill(), QString());
    QCOMPARE(ProcedureCallCount(), before);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestPosting::verifySeesFiguresThatAreNoNumbers_data()
{
    QTest::addColumn<QString>("tamper"); // with :v
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("named");
    // The NaN and infinities go in as QVariants holding doubles and are bound to :v in the tamper.
    const QVariant nan = std::numeric_limits<double>::quiet_NaN();
    const QVariant inf = std::numeric_limits<double>::infinity();
    const QVariant minusInf = -std::numeric_limits<double>::infinity();
    const QString bill = "UPDATE CKJHCheck SET Amount=:v";
    QTest::newRow("NaN audited amount") << bill << nan << "Purchase bill ";
    QTest::newRow("infinite audited amount") << bill << inf << "Purchase bill ";
    // An invalid QVariant binds NULL, so the amount is absent rather than a number.
    QTest::newRow("NULL audited amount") << bill << QVariant() << "Purchase bill ";
    // SQLite keeps a NaN as NULL, which the balance's own sum then names.
    QTest::newRow("NaN balance") << "UPDATE JBSupplier SET NeedPay=:v" << nan << "Supplier s01";
    QTest::newRow("infinite balance")
        << "UPDATE JBAccountDetail SET Amount=:v" << minusInf << "Account a01: Amount is -";
    QTest::newRow("infinite ledger amount")
        << "UPDATE CKStockLedger SET Amount=:v" << inf << "Stock ledger row ";
    QTest::newRow("infinite cost") << "UPDATE JBGoods SET CostPrice=:v WHERE GoodsNo='G1'"
                                   << minusInf << "Goods tea: CostPrice is -";
    // 1e13 is finite but above the 10^12 bound, so the cost layer is named as well.
    QTest::newRow("figure beyond the bound")
        << "UPDATE CKCostLayer SET UnitCost=:v" << QVariant(1e13) << "Cost layer ";
}

void TestPosting::verifySeesFiguresThatAreNoNumbers()
{
    // Tampers with :v bound to the row's value. It then looks for a verify line that starts with
    // the named figure and either ends with the bound message or, on a balance, names NeedPay.
    QFETCH(QString, tamper);
    QFETCH(QVariant, value);
    QFETCH(QString, named);
    auto bill = document(*m_book, *m_registry, m_session);
    QCOMPARE(bill->OpenBill(), QString());
    QCOMPARE(saveReceipt(*bill, {{"tea", 10, 5}}), QString());
    QCOMPARE(bill->AuditBill(), QString());
    QCOMPARE(VerifyBook(*m_book), QStringList());
    m_book->exec(tamper, {{"v", value}});
    // The sums cannot see these (NaN compares false, SQLite keeps it as NULL): the figure is
    // named itself.
    const QStringList found = VerifyBook(*m_book);
    const auto it = std::find_if(found.begin(), found.end(), [&](const QString &line) {
        return line.startsWith(named)
            && (line.endsWith("not a finite number below 10^12") || line.contains("NeedPay is"));
    });
    QVERIFY2(it != found.end(), qPrintable(found.join('\n')));
}

void TestPosting::aBalanceLeavingTheBoundRefusesTheAudit()
{
    // The payable is set 10 below 10^12. A receipt of 50 would take it to 999999999990 + 50 =
    // 1000000000040, over the bound, so the audit is refused. Nothing may be posted: no ledger
    // row, and the payable unchanged.
    m_book->exec("UPDATE JBSupplier SET NeedPay=999999999990, PreAmount=999999999990");
    auto bill = document(*m_book, *m_registry, m_session);
    QCOMPARE(bill->OpenBill(), QString());
    QCOMPARE(saveReceipt(*bill, {{"tea", 10, 5}}), QString());
    QCOMPARE(bill->AuditBill(),
             "NeedPay of S1 would become 1000000000040, outside the bound of "
             "10^12: the command is refused.");
    QVERIFY(!bill->isAudited());
    QCOMPARE(m_book->scalar("SELECT COUNT(*) FROM CKStockLedger").toInt(), 0);
    QCOMPARE(m_book->scalar("SELECT NeedPay FROM JBSupplier").toDouble(), 999999999990.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestPosting::twoWorkstationsAuditAtOnce()
{
    // Each workstation receives both goods and returns some, its lines in the opposite order
    // of the other's, many times over, each on its own connection.
    setOptions(CostingMethod::Fifo, false);
    // The failure count is atomic and the errors list is guarded by the mutex, since both threads
    // report into them.
    std::atomic<int> failures {0};
    QStringList errors;
    QMutex errorsLock;
    const auto workstation = [&](int id) {
        // Each workstation opens its own book and registry connections under names of its own, so
        // the two threads share no connection.
        Connection book(QStringLiteral("Ws%1").arg(id)),
            registry(QStringLiteral("WsReg%1").arg(id));
        book.open(m_profile, "Posting");
        registry.open(m_profile, "MSDB");
        // Each thread works on a copy of the test's session.
        Session session = m_session;
        BillDocument bill(book, registry, session, PurchaseReceiptKind());
        bill.OpenBill();
        const QList<Line> in = id == 0 ? QList<Line> {{"tea", 3, 5}, {"cup", 2, 2}}
                                       : QList<Line> {{"cup", 2, 3}, {"tea", 3, 6}};
        const QList<Line> out = id == 0 ? QList<Line> {{"tea", 1, 5}, {"cup", 1, 2}}
                                        : QList<Line> {{"cup", 1, 3}, {"tea", 1, 6}};
        for (int i = 0; i < 8; ++i) {
            // Each round saves and audits a receipt (type 1) of `in`, then a return (type 2) of
            // `out`, on the one document.
            for (const auto &[lines, type] : {std::pair {in, 1}, std::pair {out, 2}}) {
                QString why = saveReceipt(bill, lines, type);
                if (why.isEmpty())
                    why = bill.AuditBill();
                if (!why.isEmpty()) {
                    ++failures;
                    QMutexLocker lock(&errorsLock);
                    errors << why;
                }
            }
        }
    };
    QThread *a = QThread::create(workstation, 0);
    QThread *b = QThread::create(workstation, 1);
    a->start();
    b->start();
    // Each thread gets up to 120 seconds; a timeout fails the test before the threads are deleted.
    QVERIFY(a->wait(120000));
    QVERIFY(b->wait(120000));
    delete a;
    delete b;
    QCOMPARE(errors, QStringList());
    QCOMPARE(failures.load(), 0);
    // Each round nets 3 - 1 = 2 tea and 2 - 1 = 1 cup per workstation, so 2 × 8 × 2 = 32 tea and
    // 16 cups. The 2 × 8 × 2 = 32 bills must all be audited.
    QCOMPARE(stock("G1"), 2 * 8 * 2.0);
    QCOMPARE(stock("G2"), 2 * 8 * 1.0);
    QCOMPARE(value("SELECT COUNT(*) FROM CKJHCheck WHERE CheckFlag=1"), 32.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestPosting::bookOptionsComeFromTheRegistryOnce()
{
    // A session holding the registry's copy of the options: costing 2 and negative stock allowed.
    Session fromRegistry;
    fromRegistry.StorageCountType = 2;
    fromRegistry.MinusStorage = true;
    // The first adoption writes the session's options into the book, as the following read shows.
    AdoptBookOptions(*m_book, fromRegistry);
    const auto read = [&] {
        return m_book->runCommand([](Connection &c) { return ReadBookOptions(c); });
    };
    QCOMPARE(int(read().costing), 2);
    QVERIFY(read().minusStorage);
    // From then on the book's own row counts: a stale registry copy changes nothing.
    fromRegistry.StorageCountType = 0;
    fromRegistry.MinusStorage = false;
    AdoptBookOptions(*m_book, fromRegistry);
    QCOMPARE(int(read().costing), 2);
}

// Runs the test object without a GUI application.
QTEST_GUILESS_MAIN(TestPosting)
#include "tst_posting.moc"
