/*
 * Builds the demo book in two stages. First, a single runCommand inserts the master data directly:
 * suppliers, clients, two stores, a cash and a bank account, and six goods with a second bar code
 * for their big unit. Then a month of purchase, sale, payment and receipt bills is assembled as
 * one JSON document and handed to ImportBillFile. The bills name suppliers, clients, stores,
 * accounts and goods by the codes written in the first stage, so that stage has to run first. The
 * helpers bill and line only shape JSON objects, and the goods table feeds both the inserts and
 * the bill lines.
 */
#include "admin/demobook.h"

#include "bills/purchase_sales/billfile.h"
#include "core/session.h"
#include "platform/connection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vorta {

namespace {

// One demo article. perBig is how many base units make one big unit (Longjing: 24 tins to a case),
// and buy and sell are the reference purchase and sale prices. barCode belongs to the base unit
// and bigBarCode to the big one.
struct DemoGoods
{
    const char *no, *code, *name, *unit, *bigUnit;
    int perBig;
    double buy, sell;
    const char *barCode, *bigBarCode;
};

// Bill lines pick goods by their index into this table: 0 to 3 are teas, 4 is the cup and 5 the
// teapot.
const DemoGoods goods[] = {
    {"G001", "lj01", "Longjing green tea 250g", "tin", "case", 24, 38, 58, "6901234560011",
     "16901234560018"},
    {"G002", "tg01", "Tieguanyin oolong 250g", "tin", "case", 24, 42, 66, "6901234560028",
     "16901234560025"},
    {"G003", "pe01", "Pu'er cake 357g", "cake", "tong", 7, 55, 88, "6901234560035",
     "16901234560032"},
    {"G004", "jm01", "Jasmine tea 100g", "bag", "box", 50, 9.5, 16, "6901234560042",
     "16901234560049"},
    {"G005", "cup1", "Gaiwan cup", "piece", "box", 12, 18, 35, "6901234560059", "16901234560056"},
    {"G006", "pot1", "Yixing clay teapot", "piece", "box", 6, 120, 198, "6901234560066",
     "16901234560063"},
};

// Shapes one bill for the import file. The lines key is left out when there are no lines, as for
// the payment and receipt bills below, which carry only an Amount in their header.
QJsonObject bill(const QString &ref, const QString &kind, const QJsonObject &header,
                 const QJsonArray &lines = {})
{
    QJsonObject b {{QStringLiteral("ref"), ref},
                   {QStringLiteral("kind"), kind},
                   {QStringLiteral("header"), header}};
    if (!lines.isEmpty())
        b.insert(QStringLiteral("lines"), lines);
    return b;
}

// The parameter hides the goods table, hence the qualified name. The line names the article by its
// code, so line(3, 200, 9.5) is 200 bags of jasmine tea at 9.5.
QJsonObject line(int goods, int quantity, double price)
{
    return {{QStringLiteral("GoodsCode"), QLatin1String(vorta::goods[goods].code)},
            {QStringLiteral("Quantity"), quantity},
            {QStringLiteral("Price"), price}};
}

} // namespace

