/*
 * Checks the arithmetic of a single bill line. Each test starts from the same purchase line and
 * drives it through EditLine, FillLineFromGoods and AddScannedQuantity, then reads fields back
 * with LineValue or LineNumber. The table-driven tests apply a list of column edits in order, keep
 * only the last LineMessage, and compare it and the chosen fields with the expected values. The
 * refusal tests require that a rejected edit leaves the whole line equal to its state before that
 * edit. The last test checks that cent rounding keeps each line's Amount equal to its net amount
 * plus tax, and keeps their sum in whole cents.
 */
#include "bills/billline.h"
#include "platform/money.h"

#include <QTest>

#include <limits>

using namespace vorta;

using Edits = QList<std::pair<QString, QVariant>>;
// Registering the list of (column, value) pairs as a metatype is what lets QTest::addColumn<Edits>
// use it as a column type.
Q_DECLARE_METATYPE(Edits)

// The arithmetic of a line in every direction it is edited, as one table.
class TestBillLine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void arithmetic_data();
    void arithmetic();
    void hostileFiguresLeaveTheLine_data();
    void hostileFiguresLeaveTheLine();
    void goodsAndScans();
    void linesAddUpInCents();
};

// A purchase line of tea in kg, with bags of 100 g and cases of 12 kg.
static BillLine purchaseLine()
{
    // Price 10 at Discount 100, that is 100 % of OrigPrice, so there is no discount. SmallUnitQty
    // 10 means 10 bags to a kg and BigUnitQty 12 means 12 kg to a case. CKPrice 4 is the cost per
    // kg. With TaxRate 0, BuyAmount 10 plus TaxAmount 0 gives Amount 10.
    return {{"GoodsNo", "1"},   {"GoodsCode", ""},    {"GoodsName", ""},    {"BarCode", ""},
            {"BaseUnit", "kg"}, {"SmallUnit", "bag"}, {"SmallUnitQty", 10}, {"BigUnit", "case"},
            {"BigUnitQty", 12}, {"Unit", "kg"},       {"UnitRate", 1},      {"UnitQuantity", 1},
            {"MixUnit", "1kg"}, {"Quantity", 1},      {"OrigPrice", 10},    {"Price", 10},
            {"UnitPrice", 10},  {"Discount", 100},    {"TaxRate", 0},       {"BuyAmount", 10},
            {"TaxAmount", 0},   {"Amount", 10},       {"CKPrice", 4},       {"CKAmount", 4}};
}

