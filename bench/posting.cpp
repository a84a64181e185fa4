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
    // The schema and its base rows are committed in their own command before the supplier, the
    // store, the client and the goods are added.
    book.runCommand([](Connection &c) { ApplySchema(c, BookSchema(), BookRows()); });
    book.runCommand([&](Connection &c) {
        c.exec(QStringLiteral("INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName) "
                              "VALUES('S1', 's1', 'Supplier')"));
        c.exec(QStringLiteral("INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', "
                              "'w1', 'Main')"));
        // Client C1 lets enterReceipt fill deliveries as well as receipts.
        c.exec(QStringLiteral("INSERT INTO JBClient(ClientNo, ClientCode, ClientName) "
                              "VALUES('C1', 'c1', 'Client')"));
        // One statement prepared once adds goods G0 to G(goods−1) with unit kg, price 2.5 and cost
        // 1.25. Callers pass 200, the range that enterReceipt's keys wrap around.
        Statement insert(c,
                         QStringLiteral("INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, "
                                        "BaseUnit, BRefPrice, CostPrice, StopFlag) VALUES(:n, "
                                        ":c, :m, 'kg', 2.5, 1.25, 0)"));
        for (int i = 0; i < goods; ++i)
            insert.execValues({QStringLiteral("G%1").arg(i), QStringLiteral("c%1").arg(i),
                               QStringLiteral("Goods %1").arg(i)});
    });
}

// The user, organisation and bill type that every document in these benchmarks runs under.
Session benchSession()
{
    Session session;
    session.UserNo = QStringLiteral("001");
    session.UserName = QStringLiteral("Administrator");
    session.OrgDptNo = QStringLiteral("1111");
    session.GetBillType = 1;
    return session;
}

// Returns a copy of the given kind, by default the purchase receipt.
BillKind benchKind(const BillKind &of = PurchaseReceiptKind())
{
    BillKind kind = of;
    kind.priceSide.reset(); // prices are the benchmark's own, the registry is not needed
    return kind;
}

// A saved receipt (or delivery) of `lines` goods starting at goods `first`, each of the
// quantity given or else 1 to 7.
void enterReceipt(BillDocument &bill, Connection &book, int lines, int first,
                  std::optional<double> quantity = std::nullopt)
{
    // NewBill starts each bill from scratch, so one BillDocument serves every round.
    bill.NewBill();
    // A kind whose header table is CKXSCheck takes client C1. Every other kind takes supplier S1.
    if (bill.kind().headerTable == QLatin1String("CKXSCheck"))
        bill.setHeader(QStringLiteral("ClientNo"), QStringLiteral("C1"));
    else
        bill.setHeader(QStringLiteral("SupplierNo"), QStringLiteral("S1"));
    bill.setHeader(QStringLiteral("StoreNo"), QStringLiteral("W1"));
    // Keys wrap over the 200 goods: first 195 with 20 lines gives G195 to G199 and then G0 to G14.
    QStringList keys;
    for (int i = 0; i < lines; ++i)
        keys << QStringLiteral("G%1").arg((first + i) % 200);
    // All the lines' goods are read in one call. goods.value returns an empty map for any key that
    // was not found.
    const QHash<QString, QVariantMap> goods = ReadGoodsList(book, keys);
    for (int i = 0; i < lines; ++i) {
        const int row = bill.appendLine();
        bill.fillLineFromGoods(row, goods.value(keys[i]));
        // Prices cycle 2, 3, 4. Quantities cycle 1 to 7 unless a fixed quantity is passed.
        bill.editLine(row, QStringLiteral("Price"), 2.0 + i % 3);
        bill.editLine(row, QStringLiteral("Quantity"), quantity.value_or(1 + i % 7));
    }
    // A nonempty message from SaveBill is thrown and stops the benchmark.
    if (const QString why = bill.SaveBill(); !why.isEmpty())
        throw std::runtime_error(why.toStdString());
}

