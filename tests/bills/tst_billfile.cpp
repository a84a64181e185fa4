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

// The book passes verify; the differences are shown when it does not.
#define VERIFY_BOOK_SOUND(book)                                                                    \
    do {                                                                                           \
        const QStringList differences_ = VerifyBook(book);                                         \
        QVERIFY2(differences_.isEmpty(), qPrintable(differences_.join(QLatin1Char('\n'))));        \
    } while (false)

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
    void fileRefusals_data();
    void fileRefusals();
    void moneyAndExpenseBills();
    void takeOverFillsThePartner();
    void auditRunCompletesAKilledOne();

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
        "INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName) VALUES('S2', 's02', "
        "'Pottery');"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, StopFlag, DiscountFlag) "
        "VALUES('G2', 'cup', 'Cup', 'pc', 0, 1);"
        "INSERT INTO JBAccountDetail(AccSubjectNo, AccSubjectCode, AccSubjectName, BeginAmount, "
        "Amount) VALUES('A1', 'a01', 'Cash', 1000, 1000);"
        "INSERT INTO JBExpense(ExpenseNo, ExpenseCode, ExpenseName) VALUES('E1', 'fr', "
        "'Freight');"
        "INSERT INTO JHOrder(OrderNo, SupplierNo, CheckFlag) VALUES('PENDING', 'S1', 0);"
        "INSERT INTO JHOrderDetail(OrderNo, SerialNo, GoodsNo, Quantity, Price) VALUES"
        "('PENDING', 1, 'G1', 3, 5);"
        "INSERT INTO JHOrder(OrderNo, SupplierNo, StoreNo, CheckFlag, Amount) VALUES('AUDITED', "
        "'S1', 'W1', 1, 20);"
        "INSERT INTO JHOrderDetail(OrderNo, SerialNo, GoodsNo, Quantity, Price, Unit, UnitRate) "
        "VALUES('AUDITED', 1, 'G1', 4, 5, 'kg', 1);");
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
    // A price given is the original price; the discount applies to it and nothing proposed
    // replaces it, with or without a reference price.
    row("price given, discount applies to it",
        R"("lines": [{"GoodsCode": "tea", "Quantity": 3, "Price": 20, "Discount": 90}])", "", 3,
        18);
    row("price of goods without a reference price",
        R"("lines": [{"GoodsCode": "cup", "Quantity": 3, "Price": 20}])", "", 3, 20);
    // Figures that are not finite or leave the bound, and quantities that move nothing.
    row("price of 1e308", R"("lines": [{"GoodsCode": "tea", "Quantity": 1, "Price": 1e308}])",
        "line 1: Price \"1e+308\" is not a finite number below 10^12");
    row("quantity beyond the bound", R"("lines": [{"GoodsCode": "tea", "Quantity": 1e12}])",
        "line 1: Quantity \"1000000000000\" is not a finite number below 10^12");
    row("amount beyond the bound",
        R"("lines": [{"GoodsCode": "tea", "Quantity": 1000000, "Price": 10000000}])",
        "line 1: The line's Amount would become 10000000000000, outside the bound of 10^12.");
    row("quantity below the step", R"("lines": [{"GoodsCode": "tea", "Quantity": 4e-7}])",
        "line 1: The quantity 3.9999999999999998e-07 is below the smallest step");
    row("negative price", R"("lines": [{"GoodsCode": "tea", "Quantity": 1, "Price": -2}])",
        "line 1: Price must not be negative");
    row("tax rate over 100", R"("lines": [{"GoodsCode": "tea", "Quantity": 1, "TaxRate": 101}])",
        "line 1: TaxRate must be from 0 to 100");
    row("discount on goods that take none",
        R"("lines": [{"GoodsCode": "cup", "Quantity": 1, "Price": 4, "Discount": 90}])",
        NoDiscountMessage);
    row("date with trailing text",
        R"("header": {"OrderDate": "2026-12-01'; DROP TABLE JBGoods; --"},
        "lines": [{"GoodsCode": "tea", "Quantity": 1}])",
        "OrderDate is not a date");
    row("memo given as an object",
        R"("header": {"Memo": {"text": "x"}}, "lines": [{"GoodsCode": "tea", "Quantity": 1}])",
        "Memo must be text");
    row("NUL in a memo", R"("lines": [{"GoodsCode": "tea", "Quantity": 1, "Memo": "a\u0000b"}])",
        "line 1: Memo contains a NUL character");
    row("code given as a number", R"("lines": [{"GoodsCode": 7, "Quantity": 1}])",
        "line 1: GoodsCode must be text, not 7");
    row("take-over of another supplier's order",
        R"("header": {"SupplierNo": "s02"}, "lines": [{"from": "@AUDITED#1"}])",
        "line 1: Bill AUDITED is another partner's");
}

