/*
 * Checks the price proposed for a new bill line, over an account book that is created through the
 * registry once per backend and then only read. init seeds goods G1 with a distinct number in each
 * price column and G2 with almost none. It adds suppliers S0, S1, S2, S3 and S5 with matching
 * clients and price levels, and past receipts and deliveries. Each proposals row picks a rule in
 * the session and a coefficient in AccountInfo, then calls ProposeBuyPrice or ProposeSalePrice.
 * goodsPricesUnitsAndLimit covers the plain price lookups, the unit reference prices and the
 * purchase limit message.
 */
#include "core/pricerules.h"
#include "core/session.h"
#include "shell/accountbook.h"
#include "support/testenv.h"

#include <QTest>
#include <optional>

using namespace vorta;
using namespace vorta::test;

// The proposed prices of new bill lines over a book with priced goods, partners of several
// price levels and a history of receipts and deliveries, once per backend.
class TestPriceRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanupTestCase();

    void proposals_data();
    void proposals();
    void goodsPricesUnitsAndLimit();

private:
    TestEnv m_env;
    ServerProfile m_profile;
    // The registry connection to MSDB, which holds AccountInfo, and the book connection; both are
    // released before the server is emptied.
    std::unique_ptr<Connection> m_registry, m_book;
    // The book is built once per backend: every case only reads it.
    std::optional<ServerProfile> m_built;
    Session m_session;
};

void TestPriceRules::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    // Data rows run in order per backend, so the book is rebuilt only when the backend changes,
    // detected by whether the profile is embedded.
    if (m_built && m_built->isEmbedded() == m_profile.isEmbedded())
        return;
    // Tears down the previous backend's book, if there is one, before building on the new backend.
    cleanupTestCase();
    m_built = m_profile;
    m_registry = std::make_unique<Connection>("Registry");
    m_registry->open(m_profile, "MSDB");
    QVERIFY(CreateAccountBook(*m_registry, "Prices", "Prices", "admin pw"));
    m_session = Session();
    // The book's account number picks the AccountInfo row whose coefficients each proposal
    // rewrites.
    m_session.AccountNo
        = m_registry->scalar("SELECT AccountNo FROM AccountInfo WHERE DBName='Prices'").toInt();
    m_book = std::make_unique<Connection>("Book");
    m_book->open(m_profile, "Prices");
    m_book->runCommand([](Connection &c) {
        // G1's prices all differ, so each rule's answer shows which column it read. The references
        // are 10 and 15; the buy levels are 11, 0, 13 and 14; the sale levels are 16, 17, 0 and
        // 19. Cost is 8, the highest buy price is 12, and the unit references are 1, 1.5, 100 and
        // 150.
        c.exec("INSERT INTO JBGoods(GoodsNo, BRefPrice, SRefPrice, BPriceLevel1, BPriceLevel2, "
               "BPriceLevel3, BPriceLevel4, SPriceLevel1, SPriceLevel2, SPriceLevel3, "
               "SPriceLevel4, CostPrice, MaxBPrice, SUBRefPRice, SUSRefPrice, BUBRefPRice, "
               "BUSRefPrice) VALUES('G1', 10, 15, 11, 0, 13, 14, 16, 17, 0, 19, 8, 12, 1, 1.5, "
               "100, 150)");
        // G2 has no reference prices and a cost of 2, for the fallback to a last price.
        c.exec("INSERT INTO JBGoods(GoodsNo, BRefPrice, SRefPrice, CostPrice) "
               "VALUES('G2', 0, 0, 2)");
        // Each level appears on both sides: S1 and C1 get level 1, S0 and C0 get none, and S5 and
        // C5 get level 5.
        for (const auto &[no, level] :
             {std::pair {"S0", QVariant()}, {"S1", 1}, {"S2", 2}, {"S3", 3}, {"S5", 5}}) {
            c.exec("INSERT INTO JBSupplier(SupplierNo, PriceLevel) VALUES(:n, :l)",
                   {{"n", no}, {"l", level}});
            c.exec("INSERT INTO JBClient(ClientNo, PriceLevel) VALUES(:n, :l)",
                   {{"n", QString(no).replace('S', 'C')}, {"l", level}});
        }
        // Latest date of S1 and G1: two receipts; the higher bill number's higher line wins.
        const auto receipt = [&c](const char *bill, const char *partner, const char *date,
                                  QList<std::pair<const char *, double>> lines) {
            // Partners whose number starts with S are suppliers, so their bill goes to CKJHCheck
            // with SupplierNo. Others go to CKXSCheck with ClientNo, and lines are numbered from 1
            // in the order given.
            const bool buy = QByteArray(partner).startsWith('S');
            c.exec(QString("INSERT INTO %1(OrderNo, OrderDate, %2) VALUES(:o, :d, :p)")
                       .arg(buy ? "CKJHCheck" : "CKXSCheck", buy ? "SupplierNo" : "ClientNo"),
                   {{"o", bill},
                    {"d", QDateTime::fromString(date, "yyyy-MM-dd HH:mm")},
                    {"p", partner}});
            int serial = 0;
            for (const auto &[goods, price] : lines)
                c.exec(QString("INSERT INTO %1Detail(OrderNo, SerialNo, GoodsNo, Price) "
                               "VALUES(:o, :s, :g, :p)")
                           .arg(buy ? "CKJHCheck" : "CKXSCheck"),
                       {{"o", bill}, {"s", ++serial}, {"g", goods}, {"p", price}});
        };
        receipt("JH003", "S1", "2026-12-01 09:00", {{"G1", 9.0}});
        receipt("JH002", "S1", "2026-12-10 08:00", {{"G1", 9.5}, {"G2", 1}, {"G1", 9.7}});
        receipt("JH001", "S1", "2026-12-10 08:00", {{"G1", 9.9}});
        receipt("JH004", "S2", "2026-12-12 09:00", {{"G1", 5.0}});
        receipt("JH005", "S0", "2026-12-11 09:00", {{"G2", 4.4}});
        // For C1 the later delivery is XS001 at 18, even though XS002 has the higher bill number.
        receipt("XS001", "C1", "2026-12-09 09:00", {{"G1", 18.0}});
        receipt("XS002", "C1", "2026-12-08 09:00", {{"G1", 17.5}});
    });
}

