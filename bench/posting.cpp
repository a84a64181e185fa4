// Posting benchmarks: an audit against the same rows written by prepared statements, the rate
// of receipts entered and audited through the headless document, and stock at a date over a
// large ledger against the raw GROUP BY.

#include "bench.h"

#include "bills/billentry.h"
#include "bills/purchase_sales/checkbill.h"
#include "core/session.h"
#include "core/stockledger.h"
#include "platform/dbserver.h"
#include "shell/template.h"

#include <QElapsedTimer>
#include <QSqlQuery>

namespace vorta::bench {

namespace {

// A book with `goods` goods, one supplier and one store.
void prepareBook(Connection &book, int goods)
{
    book.runCommand([](Connection &c) { ApplySchema(c, BookSchema(), BookRows()); });
    book.runCommand([&](Connection &c) {
        c.exec(QStringLiteral("INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName) "
                              "VALUES('S1', 's1', 'Supplier')"));
        c.exec(QStringLiteral("INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', "
                              "'w1', 'Main')"));
        Statement insert(c,
                         QStringLiteral("INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, "
                                        "BaseUnit, BRefPrice, CostPrice, StopFlag) VALUES(:n, "
                                        ":c, :m, 'kg', 2.5, 1.25, 0)"));
        for (int i = 0; i < goods; ++i)
            insert.execValues({QStringLiteral("G%1").arg(i), QStringLiteral("c%1").arg(i),
                               QStringLiteral("Goods %1").arg(i)});
    });
}

Session benchSession()
{
    Session session;
    session.UserNo = QStringLiteral("001");
    session.UserName = QStringLiteral("Administrator");
    session.OrgDptNo = QStringLiteral("1111");
    session.GetBillType = 1;
    return session;
}

BillKind benchKind()
{
    BillKind kind = PurchaseReceiptKind();
    kind.priceSide.reset(); // prices are the benchmark's own, the registry is not needed
    return kind;
}

// A saved receipt of `lines` goods starting at goods `first`.
void enterReceipt(BillDocument &bill, Connection &book, int lines, int first)
{
    bill.NewBill();
    bill.setHeader(QStringLiteral("SupplierNo"), QStringLiteral("S1"));
    bill.setHeader(QStringLiteral("StoreNo"), QStringLiteral("W1"));
    QStringList keys;
    for (int i = 0; i < lines; ++i)
        keys << QStringLiteral("G%1").arg(first + i);
    const QHash<QString, QVariantMap> goods = ReadGoodsList(book, keys);
    for (int i = 0; i < lines; ++i) {
        const int row = bill.appendLine();
        bill.fillLineFromGoods(row, goods.value(keys[i]));
        bill.editLine(row, QStringLiteral("Price"), 2.0 + i % 3);
        bill.editLine(row, QStringLiteral("Quantity"), 1 + i % 7);
    }
    if (const QString why = bill.SaveBill(); !why.isEmpty())
        throw std::runtime_error(why.toStdString());
}

// The statements one 20-line receipt runs, entered, saved and audited, by text (on request:
// VORTA_BENCH_STATEMENTS set).
void countStatements(Connection &c, BillDocument &bill)
{
    QMap<QString, int> counts;
    Connection::setStatementObserver([&](const QString &sql) { ++counts[sql.simplified()]; });
    enterReceipt(bill, c, 20, 100);
    if (const QString why = bill.AuditBill(); !why.isEmpty())
        throw std::runtime_error(why.toStdString());
    Connection::setStatementObserver({});
    int total = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        out << QString::asprintf("%5d  ", it.value()) << it.key().left(150) << "\n";
        total += it.value();
    }
    out << QString::asprintf("%5d  statements for one 20-line receipt\n", total);
    out.flush();
}

void benchAuditReceipt(Connection &c, const QString &label, int rounds)
{
    constexpr int lines = 20;
    const Session session = benchSession();
    BillDocument bill(c, c, session, benchKind());
    bill.OpenBill();
    const double ours = medianMs(
        rounds, [&] { enterReceipt(bill, c, lines, 0); },
        [&] {
            if (const QString why = bill.AuditBill(); !why.isEmpty())
                throw std::runtime_error(why.toStdString());
        });
    // The same rows and updates by prepared statements: the state change, per line the store,
    // a ledger row, a cost layer and its use and the cost price, then the payable and the log.
    int serial = 0;
    const double raw = medianMs(
        rounds, [] {},
        [&] {
            c.database().transaction();
            const QString number = QStringLiteral("RAW%1").arg(++serial);
            QSqlQuery head(c.database());
            head.prepare(QStringLiteral("INSERT INTO CKJHCheck(OrderNo, SupplierNo, StoreNo, "
                                        "CheckFlag, Amount) VALUES(?, 'S1', 'W1', 1, 100)"));
            head.addBindValue(number);
            head.exec();
            QSqlQuery store(c.database()), update(c.database()), ledger(c.database()),
                layer(c.database()), use(c.database()), cost(c.database());
            store.prepare(QStringLiteral("INSERT INTO CKCurrStore(StoreNo, GoodsNo, Quantity) "
                                         "VALUES('W1', ?, 0) ON CONFLICT DO NOTHING"));
            update.prepare(QStringLiteral("UPDATE CKCurrStore SET Quantity=Quantity+? WHERE "
                                          "StoreNo='W1' AND GoodsNo=?"));
            ledger.prepare(QStringLiteral("INSERT INTO CKStockLedger(BillTable, OrderNo, SerialNo, "
                                          "GoodsNo, StoreNo, Quantity, UnitCost, Amount) "
                                          "VALUES('CKJHCheck', ?, ?, ?, 'W1', ?, 2, ?) RETURNING "
                                          "LedgerNo"));
            layer.prepare(QStringLiteral("INSERT INTO CKCostLayer(GoodsNo, StoreNo, LedgerNo, "
                                         "QtyLeft, UnitCost) VALUES(?, 'W1', ?, ?, 2) RETURNING "
                                         "LayerNo"));
            use.prepare(QStringLiteral("INSERT INTO CKLayerUse(LedgerNo, LayerNo, Quantity) "
                                       "VALUES(?, ?, ?)"));
            cost.prepare(QStringLiteral("UPDATE JBGoods SET CostPrice=? WHERE GoodsNo=?"));
            for (int i = 0; i < lines; ++i) {
                const QString g = QStringLiteral("G%1").arg(i);
                const double q = 1 + i % 7;
                store.addBindValue(g);
                store.exec();
                update.addBindValue(q);
                update.addBindValue(g);
                update.exec();
                ledger.addBindValue(number);
                ledger.addBindValue(i + 1);
                ledger.addBindValue(g);
                ledger.addBindValue(q);
                ledger.addBindValue(2 * q);
                ledger.exec();
                ledger.next();
                const qint64 ledgerNo = ledger.value(0).toLongLong();
                ledger.finish();
                layer.addBindValue(g);
                layer.addBindValue(ledgerNo);
                layer.addBindValue(q);
                layer.exec();
                layer.next();
                const qint64 layerNo = layer.value(0).toLongLong();
                layer.finish();
                use.addBindValue(ledgerNo);
                use.addBindValue(layerNo);
                use.addBindValue(q);
                use.exec();
                cost.addBindValue(2.0);
                cost.addBindValue(g);
                cost.exec();
            }
            QSqlQuery post(c.database());
            post.exec(QStringLiteral("UPDATE JBSupplier SET NeedPay=COALESCE(NeedPay,0)+100 "
                                     "WHERE SupplierNo='S1'"));
            post.exec(QStringLiteral("INSERT INTO XTUserLog(UserNo, ActionContent) VALUES('001', "
                                     "'audit')"));
            c.database().commit();
        });
    report(QStringLiteral("Audit a 20-line receipt (%1)").arg(label), ours, raw);

    // Receipts of five lines entered, saved and audited through the document, per second.
    constexpr int bills = 20;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < bills; ++i) {
        enterReceipt(bill, c, 5, (i * 5) % 200);
        if (const QString why = bill.AuditBill(); !why.isEmpty())
            throw std::runtime_error(why.toStdString());
    }
    if (qEnvironmentVariableIsSet("VORTA_BENCH_STATEMENTS"))
        countStatements(c, bill);
    out << qSetFieldWidth(44) << Qt::left
        << QStringLiteral("Receipts entered and audited (%1)").arg(label) << qSetFieldWidth(0)
        << QString::asprintf("%9.1f per second\n", bills / (t.nsecsElapsed() / 1e9));
    out.flush();
}

