#include "bills/billdocument.h"
#include "bills/billline.h"
#include "bills/purchase_sales/billfile.h"
#include "bills/purchase_sales/checkbill.h"
#include "bills/purchase_sales/moneybill.h"
#include "bills/purchase_sales/takeover.h"
#include "core/bookverify.h"
#include "core/session.h"
#include "shell/accountbook.h"
#include "support/bookfixture.h"

#include <QTest>

using namespace vorta;
using namespace vorta::test;

// What a file's bill becomes, line by line, and the message of every way a file can be wrong.
// The whole story through vortactl is in tst_vortactl.
class TestBillFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void oneBill_data();
    void oneBill();
    void moneyAndExpenseBills();

private:
    TestEnv m_env;
    ServerProfile m_profile;
    BookFixture m_fixture;
    std::unique_ptr<Connection> &m_registry = m_fixture.registry, &m_book = m_fixture.book;
    Session &m_session = m_fixture.session;
};

void TestBillFile::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    QVERIFY(m_fixture.open(m_profile, "File"));
    m_book->execBatch(
        "INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName) VALUES('S1', 's01', "
        "'Tea Farm');"
        "INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', 'w01', 'Main');"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, BigUnit, BigUnitQty, "
        "BarCode, BRefPrice, CostPrice, StopFlag, DiscountFlag) VALUES('G1', 'tea', 'Green tea', "
        "'kg', 'box', 5, '690001', 7.5, 0, 0, 0);"
        "INSERT INTO JBGoodsBarCode(GoodsNo, BarCode, UnitType) VALUES('G1', '690005', 2);"
        "INSERT INTO JHOrder(OrderNo, SupplierNo, CheckFlag) VALUES('PENDING', 'S1', 0);"
        "INSERT INTO JHOrderDetail(OrderNo, SerialNo, GoodsNo, Quantity, Price) VALUES"
        "('PENDING', 1, 'G1', 3, 5);");
}

void TestBillFile::cleanup()
{
    m_fixture.close(m_profile);
}

void TestBillFile::oneBill_data()
{
    QTest::addColumn<QString>("bill"); // the bill's keys besides ref, kind and the header
    QTest::addColumn<QString>("error"); // a part of the refusal; empty: entered
    QTest::addColumn<double>("quantity"); // of the stored line, in base units
    QTest::addColumn<double>("price"); // per base unit; -1: the window's proposal
    const auto row = [](const char *name, const char *bill, const char *error, double quantity = 0,
                        double price = 0) {
        QTest::newRow(name) << QString(bill) << QString(error) << quantity << price;
    };
    row("goods by code, price proposed", R"("lines": [{"GoodsCode": "tea", "Quantity": 2}])", "", 2,
        -1);
    row("packing bar code counts in boxes", R"("lines": [{"BarCode": "690005", "Quantity": 1,
        "Price": 30}])",
        "", 5, 6);
    row("unit and price per unit", R"("lines": [{"GoodsCode": "tea", "Unit": "box",
        "Quantity": 2, "Price": 30}])",
        "", 10, 6);
    row("unknown goods", R"("lines": [{"GoodsCode": "coffee", "Quantity": 1}])",
        "line 1: \"coffee\" is not the code of any goods");
    row("unknown bar code", R"("lines": [{"BarCode": "999", "Quantity": 1}])",
        BarCodeNotFoundMessage);
    row("unknown unit", R"("lines": [{"GoodsCode": "tea", "Unit": "crate", "Quantity": 1}])",
        "line 1: ");
    row("quantity 0", R"("lines": [{"GoodsCode": "tea", "Quantity": 0}])", QuantityZeroMessage);
    row("no quantity", R"("lines": [{"GoodsCode": "tea"}])", "the line has no Quantity");
    row("two ways to the goods", R"("lines": [{"GoodsCode": "tea", "BarCode": "690001",
        "Quantity": 1}])",
        "one of GoodsCode, BarCode or from");
    row("misspelt line key", R"("lines": [{"GoodsCode": "tea", "Qty": 1}])",
        "Qty is not a line key");
    row("misspelt header column",
        R"("header": {"Amount": 5}, "lines": [{"GoodsCode": "tea", "Quantity": 1}])",
        "Amount is not a header column");
    row("settlement of orders on a receipt",
        R"("header": {"SettleTypeFlag": 1}, "lines": [{"GoodsCode": "tea", "Quantity": 1}])",
        "SettleTypeFlag belongs to orders");
    row("bad date",
        R"("header": {"OrderDate": "14.12.2026"}, "lines": [{"GoodsCode": "tea", "Quantity": 1}])",
        "OrderDate is not a date");
    row("settles on a goods bill",
        R"("settles": "@X", "lines": [{"GoodsCode": "tea", "Quantity": 1}])",
        "a CKJHCheck settles no bills");
    row("from without a line", R"("lines": [{"from": "@PENDING"}])", "from must read");
    row("from an unaudited order", R"("lines": [{"from": "@PENDING#1"}])",
        "Bill PENDING is not an audited, open bill");
    row("from with its own price", R"("lines": [{"from": "@PENDING#1", "Price": 2}])",
        "keeps its source's unit and price");
    row("paid without an account",
        R"("header": {"CollateType": 1}, "lines": [{"GoodsCode": "tea", "Quantity": 1}])",
        NoPayAccountMessage);
}