void TestBillFile::oneBill()
{
    QFETCH(QString, bill);
    QFETCH(QString, error);
    QFETCH(double, quantity);
    QFETCH(double, price);
    QString json
        = QString(R"({"bills": [{"ref": "B-1", "kind": "CKJHCheck", )") + bill + QString("}]}");
    // The partner and warehouse go into every header that does not name its own.
    if (json.contains("\"header\": {\"SupplierNo\""))
        json.replace("\"header\": {", R"("header": {"StoreNo": "w01", )");
    else if (json.contains("\"header\": {"))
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

void TestBillFile::fileRefusals_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error"); // the whole refusal, or its start when it ends in "…"
    const auto row = [](const char *name, const char *file, const char *error) {
        QTest::newRow(name) << QString(file) << QString(error);
    };
    const char *receipt = R"("kind": "CKJHCheck", "header": {"SupplierNo": "s01",
        "StoreNo": "w01"}, "lines": [{"GoodsCode": "tea", "Quantity": 1}])";
    const auto withRef = [receipt](const char *ref) {
        return QString(R"({"bills": [{"ref": %1, %2}]})").arg(ref, receipt).toUtf8();
    };
    QTest::newRow("ref longer than 100")
        << QString(withRef(('"' + QByteArray(101, 'x') + '"').constData()))
        << "bill 1: the ref is longer than 100 characters";
    QTest::newRow("ref with a tab")
        << QString(withRef(R"("A	B")")) << "bill 1: the ref contains a control character…";
    QTest::newRow("ref with a line break") << QString(withRef(R"("A
B")")) << "bill 1: the ref contains a control character…";
    QTest::newRow("ref given as a number")
        << QString(withRef("5")) << "bill 1: ref must be text, not 5";
    QTest::newRow("ref that is a bill's number")
        << QString(withRef(R"("PENDING")"))
        << "bill 1 (ref \"PENDING\"): the ref \"PENDING\" is the number of a bill already in "
           "the book";
    row("unknown top-level key", R"({"bills": [], "sender": "shop"})",
        "sender is not a key of the file: it holds \"bills\" only.");
    row("a bill that is no object", R"({"bills": [5]})", "bill 1: a bill must be an object");
    row("lines that are no list",
        R"({"bills": [{"ref": "A", "kind": "CKJHCheck", "lines": {"GoodsCode": "tea"}}]})",
        "bill 1 (ref \"A\"): lines must be a list");
    row("a header that is no object",
        R"({"bills": [{"ref": "A", "kind": "CKJHCheck", "header": "w01"}]})",
        "bill 1 (ref \"A\"): header must be an object");
    row("a key twice in a bill", R"({"bills": [{"ref": "A", "ref": "B", "kind": "CKJHCheck"}]})",
        "bill 1: the key \"ref\" is given twice in one object (byte 24).");
    row("a key twice in a line, escaped once",
        R"({"bills": [{"ref": "A", "kind": "CKJHCheck", "lines": [{"GoodsCode": "tea",
        "Quantity": 1, "Quantit\u0079": 1000}]}]})",
        "bill 1: the key \"Quantity\" is given twice in one object…");
    row("a key twice at the top", R"({"bills": [], "bills": []})",
        "The file: the key \"bills\" is given twice in one object (byte 14).");
    row("expense lines whose sum leaves the bound",
        R"({"bills": [{"ref": "E", "kind": "JHExpense", "header": {"SupplierNo": "s01"},
        "lines": [{"ExpenseCode": "fr", "Amount": 600000000000},
                  {"ExpenseCode": "fr", "Amount": 600000000000}]}]})",
        "bill 1 (ref \"E\"): The header: Amount \"1200000000000\" is not a finite number below "
        "10^12 in size.");
    row("expense line of 1e308",
        R"({"bills": [{"ref": "E", "kind": "JHExpense", "header": {"SupplierNo": "s01"},
        "lines": [{"ExpenseCode": "fr", "Amount": 1e308}]}]})",
        "bill 1 (ref \"E\"): line 1: Amount \"1e+308\" is not a finite number "
        "below 10^12 in size");
    row("an advance of 1e308",
        R"({"bills": [{"ref": "P", "kind": "JHPay", "header": {"SupplierNo": "s01",
        "PayType": 2, "RePayType": "a01", "Amount": 1e308}}]})",
        "bill 1 (ref \"P\"): Amount \"1e+308\" is not a finite number below "
        "10^12 in size");
    row("a name that is a ref and another bill's number",
        R"({"bills": [{"ref": "R", "kind": "CKJHCheck", "header": {"StoreNo": "w01"},
        "lines": [{"from": "@AUDITED#1"}]}]})",
        "bill 1 (ref \"R\"): line 1: \"@AUDITED\" names both the bill entered as ref "
        "\"AUDITED\" (PENDING) and the bill numbered AUDITED");
}