// The statements one 20-line receipt runs, entered, saved and audited, by text (on request:
// VORTA_BENCH_STATEMENTS set).
void countStatements(Connection &c, BillDocument &bill)
{
    // Each statement is charged with the time until the next one starts.
    QMap<QString, int> counts;
    QMap<QString, double> ms;
    QString last;
    QElapsedTimer t;
    t.start();
    // The observer is set on Connection itself, so it sees every statement, from any connection,
    // until it is cleared below.
    Connection::setStatementObserver([&](const QString &sql) {
        if (!last.isEmpty())
            ms[last] += t.nsecsElapsed() / 1e6;
        t.restart();
        // simplified() collapses whitespace, so the same statement formatted in different ways
        // counts under one key.
        last = sql.simplified();
        ++counts[last];
    });
    // The sample receipt takes goods G100 to G119.
    enterReceipt(bill, c, 20, 100);
    if (const QString why = bill.AuditBill(); !why.isEmpty())
        throw std::runtime_error(why.toStdString());
    // The observer is cleared first, and then the time since the last statement started is charged
    // to that statement.
    Connection::setStatementObserver({});
    ms[last] += t.nsecsElapsed() / 1e6;
    int total = 0;
    // The QMap is walked in sorted order of statement text. Each line shows the count, the time
    // charged and the first 120 characters of the text.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        out << QString::asprintf("%5d %8.3f ms  ", it.value(), ms.value(it.key()))
            << it.key().left(120) << "\n";
        total += it.value();
    }
    out << QString::asprintf("%5d  statements for one 20-line receipt\n", total);
    out.flush();
}

