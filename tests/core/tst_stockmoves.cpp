#include "core/bookverify.h"
#include "core/stockledger.h"
#include "support/bookfixture.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace vorta;
using namespace vorta::test;

// The movement API under each costing method: transfers that carry their layers, an assembly
// valued at what its inputs cost, a change of value, and the undoing of each back to the
// figures before it; on both backends, with verify clean at every step.
class TestStockMoves : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void movesUnderEachCostingMethod_data();
    void movesUnderEachCostingMethod();
    void undoingWhatBroughtGoodsInIsRefusedOnceTheyLeft_data();
    void undoingWhatBroughtGoodsInIsRefusedOnceTheyLeft();
    void aValueMoveNeedsStockToCarryItUnderLayers();
    void hostileFiguresLeaveTheBookAsItWas_data();
    void hostileFiguresLeaveTheBookAsItWas();

private:
    // Stock per store, cost price, ledger value and layer value per store, of every goods: what
    // an undo must give back exactly. A goods left with no stock keeps its last cost price, to
    // issue at next, so the cost counts where there is stock.
    QString figures()
    {
        QStringList out;
        Query q = m_book->exec(
            "SELECT g.GoodsNo, CASE WHEN (SELECT SUM(Quantity) FROM CKCurrStore s WHERE "
            "s.GoodsNo=g.GoodsNo) > 0 THEN COALESCE(g.CostPrice,0) ELSE 0 END, (SELECT "
            "COALESCE(SUM(Amount),0) FROM CKStockLedger l WHERE l.GoodsNo=g.GoodsNo) FROM JBGoods "
            "g ORDER BY g.GoodsNo");
        while (q.next())
            out << QString("%1 cost %2 value %3")
                       .arg(q.value(0).toString())
                       .arg(q.value(1).toDouble(), 0, 'f', 6)
                       .arg(q.value(2).toDouble(), 0, 'f', 6);
        Query s = m_book->exec("SELECT GoodsNo, StoreNo, COALESCE(Quantity,0) FROM "
                               "CKCurrStore ORDER BY GoodsNo, StoreNo");
        while (s.next())
            if (std::abs(s.value(2).toDouble()) > 1e-9)
                out << QString("%1@%2 %3")
                           .arg(s.value(0).toString(), s.value(1).toString())
                           .arg(s.value(2).toDouble(), 0, 'f', 6);
        Query l = m_book->exec(
            "SELECT GoodsNo, StoreNo, SUM(QtyLeft*UnitCost) FROM CKCostLayer GROUP BY GoodsNo, "
            "StoreNo ORDER BY GoodsNo, StoreNo");
        while (l.next())
            if (std::abs(l.value(2).toDouble()) > 1e-9)
                out << QString("layers %1@%2 %3")
                           .arg(l.value(0).toString(), l.value(1).toString())
                           .arg(l.value(2).toDouble(), 0, 'f', 6);
        return out.join('\n');
    }
    // Layers held in a store, oldest first, as "quantity@cost".
    QStringList layers(const QString &goods, const QString &store)
    {
        QStringList out;
        Query q = m_book->exec("SELECT QtyLeft, UnitCost FROM CKCostLayer WHERE GoodsNo=:g "
                               "AND StoreNo=:s AND QtyLeft>0.0000001 ORDER BY LayerNo",
                               {{"g", goods}, {"s", store}});
        while (q.next())
            out << QString("%1@%2").arg(q.value(0).toDouble()).arg(q.value(1).toDouble());
        return out;
    }
    double number(const QString &sql, const Params &p = {})
    {
        return m_book->scalar(sql, p).toDouble();
    }
    static Move move(MoveKind kind, const QString &goods, const QString &store, int leg)
    {
        Move m;
        m.kind = kind;
        m.goodsNo = goods;
        m.storeNo = store;
        m.leg = leg;
        m.lineTable = "TestBillDetail";
        return m;
    }
    static Move in(const QString &goods, const QString &store, double q, double cost)
    {
        Move m = move(MoveKind::In, goods, store, 0);
        m.quantity = q;
        m.unitCost = cost;
        return m;
    }
    static Move out(const QString &goods, const QString &store, double q, int leg = 1)
    {
        Move m = move(MoveKind::Out, goods, store, leg);
        m.quantity = q;
        return m;
    }
    QList<MoveCost> post(const QString &bill, const QList<Move> &moves, bool negative = false)
    {
        return m_book->runCommand([&](Connection &c) {
            return PostMoves(c, LedgerBill {"TestBill", bill, {}}, moves, ReadBookOptions(c),
                             negative);
        });
    }
    void undo(const QString &bill)
    {
        m_book->runCommand([&](Connection &c) {
            ReverseBillStock(c, "TestBill", bill, ReadBookOptions(c), false);
        });
    }

    TestEnv m_env;
    ServerProfile m_profile;
    BookFixture m_fixture;
    std::unique_ptr<Connection> &m_book = m_fixture.book;
};