void TestBillLine::arithmetic_data()
{
    // The edits are applied in the listed order, so a later edit sees the results of the earlier
    // ones.
    QTest::addColumn<Edits>("edits");
    // Passed to EditLine as the line's option, and marks goods on which a discount is refused.
    QTest::addColumn<bool>("discountForbidden");
    // Only the listed columns are checked; any other column may hold anything.
    QTest::addColumn<QVariantMap>("expected");
    // An empty string means the last edit must leave no message.
    QTest::addColumn<QString>("message");
    // Price 10 × 90 / 100 = 9 and BuyAmount 3 × 9 = 27. TaxAmount is 27 × 0.17 = 4.59, so Amount
    // is 31.59. CKAmount is 3 × 4 = 12.
    QTest::newRow("discount 90 of 10")
        << Edits {{"Quantity", 3}, {"TaxRate", 17}, {"Discount", 90}} << false
        << QVariantMap {{"Price", 9},      {"BuyAmount", 27}, {"TaxAmount", 4.59},
                        {"Amount", 31.59}, {"UnitPrice", 9},  {"CKAmount", 12}}
        << "";
    // Working backwards from the gross amount: BuyAmount = 117 / 1.17 = 100, and Price = 100 / 10
    // = 10.
    QTest::newRow("amount with tax back to price")
        << Edits {{"Quantity", 10}, {"TaxRate", 17}, {"Amount", 117}} << false
        << QVariantMap {{"BuyAmount", 100}, {"Price", 10}, {"TaxAmount", 17}, {"Amount", 117}}
        << "";
    // Price is 30 / 4 = 7.5, and Discount is 7.5 / OrigPrice 10 = 75 %.
    QTest::newRow("net amount back to price and discount")
        << Edits {{"Quantity", 4}, {"BuyAmount", 30}} << false
        << QVariantMap {{"Price", 7.5}, {"Discount", 75}, {"Amount", 30}, {"UnitPrice", 7.5}} << "";
    // UnitRate counts units per kg, here 1/12 case. UnitQuantity is 24 / 12 = 2 cases, and
    // UnitPrice is 10 × 12 = 120 a case. BuyAmount stays 24 kg × 10 = 240.
    QTest::newRow("packing unit") << Edits {{"Quantity", 24}, {"Unit", "case"}} << false
                                  << QVariantMap {{"UnitRate", 1.0 / 12}, {"UnitQuantity", 2},
                                                  {"MixUnit", "2case"},   {"UnitPrice", 120},
                                                  {"Price", 10},          {"BuyAmount", 240}}
                                  << "";
    // At 10 bags a kg, 25 bags are 2.5 kg. That gives BuyAmount 2.5 × 10 = 25 and CKAmount 2.5 × 4
    // = 10.
    QTest::newRow("small unit quantity back to base")
        << Edits {{"Unit", "bag"}, {"UnitQuantity", 25}} << false
        << QVariantMap {{"Quantity", 2.5},
                        {"UnitRate", 10},
                        {"MixUnit", "25bag"},
                        {"BuyAmount", 25},
                        {"CKAmount", 10}}
        << "";
    // Setting the base quantity while the unit is bag gives 3 kg × 10 = 30 bags.
    QTest::newRow("quantity follows the unit")
        << Edits {{"Unit", "bag"}, {"Quantity", 3}} << false
        << QVariantMap {{"UnitQuantity", 30}, {"MixUnit", "30bag"}} << "";
    // 1.2 a bag is 12 a kg, which is 120 % of OrigPrice 10: a discount figure may go above 100.
    QTest::newRow("unit price per bag")
        << Edits {{"Unit", "bag"}, {"UnitPrice", 1.2}} << false
        << QVariantMap {{"Price", 12}, {"Discount", 120}, {"BuyAmount", 12}} << "";
    QTest::newRow("price sets the discount")
        << Edits {{"Price", 8}} << false
        << QVariantMap {{"Discount", 80}, {"UnitPrice", 8}, {"BuyAmount", 8}} << "";
    // A discount of 0 is read as no discount and stored as 100, so the price stays 10.
    QTest::newRow("discount 0 means none")
        << Edits {{"Discount", 0}} << false << QVariantMap {{"Discount", 100}, {"Price", 10}} << "";
    // The discount is put back to 100 and the message is given as a notice, not as an error; see
    // the kind check in arithmetic().
    QTest::newRow("goods that may not be discounted")
        << Edits {{"Discount", 80}} << true << QVariantMap {{"Discount", 100}, {"Price", 10}}
        << NoDiscountMessage;
    // The rate is derived from the tax amount: 6.5 / BuyAmount 50 = 13 %, so Amount is 56.5.
    QTest::newRow("tax amount sets the rate")
        << Edits {{"Quantity", 5}, {"TaxAmount", 6.5}} << false
        << QVariantMap {{"TaxRate", 13}, {"Amount", 56.5}, {"BuyAmount", 50}} << "";
    // With no quantity no price can be derived, so BuyAmount stays 0 and Price keeps 10.
    QTest::newRow("net amount with no quantity")
        << Edits {{"Quantity", 0}, {"BuyAmount", 30}} << false
        << QVariantMap {{"BuyAmount", 0}, {"Price", 10}} << QuantityZeroMessage;
    QTest::newRow("gross amount with no quantity")
        << Edits {{"Quantity", 0}, {"Amount", 30}} << false << QVariantMap {{"Amount", 0}}
        << QuantityZeroMessage;
    // A rate of -100 would make the divisor 1 + rate/100 zero when working back from the gross
    // amount, so the edit is refused and Price stays 10.
    QTest::newRow("gross amount with a tax rate of -100")
        << Edits {{"TaxRate", -100}, {"Amount", 30}} << false
        << QVariantMap {{"Price", 10}, {"TaxRate", -100}} << NegativeTaxMessage;
    // A leading space is accepted in a number typed as text.
    QTest::newRow("a price typed as text")
        << Edits {{"Price", " 12.5"}} << false << QVariantMap {{"Price", 12.5}, {"BuyAmount", 12.5}}
        << "";
    // 0.335 × 3 = 1.005, which rounds half-up to 1.01. The price itself keeps its three decimals.
    QTest::newRow("amounts round half-up to the cent")
        << Edits {{"Price", 0.335}, {"Quantity", 3}} << false
        << QVariantMap {{"BuyAmount", 1.01}, {"Amount", 1.01}, {"Price", 0.335}} << "";
}