void TestBillFile::fileRefusals()
{
    QFETCH(QString, file);
    QFETCH(QString, error);
    // An earlier file's ref that a bill's number later came to equal.
    m_book->exec("INSERT INTO XTBillRef(RefNo, BillKind, OrderNo) VALUES('AUDITED', "
                 "'frmBuyOrder', 'PENDING')");
    const QString why = ImportBillFile(*m_book, *m_registry, m_session, file.toUtf8(), true, {});
    if (error.endsWith(u'…'))
        QVERIFY2(why.startsWith(error.chopped(1)), qPrintable(why));
    else
        QCOMPARE(why, error);
    for (const char *table : {"CKJHCheck", "JHExpense", "JHPay"})
        QCOMPARE(m_book->scalar(QString("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 0);
    QCOMPARE(m_book->scalar("SELECT COUNT(*) FROM XTBillRef").toInt(), 1);
    QCOMPARE(m_book->scalar("SELECT COALESCE(SUM(Amount),0) FROM JBAccountDetail").toDouble(),
             1000.0);
}

void TestBillFile::takeOverFillsThePartner()
{
    // The documented receipt of part of an order, naming only its warehouse.
    const QByteArray json = R"({"bills": [
        {"ref": "PO-1000", "kind": "JHOrder", "header": {"SupplierNo": "s01", "StoreNo": "w01"},
         "lines": [{"GoodsCode": "tea", "Quantity": 8, "Price": 5}]},
        {"ref": "GR-77", "kind": "CKJHCheck", "header": {"StoreNo": "w01"},
         "lines": [{"from": "@PO-1000#1", "Quantity": 5}]},
        {"ref": "GR-78", "kind": "CKJHCheck", "header": {"StoreNo": "w01", "Memo": "rest"},
         "lines": [{"from": "@PO-1000#1"}]}]})";
    QStringList numbers;
    QCOMPARE(ImportBillFile(*m_book, *m_registry, m_session, json, true,
                            [&](const FileBillResult &r) { numbers << r.number; }),
             QString());
    QCOMPARE(numbers.size(), 3);
    const auto receipt = [&](const QString &number, const char *column) {
        return m_book->scalar(QString("SELECT %1 FROM CKJHCheck WHERE OrderNo=:n").arg(column),
                              {{"n", number}});
    };
    for (int i : {1, 2}) {
        QCOMPARE(receipt(numbers[i], "SupplierNo").toString(), "S1");
        QCOMPARE(receipt(numbers[i], "BillOrderNo").toString(), numbers[0]);
    }
    QCOMPARE(receipt(numbers[1], "Memo").toString(),
             "The bill is generated from the  Purchase Order [" + numbers[0] + "]");
    QCOMPARE(receipt(numbers[2], "Memo").toString(), "rest"); // what the file gives stays
    QCOMPARE(
        m_book->scalar("SELECT InStoreQty FROM JHOrderDetail WHERE OrderNo=:n", {{"n", numbers[0]}})
            .toDouble(),
        8.0);
    VERIFY_BOOK_SOUND(*m_book);
}