void TestStockMoves::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    QVERIFY(m_fixture.open(m_profile, "StockMoves"));
    m_book->execBatch(
        "INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', 'w01', 'Main');"
        "INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W2', 'w02', 'Shop');"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, CostPrice) VALUES('G1', "
        "'tea', 'Green tea', 'kg', 0);"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, CostPrice) VALUES('G2', "
        "'tin', 'Tin', 'pc', 0);"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, CostPrice) VALUES('G3', "
        "'gift', 'Gift box', 'pc', 0);");
}

void TestStockMoves::cleanup()
{
    m_fixture.close(m_profile);
}

void TestStockMoves::movesUnderEachCostingMethod_data()
{
    QTest::addColumn<int>("method");
    // A transfer of 15 of the layers 10 @ 5 and 10 @ 7: what arrives in the shop.
    QTest::addColumn<QStringList>("shopLayers");
    QTest::addColumn<QStringList>("mainLayers");
    // An assembly of 5 tea of the shop and 2 tins @ 3: what the gift box costs.
    QTest::addColumn<double>("giftCost");
    QTest::newRow("moving average")
        << 0 << QStringList {"10@6", "5@6"} << QStringList {"5@7"} << 5 * 6.0 + 6;
    QTest::newRow("FIFO") << 1 << QStringList {"10@5", "5@7"} << QStringList {"5@7"} << 5 * 5.0 + 6;
    QTest::newRow("LIFO") << 2 << QStringList {"5@5", "10@7"} << QStringList {"5@5"} << 5 * 7.0 + 6;
    QTest::newRow("last price") << 3 << QStringList {"10@7", "5@7"} << QStringList {"5@7"}
                                << 5 * 7.0 + 6;
}

