/*
 * Tests money bills (payments and gatherings) and expense bills against each backend row that
 * addBackendRows provides. Before each test, init opens a fresh "Money" book through the fixture
 * and seeds one supplier, one client, one store, a cash account of 1000, one goods item and one
 * expense item. Helpers build and audit goods bills, create money bills and add settlement lines.
 * Each test then reads balances straight from the tables and checks them after audit, anti-audit
 * and red reversal. Most tests end with VerifyBook, which must find the stored balances in
 * agreement with the bills.
 */
#include "bills/billdocument.h"
#include "bills/posting.h"
#include "bills/purchase_sales/checkbill.h"
#include "bills/purchase_sales/expensebill.h"
#include "bills/purchase_sales/moneybill.h"
#include "bills/purchase_sales/orderbill.h"
#include "bills/purchase_sales/tradeoptions.h"
#include "core/bookverify.h"
#include "core/dbroutines.h"
#include "core/dictionary.h"
#include "platform/dataset.h"
#include "support/bookfixture.h"

#include <QMutex>
#include <QTest>
#include <QThread>

using namespace vorta;
using namespace vorta::test;

// Payments, gatherings and expense bills on both backends: what each pay type and expense
// type posts, how anti-audit and red reversal give it back, that no bill is settled beyond
// what it has open (also by two workstations at once), and that a money bill another bill
// wrote is undone only through that bill.
class TestMoneyBills : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Adding the backend rows here makes every test run once for each backend.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void payTypesPostAndUndo_data();
    void payTypesPostAndUndo();
    void checksBeforeSaving_data();
    void checksBeforeSaving();
    void importAndAutoAllot();
    void noBillIsSettledTwice();
    void twoWorkstationsSettleTheSameBill();
    void generatedMoneyBillsAreUndoneThroughTheirSource();
    void eachGeneratedMoneyBillIsWrittenAndTakenBack_data();
    void eachGeneratedMoneyBillIsWrittenAndTakenBack();
    void expenseEffects_data();
    void expenseEffects();
    void paidExpenseWhoseMoneyBillWasInvalided();
    // Only purchase and sales rows are used, for tests that differ by side alone.
    void orderPaymentInvalidedThenTheOrder_data() { sidesOnly(); }
    void orderPaymentInvalidedThenTheOrder();

private:
    // Adds the single "sales" column, with a purchase row and a sales row.
    static void sidesOnly()
    {
        QTest::addColumn<bool>("sales");
        QTest::newRow("purchase") << false;
        QTest::newRow("sales") << true;
    }
    const TradeSide &side(bool sales) const { return sales ? SalesSide() : PurchaseSide(); }
    // Opens a document of the kind on the test book, or on the given connection, without loading
    // any bill number.
    std::unique_ptr<BillDocument> open(const BillKind &kind, Connection *book = nullptr)
    {
        auto bill
            = std::make_unique<BillDocument>(book ? *book : *m_book, *m_registry, m_session, kind);
        bill->OpenBill();
        return bill;
    }
    // An audited receipt (delivery) of 10 kg of tea at `price`, type 1 or 2; its number.
    QString auditedGoodsBill(bool sales, double price, int type = 1, bool paid = false);
    // A new money bill of the partner and account with the pay type.
    std::unique_ptr<BillDocument> newMoneyBill(bool sales, int payType, double amount);
    // A line settling `bill` for `now` with `adjust`.
    static void settle(BillDocument &money, const QString &bill, double now, double adjust = 0);
    // A NULL or missing result converts to 0.
    double value(const QString &sql, const Params &params = {})
    {
        return m_book->scalar(sql, params).toDouble();
    }
    // Reads the payable or receivable of the only supplier or client seeded in init.
    double open(bool sales)
    {
        return value(sales ? "SELECT COALESCE(NeedRecive,0) FROM JBClient"
                           : "SELECT COALESCE(NeedPay,0) FROM JBSupplier");
    }
    // Reads the advance balance of the only partner on that side.
    double advance(bool sales)
    {
        return value(QString("SELECT COALESCE(AdvanceAmount,0) FROM %1")
                         .arg(sales ? "JBClient" : "JBSupplier"));
    }
    // The cash account is the only account row, and it starts at 1000.
    double account() { return value("SELECT Amount FROM JBAccountDetail"); }

    TestEnv m_env;
    ServerProfile m_profile;
    BookFixture m_fixture;
    // References into the fixture, so that these names always refer to the connections the fixture
    // opened most recently.
    std::unique_ptr<Connection> &m_registry = m_fixture.registry, &m_book = m_fixture.book;
    Session &m_session = m_fixture.session;
};

