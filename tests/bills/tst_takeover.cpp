/*
 * Takes open order lines over into receipts, deliveries and return orders, for the purchase and
 * sales rows on every backend. It then audits these bills and reads back what the order recorded.
 * init seeds partners, a warehouse and two goods and audits a receipt from s02, so deliveries have
 * stock; auditedOrder builds the order each test starts from. side picks the TradeSide whose table
 * and column names let done and value read either side with the same SQL. Bills follow one order
 * of calls: open, NewBill, take-over, edits, SaveBill, AuditBill. The four audit tests end by
 * checking VerifyBook.
 */
#include "bills/billdocument.h"
#include "bills/posting.h"
#include "bills/purchase_sales/checkbill.h"
#include "bills/purchase_sales/orderbill.h"
#include "bills/purchase_sales/takeover.h"
#include "bills/purchase_sales/tradeoptions.h"
#include "bills/sourcepicker.h"
#include "core/bookverify.h"
#include "core/dbroutines.h"
#include "core/dictionary.h"
#include "core/session.h"
#include "platform/dataset.h"
#include "shell/accountbook.h"
#include "support/bookfixture.h"

#include <QTest>

using namespace vorta;
using namespace vorta::test;

// Taking open order lines over into receipts, deliveries and return orders, on both sides and
// both backends: what is taken, what its audit moves on the order, and the re-check at audit
// when another bill took the same quantity first. Also the lists the lines are chosen from.
class TestTakeOver : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The backend rows are global data, so every test function runs once per backend.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void everyListRunsOnTheBackend();
    void listConditions();
    // Each of these tests runs for purchase and for sales under every backend.
    void takeOverLeavesWhatRemainsOpen_data() { sides(); }
    void takeOverLeavesWhatRemainsOpen();
    void takenQuantityIsCheckedAgainAtAudit_data() { sides(); }
    void takenQuantityIsCheckedAgainAtAudit();
    void returnOrderTakesWhatWasReceived_data() { sides(); }
    void returnOrderTakesWhatWasReceived();
    void returnOrdersNeverReturnTheSameQuantityTwice_data() { sides(); }
    void returnOrdersNeverReturnTheSameQuantityTwice();
    void takeOverRefusals();

private:
    static void sides()
    {
        QTest::addColumn<bool>("sales");
        QTest::newRow("purchase") << false;
        QTest::newRow("sales") << true;
    }
    const TradeSide &side(bool sales) const { return sales ? SalesSide() : PurchaseSide(); }
    // OpenBill prepares the document; callers still call NewBill before anything is entered.
    std::unique_ptr<BillDocument> open(const BillKind &kind)
    {
        auto bill = std::make_unique<BillDocument>(*m_book, *m_registry, m_session, kind);
        bill->OpenBill();
        return bill;
    }
    // An audited order without settlement: tea 10 @ 6 and cups 4 @ 2.
    QString auditedOrder(bool sales);
    // A new receipt (delivery) of `type` with the order's open lines taken over.
    std::unique_ptr<BillDocument> takeOver(bool sales, const QString &order, int type = 1);
    // A null result reads as 0.
    double value(const QString &sql, const Params &params = {})
    {
        return m_book->scalar(sql, params).toDouble();
    }
    // serial is the order line's SerialNo, and COALESCE makes a line no bill has touched read 0.
    // With returnOrder set, the return order's lines are read instead.
    double done(bool sales, const QString &order, int serial, bool returnOrder = false)
    {
        const TradeSide &s = side(sales);
        return value(
            QString("SELECT COALESCE(%1,0) FROM %2 WHERE OrderNo=:n AND SerialNo=:s")
                .arg(s.doneColumn, returnOrder ? s.returnOrderLineTable : s.orderLineTable),
            {{"n", order}, {"s", serial}});
    }

    TestEnv m_env;
    ServerProfile m_profile;
    BookFixture m_fixture;
    // Declared after m_fixture, so these references bind to its members and see whatever open sets
    // on them.
    std::unique_ptr<Connection> &m_registry = m_fixture.registry, &m_book = m_fixture.book;
    Session &m_session = m_fixture.session;
};