void TestStockMoves::movesUnderEachCostingMethod()
{
    QFETCH(int, method);
    QFETCH(QStringList, shopLayers);
    QFETCH(QStringList, mainLayers);
    QFETCH(double, giftCost);
    m_book->runCommand([&](Connection &c) {
        WriteBookOptions(c, BookOptions {CostingMethod(method), false});
    });
    post("R1", {in("G1", "W1", 10, 5), in("G1", "W1", 10, 7), in("G2", "W1", 4, 3)});
    const double teaCost = number("SELECT CostPrice FROM JBGoods WHERE GoodsNo='G1'");
    QCOMPARE(teaCost, method == 3 ? 7.0 : 6.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());

    // The transfer: listed in-leg first, it still posts after its out-leg.
    const QString beforeTransfer = figures();
    Move toShop = move(MoveKind::TransferIn, "G1", "W2", 4);
    toShop.pair = 1;
    Move fromMain = out("G1", "W1", 15, 5);
    fromMain.kind = MoveKind::TransferOut;
    const QList<MoveCost> moved = post("T1", {toShop, fromMain});
    QCOMPARE(moved[0].quantity, 15.0);
    QCOMPARE(moved[0].amount, -moved[1].amount);
    QCOMPARE(number("SELECT CostPrice FROM JBGoods WHERE GoodsNo='G1'"), teaCost);
    QCOMPARE(number("SELECT SUM(Amount) FROM CKStockLedger WHERE GoodsNo='G1'"), 20 * teaCost);
    QCOMPARE(number("SELECT Quantity FROM CKCurrStore WHERE GoodsNo='G1' AND StoreNo='W2'"), 15.0);
    if (method == 1 || method == 2) {
        QCOMPARE(layers("G1", "W2"), shopLayers);
        QCOMPARE(layers("G1", "W1"), mainLayers);
    } else {
        // The layers' costs do not value stock here: what moves is the cost price.
        QCOMPARE(moved[0].amount, 15 * teaCost);
    }
    QCOMPARE(VerifyBook(*m_book), QStringList());

    // An assembly, its two line tables both starting at line 1: the components go out, the
    // gift box comes in at what they cost.
    const QString beforeAssembly = figures();
    m_book->runCommand([&](Connection &c) {
        StockPosting posting(c, LedgerBill {"TestBill", "A1", {}}, ReadBookOptions(c), false,
                             {"G3", "G1", "G2"});
        Move teas = out("G1", "W2", 5, 6);
        teas.serialNo = 1;
        const MoveCost tea = posting.post(teas);
        Move tins = out("G2", "W1", 2, 6);
        tins.serialNo = 2;
        const MoveCost tin = posting.post(tins);
        Move gift = in("G3", "W1", 1, -(tea.amount + tin.amount));
        gift.leg = 7;
        gift.lineTable = "TestBillProduct";
        gift.serialNo = 1;
        posting.post(gift);
        posting.finish();
    });
    QCOMPARE(number("SELECT CostPrice FROM JBGoods WHERE GoodsNo='G3'"), giftCost);
    QCOMPARE(number("SELECT SUM(Amount) FROM CKStockLedger"), 20 * teaCost + 12);
    QCOMPARE(number("SELECT COUNT(DISTINCT LineTable) FROM CKStockLedger WHERE OrderNo='A1' AND "
                    "SerialNo=1"),
             2.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());

    // A change of value: the tea held in the main store is worth 10 more, no quantity moves.
    const QString beforeValue = figures();
    Move restate = move(MoveKind::Value, "G1", "W1", 8);
    restate.amount = 10;
    post("V1", {restate});
    QCOMPARE(number("SELECT SUM(Quantity) FROM CKCurrStore WHERE GoodsNo='G1'"), 15.0);
    QCOMPARE(number("SELECT SUM(Amount) FROM CKStockLedger WHERE GoodsNo='G1'"),
             20 * teaCost - (giftCost - 6) + 10);
    QVERIFY(std::abs(number("SELECT CostPrice FROM JBGoods WHERE GoodsNo='G1'")
                     - (20 * teaCost - (giftCost - 6) + 10) / 15)
            < 1e-9);
    QCOMPARE(VerifyBook(*m_book), QStringList());

    // Each undone, newest first, gives back every figure as it was.
    undo("V1");
    QCOMPARE(figures(), beforeValue);
    QCOMPARE(VerifyBook(*m_book), QStringList());
    undo("A1");
    QCOMPARE(figures(), beforeAssembly);
    QCOMPARE(VerifyBook(*m_book), QStringList());
    undo("T1");
    QCOMPARE(figures(), beforeTransfer);
    if (method == 1 || method == 2)
        QCOMPARE(layers("G1", "W1"), QStringList({"10@5", "10@7"}));
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestStockMoves::undoingWhatBroughtGoodsInIsRefusedOnceTheyLeft_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("moving average") << 0;
    QTest::newRow("FIFO") << 1;
    QTest::newRow("LIFO") << 2;
    QTest::newRow("last price") << 3;
}