void TestMoneyBills::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    // Each test gets a newly opened book, so the seeded rows below start from the same figures
    // every time.
    QVERIFY(m_fixture.open(m_profile, "Money"));
    // The seeded codes are the ones the tests look up: s01, c01, w01, a01, tea and fr. Every
    // balance starts at 0 and the cash account at 1000.
    m_book->execBatch(
        "INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName, NeedPay) VALUES('S1', "
        "'s01', 'Tea Farm', 0);"
        "INSERT INTO JBClient(ClientNo, ClientCode, ClientName, NeedRecive) VALUES('C1', 'c01', "
        "'Tea House', 0);"
        "INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', 'w01', 'Main');"
        "INSERT INTO JBAccountDetail(AccSubjectNo, AccSubjectCode, AccSubjectName, BeginAmount, "
        "Amount) VALUES('A1', 'a01', 'Cash', 1000, 1000);"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, CostPrice, StopFlag, "
        "DiscountFlag) VALUES('G1', 'tea', 'Green tea', 'kg', 0, 0, 0);"
        "INSERT INTO JBExpense(ExpenseNo, ExpenseCode, ExpenseName) VALUES('E1', 'fr', "
        "'Freight');");
}

void TestMoneyBills::cleanup()
{
    m_fixture.close(m_profile);
}

QString TestMoneyBills::auditedGoodsBill(bool sales, double price, int type, bool paid)
{
    // A sales delivery needs stock, so sales tests first audit a purchase receipt.
    auto bill = open(sales ? SalesDeliveryKind() : PurchaseReceiptKind());
    bill->NewBill();
    // The lookup slot numbers used throughout are 1 for the supplier, 2 for the client, 3 for the
    // store and 4 for the account.
    bill->lookupCode(sales ? 2 : 1, sales ? "c01" : "s01");
    bill->lookupCode(3, "w01");
    // Type 2 is used as a return; see importAndAutoAllot.
    bill->setHeader("InOutTypeNo", type);
    const int row = bill->emptyLine();
    bill->enterGoodsText(row, "tea");
    bill->editLine(row, "Quantity", 10);
    bill->editLine(row, "Price", price);
    // Paid on the bill against account A1, so auditing the bill also writes a money bill for it.
    if (paid) {
        SetPaidOnBill(*bill, true);
        bill->setHeader("RePayType", "A1");
    }
    const QString why = bill->SaveBill();
    // The audit runs only when the save succeeded. Any failure text is logged, and an empty number
    // is returned so that callers' checks fail.
    const QString audit = why.isEmpty() ? bill->AuditBill() : why;
    if (!audit.isEmpty())
        qWarning() << audit;
    return audit.isEmpty() ? bill->strMTableIDValue : QString();
}

std::unique_ptr<BillDocument> TestMoneyBills::newMoneyBill(bool sales, int payType, double amount)
{
    // The money bill kind follows the side: a payment for purchases, a gathering for sales.
    auto money = open(MoneyBillKind(side(sales)));
    money->NewBill();
    money->lookupCode(sales ? 2 : 1, sales ? "c01" : "s01");
    SetPayType(*money, payType);
    // An account is looked up only for pay types that use one. The offset type 3 is saved without
    // one; see checksBeforeSaving.
    if (PayTypeHasAccount(payType))
        money->lookupCode(4, "a01");
    money->setHeader("Amount", amount);
    return money;
}

void TestMoneyBills::settle(BillDocument &money, const QString &bill, double now, double adjust)
{
    const int row = money.appendLine();
    // The link columns are set on a copy of the line and written back as a whole. NowCollated and
    // Adjust then go through editLine so that the document's own edit handling applies.
    BillLine l = money.line(row);
    SetLineValue(l, "PayOrderNo", bill);
    SetLineValue(l, "TableType", 1);
    money.setLine(row, l);
    money.editLine(row, "NowCollated", now);
    money.editLine(row, "Adjust", adjust);
}

void TestMoneyBills::payTypesPostAndUndo_data()
{
    QTest::addColumn<bool>("sales");
    QTest::addColumn<int>("payType");
    // The goods bill is 10 kg at 10, that is 100.
    QTest::addColumn<double>("open"); // after a goods bill of 100 and the money bill
    QTest::addColumn<double>("advance");
    QTest::addColumn<double>("account");
    QTest::addColumn<double>("settled"); // the goods bill's PayAmount + AdjustAmount
    // Types 1 and 3 settle the goods bill: 90 paid and 10 adjusted.
    QTest::newRow("account payable") << false << 1 << 0.0 << 0.0 << 910.0 << 100.0;
    QTest::newRow("advance payment") << false << 2 << 100.0 << 100.0 << 900.0 << 0.0;
    QTest::newRow("advance offsets payable") << false << 3 << 0.0 << -100.0 << 1000.0 << 100.0;
    // Moving payable into advance: 100 from the goods bill plus 100 gives 200, and the advance
    // becomes 100.
    QTest::newRow("payable to advance") << false << 4 << 200.0 << 100.0 << 1000.0 << 0.0;
    QTest::newRow("direct payment") << false << 5 << 0.0 << 0.0 << 900.0 << 0.0;
    QTest::newRow("account receivable") << true << 1 << 0.0 << 0.0 << 1090.0 << 100.0;
    QTest::newRow("advance gathering") << true << 2 << 100.0 << 100.0 << 1100.0 << 0.0;
    QTest::newRow("advance offsets receivable") << true << 3 << 0.0 << -100.0 << 1000.0 << 100.0;
    QTest::newRow("receivable to advance") << true << 4 << 200.0 << 100.0 << 1000.0 << 0.0;
    QTest::newRow("direct gathering") << true << 5 << 0.0 << 0.0 << 1100.0 << 0.0;
}