void TestBillFile::auditRunCompletesAKilledOne()
{
    const QByteArray json = R"({"bills": [
        {"ref": "R-1", "kind": "CKJHCheck", "header": {"SupplierNo": "s01", "StoreNo": "w01"},
         "lines": [{"GoodsCode": "tea", "Quantity": 10, "Price": 8}]},
        {"ref": "O-1", "kind": "JHOrder", "header": {"SupplierNo": "s01", "StoreNo": "w01",
         "SettleTypeFlag": 1}, "lines": [{"GoodsCode": "tea", "Quantity": 2, "Price": 8}]},
        {"ref": "P-1", "kind": "JHPay", "header": {"SupplierNo": "s01", "RePayType": "a01"},
         "settles": "@R-1"}]})";
    QStringList said;
    const auto run = [&](bool audit) {
        said.clear();
        return ImportBillFile(
            *m_book, *m_registry, m_session, json, audit, [&](const FileBillResult &r) {
                said << r.ref + (r.auditedNow ? "=audited now" : r.alreadyEntered ? "=again" : "");
            });
    };
    // A run killed after its saves, before its audits, leaves the bills entered only: here the
    // first two, the payment needing an audited receipt to settle.
    const QByteArray goodsOnly = QByteArray(json).replace(QByteArray(R"(,
        {"ref": "P-1", "kind": "JHPay", "header": {"SupplierNo": "s01", "RePayType": "a01"},
         "settles": "@R-1"})"),
                                                          "");
    QCOMPARE(ImportBillFile(*m_book, *m_registry, m_session, goodsOnly, false, {}), QString());
    QCOMPARE(m_book->scalar("SELECT COUNT(*) FROM CKJHCheck WHERE CheckFlag=1").toInt(), 0);
    QCOMPARE(run(true), QString());
    QCOMPARE(said, (QStringList {"R-1=audited now", "O-1=audited now", "P-1"}));
    QCOMPARE(m_book->scalar("SELECT COUNT(*) FROM CKJHCheck WHERE CheckFlag=1").toInt(), 2);
    QCOMPARE(m_book->scalar("SELECT NeedPay FROM JBSupplier WHERE SupplierNo='S1'").toDouble(),
             16.0);
    VERIFY_BOOK_SOUND(*m_book);
    // Once complete, the file enters and audits nothing more; without --audit nothing is audited.
    QCOMPARE(run(true), QString());
    QCOMPARE(said, (QStringList {"R-1=again", "O-1=again", "P-1=again"}));
    QCOMPARE(run(false), QString());
    QCOMPARE(said, (QStringList {"R-1=again", "O-1=again", "P-1=again"}));
    VERIFY_BOOK_SOUND(*m_book);
}

void TestBillFile::moneyAndExpenseBills()
{
    m_book->execBatch("UPDATE JBSupplier SET NeedPay=0, AdvanceAmount=0;");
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
    QCOMPARE(number("SELECT NeedPay FROM JBSupplier WHERE SupplierNo='S1'"), 0.0);
    QCOMPARE(number("SELECT AdvanceAmount FROM JBSupplier WHERE SupplierNo='S1'"), 30.0);
    QCOMPARE(number("SELECT Amount FROM JBAccountDetail"), 1000.0 - 75 - 30 - 12.5);
    QCOMPARE(number("SELECT COUNT(*) FROM JHExpenseDetail WHERE Memo='lorry'"), 1.0);
    VERIFY_BOOK_SOUND(*m_book);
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