void TestStockMoves::undoingWhatBroughtGoodsInIsRefusedOnceTheyLeft()
{
    QFETCH(int, method);
    m_book->runCommand([&](Connection &c) {
        WriteBookOptions(c, BookOptions {CostingMethod(method), false});
    });
    post("R1", {in("G1", "W1", 10, 5)});
    post("S1", {out("G1", "W1", 8)});
    const QString before = figures();
    bool refused = false;
    try {
        undo("R1");
    } catch (const NegativeStock &) {
        refused = true;
    } catch (const ReversalRefused &) {
        refused = true;
    }
    QVERIFY(refused);
    QCOMPARE(figures(), before);
    // Once the issue is undone, so can the receipt be.
    undo("S1");
    undo("R1");
    QCOMPARE(number("SELECT COALESCE(SUM(Quantity),0) FROM CKCurrStore"), 0.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestStockMoves::aValueMoveNeedsStockToCarryItUnderLayers()
{
    m_book->runCommand([&](Connection &c) {
        WriteBookOptions(c, BookOptions {CostingMethod::Fifo, false});
    });
    post("R1", {in("G1", "W1", 10, 5)});
    Move restate = move(MoveKind::Value, "G1", "W2", 8);
    restate.amount = 10;
    QVERIFY_THROWS_EXCEPTION(MoveRefused, post("V1", {restate}));
    // Held in the main store, it revalues its layer; once that layer has been issued from,
    // the change of value cannot be taken back.
    restate.storeNo = "W1";
    post("V1", {restate});
    QCOMPARE(layers("G1", "W1"), QStringList {"10@6"});
    post("S1", {out("G1", "W1", 2)});
    QCOMPARE(number("SELECT -Amount FROM CKStockLedger WHERE OrderNo='S1'"), 12.0);
    try {
        undo("V1");
        QFAIL("undone after an issue from the revalued layer");
    } catch (const ReversalRefused &e) {
        QCOMPARE(e.text, QString(ReversalRefusedMessage).arg("Green tea", "S1"));
    }
    // Nor can the receipt be taken back from under the revaluation.
    undo("S1");
    try {
        undo("R1");
        QFAIL("undone under a later revaluation");
    } catch (const ReversalRefused &e) {
        QCOMPARE(e.text, QString(ReversalRevaluedMessage).arg("Green tea", "V1"));
    }
    undo("V1");
    undo("R1");
    // Nor an issue given back to a layer revalued after it.
    post("R2", {in("G1", "W1", 10, 5)});
    post("S2", {out("G1", "W1", 4)});
    restate.storeNo = "W1";
    post("V2", {restate});
    try {
        undo("S2");
        QFAIL("an issue given back to a layer revalued since");
    } catch (const ReversalRefused &e) {
        QCOMPARE(e.text, QString(ReversalRevaluedMessage).arg("Green tea", "V2"));
    }
    undo("V2");
    undo("S2");
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestStockMoves::hostileFiguresLeaveTheBookAsItWas_data()
{
    QTest::addColumn<int>("kind"); // MoveKind
    QTest::addColumn<double>("quantity");
    QTest::addColumn<double>("figure"); // the unit cost of a move in, the amount of a value move
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("quantity NaN") << int(MoveKind::In) << nan << 5.0;
    QTest::newRow("quantity 1e308") << int(MoveKind::In) << 1e308 << 5.0;
    QTest::newRow("quantity out Infinity") << int(MoveKind::Out) << inf << 0.0;
    QTest::newRow("unit cost NaN") << int(MoveKind::In) << 2.0 << nan;
    QTest::newRow("unit cost 1e308") << int(MoveKind::In) << 2.0 << 1e308;
    QTest::newRow("value NaN") << int(MoveKind::Value) << 0.0 << nan;
    QTest::newRow("value 1e308") << int(MoveKind::Value) << 0.0 << 1e308;
}

void TestStockMoves::hostileFiguresLeaveTheBookAsItWas()
{
    QFETCH(int, kind);
    QFETCH(double, quantity);
    QFETCH(double, figure);
    m_book->runCommand([&](Connection &c) {
        WriteBookOptions(c, BookOptions {CostingMethod::Fifo, true});
    });
    post("R1", {in("G1", "W1", 10, 5)});
    const QString before = figures();
    Move m = move(MoveKind(kind), "G1", "W1", 0);
    m.quantity = quantity;
    if (m.kind == MoveKind::In)
        m.unitCost = figure;
    m.amount = figure;
    QVERIFY_THROWS_EXCEPTION(std::exception, post("H1", {m}, true));
    QCOMPARE(figures(), before);
    QCOMPARE(number("SELECT COUNT(*) FROM CKStockLedger WHERE OrderNo='H1'"), 0.0);
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

QTEST_GUILESS_MAIN(TestStockMoves)
#include "tst_stockmoves.moc"