void TestMoneyBills::payTypesPostAndUndo()
{
    QFETCH(bool, sales);
    QFETCH(int, payType);
    QFETCH(double, open);
    QFETCH(double, advance);
    QFETCH(double, account);
    QFETCH(double, settled);
    // Stock of 10 kg is received first so that the delivery can be audited.
    if (sales) { // tea to deliver
        const QString stock = auditedGoodsBill(false, 5);
        QVERIFY(!stock.isEmpty());
    }
    const QString goods = auditedGoodsBill(sales, 10);
    QVERIFY(!goods.isEmpty());
    const TradeSide &sd = side(sales);
    // Reads the figures compared before and after: open balance, advance, account, and what the
    // goods bill has been settled by in the side's check table.
    const auto state = [&] {
        return QList<double> {this->open(sales), this->advance(sales), this->account(),
                              value(QString("SELECT COALESCE(PayAmount,0)+COALESCE(AdjustAmount,"
                                            "0) FROM %1 WHERE OrderNo=:n")
                                        .arg(sd.checkTable),
                                    {{"n", goods}})};
    };
    const QList<double> before = state();
    auto money = newMoneyBill(sales, payType, 100);
    if (PayTypeSettles(payType))
        settle(*money, goods, payType == 1 ? 90 : 100, payType == 1 ? 10 : 0);
    QCOMPARE(money->SaveBill(), QString());
    if (!PayTypeSettles(payType))
        QCOMPARE(value(QString("SELECT COUNT(*) FROM %1").arg(sd.moneyLineTable)), 0.0);
    QCOMPARE(money->AuditBill(), QString());
    const QList<double> after {open, advance, account, settled};
    QCOMPARE(state(), after);
    QCOMPARE(VerifyBook(*m_book), QStringList());
    if (PayTypeSettles(payType)) {
        // What was settled before this bill excludes the bill's own money, audited or not.
        QCOMPARE(money->ReopenBill(), QString());
        // On reopening, RealPayAmount counts only settlements made by other bills, so this bill's
        // own 100 does not show up as already paid.
        QCOMPARE(LineNumber(money->line(0), "RealPayAmount"), 0.0);
        QCOMPARE(LineNumber(money->line(0), "NowCollated") + LineNumber(money->line(0), "Adjust"),
                 100.0);
    }

    // The anti-audit must put every figure back exactly as it was before the money bill.
    QCOMPARE(money->UnAuditBill(), QString());
    QCOMPARE(state(), before);
    QCOMPARE(VerifyBook(*m_book), QStringList());

    // Invalidation gives everything back through a red copy of negative figures.
    QCOMPARE(money->AuditBill(), QString());
    const QString reversed = money->strMTableIDValue;
    QCOMPARE(money->RedBill(), QString());
    QVERIFY(money->isRed());
    QCOMPARE(money->header("Amount").toDouble(), -100.0);
    QCOMPARE(state(), before);
    QCOMPARE(VerifyBook(*m_book), QStringList());
    // The original bill is marked as having a red copy, and its anti-audit is then refused.
    QCOMPARE(money->OpenBill(reversed), QString());
    QVERIFY(money->hasRed());
    QVERIFY(!money->UnAuditBill().isEmpty());
}

void TestMoneyBills::checksBeforeSaving_data()
{
    QTest::addColumn<bool>("sales");
    QTest::addColumn<int>("payType");
    QTest::addColumn<QVariant>("amount");
    QTest::addColumn<bool>("account");
    QTest::addColumn<double>("line"); // settled on one line; 0: no line
    QTest::addColumn<QString>("message");
    // The texts differ by side, so each row expects the text of its own side.
    const MoneyBillTexts &p = MoneyBillTextsOf(PurchaseSide());
    const MoneyBillTexts &s = MoneyBillTextsOf(SalesSide());
    QTest::newRow("no account") << false << 1 << QVariant(50.0) << false << 50.0
                                << QString(p.noAccount);
    QTest::newRow("offset needs no account")
        << false << 3 << QVariant(50.0) << false << 50.0 << QString();
    QTest::newRow("no amount") << true << 1 << QVariant() << true << 50.0 << QString(s.noAmount);
    QTest::newRow("advance of 0") << false << 2 << QVariant(0.0) << true << 0.0
                                  << QString(p.noAmount);
    // With pay type 1 an amount of 0 is allowed, but the bill must have lines, so the check
    // reports that none were given.
    QTest::newRow("settling nets to 0")
        << false << 1 << QVariant(0.0) << true << 0.0 << QString(NoLinesMessage);
    QTest::newRow("no lines") << true << 3 << QVariant(50.0) << false << 0.0
                              << QString(NoLinesMessage);
    QTest::newRow("lines differ by a cent")
        << false << 1 << QVariant(50.0) << true << 49.99 << QString(p.notEqual);
    // 50.004 and 50 are the same money in cents, so no mismatch is reported.
    QTest::newRow("lines equal in cents")
        << true << 1 << QVariant(50.004) << true << 50.0 << QString();
}