void TestPriceRules::cleanupTestCase()
{
    if (!m_built)
        return;
    m_book.reset();
    m_registry.reset();
    // Empties the server the book was built on, which is not necessarily the current row's.
    emptyServer(*m_built);
    m_built.reset();
}

void TestPriceRules::proposals_data()
{
    QTest::addColumn<bool>("buy");
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("partner");
    QTest::addColumn<QString>("goods");
    QTest::addColumn<QVariant>("coefficient");
    QTest::addColumn<double>("price");
    const QVariant none;
    QTest::newRow("buy 0: standard") << true << 0 << "S1"
                                     << "G1" << none << 10.0;
    QTest::newRow("buy 1: last of the latest day, highest bill and line") << true << 1 << "S1"
                                                                          << "G1" << none << 9.7;
    QTest::newRow("buy 1: no supplier yet") << true << 1 << ""
                                            << "G1" << none << 0.0;
    QTest::newRow("buy 2: level price") << true << 2 << "S1"
                                        << "G1" << none << 11.0;
    // S2 has level 2, where G1's buy level price is 0, so the standard 10 is used.
    QTest::newRow("buy 2: level price 0 falls back to standard") << true << 2 << "S2"
                                                                 << "G1" << none << 10.0;
    QTest::newRow("buy 2: level outside 1-4 is none") << true << 2 << "S5"
                                                      << "G1" << none << 10.0;
    // S0 has no level and G2 has no standard price, so the proposal is S0's only receipt of G2,
    // 4.4.
    QTest::newRow("buy 2: no level, no standard: last price") << true << 2 << "S0"
                                                              << "G2" << none << 4.4;
    // Cost 8 times 1.25 gives 10. A null coefficient leaves 8, and rule 7 with 0.5 gives 4.
    QTest::newRow("buy 3: cost times coefficient") << true << 3 << "S1"
                                                   << "G1" << QVariant(1.25) << 10.0;
    QTest::newRow("buy 3: null coefficient is 1") << true << 3 << "S1"
                                                  << "G1" << none << 8.0;
    QTest::newRow("buy: any other rule is the cost rule") << true << 7 << "S1"
                                                          << "G1" << QVariant(0.5) << 4.0;
    QTest::newRow("sale 0: standard") << false << 0 << "C1"
                                      << "G1" << none << 15.0;
    QTest::newRow("sale 1: last price") << false << 1 << "C1"
                                        << "G1" << none << 18.0;
    QTest::newRow("sale 2: level price") << false << 2 << "C2"
                                         << "G1" << none << 17.0;
    QTest::newRow("sale 2: level price 0 falls back") << false << 2 << "C3"
                                                      << "G1" << none << 15.0;
    QTest::newRow("sale 3: cost times coefficient") << false << 3 << "C1"
                                                    << "G1" << QVariant(1.5) << 12.0;
}