void TestBillFile::oneBill()
{
    QFETCH(QString, bill);
    QFETCH(QString, error);
    QFETCH(double, quantity);
    QFETCH(double, price);
    QString json
        = QString(R"({"bills": [{"ref": "B-1", "kind": "CKJHCheck", )") + bill + QString("}]}");
    // The partner and warehouse go into every header.
    if (json.contains("\"header\": {"))
        json.replace("\"header\": {", R"("header": {"SupplierNo": "s01", "StoreNo": "w01", )");
    else
        json.replace(R"("kind": "CKJHCheck", )",
                     R"("kind": "CKJHCheck", "header": {"SupplierNo": "s01", "StoreNo": "w01"}, )");
    QStringList entered;
    const QString why
        = ImportBillFile(*m_book, *m_registry, m_session, json.toUtf8(), false,
                         [&](const FileBillResult &r) { entered << r.ref + "=" + r.number; });
    if (!error.isEmpty()) {
        QVERIFY2(why.startsWith("bill 1 (ref \"B-1\"): ") && why.contains(error), qPrintable(why));
        QCOMPARE(m_book->scalar("SELECT COUNT(*) FROM CKJHCheck").toInt(), 0);
        QCOMPARE(m_book->scalar("SELECT COUNT(*) FROM XTBillRef").toInt(), 0);
        return;
    }
    QCOMPARE(why, QString());
    QCOMPARE(entered.size(), 1);
    const QString number
        = m_book->scalar("SELECT OrderNo FROM XTBillRef WHERE RefNo='B-1'").toString();
    QCOMPARE(entered.first(), "B-1=" + number);
    QCOMPARE(m_book->scalar("SELECT Quantity FROM CKJHCheckDetail").toDouble(), quantity);
    if (price < 0) { // what the window proposes for the same goods
        BillDocument window(*m_book, *m_registry, m_session, PurchaseReceiptKind());
        window.OpenBill();
        window.NewBill();
        window.lookupCode(1, "s01");
        const int r = window.emptyLine();
        QVERIFY(window.enterGoodsText(r, "tea"));
        price = LineNumber(window.line(r), "Price");
        QVERIFY(price > 0);
    }
    QCOMPARE(m_book->scalar("SELECT Price FROM CKJHCheckDetail").toDouble(), price);
}

void TestBillFile::moneyAndExpenseBills()
{
    m_book->execBatch(
        "INSERT INTO JBAccountDetail(AccSubjectNo, AccSubjectCode, AccSubjectName, BeginAmount, "
        "Amount) VALUES('A1', 'a01', 'Cash', 1000, 1000);"
        "INSERT INTO JBExpense(ExpenseNo, ExpenseCode, ExpenseName) VALUES('E1', 'fr', "
        "'Freight');"
        "UPDATE JBSupplier SET NeedPay=0, AdvanceAmount=0;");
    const QByteArray json = R"({"bills": [
        {"ref": "R-1", "kind": "CKJHCheck", "header": {"SupplierNo": "s01", "StoreNo": "w01"},
         "lines": [{"GoodsCode": "tea", "Quantity": 10, "Price": 8}]},
        {"ref": "P-1", "kind": "JHPay", "header": {"SupplierNo": "s01", "RePayType": "a01"},
         "lines": [{"settles": "@R-1", "NowCollated": 75, "Adjust": 5}]},
        {"ref": "P-2", "kind": "JHPay", "header": {"SupplierNo": "s01", "PayType": 2,
         "RePayType": "a01", "Amount": 30}},
        {"ref": "X-1", "kind": "JHExpense", "header": {"SupplierNo": "s01", "ExpenseType": 1,
         "CollateType": 1, "RePayType": "a01"},
         "lines": [{"ExpenseCode": "fr", "Amount": 12.5, "Memo": "lorry"}]}]})";
    QStringList entered;
    const auto run = [&](const QByteArray &file) {
        entered.clear();
        return ImportBillFile(*m_book, *m_registry, m_session, file, true,
                              [&](const FileBillResult &r) {
                                  entered << r.ref + (r.alreadyEntered ? "=again" : "");
                              });
    };
    QCOMPARE(run(json), QString());
    QCOMPARE(entered, (QStringList {"R-1", "P-1", "P-2", "X-1"}));
    const auto number = [&](const char *sql) {
        return m_book->scalar(sql).toDouble();
    };
    QCOMPARE(number("SELECT PayAmount + AdjustAmount FROM CKJHCheck"), 80.0);
    QCOMPARE(number("SELECT Amount FROM JHPay WHERE PayType=1 AND BillOrderNo IS NULL"), 80.0);
    QCOMPARE(number("SELECT NeedPay FROM JBSupplier"), 0.0);
    QCOMPARE(number("SELECT AdvanceAmount FROM JBSupplier"), 30.0);
    QCOMPARE(number("SELECT Amount FROM JBAccountDetail"), 1000.0 - 75 - 30 - 12.5);
    QCOMPARE(number("SELECT COUNT(*) FROM JHExpenseDetail WHERE Memo='lorry'"), 1.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
    QCOMPARE(run(json), QString());
    QCOMPARE(entered, (QStringList {"R-1=again", "P-1=again", "P-2=again", "X-1=again"}));

    // A bill settled in full already is open no more.
    const QString again = run(R"({"bills": [{"ref": "P-3", "kind": "JHPay",
        "header": {"SupplierNo": "s01", "RePayType": "a01"}, "settles": "@R-1"}]})");
    const QString receipt = m_book->scalar("SELECT OrderNo FROM CKJHCheck").toString();
    QCOMPARE(again, "bill 1 (ref \"P-3\"): line 1: " + QString(NotSettleableMessage).arg(receipt));
    const QString wrong = run(R"({"bills": [{"ref": "P-4", "kind": "JHPay",
        "header": {"SupplierNo": "s01", "PayType": 4, "Amount": 5}, "settles": "@R-1"}]})");
    QVERIFY2(wrong.contains(NoLinesForTypeMessage), qPrintable(wrong));
}

QTEST_GUILESS_MAIN(TestBillFile)
#include "tst_billfile.moc"