void FillDemoBook(Connection &book, Connection &registry, const Session &session,
                  const QDate &until)
{
    book.runCommand([](Connection &c) {
        const char *suppliers[][3] = {{"S001", "s01", "West Lake Tea Farm"},
                                      {"S002", "s02", "Anxi Oolong Cooperative"},
                                      {"S003", "s03", "Jingdezhen Porcelain Works"}};
        for (const auto &s : suppliers)
            c.exec(QStringLiteral("INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName, "
                                  "PreAmount, NeedPay, AdvanceAmount, StopFlag) VALUES(:n, :c, "
                                  ":m, 0, 0, 0, 0)"),
                   {{QStringLiteral("n"), QLatin1String(s[0])},
                    {QStringLiteral("c"), QLatin1String(s[1])},
                    {QStringLiteral("m"), QLatin1String(s[2])}});
        const char *clients[][3] = {{"C001", "c01", "Harbour Tea House"},
                                    {"C002", "c02", "O'Brien's Deli"},
                                    {"C003", "c03", "Green Leaf Supermarket"},
                                    {"C004", "c04", "Walk-in customers"}};
        for (const auto &s : clients)
            c.exec(QStringLiteral("INSERT INTO JBClient(ClientNo, ClientCode, ClientName, "
                                  "PreAmount, NeedRecive, AdvanceAmount, StopFlag) VALUES(:n, :c, "
                                  ":m, 0, 0, 0, 0)"),
                   {{QStringLiteral("n"), QLatin1String(s[0])},
                    {QStringLiteral("c"), QLatin1String(s[1])},
                    {QStringLiteral("m"), QLatin1String(s[2])}});
        c.exec(QStringLiteral("INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W001', "
                              "'w01', 'Main warehouse'), ('W002', 'w02', 'Shop')"));
        // Both accounts open with the opening balance equal to the current one: 5000 in cash and
        // 60000 in the bank.
        c.exec(QStringLiteral("INSERT INTO JBAccountDetail(AccSubjectNo, AccSubjectCode, "
                              "AccSubjectName, TypeNo, BeginAmount, Amount, SysFlag) "
                              "VALUES('A001', 'a01', 'Cash', '21120015', 5000, 5000, 0), "
                              "('A002', 'a02', 'Bank of Hangzhou', '21120016', 60000, 60000, 0)"));
        for (const DemoGoods &g : goods) {
            c.exec(QStringLiteral("INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BarCode, "
                                  "BaseUnit, BigUnit, BigUnitQty, BRefPrice, SRefPrice, StopFlag) "
                                  "VALUES(:n, :c, :m, :bar, :u, :big, :per, :buy, :sell, 0)"),
                   {{QStringLiteral("n"), QLatin1String(g.no)},
                    {QStringLiteral("c"), QLatin1String(g.code)},
                    {QStringLiteral("m"), QLatin1String(g.name)},
                    {QStringLiteral("bar"), QLatin1String(g.barCode)},
                    {QStringLiteral("u"), QLatin1String(g.unit)},
                    {QStringLiteral("big"), QLatin1String(g.bigUnit)},
                    {QStringLiteral("per"), g.perBig},
                    {QStringLiteral("buy"), g.buy},
                    {QStringLiteral("sell"), g.sell}});
            // The base unit's bar code sits on the goods row itself, while the big unit's code
            // goes into the bar-code table as a separate row.
            c.exec(QStringLiteral("INSERT INTO JBGoodsBarCode(GoodsNo, BarCode, UnitType) "
                                  "VALUES(:n, :bar, 3)"),
                   {{QStringLiteral("n"), QLatin1String(g.no)},
                    {QStringLiteral("bar"), QLatin1String(g.bigBarCode)}});
        }
    });

    // A month of trade: stock bought early in the month, sold through it, paid and gathered.
    const QDate first = until.addDays(-29);
    // day(n) is the ISO date n days after first. Since first is 29 days before until, day(0) to
    // day(29) cover the 30 days ending on until, and the latest bill below, at day(26), falls
    // three days before it.
    const auto day = [&](int n) {
        return first.addDays(n).toString(Qt::ISODate);
    };
    QJsonArray bills;
    // Stock comes in on the first three days: all tea into w01, and the cups and teapots into w02.
    // Only the third purchase names a payment account (the bank, a02) together with CollateType 1.
    bills << bill(QStringLiteral("demo-in-1"), QStringLiteral("CKJHCheck"),
                  {{QStringLiteral("OrderDate"), day(0)},
                   {QStringLiteral("SupplierNo"), QStringLiteral("s01")},
                   {QStringLiteral("StoreNo"), QStringLiteral("w01")}},
                  {line(0, 96, 38), line(3, 200, 9.5)})
          << bill(QStringLiteral("demo-in-2"), QStringLiteral("CKJHCheck"),
                  {{QStringLiteral("OrderDate"), day(1)},
                   {QStringLiteral("SupplierNo"), QStringLiteral("s02")},
                   {QStringLiteral("StoreNo"), QStringLiteral("w01")}},
                  {line(1, 72, 42), line(2, 35, 55)})
          << bill(QStringLiteral("demo-in-3"), QStringLiteral("CKJHCheck"),
                  {{QStringLiteral("OrderDate"), day(2)},
                   {QStringLiteral("SupplierNo"), QStringLiteral("s03")},
                   {QStringLiteral("StoreNo"), QStringLiteral("w02")},
                   {QStringLiteral("CollateType"), 1},
                   {QStringLiteral("RePayType"), QStringLiteral("a02")}},
                  {line(4, 48, 18), line(5, 12, 120)});
    const char *clients[] = {"c01", "c02", "c03", "c04"};
    // Twelve sales from w01, every second day from day(4) to day(26). Bill i sells 3 + i % 5 units
    // of tea g = i % 4, plus 2 of the next tea, at list prices, to client i % 4. For example, i =
    // 5 gives c02 on day(14): 3 Tieguanyin at 66 and 2 Pu'er at 88. Only teas 0 to 3 are sold
    // here, and within what was bought: Pu'er, the scarcest, goes out as 18 cakes against 35
    // bought.
    for (int i = 0; i < 12; ++i) {
        const int g = i % 4;
        bills << bill(
            QStringLiteral("demo-out-%1").arg(i + 1), QStringLiteral("CKXSCheck"),
            {{QStringLiteral("OrderDate"), day(4 + 2 * i)},
             {QStringLiteral("ClientNo"), QLatin1String(clients[i % 4])},
             {QStringLiteral("StoreNo"), QStringLiteral("w01")}},
            {line(g, 3 + i % 5, goods[g].sell), line((g + 1) % 4, 2, goods[(g + 1) % 4].sell)});
    }
    // The shop sale draws on w02, which only the third purchase stocked (48 cups, 12 teapots), and
    // it names the cash account a01. The payment of 3000 to s01 and the receipt of 500 from c01
    // both go through the bank account a02.
    bills << bill(QStringLiteral("demo-out-shop"), QStringLiteral("CKXSCheck"),
                  {{QStringLiteral("OrderDate"), day(20)},
                   {QStringLiteral("ClientNo"), QStringLiteral("c04")},
                   {QStringLiteral("StoreNo"), QStringLiteral("w02")},
                   {QStringLiteral("CollateType"), 1},
                   {QStringLiteral("RePayType"), QStringLiteral("a01")}},
                  {line(4, 6, 35), line(5, 2, 198)})
          << bill(QStringLiteral("demo-pay-1"), QStringLiteral("JHPay"),
                  {{QStringLiteral("OrderDate"), day(15)},
                   {QStringLiteral("SupplierNo"), QStringLiteral("s01")},
                   {QStringLiteral("RePayType"), QStringLiteral("a02")},
                   {QStringLiteral("PayType"), 2},
                   {QStringLiteral("Amount"), 3000}})
          << bill(QStringLiteral("demo-gather-1"), QStringLiteral("XSReceive"),
                  {{QStringLiteral("OrderDate"), day(25)},
                   {QStringLiteral("ClientNo"), QStringLiteral("c01")},
                   {QStringLiteral("RePayType"), QStringLiteral("a02")},
                   {QStringLiteral("PayType"), 2},
                   {QStringLiteral("Amount"), 500}});
    // All bills go in through one import call, and the per-bill callback ignores each result. A
    // non-empty returned text is rethrown as a runtime_error, so the caller sees the failure.
    const QString why
        = ImportBillFile(book, registry, session,
                         QJsonDocument(QJsonObject {{QStringLiteral("bills"), bills}}).toJson(),
                         true, [](const FileBillResult &) {});
    if (!why.isEmpty())
        throw std::runtime_error(why.toStdString());
}

} // namespace vorta