void TestBillLine::arithmetic()
{
    QFETCH(Edits, edits);
    QFETCH(bool, discountForbidden);
    QFETCH(QVariantMap, expected);
    QFETCH(QString, message);
    BillLine line = purchaseLine();
    LineMessage last;
    // Edits are applied one after another; only the message of the final edit is kept.
    for (const auto &[column, value] : edits)
        last = EditLine(line, column, value, {discountForbidden});
    QCOMPARE(last.text, message);
    // Only the zero-quantity and negative-tax messages are errors. The no-discount message and the
    // empty message are not.
    QCOMPARE(last.kind == LineMessage::Error,
             message == QuantityZeroMessage || message == NegativeTaxMessage);
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QVariant got = LineValue(line, it.key());
        // Text columns such as MixUnit are compared as strings.
        if (it.value().typeId() == QMetaType::QString)
            QCOMPARE(got.toString(), it.value().toString());
        else
            QVERIFY2(qFuzzyCompare(1 + got.toDouble(), 1 + it.value().toDouble()),
                     qPrintable(QString("%1 is %2, not %3")
                                    .arg(it.key(), got.toString(), it.value().toString())));
    }
}

void TestBillLine::hostileFiguresLeaveTheLine_data()
{
    // Every edit before the last must be accepted without any message.
    QTest::addColumn<Edits>("edits"); // the last one is refused
    // Only the start of the text is compared, so the rest of the wording may vary.
    QTest::addColumn<QString>("refusal"); // the start of its text
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto row = [](const char *name, const Edits &edits, const char *refusal) {
        QTest::newRow(name) << edits << QString(refusal);
    };
    // A double NaN is shown as "nan" in the refusal. The bound is 10^12.
    row("NaN price", {{"Price", nan}}, "Price \"nan\" is not a finite number below 10^12");
    row("NaN typed", {{"Price", "nan"}}, "Price \"nan\" is not a finite number");
    row("infinity typed", {{"Quantity", "inf"}}, "Quantity \"inf\" is not a finite number");
    row("minus infinity amount", {{"Amount", -inf}}, "Amount \"-inf\" is not a finite number");
    // The bound is exclusive: exactly 10^12 is refused.
    row("quantity at the bound", {{"Quantity", 1e12}},
        "Quantity \"1000000000000\" is not a finite");
    row("negative price at the bound", {{"Price", -1e12}},
        "Price \"-1000000000000\" is not a finite");
    // Only a plain decimal point is accepted. A comma, a hex prefix or trailing text makes the
    // whole entry refused.
    row("decimal comma", {{"Price", "12,5"}}, "Price \"12,5\" is not a finite number");
    row("hexadecimal", {{"Price", "0x10"}}, "Price \"0x10\" is not a finite number");
    row("text after the number", {{"Quantity", "3 kg"}}, "Quantity \"3 kg\" is not a finite");
    // Each figure is within the bound, but 10^7 × 10^6 = 10^13 for the Amount is not. The check
    // therefore covers derived columns as well as the typed one.
    row("a product beyond the bound", {{"Price", 1e7}, {"Quantity", 1e6}},
        "The line's Amount would become 10000000000000, outside the bound of 10^12.");
    // Discount 10^11 % of OrigPrice 10 gives a price of 10^10, and × 10^5 gives an Amount of
    // 10^15.
    row("a discount beyond the bound", {{"Quantity", 1e5}, {"Discount", 1e11}},
        "The line's Amount would become 1000000000000000, outside");
    // The first edit gives BuyAmount 10^9 × 10 = 10^10, which is allowed. A rate of 10^4 % then
    // makes the tax 10^12, which is at the bound.
    row("tax beyond the bound", {{"Quantity", 1e9}, {"TaxRate", 1e4}},
        "The line's TaxAmount would become 1000000000000");
    // The quantity is printed with 17 significant digits, so 4e-7 appears as its nearest double.
    row("quantity below the step", {{"Quantity", 4e-7}},
        "The quantity 3.9999999999999998e-07 is below the smallest step");
    // 10^-6 bags at 10 bags a kg is 10^-7 kg, which falls below the step once converted to the
    // base unit.
    row("a small unit's quantity below the step", {{"Unit", "bag"}, {"UnitQuantity", 1e-6}},
        "The quantity 9.9999999999999995e-08 is below the smallest step");
}