// Times AuditBill on a freshly saved 20-line receipt against the same kinds of writes done by
// hand, then measures a rate of five-line receipts entered, saved and audited.
void benchAuditReceipt(Connection &c, const QString &label, int rounds)
{
    constexpr int lines = 20;
    const Session session = benchSession();
    BillDocument bill(c, c, session, benchKind());
    bill.OpenBill();
    // The setup enters and saves a new receipt, untimed, so only the audit is measured. Any
    // refusal from the audit stops the run.
    const double ours = medianMs(
        rounds, [&] { enterReceipt(bill, c, lines, 0); },
        [&] {
            if (const QString why = bill.AuditBill(); !why.isEmpty())
                throw std::runtime_error(why.toStdString());
        });
    // The same rows and updates by prepared statements: the state change, per line the store,
    // a ledger row, a cost layer and its use and the cost price, then the payable and the log.
    int serial = 0;
    // The baseline has no setup. serial gives each round a new number (RAW1, RAW2…), so headers
    // from earlier rounds never collide even though nothing deletes them.
    const double raw = medianMs(
        rounds, [] {},
        [&] {
            c.database().transaction();
            const QString number = QStringLiteral("RAW%1").arg(++serial);
            // The header is inserted already audited, with CheckFlag 1 and a fixed amount of 100.
            QSqlQuery head(c.database());
            head.prepare(QStringLiteral("INSERT INTO CKJHCheck(OrderNo, SupplierNo, StoreNo, "
                                        "CheckFlag, Amount) VALUES(?, 'S1', 'W1', 1, 100)"));
            head.addBindValue(number);
            head.exec();
            QSqlQuery store(c.database()), update(c.database()), ledger(c.database()),
                layer(c.database()), use(c.database()), cost(c.database());
            // ON CONFLICT DO NOTHING makes sure the stock row exists, and the UPDATE then adds the
            // quantity, so each line costs two statements here.
            store.prepare(QStringLiteral("INSERT INTO CKCurrStore(StoreNo, GoodsNo, Quantity) "
                                         "VALUES('W1', ?, 0) ON CONFLICT DO NOTHING"));
            update.prepare(QStringLiteral("UPDATE CKCurrStore SET Quantity=Quantity+? WHERE "
                                          "StoreNo='W1' AND GoodsNo=?"));
            // RETURNING hands back the new LedgerNo, which is read with next() and value(0).
            // finish() releases that result so the statement can run again on the next line. The
            // layer statement is handled the same way.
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
                // Lines cover G0 to G19 with quantities 1 to 7 at unit cost 2. The third line (i =
                // 2) has quantity 3 and amount 6.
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
            // The payable rises by a fixed 100 and one log line is added before the commit ends
            // the round.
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
    // Twenty bills of five lines start at (i*5)%200, covering G0–G4, G5–G9 and so on up to G99.
    // The rate is 20 divided by the elapsed seconds for entry, save and audit together.
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < bills; ++i) {
        enterReceipt(bill, c, 5, (i * 5) % 200);
        if (const QString why = bill.AuditBill(); !why.isEmpty())
            throw std::runtime_error(why.toStdString());
    }
    // The statement count runs after the timer has been read, so it does not affect the rate.
    if (qEnvironmentVariableIsSet("VORTA_BENCH_STATEMENTS"))
        countStatements(c, bill);
    out << qSetFieldWidth(44) << Qt::left
        << QStringLiteral("Receipts entered and audited (%1)").arg(label) << qSetFieldWidth(0)
        << QString::asprintf("%9.1f per second\n", bills / (t.nsecsElapsed() / 1e9));
    out.flush();
}

// Loads a large ledger and times StockAtDate against a plain GROUP BY with the same cutoff. Every
// baseline round throws if the two return different numbers of rows.
void benchStockAtDate(Connection &c, const QString &label, int rounds)
{
    // 50,000 goods in 20 stores (each in two of them), 1,000,000 movements over a year.
    const bool pg = c.backend() == Backend::Postgres;
    // Each backend gets its own expression that adds i % 365 days to a fixed start, spreading the
    // movements over a year.
    const QString date = pg
        ? QStringLiteral("CAST('2026-01-01' AS TIMESTAMP) + (i %% 365) * "
                         "INTERVAL '1 day'")
        : QStringLiteral("datetime('2026-01-01', '+' || (i %% 365) || ' days')");
    c.runCommand([&](Connection &b) {
        // Ledger rows, layers and layer uses are cleared first, so the million rows below are the
        // only ledger rows the timing sees.
        b.exec(QStringLiteral("DELETE FROM CKLayerUse"));
        b.exec(QStringLiteral("DELETE FROM CKCostLayer"));
        b.exec(QStringLiteral("DELETE FROM CKStockLedger"));
        // Adds stores S0 to S19, and goods G200 to G49999 next to the 200 that prepareBook made,
        // giving 50,000 goods.
        b.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE "
                              "i < 19) INSERT INTO JBstore(StoreNo, StoreCode, StoreName) SELECT "
                              "'S' || i, 's' || i, 'Store' FROM n"));
        b.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 200 UNION ALL SELECT i+1 FROM n "
                              "WHERE i < 49999) INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName) "
                              "SELECT 'G' || i, 'c' || i, 'Goods' FROM n"));
        // Row i belongs to bill B(i/20) as serial i%20, for goods g = i%50000 in store (g +
        // (i/50000)%2·7) % 20. Each goods therefore sits in two stores: G3 in S3 (i = 3) and in
        // S10 (i = 50003). Every third row is −1 and the others +2. arg() first puts the date
        // expression in at %1, and only then does every %%, including those in the date, become %,
        // the SQL modulo.
        b.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE "
                              "i < 999999) INSERT INTO CKStockLedger(BillTable, OrderNo, SerialNo, "
                              "GoodsNo, StoreNo, OrderDate, Quantity, UnitCost, Amount, "
                              "InOutFlag) SELECT 'CKJHCheck', 'B' || (i / 20), i %% 20, 'G' || "
                              "(i %% 50000), 'S' || (((i %% 50000) + (i / 50000) %% 2 * 7) %% "
                              "20), %1, CASE WHEN i %% 3 = 0 THEN -1 ELSE 2 END, 2, 4, 0 FROM n")
                   .arg(date)
                   .replace(QStringLiteral("%%"), QStringLiteral("%")));
    });
    // ANALYZE refreshes the planner's statistics after the bulk load and before any timing.
    if (pg)
        c.exec(QStringLiteral("ANALYZE CKStockLedger"));
    else
        c.execBatch(QStringLiteral("ANALYZE"));
    const QDate day(2026, 6, 30);
    qsizetype rows = 0;
    // rows is set by StockAtDate and checked against the raw count in every baseline round.
    const double ours = medianMs(
        rounds, [] {}, [&] { rows = StockAtDate(c, day).size(); });
    const double raw = medianMs(
        rounds, [] {},
        [&] {
            QSqlQuery q(c.database());
            q.setForwardOnly(true);
            // The raw cutoff is the start of the day after `day`, so movements dated on `day`
            // itself are counted.
            q.prepare(QStringLiteral("SELECT GoodsNo, StoreNo, SUM(Quantity) FROM CKStockLedger "
                                     "WHERE OrderDate < ? GROUP BY GoodsNo, StoreNo"));
            q.addBindValue(QStringLiteral("2026-07-01 00:00:00"));
            q.exec();
            qsizetype n = 0;
            while (q.next()) {
                // Each value is converted and thrown away, so every row is fully read.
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

// The rows a 20-line receipt leaves, written set-wise by statements prepared once, in as many
// transactions as the document takes (its save and its audit): the floor a receipt's rate is
// measured against.
class ReceiptFloor
{
public:
    // Reads the current highest ledger and layer keys and prepares every statement once.
    // receiptRate builds it after the document's receipts, so those keys are already counted.
    explicit ReceiptFloor(Connection &c)
        : m_c(c)
    {
        const qint64 ledger = c.scalar(QStringLiteral("SELECT COALESCE(MAX(LedgerNo),0) FROM "
                                                      "CKStockLedger"))
                                  .toLongLong();
        const qint64 layer
            = c.scalar(QStringLiteral("SELECT COALESCE(MAX(LayerNo),0) FROM CKCostLayer"))
                  .toLongLong();
        // Far above what the document takes meanwhile.
        m_ledger = ledger + 50'000'000;
        m_layer = layer + 50'000'000;
        // A statement that fails to prepare throws with the driver's error text.
        const auto prepare = [&](QSqlQuery &q, const QString &sql) {
            q = QSqlQuery(c.database());
            if (!q.prepare(sql))
                throw std::runtime_error(q.lastError().text().toStdString());
        };
        // rows(n) builds `lines` tuples of n placeholders each: rows(3) gives (?,?,?) twenty
        // times, 60 parameters. With casts, column i takes the i-th comma-separated entry instead
        // of a bare ?.
        const auto rows = [](int columns, const QString &casts = {}) {
            QStringList row, all;
            for (int i = 0; i < columns; ++i)
                row << (casts.isEmpty() ? QStringLiteral("?") : casts.section(',', i, i));
            for (int r = 0; r < lines; ++r)
                all << QLatin1Char('(') + row.join(QLatin1Char(',')) + QLatin1Char(')');
            return all.join(QLatin1Char(','));
        };
        // Advances the JHCheck bill counter in JBBill, one step per floor receipt.
        prepare(m_number,
                QStringLiteral("UPDATE JBBill SET OrderNo=COALESCE(OrderNo,0)+1 WHERE "
                               "BillName='JHCheck'"));
        prepare(m_head,
                QStringLiteral("INSERT INTO CKJHCheck(OrderNo, OrderDate, SupplierNo, "
                               "StoreNo, CheckFlag, Amount) VALUES(?, ?, 'S1', 'W1', 0, "
                               "?)"));
        prepare(m_lines,
                QStringLiteral("INSERT INTO CKJHCheckDetail(OrderNo, SerialNo, GoodsNo, "
                               "Unit, UnitRate, Quantity, UnitQuantity, Price, "
                               "UnitPrice, Amount, BuyAmount) VALUES ")
                    + rows(11));
        prepare(m_log,
                QStringLiteral("INSERT INTO XTUserLog(UserNo, ActionDate, ActionContent) "
                               "VALUES('001', ?, ?)"));
        prepare(m_audit,
                QStringLiteral("UPDATE CKJHCheck SET CheckFlag=1, CheckDate=? WHERE "
                               "OrderNo=? AND CheckFlag=0"));
        // An IN list of 20 placeholders ordered by GoodsNo, followed by the dialect's forUpdate()
        // text.
        prepare(
            m_goods,
            QStringLiteral("SELECT GoodsNo, CostPrice FROM JBGoods WHERE GoodsNo IN "
                           "(%1) ORDER BY GoodsNo%2")
                .arg(QStringList(lines, QStringLiteral("?")).join(','), c.dialect().forUpdate()));
        // The upsert adds each line's quantity. The 20 keys in one statement are distinct, because
        // post takes 20 consecutive numbers modulo 200, and PostgreSQL's ON CONFLICT DO UPDATE
        // refuses to touch the same row twice in one statement.
        prepare(m_stores,
                QStringLiteral("INSERT INTO CKCurrStore(StoreNo, GoodsNo, Quantity) "
                               "VALUES %1 ON CONFLICT (StoreNo, GoodsNo) DO UPDATE SET "
                               "Quantity=COALESCE(CKCurrStore.Quantity,0)+"
                               "excluded.Quantity")
                    .arg(rows(3)));
        prepare(m_ledgerRows,
                QStringLiteral("INSERT INTO CKStockLedger(LedgerNo, BillTable, OrderNo, SerialNo, "
                               "GoodsNo, StoreNo, OrderDate, Quantity, UnitCost, Amount, "
                               "InOutFlag, JXFlag, LineTable) VALUES ")
                    + rows(13));
        prepare(m_layers,
                QStringLiteral("INSERT INTO CKCostLayer(LayerNo, GoodsNo, StoreNo, "
                               "LedgerNo, QtyLeft, UnitCost) VALUES ")
                    + rows(6));
        prepare(m_uses,
                QStringLiteral("INSERT INTO CKLayerUse(LedgerNo, LayerNo, Quantity, "
                               "CostChange) VALUES ")
                    + rows(4));
        // The casts give the VALUES columns types that bare placeholders do not carry. column1 and
        // column2 are the default column names of a VALUES list.
        prepare(m_cost,
                QStringLiteral("UPDATE JBGoods SET CostPrice=v.column2 FROM (VALUES %1) v "
                               "WHERE JBGoods.GoodsNo=v.column1")
                    .arg(rows(2,
                              QStringLiteral("CAST(? AS TEXT),CAST(? AS DOUBLE "
                                             "PRECISION)"))));
        prepare(m_value,
                QStringLiteral("INSERT INTO CKGoodsValue(GoodsNo, Amount) VALUES %1 ON "
                               "CONFLICT (GoodsNo) DO UPDATE SET "
                               "Amount=CKGoodsValue.Amount+excluded.Amount")
                    .arg(rows(2)));
        prepare(m_payable,
                QStringLiteral("UPDATE JBSupplier SET NeedPay=COALESCE(NeedPay,0)+? "
                               "WHERE SupplierNo='S1'"));
    }

    // Writes one 20-line receipt in two transactions, one standing for the document's save and one
    // for its audit. `first` picks the goods the same way enterReceipt does.
    void post(int first)
    {
        // Numbers of their own for every floor of the run, and of earlier runs in a kept book.
        static const qint64 started = QDateTime::currentMSecsSinceEpoch();
        static int serial = 0;
        // Numbers look like FLOOR<start ms>-1, -2 and so on. started is fixed at the first call
        // and serial counts across every floor in the process.
        const QString number = QStringLiteral("FLOOR%1-%2").arg(started).arg(++serial);
        // The same fixed timestamp is used for every row the floor writes.
        const QString now = QStringLiteral("2026-12-16 10:00:00");
        QStringList goods;
        for (int i = 0; i < lines; ++i)
            goods << QStringLiteral("G%1").arg((first + i) % 200);
        double total = 0;
        transaction([&] {
            run(m_number, {});
            QVariantList values;
            // Eleven values per line, in m_lines' column order. total sums q·price: line i = 0 has
            // quantity 1 at price 2 and adds 2.
            for (int i = 0; i < lines; ++i) {
                const double q = 1 + i % 7, price = 2.0 + i % 3;
                total += q * price;
                values << number << i + 1 << goods[i] << QStringLiteral("kg") << 1 << q << q
                       << price << price << q * price << q * price;
            }
            run(m_head, {number, now, total});
            run(m_lines, values);
            run(m_log, {now, QStringLiteral("save ") + number});
        });
        transaction([&] {
            run(m_audit, {now, number});
            QVariantList keys(goods.cbegin(), goods.cend());
            // The 20 goods are selected and their cost prices read and discarded.
            run(m_goods, keys);
            while (m_goods.next())
                m_goods.value(1).toDouble();
            QVariantList stores, ledger, layers, uses, costs, value;
            for (int i = 0; i < lines; ++i) {
                const double q = 1 + i % 7, price = 2.0 + i % 3;
                // Each line takes the next ledger and layer key above the constructor's offsets.
                const qint64 l = ++m_ledger, y = ++m_layer;
                stores << QStringLiteral("W1") << goods[i] << q;
                ledger << l << QStringLiteral("CKJHCheck") << number << i + 1 << goods[i]
                       << QStringLiteral("W1") << now << q << price << q * price << 0 << 0
                       << QStringLiteral("CKJHCheckDetail");
                // Used up at once, so the document's postings never read them.
                layers << y << goods[i] << QStringLiteral("W1") << l << 0.0 << price;
                uses << l << y << q << 0.0;
                costs << goods[i] << price;
                value << goods[i] << q * price;
            }
            // Each list holds 20 tuples and must match its placeholders: 60 values for stores, 260
            // for ledger, 120 for layers, 80 for uses, and 40 each for costs and value.
            run(m_stores, stores);
            run(m_ledgerRows, ledger);
            run(m_layers, layers);
            run(m_uses, uses);
            run(m_cost, costs);
            run(m_value, value);
            run(m_payable, {total});
            run(m_log, {now, QStringLiteral("audit ") + number});
        });
    }

    // The number of lines in a floor receipt. receiptRate uses the same count for the document's
    // receipts.
    static constexpr int lines = 20;

private:
    // Begins, runs the work and commits on the floor's own connection.
    template<typename F> void transaction(F work)
    {
        m_c.begin();
        work();
        m_c.commit();
    }

    // Binds values by position from 0, so their count must equal the statement's placeholders. A
    // failed exec throws the driver's error text.
    static void run(QSqlQuery &q, const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
    }

    Connection &m_c;
    QSqlQuery m_number, m_head, m_lines, m_log, m_audit, m_goods, m_stores, m_ledgerRows, m_layers,
        m_uses, m_cost, m_value, m_payable;
    // The last ledger and layer keys handed out. Each line of post advances both.
    qint64 m_ledger = 0, m_layer = 0;
};

// Receipts of 20 lines entered, saved and audited through the document, per second, beside
// the floor's rate measured right after.
void receiptRate(Connection &c, BillDocument &bill, const QString &name, int bills)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < bills; ++i) {
        // Successive receipts start 7 goods apart and wrap at 200.
        enterReceipt(bill, c, ReceiptFloor::lines, i * 7);
        if (const QString why = bill.AuditBill(); !why.isEmpty())
            throw std::runtime_error(why.toStdString());
    }
    const double ours = bills / (t.nsecsElapsed() / 1e9);
    if (qEnvironmentVariableIsSet("VORTA_BENCH_STATEMENTS"))
        countStatements(c, bill);
    // The floor is built after the document's receipts, so its key offsets sit above them.
    ReceiptFloor floor(c);
    t.restart();
    for (int i = 0; i < bills; ++i)
        floor.post(i * 7);
    const double raw = bills / (t.nsecsElapsed() / 1e9);
    // The ratio is raw over ours: 3.00 means the floor writes three receipts in the time the
    // document takes for one.
    out << qSetFieldWidth(52) << Qt::left << name << qSetFieldWidth(0)
        << QString::asprintf("%7.1f per second  floor %7.1f  ratio %5.2f\n", ours, raw, raw / ours);
    out.flush();
}

// Writes the book options with the given costing method, in a command of its own, before the next
// run of receipts.
void setCosting(Connection &c, CostingMethod method)
{
    c.runCommand([&](Connection &b) { WriteBookOptions(b, BookOptions {method, true}); });
}

// A book holding `count` audited bills, receipts and deliveries of two lines taking turns
// over the same 200 goods, so that its stock and open layers stay what a working firm's do.
void fillBook(Connection &c, int count, int from)
{
    const Session session = benchSession();
    BillDocument receipt(c, c, session, benchKind());
    BillDocument delivery(c, c, session, benchKind(SalesDeliveryKind()));
    receipt.OpenBill();
    delivery.OpenBill();
    QElapsedTimer t;
    t.start();
    for (int i = from; i < from + count; ++i) {
        // Even i is a receipt and odd i a delivery, and both start at (i/2)*2. Bills 0 and 1
        // receive and then deliver 10 each of G0 and G1, bills 2 and 3 do the same for G2 and G3,
        // and so on, wrapping after 200. Each pair leaves stock where it found it.
        BillDocument &bill = i % 2 == 0 ? receipt : delivery;
        enterReceipt(bill, c, 2, (i / 2) * 2, 10.0);
        if (const QString why = bill.AuditBill(); !why.isEmpty())
            throw std::runtime_error(why.toStdString());
        // Progress is printed at every 10,000th bill in the book, with the rate over only the
        // bills this call has added.
        if ((i + 1) % 10000 == 0) {
            out << QString::asprintf("  … %d bills in the book, %.0f per second\n", i + 1,
                                     (i + 1 - from) / (t.nsecsElapsed() / 1e9));
            out.flush();
        }
    }
}

// Audited receipts plus audited deliveries. Floor receipts count too, since the floor sets
// CheckFlag 1.
int auditedBills(Connection &c)
{
    return c
        .scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM CKJHCheck WHERE CheckFlag=1) + "
                               "(SELECT COUNT(*) FROM CKXSCheck WHERE CheckFlag=1)"))
        .toInt();
}

} // namespace