void TestTakeOver::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    QVERIFY(m_fixture.open(m_profile, "TakeOver"));
    m_book->execBatch(
        "INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName) VALUES('S1', 's01', "
        "'Tea Farm');"
        "INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName) VALUES('S2', 's02', "
        "'Pottery');"
        "INSERT INTO JBClient(ClientNo, ClientCode, ClientName) VALUES('C1', 'c01', 'Tea "
        "House');"
        "INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', 'w01', 'Main');"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, BigUnit, BigUnitQty, "
        "BRefPrice, CostPrice, StopFlag, DiscountFlag) VALUES('G1', 'tea', 'Green tea', 'kg', "
        "'box', 5, 5, 4, 0, 0);"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, BRefPrice, CostPrice, "
        "StopFlag, DiscountFlag) VALUES('G2', 'cup', 'Cup', 'pc', 2, 1, 0, 0);"
        "INSERT INTO CKCurrStore(GoodsNo, StoreNo, Quantity) VALUES('G1', 'W1', 0);");
    // Goods to deliver: 30 kg of tea and 10 cups received at their cost.
    auto receipt = open(PurchaseReceiptKind());
    // Audited, so the sales deliveries have tea and cups to take from stock.
    QCOMPARE(receipt->NewBill(), QString());
    QVERIFY(receipt->lookupCode(1, "s02"));
    QVERIFY(receipt->lookupCode(3, "w01"));
    for (const auto &[code, quantity, price] :
         {std::tuple {"tea", 30.0, 4.0}, std::tuple {"cup", 10.0, 1.0}}) {
        const int row = receipt->emptyLine();
        QVERIFY(receipt->enterGoodsText(row, code));
        receipt->editLine(row, "Quantity", quantity);
        receipt->editLine(row, "Price", price);
    }
    QCOMPARE(receipt->SaveBill(), QString());
    QCOMPARE(receipt->AuditBill(), QString());
}

void TestTakeOver::cleanup()
{
    m_fixture.close(m_profile);
}

// Any failing step returns an empty number, which each caller's QVERIFY catches.
QString TestTakeOver::auditedOrder(bool sales)
{
    auto order = open(sales ? SalesOrderKind() : PurchaseOrderKind());
    if (order->NewBill() != QString() || !order->lookupCode(sales ? 2 : 1, sales ? "c01" : "s01")
        || !order->lookupCode(3, "w01"))
        return {};
    int row = order->emptyLine();
    order->enterGoodsText(row, "tea");
    // Tea is ordered in its big unit, so lines taken from it carry both a base quantity and a
    // count of boxes.
    order->setLineUnit(row, "box");
    order->editLine(row, "Quantity", 10);
    order->editLine(row, "Price", 6);
    row = order->emptyLine();
    order->enterGoodsText(row, "cup");
    order->editLine(row, "Quantity", 4);
    order->editLine(row, "Price", 2);
    if (!order->SaveBill().isEmpty() || !order->AuditBill().isEmpty())
        return {};
    // strMTableIDValue holds the saved order's number, which every helper and check below keys on.
    return order->strMTableIDValue;
}

std::unique_ptr<BillDocument> TestTakeOver::takeOver(bool sales, const QString &order, int type)
{
    auto bill = open(sales ? SalesDeliveryKind() : PurchaseReceiptKind());
    // NewBill's result is not checked here; takeOverRefusals covers the refusals.
    bill->NewBill();
    // Type 1 is the plain receipt or delivery; 2 makes a return, which takes from return orders
    // instead.
    bill->setHeader("InOutTypeNo", type);
    const QString why = TakeOverIntoCheckBill(*bill, side(sales), order);
    // A refusal is only logged; the bill is returned either way so the test can inspect its lines.
    if (!why.isEmpty())
        qWarning() << why;
    return bill;
}