void TestPriceRules::proposals()
{
    QFETCH(bool, buy);
    QFETCH(int, rule);
    QFETCH(QString, partner);
    QFETCH(QString, goods);
    QFETCH(QVariant, coefficient);
    QFETCH(double, price);
    // The coefficient of the other side is set too, so a mix-up shows.
    m_registry->exec(QString("UPDATE AccountInfo SET %1=:c, %2=3 WHERE AccountNo=:n")
                         .arg(buy ? "CPriceX" : "CPriceY", buy ? "CPriceY" : "CPriceX"),
                     {{"c", coefficient}, {"n", m_session.AccountNo}});
    // The other side's coefficient is 3, so reading it in the null-coefficient buy case would give
    // 24 instead of 8. Only the side under test gets the rule; the other rule is 0.
    m_session.BuyPriceType = buy ? rule : 0;
    m_session.SGetPriceType = buy ? 0 : rule;
    bool found = false;
    // The proposals receive the goods' prices read here, the book connection and the registry
    // connection.
    const GoodsPrices g = ReadGoodsPrices(*m_book, goods, &found);
    QVERIFY(found);
    const double got = buy ? ProposeBuyPrice(*m_book, *m_registry, m_session, g, partner)
                           : ProposeSalePrice(*m_book, *m_registry, m_session, g, partner);
    QCOMPARE(got, price);
}

void TestPriceRules::goodsPricesUnitsAndLimit()
{
    QCOMPARE(GetGoodsPrice(*m_book, "G1", 1), 8.0);
    QCOMPARE(GetGoodsPrice(*m_book, "G1", 8), 12.0);
    QCOMPARE(GetGoodsPrice(*m_book, "G1", 2), 0.0);
    // Unknown goods give 0.
    QCOMPARE(GetGoodsPrice(*m_book, "nothing", 1), 0.0);
    bool found = true;
    // found starts true here, so a false can only come from the call reporting the missing goods.
    ReadGoodsPrices(*m_book, "nothing", &found);
    QVERIFY(!found);

    const GoodsPrices g = ReadGoodsPrices(*m_book, "G1");
    // Small and Packing units take G1's unit reference price for the side: buy 1 and 100, sale 1.5
    // and 150. The Base unit returns the given 7 unchanged.
    QCOMPARE(UnitReferencePrice(g, PriceSide::Buy, LineUnit::Small, 7), 1.0);
    QCOMPARE(UnitReferencePrice(g, PriceSide::Sale, LineUnit::Small, 7), 1.5);
    QCOMPARE(UnitReferencePrice(g, PriceSide::Buy, LineUnit::Packing, 7), 100.0);
    QCOMPARE(UnitReferencePrice(g, PriceSide::Sale, LineUnit::Packing, 7), 150.0);
    QCOMPARE(UnitReferencePrice(g, PriceSide::Sale, LineUnit::Base, 7), 7.0);

    // Only a price above the highest buy price draws the message; an equal price draws none.
    QCOMPARE(PurchasePriceLimitHint(12.5, 12),
             QString("Price greater the highest price,the highest price is: 12"));
    QCOMPARE(PurchasePriceLimitHint(12, 12), QString());
    QCOMPARE(PurchasePriceLimitHint(1e9, 0), QString()); // 0 is no limit
}

QTEST_GUILESS_MAIN(TestPriceRules)
#include "tst_pricerules.moc"