// Runs in a fresh BenchPost database with 200 goods: the audit comes first, then stock at a date,
// whose load replaces the whole ledger. Stock at a date gets at most three rounds, and the
// database is dropped afterwards.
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

void benchReceipts(const ServerProfile &profile, const QString &label, int bills, int bookBills,
                   const ServerProfile &keep)
{
    DbServer server(profile);
    recreate(server, QStringLiteral("BenchReceipts"));
    const Session session = benchSession();
    {
        Connection c(QStringLiteral("BenchReceipts"));
        c.open(profile, QStringLiteral("BenchReceipts"));
        // The new book gets 200 goods. One document runs under both costing methods, and the FIFO
        // run continues in the book the moving-average run left.
        prepareBook(c, 200);
        BillDocument bill(c, c, session, benchKind());
        bill.OpenBill();
        setCosting(c, CostingMethod::MovingAverage);
        receiptRate(c, bill, QStringLiteral("20-line receipts, new book (%1)").arg(label), bills);
        setCosting(c, CostingMethod::Fifo);
        receiptRate(c, bill, QStringLiteral("20-line receipts, new book, FIFO (%1)").arg(label),
                    bills);
    }
    server.drop(QStringLiteral("BenchReceipts"));

    // The large book is made once and kept (in the folder given, or on the server) for the
    // next run; each run adds its few hundred receipts to it.
    const QString name = QStringLiteral("BenchBook%1").arg(bookBills);
    // The name carries the target count, BenchBook100000 by default, so a different --book-bills
    // value keeps its own book.
    DbServer kept(keep);
    // The book is created and given its schema and goods only when it is absent. An existing one
    // is reused as it is.
    if (!kept.exists(name)) {
        kept.create(name);
        Connection c(QStringLiteral("BenchBook"));
        c.open(keep, name);
        prepareBook(c, 200);
    }
    {
        // A book whose making was stopped is made up to its number of bills.
        Connection c(QStringLiteral("BenchBook"));
        c.open(keep, name);
        // Counts the audited bills and adds the rest, starting i at held so that the receipt and
        // delivery alternation carries on. Filling always runs under moving average, and
        // statistics are refreshed after it.
        if (const int held = auditedBills(c); held < bookBills) {
            setCosting(c, CostingMethod::MovingAverage);
            fillBook(c, bookBills - held, held);
            if (c.backend() == Backend::Postgres)
                c.exec(QStringLiteral("ANALYZE"));
            else
                c.execBatch(QStringLiteral("ANALYZE"));
        }
    }
    Connection c(QStringLiteral("BenchBook"));
    c.open(keep, name);
    // held also counts the receipts that earlier runs and their floors added, so the number in the
    // label can pass bookBills and grows from run to run.
    const int held = auditedBills(c);
    BillDocument bill(c, c, session, benchKind());
    bill.OpenBill();
    setCosting(c, CostingMethod::MovingAverage);
    receiptRate(c, bill, QStringLiteral("20-line receipts, %1 bills (%2)").arg(held).arg(label),
                bills);
    setCosting(c, CostingMethod::Fifo);
    receiptRate(c, bill,
                QStringLiteral("20-line receipts, %1 bills, FIFO (%2)").arg(held).arg(label),
                bills);
    // Moving average is written back last, so the kept book starts the next run under the method
    // fillBook uses.
    setCosting(c, CostingMethod::MovingAverage);
}

} // namespace vorta::bench