void TestTakeOver::everyListRunsOnTheBackend()
{
    // Every list's entries exist and accept the conditions the windows give them.
    for (const SourcePicker &p : SourcePickers()) {
        QString error;
        const QString head = GetDataSql(*m_book, p.headerDataNo, &error);
        QVERIFY2(!head.isEmpty(), qPrintable(p.className));
        // State All and a wide date range keep the search open, and number "0" still runs the
        // number filter.
        PickerSearch s = SearchOf(p, {});
        s.state = PickerState::All;
        s.begin = QDate(2000, 1, 1);
        s.end = QDate(2100, 1, 1);
        s.number = "0";
        const BuiltCondition c = PickerCondition(m_book->dialect(), s);
        DataSet rows;
        OpenDataSet(*m_book, rows, FillDataSql(head, c.sql), c.params);
        // The columns every picker's header list must have.
        QVERIFY2(rows.hasField(p.numberColumn) && rows.hasField("OrderDate")
                     && rows.hasField("CheckFlag"),
                 qPrintable(p.className));
        QVERIFY(!OpenDataFields(*m_book, p.headerDataNo, &error).isEmpty());
        if (p.lineDataNo.isEmpty())
            continue;
        const QString lines = GetDataSql(*m_book, p.lineDataNo, &error);
        QVERIFY2(!lines.isEmpty(), qPrintable(p.className));
        // The lines statement only has to open under a condition naming no order.
        const BuiltCondition l = PickerLinesCondition("none");
        OpenDataSet(*m_book, rows, FillDataSql(lines, l.sql), l.params);
    }
    // The entries of the bill windows themselves.
    for (const char *dataNo :
         {"SQLJHPay", "SQLJHPayDetail", "SQLXSPay", "SQLXSPayDetail", "SQLJHExpense",
          "SQLJHExpenseDetail", "SQLXSExpense", "SQLXSExpenseDetail"}) {
        DataSet rows;
        // 1=2 returns no rows, so only the column set is checked.
        OpenDataSet(*m_book, rows, FillDataSql(GetDataSql(*m_book, dataNo), "1=2"));
        QVERIFY2(rows.fieldCount() > 3, dataNo);
    }
}

void TestTakeOver::listConditions()
{
    const QString order = auditedOrder(false);
    QVERIFY(!order.isEmpty());
    const SourcePicker &p = *FindSourcePicker("TfrmSelectBOrder");
    const auto listed = [&](const PickerSearch &s) {
        const BuiltCondition c = PickerCondition(m_book->dialect(), s);
        DataSet rows;
        OpenDataSet(*m_book, rows, FillDataSql(GetDataSql(*m_book, p.headerDataNo), c.sql),
                    c.params);
        return rows.rowCount();
    };
    // Taken from the order itself, so the range follows the database's date and not the test
    // machine's.
    const QDate today = m_book->scalar("SELECT OrderDate FROM JHOrder").toDate();
    PickerSearch s;
    s.begin = today.addDays(-15);
    s.end = today; // the bill's day counts whole
    QCOMPARE(listed(s), 0); // pending only: the order is audited
    s.state = PickerState::Audited;
    QCOMPARE(listed(s), 1);
    // The last two characters of the number still match.
    s.number = order.right(2);
    QCOMPARE(listed(s), 1);
    s.number = "%";
    QCOMPARE(listed(s), 0); // typed text is matched as it is
    s.number.clear();
    // An end before the bill's day excludes it.
    s.end = today.addDays(-1);
    QCOMPARE(listed(s), 0);
    // A caller asking for audited bills holds the state, whatever the operator picks.
    s.end = today;
    s.state = PickerState::Pending;
    // A fixed condition on checkflag locks the state, so the Pending chosen above is overridden.
    s.fixed = {"a.checkflag = 1", {}, {}};
    QVERIFY(PickerStateLocked(s.fixed.sql));
    QCOMPARE(listed(s), 1);
    // The advanced search replaces dates and number.
    s.fixed = {};
    s.state = PickerState::All;
    s.end = today.addDays(-1);
    // With the end before the bill's day, only the advanced search can keep the order listed.
    s.advanced = {"b.SupplierName=:x", {{"x", "Tea Farm"}}, {}};
    QCOMPARE(listed(s), 1);

    // Take-over offers audited, open orders of the bill's partner and warehouse only.
    auto receipt = open(PurchaseReceiptKind());
    QCOMPARE(receipt->NewBill(), QString());
    QVERIFY(receipt->lookupCode(1, "s02"));
    s = {};
    // TakeOverCondition reads the bill's current partner, so it is rebuilt after each lookup: s02
    // has no orders, s01 has one.
    s.fixed = TakeOverCondition(*receipt, PurchaseSide(), false);
    s.begin = today.addDays(-15);
    s.end = today;
    QCOMPARE(listed(s), 0);
    QVERIFY(receipt->lookupCode(1, "s01"));
    s.fixed = TakeOverCondition(*receipt, PurchaseSide(), false);
    QCOMPARE(listed(s), 1);
    // A stopped order is no longer offered.
    m_book->exec("UPDATE JHOrder SET StopFlag=1");
    QCOMPARE(listed(s), 0);
    // The lower pane's quantities are in base units, and the unit beside them says so even
    // for a line ordered in boxes.
    m_book->exec("UPDATE JHOrderDetail SET Unit=(SELECT BigUnit FROM JBGoods g WHERE "
                 "g.GoodsNo=JHOrderDetail.GoodsNo) WHERE GoodsNo IN (SELECT GoodsNo FROM JBGoods "
                 "WHERE BigUnit IS NOT NULL)");
    // Every order line whose goods have a big unit now reads that unit, yet the lines statement
    // must still show each goods' base unit.
    DataSet lines;
    OpenDataSet(*m_book, lines, FillDataSql(GetDataSql(*m_book, p.lineDataNo), "a.OrderNo=:n"),
                {{"n", order}});
    QVERIFY(lines.rowCount() > 0);
    for (int r = 0; r < lines.rowCount(); ++r)
        QCOMPARE(lines.value(r, "Unit").toString(),
                 m_book
                     ->scalar("SELECT BaseUnit FROM JBGoods WHERE GoodsCode=:c",
                              {{"c", lines.value(r, "GoodsCode")}})
                     .toString());
}