void TestMoneyBills::checksBeforeSaving()
{
    QFETCH(bool, sales);
    QFETCH(int, payType);
    QFETCH(QVariant, amount);
    QFETCH(bool, account);
    QFETCH(double, line);
    QFETCH(QString, message);
    // Created with amount 0, then set from the row, so that an invalid QVariant can stand for no
    // amount at all.
    auto money = newMoneyBill(sales, payType, 0);
    money->setHeader("Amount", amount);
    if (!account)
        money->setHeader("RePayType", QVariant());
    if (line != 0)
        settle(*money, "ANY", line);
    QCOMPARE(money->CheckBill(), message);
}

void TestMoneyBills::importAndAutoAllot()
{
    const QString first = auditedGoodsBill(false, 10); // 100 due
    const QString second = auditedGoodsBill(false, 5); // 50 due
    // Type 2 at price 2 is a return of 20, which is due back the other way.
    const QString ret = auditedGoodsBill(false, 2, 2); // a return: 20 back
    const TradeSide &sd = PurchaseSide();
    auto money = open(PaymentKind());
    // Import is refused until the document is editing a new bill, and again until a partner is
    // chosen.
    QCOMPARE(CanImportOpenBills(*money, sd), QString(MoneyBillTextsOf(sd).importNotEditing));
    money->NewBill();
    QCOMPARE(CanImportOpenBills(*money, sd), QString(MoneyBillTextsOf(sd).importNoPartner));
    money->lookupCode(1, "s01");
    money->lookupCode(4, "a01");
    QCOMPARE(CanImportOpenBills(*money, sd), QString());
    DataSet rows;
    const BuiltCondition c = OpenBillsCondition(sd, "S1");
    // Fills the open-bill query for supplier S1 from its stored data SQL and the condition's
    // parameters.
    OpenDataSet(*m_book, rows, FillDataSql(GetDataSql(*m_book, OpenBillsDataNo(sd)), c.sql),
                c.params);
    QCOMPARE(rows.rowCount(), 3);
    money->appendLine(); // an empty line, as a window has
    // The empty line already on the bill is filled first, so the first imported bill takes
    // SerialNo 1.
    QCOMPARE(ImportOpenBills(*money, sd, rows, {0, 1, 2}), QStringList());
    QCOMPARE(LineNumber(money->line(0), "SerialNo"), 1.0);
    // The same bill again is skipped, with the hint.
    QCOMPARE(ImportOpenBills(*money, sd, rows, {1}),
             QStringList {QString(MoneyBillTextsOf(sd).imported).arg(second)});
    QCOMPARE(money->dtsDetail.rowCount(), 3);
    // The return counts negatively: 100 + 50 - 20 = 130.
    QCOMPARE(money->lineSum("Amount"), 100.0 + 50 - 20);

    // 120 goes to the first bill in full, the rest to the second; the return gets nothing.
    money->setHeader("Amount", 120);
    // Allotment runs in line order: 100 fully covers the first bill, the remaining 20 goes to the
    // second, and the return is left at 0.
    QCOMPARE(AutoAllot(*money, sd), QString());
    QCOMPARE(LineNumber(money->line(0), "NowCollated"), 100.0);
    QCOMPARE(LineNumber(money->line(1), "NowCollated"), 20.0);
    QCOMPARE(LineNumber(money->line(2), "NowCollated"), 0.0);
    QCOMPARE(money->SaveBill(), QString());
    QCOMPARE(money->AuditBill(), QString());
    QCOMPARE(value("SELECT PayAmount FROM CKJHCheck WHERE OrderNo=:n", {{"n", second}}), 20.0);
    // What is left open is offered, and nothing else.
    OpenDataSet(*m_book, rows, FillDataSql(GetDataSql(*m_book, OpenBillsDataNo(sd)), c.sql),
                c.params);
    // The first bill is fully settled and is no longer offered. The second shows 20 already paid,
    // and the return stays open at -20.
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(0, "PDOrderNo").toString(), second);
    QCOMPARE(rows.value(0, "RealPayAmount").toDouble(), 20.0);
    QCOMPARE(rows.value(1, "NeedPayAmount").toDouble(), -20.0);
    Q_UNUSED(first)
    Q_UNUSED(ret)
    auto empty = newMoneyBill(false, 1, 0);
    // Allotment needs a header amount to share out.
    QCOMPARE(AutoAllot(*empty, sd), QString(MoneyBillTextsOf(sd).allotNoAmount));
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestMoneyBills::noBillIsSettledTwice()
{
    const QString goods = auditedGoodsBill(false, 10);
    auto first = newMoneyBill(false, 1, 100);
    settle(*first, goods, 100);
    // Saving checks nothing against other bills; the limit on settling is enforced at audit.
    QCOMPARE(first->SaveBill(), QString());
    auto second = newMoneyBill(false, 1, 60);
    settle(*second, goods, 50, 10);
    QCOMPARE(second->SaveBill(), QString());
    QCOMPARE(first->AuditBill(), QString());
    // The second bill is refused because nothing is left open (0.00) for its 50 + 10 = 60.
    QCOMPARE(second->AuditBill(), QString(OverSettledMessage).arg(goods, "0.00", "60.00"));
    QVERIFY(!second->isAudited());
    // Settled the wrong way round: a receipt is not paid back by negative lines.
    QCOMPARE(first->UnAuditBill(), QString());
    auto wrongWay = newMoneyBill(false, 1, -10);
    settle(*wrongWay, goods, -10);
    QCOMPARE(wrongWay->SaveBill(), QString());
    // With 100 open again, a negative settlement is refused as well: a receipt cannot be settled
    // below zero.
    QCOMPARE(wrongWay->AuditBill(), QString(OverSettledMessage).arg(goods, "100.00", "-10.00"));
    // Once the first bill has been anti-audited, the second bill's 60 fits into the 100 that is
    // open.
    QCOMPARE(second->AuditBill(), QString());
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestMoneyBills::twoWorkstationsSettleTheSameBill()
{
    const QString goods = auditedGoodsBill(false, 10);
    QStringList numbers;
    // Both bills settle the whole 100 and save without conflict; only one of them can then be
    // audited.
    for (int i = 0; i < 2; ++i) {
        auto money = newMoneyBill(false, 1, 100);
        settle(*money, goods, 100);
        QCOMPARE(money->SaveBill(), QString());
        numbers << money->strMTableIDValue;
    }
    QStringList answers;
    QMutex lock;
    const auto workstation = [&](int id) {
        // Each thread opens connections under its own names and uses its own copy of the session.
        Connection book(QStringLiteral("Ws%1").arg(id)),
            registry(QStringLiteral("WsReg%1").arg(id));
        book.open(m_profile, "Money");
        registry.open(m_profile, "MSDB");
        Session session = m_session;
        BillDocument money(book, registry, session, PaymentKind());
        QString why = money.OpenBill(numbers[id]);
        if (why.isEmpty())
            why = money.AuditBill();
        // The two answers are collected under the mutex because both threads append to the same
        // list.
        QMutexLocker locked(&lock);
        answers << why;
    };
    QThread *a = QThread::create(workstation, 0);
    QThread *b = QThread::create(workstation, 1);
    a->start();
    b->start();
    QVERIFY(a->wait(60000));
    QVERIFY(b->wait(60000));
    delete a;
    delete b;
    // Sorting puts the empty success text first, whichever thread won the race.
    answers.sort();
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers.first(), QString());
    QCOMPARE(answers.last(), QString(OverSettledMessage).arg(goods, "0.00", "100.00"));
    // Exactly one money bill was audited, and the goods bill's paid amount stays at 100.
    QCOMPARE(value("SELECT COUNT(*) FROM JHPay WHERE CheckFlag=1"), 1.0);
    QCOMPARE(value("SELECT PayAmount FROM CKJHCheck"), 100.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestMoneyBills::generatedMoneyBillsAreUndoneThroughTheirSource()
{
    const TradeSide &sd = PurchaseSide();
    const MoneyBillTexts &t = MoneyBillTextsOf(sd);
    // A receipt paid on the bill, an order's advance, a paid expense.
    const QString receipt = auditedGoodsBill(false, 10, 1, true);
    auto order = open(PurchaseOrderKind());
    order->NewBill();
    order->lookupCode(1, "s01");
    const int row = order->emptyLine();
    order->enterGoodsText(row, "tea");
    order->editLine(row, "Quantity", 1);
    order->editLine(row, "Price", 5);
    // Settlement type 2 with a PreAmount of 20 paid from account a01 makes the order's audit write
    // a money bill.
    SetSettlement(*order, 2);
    order->setHeader("PreAmount", 20);
    order->lookupCode(4, "a01");
    QCOMPARE(order->SaveBill(), QString());
    QCOMPARE(order->AuditBill(), QString());
    auto expense = open(PurchaseExpenseKind());
    expense->NewBill();
    expense->lookupCode(1, "s01");
    QVERIFY(SetExpenseItem(*expense, expense->emptyLine(), "fr"));
    SetExpenseAmount(*expense, 0, 15);
    SetPaidOnBill(*expense, true);
    expense->lookupCode(4, "a01");
    QCOMPARE(expense->SaveBill(), QString());
    QCOMPARE(expense->AuditBill(), QString());
    // Pairs each source bill with the text its money bill gives when someone tries to anti-audit
    // it directly.
    const struct
    {
        QString source;
        const char *refusal;
    } generated[] = {{receipt, t.fromBill},
                     {order->strMTableIDValue, t.fromOrder},
                     {expense->strMTableIDValue, t.fromExpense}};
    for (const auto &g : generated) {
        const QString number
            = m_book->scalar("SELECT OrderNo FROM JHPay WHERE BillOrderNo=:b", {{"b", g.source}})
                  .toString();
        QVERIFY2(!number.isEmpty(), qPrintable(g.source));
        auto money = open(PaymentKind());
        QCOMPARE(money->OpenBill(number), QString());
        // The anti-audit of a generated money bill is refused in the money window, with a text
        // naming the kind of bill it came from.
        QCOMPARE(money->UnAuditBill(), QString(g.refusal));
    }
    // The receipt's payment may be invalidated here: the receipt is open again, and its own
    // reversal then moves only the payable.
    const QString payment
        = m_book->scalar("SELECT OrderNo FROM JHPay WHERE BillOrderNo=:b", {{"b", receipt}})
              .toString();
    auto money = open(PaymentKind());
    QCOMPARE(money->OpenBill(payment), QString());
    // Reversing a receipt's payment is allowed and reopens the receipt's settlement to 0.
    QCOMPARE(money->RedBill(), QString());
    QCOMPARE(value("SELECT PayAmount FROM CKJHCheck WHERE OrderNo=:n", {{"n", receipt}}), 0.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
    auto goods = open(PurchaseReceiptKind());
    QCOMPARE(goods->OpenBill(receipt), QString());
    QCOMPARE(goods->RedBill(), QString());
    // Reversing the receipt after its payment was already reversed writes no further money bill.
    QCOMPARE(value("SELECT COUNT(*) FROM JHPay"), 4.0); // three generated, one red: no more
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestMoneyBills::eachGeneratedMoneyBillIsWrittenAndTakenBack_data()
{
    QTest::addColumn<int>("source");
    // The account after the source bill's audit or reversal: it started at 1000.
    QTest::addColumn<double>("account"); // once the money bill is written
    QTest::addColumn<bool>("undone"); // by the anti-audit of the bill that wrote it
    // A receipt paid on itself is settled: its anti-audit is refused as any paid bill's.
    QTest::newRow("receipt paid on the bill") << 0 << 1000.0 - 100 << false;
    QTest::newRow("order settled in money") << 1 << 1000.0 - 20 << true;
    QTest::newRow("expense paid on the bill") << 2 << 1000.0 - 15 << true;
    // A red copy cannot be anti-audited: its money bill stands, and gives the account back.
    QTest::newRow("red copy of a paid receipt") << 3 << 1000.0 << false;
    QTest::newRow("red copy of an order settled in money") << 4 << 1000.0 << false;
    // Its payment reversed on its own, the receipt is open again: its anti-audit leaves the
    // reversed payment as its red copy left it, and moves the account no further.
    QTest::newRow("receipt whose payment was reversed") << 5 << 1000.0 << true;
}

// The five places an audit or a reversal writes a money bill: each writes one audited bill
// linked to its source, moves the account and the balances as verify adds them up, and the
// anti-audit of its source takes it back whole.
void TestMoneyBills::eachGeneratedMoneyBillIsWrittenAndTakenBack()
{
    QFETCH(int, source);
    QFETCH(double, account);
    QFETCH(bool, undone);
    std::unique_ptr<BillDocument> bill;
    // At this point the book holds only the receipt's own payment, so the unfiltered query below
    // finds it.
    if (source == 0 || source == 3 || source == 5) {
        bill = open(PurchaseReceiptKind());
        QCOMPARE(bill->OpenBill(auditedGoodsBill(false, 10, 1, true)), QString());
        if (source == 5) {
            auto payment = open(PaymentKind());
            QCOMPARE(payment->OpenBill(m_book->scalar("SELECT OrderNo FROM JHPay").toString()),
                     QString());
            QCOMPARE(payment->RedBill(), QString());
            // The receipt is reloaded so that the document sees the reversal made through the
            // other document.
            QCOMPARE(bill->ReopenBill(), QString());
        }
    } else if (source == 1 || source == 4) {
        bill = open(PurchaseOrderKind());
        bill->NewBill();
        bill->lookupCode(1, "s01");
        const int row = bill->emptyLine();
        bill->enterGoodsText(row, "tea");
        bill->editLine(row, "Quantity", 1);
        bill->editLine(row, "Price", 5);
        QCOMPARE(SetSettlement(*bill, 2), QString());
        bill->setHeader("PreAmount", 20);
        bill->lookupCode(4, "a01");
        QCOMPARE(bill->SaveBill(), QString());
        QCOMPARE(bill->AuditBill(), QString());
    } else {
        bill = open(PurchaseExpenseKind());
        bill->NewBill();
        bill->lookupCode(1, "s01");
        QVERIFY(SetExpenseItem(*bill, bill->emptyLine(), "fr"));
        SetExpenseAmount(*bill, 0, 15);
        QCOMPARE(SetPaidOnBill(*bill, true), QString());
        bill->lookupCode(4, "a01");
        QCOMPARE(bill->SaveBill(), QString());
        QCOMPARE(bill->AuditBill(), QString());
    }
    if (source == 3 || source == 4)
        QCOMPARE(bill->RedBill(), QString()); // the red copy is shown
    const QString generator = bill->strMTableIDValue;
    const QString money
        = m_book
              ->scalar("SELECT OrderNo FROM JHPay WHERE BillOrderNo=:b AND RedFlag=0",
                       {{"b", generator}})
              .toString();
    QVERIFY2(!money.isEmpty(), qPrintable(generator));
    // Every generated money bill is stored already audited.
    QCOMPARE(value("SELECT CheckFlag FROM JHPay WHERE OrderNo=:m", {{"m", money}}), 1.0);
    QCOMPARE(value("SELECT Amount FROM JBAccountDetail"), account);
    QCOMPARE(VerifyBook(*m_book), QStringList());
    // Rows whose source cannot be anti-audited stop here.
    if (!undone)
        return;
    QCOMPARE(bill->UnAuditBill(), QString());
    // Source 5 keeps the reversed payment and its red copy, so only the balances are checked.
    if (source != 5) {
        QCOMPARE(value("SELECT COUNT(*) FROM JHPay"), 0.0);
        QCOMPARE(value("SELECT COUNT(*) FROM JHPayDetail"), 0.0);
    }
    QCOMPARE(value("SELECT Amount FROM JBAccountDetail"), 1000.0);
    QCOMPARE(open(false), 0.0);
    QCOMPARE(advance(false), 0.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestMoneyBills::expenseEffects_data()
{
    QTest::addColumn<bool>("sales");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("paid");
    // The expense amount is 40.
    QTest::addColumn<double>("open"); // after an expense of 40
    QTest::addColumn<double>("account");
    // Type 1 adds 40 to what is owed to the supplier and type 2 takes 40 off. When paid on the
    // bill, the balance stays 0 and the account moves by 40 instead.
    QTest::newRow("supplier paid for us") << false << 1 << false << 40.0 << 1000.0;
    QTest::newRow("we paid for supplier") << false << 2 << false << -40.0 << 1000.0;
    QTest::newRow("supplier paid for us, paid") << false << 1 << true << 0.0 << 960.0;
    QTest::newRow("we paid for supplier, paid") << false << 2 << true << 0.0 << 1040.0;
    // Type 3 touches neither the balance nor the account, and writes no money bill; see the count
    // after audit.
    QTest::newRow("own cost, paid") << false << 3 << true << 0.0 << 1000.0;
    QTest::newRow("client paid for us") << true << 1 << false << -40.0 << 1000.0;
    QTest::newRow("we paid for client") << true << 2 << false << 40.0 << 1000.0;
    QTest::newRow("client paid for us, gathered") << true << 1 << true << 0.0 << 960.0;
    QTest::newRow("we paid for client, gathered") << true << 2 << true << 0.0 << 1040.0;
}

void TestMoneyBills::expenseEffects()
{
    QFETCH(bool, sales);
    QFETCH(int, type);
    QFETCH(bool, paid);
    QFETCH(double, open);
    QFETCH(double, account);
    const TradeSide &sd = side(sales);
    auto expense = this->open(ExpenseKind(sd));
    QCOMPARE(expense->NewBill(), QString());
    expense->lookupCode(sales ? 2 : 1, sales ? "c01" : "s01");
    // The type is given by its text; the trailing spaces test that such text is still accepted.
    expense->setHeader("ExpenseType", QString(ExpenseTextsOf(sd).types[type - 1]) + "  ");
    QVERIFY(SetExpenseItem(*expense, expense->emptyLine(), "fr"));
    // Of the two lines, only the one with an expense item counts: the bill's Amount is 40 and a
    // single detail row is saved.
    SetExpenseAmount(*expense, 0, 40);
    expense->appendLine(); // a line without an item is neither saved nor counted
    if (paid) {
        QCOMPARE(SetPaidOnBill(*expense, true), QString());
        // A paid expense cannot be saved without an account; the account is then looked up and the
        // save is retried.
        QCOMPARE(expense->SaveBill(), QString(ExpenseTextsOf(sd).noAccount));
        expense->lookupCode(4, "a01");
    }
    QCOMPARE(expense->SaveBill(), QString());
    QCOMPARE(expense->header("Amount").toDouble(), 40.0);
    QCOMPARE(value(QString("SELECT COUNT(*) FROM %1Detail").arg(sd.expenseTable)), 1.0);
    QCOMPARE(expense->AuditBill(), QString());
    QCOMPARE(this->open(sales), open);
    QCOMPARE(this->account(), account);
    QCOMPARE(value(QString("SELECT COUNT(*) FROM %1").arg(sd.moneyTable)),
             paid && type != 3 ? 1.0 : 0.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());

    QCOMPARE(expense->UnAuditBill(), QString());
    QCOMPARE(this->open(sales), 0.0);
    QCOMPARE(this->account(), 1000.0);
    QCOMPARE(value(QString("SELECT COUNT(*) FROM %1").arg(sd.moneyTable)), 0.0);
    // The anti-audit also clears the bill's link to its money bill and its paid amount.
    QCOMPARE(expense->header(sd.moneyLink).toString(), QString());
    QCOMPARE(expense->header("PayAmount").toDouble(), 0.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());

    // An audited expense can also be reversed by a red copy, which leaves the balances as they
    // were.
    QCOMPARE(expense->AuditBill(), QString());
    QCOMPARE(expense->RedBill(), QString());
    QCOMPARE(this->open(sales), 0.0);
    QCOMPARE(this->account(), 1000.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestMoneyBills::paidExpenseWhoseMoneyBillWasInvalided()
{
    const TradeSide &sd = PurchaseSide();
    auto expense = open(PurchaseExpenseKind());
    expense->NewBill();
    expense->lookupCode(1, "s01");
    QVERIFY(SetExpenseItem(*expense, expense->emptyLine(), "fr"));
    SetExpenseAmount(*expense, 0, 40);
    SetPaidOnBill(*expense, true);
    expense->lookupCode(4, "a01");
    QCOMPARE(expense->SaveBill(), QString());
    QCOMPARE(expense->AuditBill(), QString());
    auto money = open(PaymentKind());
    // The expense's header names the money bill its audit wrote.
    QCOMPARE(money->OpenBill(expense->header("JHPayOrderNo").toString()), QString());
    QCOMPARE(money->RedBill(), QString());
    QCOMPARE(account(), 1000.0);
    // Reversing that money bill gives back the 40 to the account and leaves the supplier owed 40
    // again.
    QCOMPARE(open(false), 40.0); // the supplier is owed again
    QCOMPARE(VerifyBook(*m_book), QStringList());
    // The account went back with the money bill: the expense's anti-audit would move it again.
    QCOMPARE(expense->UnAuditBill(), QString(ExpenseTextsOf(sd).moneyInvalided));
    QCOMPARE(expense->RedBill(), QString());
    QCOMPARE(account(), 1000.0);
    QCOMPARE(open(false), 0.0);
    // The generated money bill and its red copy; the expense's red reversal writes none of its
    // own.
    QCOMPARE(value("SELECT COUNT(*) FROM JHPay"), 2.0); // no second reversing money bill
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestMoneyBills::orderPaymentInvalidedThenTheOrder()
{
    // An order settled in goods and money; its money bill is invalidated in the money window;
    // the order can then no longer be anti-audited, but its own reversal leaves every balance
    // as it was.
    QFETCH(bool, sales);
    const TradeSide &sd = side(sales);
    if (sales)
        QVERIFY(!auditedGoodsBill(false, 5).isEmpty());
    const QList<double> before {open(sales), account()};
    auto order = open(sales ? SalesOrderKind() : PurchaseOrderKind());
    order->NewBill();
    order->lookupCode(sales ? 2 : 1, sales ? "c01" : "s01");
    order->lookupCode(3, "w01");
    const int row = order->emptyLine();
    order->enterGoodsText(row, "tea");
    // 4 kg at 9 makes an order of 36. Settlement type 3 with account a01 makes the order's audit
    // write a money bill.
    order->editLine(row, "Quantity", 4);
    order->editLine(row, "Price", 9);
    QCOMPARE(SetSettlement(*order, 3), QString());
    order->lookupCode(4, "a01");
    QCOMPARE(order->SaveBill(), QString());
    QCOMPARE(order->AuditBill(), QString());
    auto money = open(MoneyBillKind(sd));
    // The money bill's number is read from the order header column named after the side's money
    // table.
    QCOMPARE(money->OpenBill(order->header(sd.moneyTable + "OrderNO").toString()), QString());
    QCOMPARE(money->UnAuditBill(), QString(MoneyBillTextsOf(sd).fromOrder));
    QCOMPARE(money->RedBill(), QString());
    QCOMPARE(VerifyBook(*m_book), QStringList());
    // Once its money bill has been reversed, the order can no longer be anti-audited, though it
    // can still be reversed.
    QCOMPARE(order->UnAuditBill(), QString(GeneratedInvalidedMessage));
    QCOMPARE(order->RedBill(), QString());
    // After the order's reversal, the balance and the account are what they were before the order.
    QCOMPARE((QList<double> {open(sales), account()}), before);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestMoneyBills)
#include "tst_moneybills.moc"