void TestBillLine::hostileFiguresLeaveTheLine()
{
    QFETCH(Edits, edits);
    QFETCH(QString, refusal);
    BillLine line = purchaseLine();
    for (int i = 0; i + 1 < edits.size(); ++i)
        QCOMPARE(EditLine(line, edits[i].first, edits[i].second).kind, LineMessage::None);
    // A copy taken just before the last edit. Comparing against it requires that a refused edit
    // changes no column at all.
    const BillLine before = line;
    const LineMessage m = EditLine(line, edits.last().first, edits.last().second);
    QCOMPARE(m.kind, LineMessage::Error);
    QVERIFY2(m.text.startsWith(refusal), qPrintable(m.text));
    QCOMPARE(line, before);
}

void TestBillLine::goodsAndScans()
{
    // FillLineFromGoods replaces the goods columns of the line and is given 20 as the price.
    BillLine line = purchaseLine();
    const QVariantMap goods {{"GoodsNo", "7"},      {"GoodsCode", "T7"}, {"GoodsName", "Tea"},
                             {"BarCode", "690007"}, {"BaseUnit", "kg"},  {"SmallUnit", "bag"},
                             {"SmallUnitQty", 10},  {"BigUnit", "case"}, {"BigUnitQty", 12},
                             {"CostPrice", 3.5}};
    FillLineFromGoods(line, goods, {}, 20.0);
    // The column name is matched regardless of case.
    QCOMPARE(LineValue(line, "goodscode").toString(), QString("T7"));
    QCOMPARE(LineValue(line, "BarCode").toString(), QString("690007"));
    // Filling from goods resets the quantity to 1 and sets OrigPrice to the price passed in.
    QCOMPARE(LineNumber(line, "Quantity"), 1.0);
    QCOMPARE(LineNumber(line, "OrigPrice"), 20.0);
    // CKAmount comes from the goods' CostPrice: 3.5 × quantity 1.
    QCOMPARE(LineNumber(line, "CKAmount"), 3.5);
    QCOMPARE(LineValue(line, "MixUnit").toString(), QString("1kg"));
    // A case's bar code on a line kept in kg adds twelve kg a scan.
    QCOMPARE(AddScannedQuantity(line, 2, 1).kind, LineMessage::None);
    // The line started at 1 kg; one scan of a case adds 12, giving 13 kg at 20 = 260.
    QCOMPARE(LineNumber(line, "Quantity"), 13.0);
    QCOMPARE(LineNumber(line, "BuyAmount"), 260.0);
    // In its own unit the scan adds to the unit quantity.
    EditLine(line, "Unit", "bag");
    // After switching the unit to bag, 13 kg is 130 bags. Five scans of the small unit make 135
    // bags, that is 13.5 kg.
    AddScannedQuantity(line, 1, 5);
    QCOMPARE(LineNumber(line, "UnitQuantity"), 135.0);
    QCOMPARE(LineNumber(line, "Quantity"), 13.5);
    // A goods without cases refuses the packing unit.
    SetLineValue(line, "BigUnitQty", 0);
    QCOMPARE(EditLine(line, "Unit", "case").kind, LineMessage::Error);
    // The refused unit change leaves the line in bags.
    QCOMPARE(LineValue(line, "Unit").toString(), QString("bag"));
}

void TestBillLine::linesAddUpInCents()
{
    // Many lines at awkward prices: the header's total, the sum of the lines' amounts, is
    // the same money as each line shows.
    double sum = 0;
    // The prices 0.333 × i give a line amount that is rarely a whole number of cents.
    for (int i = 1; i <= 200; ++i) {
        BillLine line = purchaseLine();
        EditLine(line, "TaxRate", 13);
        EditLine(line, "Price", 0.333 * i);
        EditLine(line, "Quantity", 1.7);
        // Both sides are compared as money, so the two independently rounded parts must add up to
        // the rounded gross amount.
        QVERIFY(SameMoney(LineNumber(line, "Amount"),
                          LineNumber(line, "BuyAmount") + LineNumber(line, "TaxAmount")));
        sum += LineNumber(line, "Amount");
    }
    // A sum of values that are already whole cents must itself be a whole number of cents.
    QVERIFY(SameMoney(RoundMoney(sum), sum));
    // As a double, 1.005 lies just below the half cent, yet RoundMoney still rounds it up to 1.01.
    QCOMPARE(RoundMoney(1.005), 1.01);
    // Negative halves round away from zero, to -2.68.
    QCOMPARE(RoundMoney(-2.675), -2.68);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestBillLine)
#include "tst_billline.moc"