void TestTakeOver::takeOverLeavesWhatRemainsOpen()
{
    QFETCH(bool, sales);
    const TradeSide &sd = side(sales);
    const QString order = auditedOrder(sales);
    QVERIFY(!order.isEmpty());
    // The first bill takes everything, then takes only half the tea (5 of 10 boxes).
    auto first = takeOver(sales, order);
    // Both lines are taken, and the header copies the order number, partner, warehouse and a memo
    // naming the order.
    QCOMPARE(first->dtsDetail.rowCount(), 2);
    QCOMPARE(first->header("BillOrderNo").toString(), order);
    QCOMPARE(first->header(sd.partnerKey).toString(), QString(sales ? "C1" : "S1"));
    QCOMPARE(first->header("StoreNo").toString(), QString("W1"));
    QCOMPARE(first->header("Memo").toString(),
             QString(sales ? "The bill is generated from the  Sales Order [%1]"
                           : "The bill is generated from the  Purchase Order [%1]")
                 .arg(order));
    QCOMPARE(first->editLine(0, "Quantity", 5).kind, LineMessage::None);
    QCOMPARE(first->SaveBill(), QString());
    QCOMPARE(first->AuditBill(), QString());
    // The tea line is done 5 and the cups are done in full with 4, so the order stays unfinished.
    QCOMPARE(done(sales, order, 1), 5.0);
    QCOMPARE(done(sales, order, 2), 4.0);
    QCOMPARE(value(QString("SELECT FinishFlag FROM %1").arg(sd.orderTable)), 0.0);

    auto second = takeOver(sales, order);
    // Only the tea line still has 5 open.
    QCOMPARE(second->dtsDetail.rowCount(), 1);
    const BillLine l = second->line(0);
    QCOMPARE(LineNumber(l, "Quantity"), 5.0);
    QCOMPARE(LineNumber(l, "UnitQuantity"), 1.0); // 5 kg are one box
    QCOMPARE(LineValue(l, "MixUnit").toString(), QString("1box"));
    QCOMPARE(LineNumber(l, "Price"), 6.0);
    QCOMPARE(LineNumber(l, "Amount"), 30.0);
    QCOMPARE(LineNumber(l, "CKPrice"), sales ? 4.0 : 6.0); // sales: the goods' cost
    QCOMPARE(LineValue(l, "RelatedOrderNo").toString(), order);
    QCOMPARE(LineNumber(l, "OrderSerialNo"), 1.0);
    QCOMPARE(LineNumber(l, "SerialNo"), 1.0);
    QCOMPARE(LineNumber(second->line(second->appendLine()), "SerialNo"), 2.0);
    QCOMPARE(second->SaveBill(), QString());
    QCOMPARE(second->AuditBill(), QString());
    QCOMPARE(done(sales, order, 1), 10.0);
    // With both lines fully done, the order is finished.
    QCOMPARE(value(QString("SELECT FinishFlag FROM %1").arg(sd.orderTable)), 1.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());

    // A completed order offers nothing more; anti-audit reopens it.
    QCOMPARE(second->UnAuditBill(), QString());
    QCOMPARE(done(sales, order, 1), 5.0);
    QCOMPARE(value(QString("SELECT FinishFlag FROM %1").arg(sd.orderTable)), 0.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestTakeOver::takenQuantityIsCheckedAgainAtAudit()
{
    QFETCH(bool, sales);
    const QString order = auditedOrder(sales);
    QVERIFY(!order.isEmpty());
    // Two workstations take the same tea; the first one to audit gets it.
    auto teaOnly = takeOver(sales, order);
    teaOnly->deleteLine(1);
    QCOMPARE(teaOnly->SaveBill(), QString());
    auto both = takeOver(sales, order);
    QCOMPARE(both->dtsDetail.rowCount(), 2);
    QCOMPARE(both->SaveBill(), QString());
    // Both bills were saved while the tea was open; the first to audit takes all of it.
    QCOMPARE(teaOnly->AuditBill(), QString());
    const QString why = both->AuditBill();
    // The message names the goods, the order and what was still open, here 0.
    QVERIFY2(why == QString(TakenOverMoreThanOpenMessage).arg("tea", order, "0"), qPrintable(why));
    QVERIFY(!both->isAudited());
    // The refusal undoes the whole audit, so even the cups, which were still open, stay at 0 done.
    QCOMPARE(done(sales, order, 2), 0.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestTakeOver::returnOrderTakesWhatWasReceived()
{
    QFETCH(bool, sales);
    const TradeSide &sd = side(sales);
    const QString order = auditedOrder(sales);
    QVERIFY(!order.isEmpty());
    const BillKind &returnKind = sales ? SalesReturnOrderKind() : PurchaseReturnOrderKind();
    auto ret = open(returnKind);
    QCOMPARE(ret->NewBill(), QString());
    // Before any receipt or delivery there is nothing to return.
    QCOMPARE(TakeOverIntoReturnOrder(*ret, sd, order),
             QString(sales ? NothingDeliveredMessage : NothingReceivedMessage));
    QCOMPARE(ret->dtsDetail.rowCount(), 0);

    // Only the cups arrived (or left); the return order takes those, keeping their line number.
    auto cups = takeOver(sales, order);
    cups->deleteLine(0);
    QCOMPARE(cups->SaveBill(), QString());
    QCOMPARE(cups->AuditBill(), QString());
    QCOMPARE(TakeOverIntoReturnOrder(*ret, sd, order), QString());
    QCOMPARE(ret->dtsDetail.rowCount(), 1);
    QCOMPARE(ret->header("ReturnOrderNo").toString(), order);
    const BillLine l = ret->line(0);
    QCOMPARE(LineNumber(l, "Quantity"), 4.0);
    // The return line keeps the order's SerialNo 2, and a line appended after it takes 3.
    QCOMPARE(LineNumber(l, "SerialNo"), 2.0);
    QCOMPARE(LineValue(l, "RelateOrderNo").toString(), order);
    QCOMPARE(LineNumber(ret->line(ret->appendLine()), "SerialNo"), 3.0);
    // With settlement 1 the audit moves the return onto the order line's ReturnQty.
    QCOMPARE(SetSettlement(*ret, 1), QString());
    QCOMPARE(ret->SaveBill(), QString());
    QCOMPARE(ret->AuditBill(), QString());
    QCOMPARE(value(QString("SELECT ReturnQty FROM %1 WHERE SerialNo=2").arg(sd.orderLineTable)),
             4.0);

    // A second return of the same cups finds nothing left to return.
    auto again = open(returnKind);
    QCOMPARE(again->NewBill(), QString());
    // The take-over itself still succeeds; only the audit finds 4 − 4 = 0 left.
    QCOMPARE(TakeOverIntoReturnOrder(*again, sd, order), QString());
    QCOMPARE(again->SaveBill(), QString());
    const QString why = again->AuditBill();
    QVERIFY2(why == QString(TakenOverMoreThanOpenMessage).arg("cup", order, "0"), qPrintable(why));
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestTakeOver::returnOrdersNeverReturnTheSameQuantityTwice()
{
    QFETCH(bool, sales);
    const TradeSide &sd = side(sales);
    const QString order = auditedOrder(sales);
    QVERIFY(!order.isEmpty());
    auto cups = takeOver(sales, order);
    cups->deleteLine(0);
    QCOMPARE(cups->SaveBill(), QString());
    QCOMPARE(cups->AuditBill(), QString()); // 4 cups received (delivered)
    const BillKind &returnKind = sales ? SalesReturnOrderKind() : PurchaseReturnOrderKind();
    // Return orders without settlement: nothing moves at their audit, yet each claims its cups.
    const auto returnOrder = [&](double quantity) {
        auto ret = open(returnKind);
        ret->NewBill();
        TakeOverIntoReturnOrder(*ret, sd, order);
        ret->editLine(0, "Quantity", quantity);
        return ret;
    };
    // 3 and 4 of the 4 cups received.
    auto first = returnOrder(3), second = returnOrder(4);
    QCOMPARE(first->SaveBill(), QString());
    QCOMPARE(second->SaveBill(), QString());
    QCOMPARE(first->AuditBill(), QString());
    // After the first claims 3, the second finds 4 − 3 = 1 open.
    QCOMPARE(second->AuditBill(), QString(TakenOverMoreThanOpenMessage).arg("cup", order, "1"));
    QVERIFY(!second->isAudited());
    // EditBill reopens the refused bill, and 1 cup then fits.
    QCOMPARE(second->EditBill(), QString());
    QCOMPARE(second->editLine(0, "Quantity", 1).kind, LineMessage::None);
    QCOMPARE(second->SaveBill(), QString());
    QCOMPARE(second->AuditBill(), QString());

    // The first goes back through a return; the order line counts it once.
    auto back = open(sales ? SalesDeliveryKind() : PurchaseReceiptKind());
    QCOMPARE(back->NewBill(), QString());
    // Type 2 makes this a return bill, which takes its lines from the first return order.
    back->setHeader("InOutTypeNo", 2);
    QCOMPARE(TakeOverIntoCheckBill(*back, sd, first->strMTableIDValue), QString());
    QCOMPARE(back->SaveBill(), QString());
    QCOMPARE(back->AuditBill(), QString());
    // The return bill moves the first return order's 3 onto ReturnQty once; the return order's
    // earlier claim is not added on top.
    QCOMPARE(value(QString("SELECT ReturnQty FROM %1 WHERE SerialNo=2").arg(sd.orderLineTable)),
             3.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());

    // A return order enlarged behind the book's back is an over-return verify names.
    m_book->exec(QString("UPDATE %1 SET Quantity=4 WHERE OrderNo=:n").arg(sd.returnOrderLineTable),
                 {{"n", second->strMTableIDValue}});
    // After the change the claims are 3 + 4 = 7, against 4 received and 3 returned.
    const QStringList differences = VerifyBook(*m_book);
    QCOMPARE(differences.size(), 1);
    QVERIFY2(differences.first().contains("over-returned: 4 received, 3 returned and 7 claimed"),
             qPrintable(differences.first()));
}

void TestTakeOver::takeOverRefusals()
{
    const QString order = auditedOrder(false);
    auto receipt = open(PurchaseReceiptKind());
    // Before NewBill the receipt is not being edited, so it is refused.
    QCOMPARE(TakeOverIntoCheckBill(*receipt, PurchaseSide(), order),
             QString(NotEditingOrderMessage));
    QCOMPARE(receipt->NewBill(), QString());
    // With the type cleared, both sides refuse the take-over.
    receipt->setHeader("InOutTypeNo", QVariant());
    QCOMPARE(TakeOverIntoCheckBill(*receipt, PurchaseSide(), order),
             QString(NoPurchaseTypeMessage));
    QCOMPARE(CanTakeOver(*receipt, SalesSide(), false), QString(NoSalesTypeMessage));
    // A return takes from return orders: this order is none, so nothing changes.
    receipt->setHeader("InOutTypeNo", 2);
    // A return bill looks among return orders; the purchase order number matches none, so it
    // succeeds with no lines.
    QCOMPARE(TakeOverIntoCheckBill(*receipt, PurchaseSide(), order), QString());
    QCOMPARE(receipt->dtsDetail.rowCount(), 0);
    QCOMPARE(TakeOverPicker(*receipt, PurchaseSide(), false).className,
             QString("TfrmSelectReBOrder"));
    auto ret = open(PurchaseReturnOrderKind());
    // The return order was opened but never made new, so it is refused.
    QCOMPARE(TakeOverIntoReturnOrder(*ret, PurchaseSide(), order),
             QString(NotEditingReturnOrderMessage));
}

QTEST_GUILESS_MAIN(TestTakeOver)
#include "tst_takeover.moc"