void benchStockAtDate(Connection &c, const QString &label, int rounds)
{
    // 50,000 goods in 20 stores (each in two of them), 1,000,000 movements over a year.
    const bool pg = c.backend() == Backend::Postgres;
    const QString date = pg
        ? QStringLiteral("CAST('2026-01-01' AS TIMESTAMP) + (i %% 365) * "
                         "INTERVAL '1 day'")
        : QStringLiteral("datetime('2026-01-01', '+' || (i %% 365) || ' days')");
    c.runCommand([&](Connection &b) {
        b.exec(QStringLiteral("DELETE FROM CKLayerUse"));
        b.exec(QStringLiteral("DELETE FROM CKCostLayer"));
        b.exec(QStringLiteral("DELETE FROM CKStockLedger"));
        b.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE "
                              "i < 19) INSERT INTO JBstore(StoreNo, StoreCode, StoreName) SELECT "
                              "'S' || i, 's' || i, 'Store' FROM n"));
        b.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 200 UNION ALL SELECT i+1 FROM n "
                              "WHERE i < 49999) INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName) "
                              "SELECT 'G' || i, 'c' || i, 'Goods' FROM n"));
        b.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE "
                              "i < 999999) INSERT INTO CKStockLedger(BillTable, OrderNo, SerialNo, "
                              "GoodsNo, StoreNo, OrderDate, Quantity, UnitCost, Amount, "
                              "InOutFlag) SELECT 'CKJHCheck', 'B' || (i / 20), i %% 20, 'G' || "
                              "(i %% 50000), 'S' || (((i %% 50000) + (i / 50000) %% 2 * 7) %% "
                              "20), %1, CASE WHEN i %% 3 = 0 THEN -1 ELSE 2 END, 2, 4, 0 FROM n")
                   .arg(date)
                   .replace(QStringLiteral("%%"), QStringLiteral("%")));
    });
    if (pg)
        c.exec(QStringLiteral("ANALYZE CKStockLedger"));
    else
        c.execBatch(QStringLiteral("ANALYZE"));
    const QDate day(2026, 6, 30);
    qsizetype rows = 0;
    const double ours = medianMs(
        rounds, [] {}, [&] { rows = StockAtDate(c, day).size(); });
    const double raw = medianMs(
        rounds, [] {},
        [&] {
            QSqlQuery q(c.database());
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT GoodsNo, StoreNo, SUM(Quantity) FROM CKStockLedger "
                                     "WHERE OrderDate < ? GROUP BY GoodsNo, StoreNo"));
            q.addBindValue(QStringLiteral("2026-07-01 00:00:00"));
            q.exec();
            qsizetype n = 0;
            while (q.next()) {
                q.value(0).toString();
                q.value(1).toString();
                q.value(2).toDouble();
                ++n;
            }
            if (n != rows)
                throw std::runtime_error("stock at a date and the raw query disagree");
        });
    report(QStringLiteral("Stock at a date, 1M ledger rows (%1)").arg(label), ours, raw);
}

} // namespace

void benchPosting(const ServerProfile &profile, const QString &label, int rounds)
{
    DbServer server(profile);
    recreate(server, QStringLiteral("BenchPost"));
    {
        Connection c(QStringLiteral("BenchPost"));
        c.open(profile, QStringLiteral("BenchPost"));
        prepareBook(c, 200);
        benchAuditReceipt(c, label, rounds);
        benchStockAtDate(c, label, std::min(rounds, 3));
    }
    server.drop(QStringLiteral("BenchPost"));
}

} // namespace vorta::bench
