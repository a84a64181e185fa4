/*
 * Checks a book's stored totals against what its ledgers and audited bills add up to, returning
 * one readable line per disagreement; an empty list means every check agreed. VerifyBook runs
 * every check in one snapshot transaction so that all of them see the same state. The figure check
 * runs first, because the sums cannot see a NaN, an Infinity or a NULL. The stock, cost, balance,
 * account, order and payment checks mostly put both sides of a comparison in one SQL row and
 * report a difference beyond a tolerance. The kind registry supplies each kind's figures, stock
 * terms and balance terms.
 */
#include "core/bookverify.h"

#include "core/billkinds.h"
#include "core/stockledger.h"
#include "core/tradeposting.h"
#include "platform/connection.h"
#include "platform/numbers.h"

#include <QMap>

#include <cmath>
#include <tuple>

namespace vorta {

namespace {

// Quantities may differ by a millionth before a difference is reported; money amounts may differ
// by half a cent.
constexpr double qtyTolerance = 1e-6;
constexpr double moneyTolerance = 0.005;

QString num(double v)
{
    // Values within 1e-9 of zero print as 0, so rounding residue such as -1e-15 is not shown;
    // otherwise up to 12 significant digits, so 2.5 prints as "2.5".
    return QString::number(std::abs(v) < 1e-9 ? 0.0 : v, 'g', 12);
}

QString money(double v)
{
    // Amounts under half a cent print as 0.00; everything else prints with two decimals, so 3
    // shows as "3.00".
    return QString::number(std::abs(v) < 0.005 ? 0.0 : v, 'f', 2);
}

// Callers pass the column positions because each query places the goods code and name differently.
QString goodsLabel(const Query &q, int code, int name)
{
    return QStringLiteral("goods %1 \"%2\"")
        .arg(q.value(code).toString(), q.value(name).toString());
}

// Quantities per goods and store from two sources, where they differ.
void compareStock(Connection &c, const QString &sourceSql, const QString &what, QStringList &out)
{
    // The source rows supply (GoodsNo, StoreNo, a, 0) and the ledger supplies (GoodsNo, StoreNo,
    // 0, Quantity). After grouping, a is the source total and b is the ledger total for each goods
    // and store, and a pair on only one side shows 0 on the other. UNION ALL matches columns by
    // position, so sourceSql must give exactly four columns in this order. The LEFT JOINs keep
    // pairs whose goods or store has no master row; their codes then read as empty.
    Query q = c.exec(
        QStringLiteral("SELECT x.GoodsNo, x.StoreNo, SUM(x.a), SUM(x.b), g.GoodsCode, "
                       "g.GoodsName, s.StoreCode FROM (%1 UNION ALL SELECT GoodsNo, StoreNo, 0, "
                       "Quantity FROM CKStockLedger) x LEFT JOIN JBGoods g ON "
                       "g.GoodsNo=x.GoodsNo LEFT JOIN JBstore s ON s.StoreNo=x.StoreNo GROUP BY "
                       "x.GoodsNo, x.StoreNo, g.GoodsCode, g.GoodsName, s.StoreCode ORDER BY "
                       "x.GoodsNo, x.StoreNo")
            .arg(sourceSql));
    while (q.next()) {
        const double a = q.value(2).toDouble(), b = q.value(3).toDouble();
        if (std::abs(a - b) > qtyTolerance)
            out << QStringLiteral("%1 of %2 in store %3: %4, the stock ledger adds up to %5")
                       .arg(what, goodsLabel(q, 4, 5), q.value(6).toString(), num(a), num(b));
    }
}

void compareCost(Connection &c, const BookOptions &options, QStringList &out)
{
    // Only FIFO and LIFO keep cost layers whose value can be compared with the ledger.
    const bool layered
        = options.costing == CostingMethod::Fifo || options.costing == CostingMethod::Lifo;
    Query q = c.exec(QStringLiteral(
        "SELECT g.GoodsNo, g.GoodsCode, g.GoodsName, COALESCE(g.CostPrice,0), "
        "(SELECT SUM(Quantity) FROM CKStockLedger l WHERE l.GoodsNo=g.GoodsNo), "
        "(SELECT SUM(Amount) FROM CKStockLedger l WHERE l.GoodsNo=g.GoodsNo), "
        "(SELECT SUM(QtyLeft*UnitCost) FROM CKCostLayer y WHERE y.GoodsNo=g.GoodsNo), "
        "COALESCE((SELECT SUM(Amount) FROM CKGoodsValue v WHERE v.GoodsNo=g.GoodsNo),0) "
        "FROM JBGoods g WHERE EXISTS (SELECT 1 FROM CKStockLedger l WHERE l.GoodsNo=g.GoodsNo) "
        "OR EXISTS (SELECT 1 FROM CKGoodsValue v WHERE v.GoodsNo=g.GoodsNo) ORDER BY g.GoodsNo"));
    while (q.next()) {
        // A SUM over no rows gives NULL, which converts to 0 here.
        const double cost = q.value(3).toDouble(), qty = q.value(4).toDouble(),
                     value = q.value(5).toDouble(), layers = q.value(6).toDouble(),
                     kept = q.value(7).toDouble();
        // What postings read as the goods' value instead of adding up its ledger.
        if (std::abs(value - kept) > moneyTolerance)
            out << QStringLiteral("Stock value of %1: the stock ledger holds %2, CKGoodsValue %3")
                       .arg(goodsLabel(q, 1, 2), num(value), num(kept));
        // Checked only when the stock is positive, since a zero or negative quantity gives no
        // meaningful unit value. Example: quantity 4, ledger value 10 and CostPrice 2.4 give 9.6,
        // which is off by 0.4, so the line reports 2.4 against 2.5.
        if (qty > qtyTolerance && std::abs(cost * qty - value) > moneyTolerance)
            out << QStringLiteral("Cost price of %1: %2, the stock ledger's value over its "
                                  "quantity is %3")
                       .arg(goodsLabel(q, 1, 2), num(cost), num(value / qty));
        if (layered && std::abs(value - layers) > moneyTolerance)
            out << QStringLiteral("Stock value of %1: the stock ledger holds %2, the cost "
                                  "layers %3")
                       .arg(goodsLabel(q, 1, 2), num(value), num(layers));
    }
}

void compareBalances(Connection &c, const TradeSide &t, QStringList &out)
{
    // The TradeSide decides whether the partner is a client or a supplier.
    const QString code = t.sales ? QStringLiteral("ClientCode") : QStringLiteral("SupplierCode");
    const QString name = t.sales ? QStringLiteral("ClientName") : QStringLiteral("SupplierName");
    // What each kind's audited bills add, as the kinds state it.
    Query q
        = c.exec(QStringLiteral("SELECT p.%1, p.%2, COALESCE(p.%3,0), "
                                "COALESCE(p.AdvanceAmount,0), COALESCE(p.PreAmount,0) + "
                                "%4, %5 FROM %6 p ORDER BY p.%7")
                     .arg(code, name, t.openColumn, BalanceTermsSql(t.partnerTable, t.openColumn),
                          BalanceTermsSql(t.partnerTable, QStringLiteral("AdvanceAmount")),
                          t.partnerTable, t.partnerKey));
    const QString who = t.sales ? QStringLiteral("Client") : QStringLiteral("Supplier");
    while (q.next()) {
        const QString label
            = QStringLiteral("%1 %2 \"%3\"").arg(who, q.value(0).toString(), q.value(1).toString());
        if (std::abs(q.value(2).toDouble() - q.value(4).toDouble()) > moneyTolerance)
            out << QStringLiteral("%1: %2 is %3, its opening amount and audited bills add up "
                                  "to %4")
                       .arg(label, t.openColumn, money(q.value(2).toDouble()),
                            money(q.value(4).toDouble()));
        if (std::abs(q.value(3).toDouble() - q.value(5).toDouble()) > moneyTolerance)
            out << QStringLiteral("%1: AdvanceAmount is %2, audited money bills add up to %3")
                       .arg(label, money(q.value(3).toDouble()), money(q.value(5).toDouble()));
    }
}

void compareAccounts(Connection &c, QStringList &out)
{
    // Amount must equal BeginAmount plus every audited term that targets JBAccountDetail.Amount;
    // the table is aliased p for BalanceTermsSql.
    Query q = c.exec(
        QStringLiteral("SELECT p.AccSubjectCode, p.AccSubjectName, "
                       "COALESCE(p.Amount,0), COALESCE(p.BeginAmount,0) + %1 "
                       "FROM JBAccountDetail p ORDER BY p.AccSubjectNo")
            .arg(BalanceTermsSql(QStringLiteral("JBAccountDetail"), QStringLiteral("Amount"))));
    while (q.next())
        if (std::abs(q.value(2).toDouble() - q.value(3).toDouble()) > moneyTolerance)
            out << QStringLiteral("Account %1 \"%2\": Amount is %3, its beginning amount and "
                                  "audited money bills add up to %4")
                       .arg(q.value(0).toString(), q.value(1).toString(),
                            money(q.value(2).toDouble()), money(q.value(3).toDouble()));
}

// Figures that must be finite numbers within the bound. The sums below cannot see a NaN, an
// Infinity or a NULL where an amount belongs (SQLite keeps a NaN as NULL; on PostgreSQL a NaN
// compares above every number), so they are looked for first, each where it is kept.
struct FigureRows
{
    QString what; // how a row is named in the report
    QString table;
    QString key; // the row's name: its key, or an expression over the row a
    QString where; // which rows are kept figures
    QStringList columns;
    QStringList required; // those a NULL is wrong for too
};

// The audited bills of every kind, with the figures each kind names, and the balances and
// stock they move.
QList<FigureRows> figureRows()
{
    QList<FigureRows> rows;
    // Kinds whose figure list is empty add no row. Their checks cover only audited headers, and
    // the fixed tables below follow them.
    for (const BillKindInfo &k : BillKindInfos())
        if (!k.figures.isEmpty())
            rows << FigureRows {k.rowName(),
                                k.headerTable,
                                QStringLiteral("a.") + k.key,
                                QStringLiteral("a.CheckFlag=1"),
                                k.figures,
                                k.requiredFigures};
    const auto row = [](const char *what, const char *table, const char *key,
                        std::initializer_list<const char *> columns,
                        std::initializer_list<const char *> required) {
        // The fixed tables use where "1=1", so every one of their rows is checked.
        FigureRows f {QString::fromLatin1(what),
                      QString::fromLatin1(table),
                      QString::fromLatin1(key),
                      QStringLiteral("1=1"),
                      {},
                      {}};
        for (const char *c : columns)
            f.columns << QString::fromLatin1(c);
        for (const char *c : required)
            f.required << QString::fromLatin1(c);
        return f;
    };
    rows << row("Supplier", "JBSupplier", "a.SupplierCode",
                {"NeedPay", "AdvanceAmount", "PreAmount"}, {})
         << row("Client", "JBClient", "a.ClientCode", {"NeedRecive", "AdvanceAmount", "PreAmount"},
                {})
         << row("Account", "JBAccountDetail", "a.AccSubjectCode", {"Amount", "BeginAmount"}, {})
         << row("Goods", "JBGoods", "a.GoodsCode", {"CostPrice"}, {})
         << row("Stock of goods", "CKCurrStore", "a.GoodsNo || ' in store ' || a.StoreNo",
                {"Quantity"}, {})
         << row("Stock ledger row", "CKStockLedger", "CAST(a.LedgerNo AS TEXT)",
                {"Quantity", "Amount", "UnitCost"}, {"Quantity", "Amount"})
         << row("Cost layer", "CKCostLayer", "CAST(a.LayerNo AS TEXT)", {"QtyLeft", "UnitCost"},
                {"QtyLeft", "UnitCost"});
    return rows;
}

void checkFigures(Connection &c, QStringList &out)
{
    // Seventeen significant digits put the exact double into the SQL text, so the database
    // compares against the same bound as the program.
    const QString bound = QString::number(NumberBound, 'g', 17);
    for (const FigureRows &f : figureRows()) {
        // A table that the book does not have reports no columns and is skipped.
        if (c.tableColumns(f.table).isEmpty())
            continue;
        QStringList selected, conditions;
        for (const QString &name : f.columns) {
            // NOT (ABS(x) < bound) holds for Infinity and, on PostgreSQL, NaN.
            const QString bad = QStringLiteral("NOT (ABS(a.%1) < %2)").arg(name, bound)
                + (f.required.contains(name) ? QStringLiteral(" OR a.%1 IS NULL").arg(name)
                                             : QString());
            // Each column adds two result columns: a 0/1 flag and the value as text, so Infinity
            // is shown as the database writes it. For a column that is not required, a NULL makes
            // ABS(...) < bound NULL and NOT NULL stays NULL, so the CASE gives 0 and the WHERE
            // drops the row: only required columns report NULL.
            selected << QStringLiteral("CASE WHEN %1 THEN 1 ELSE 0 END, CAST(a.%2 AS TEXT)")
                            .arg(bad, name);
            conditions << QLatin1Char('(') + bad + QLatin1Char(')');
        }
        // The ORed conditions return only rows with at least one bad column.
        Query q = c.exec(QStringLiteral("SELECT %1, %2 FROM %3 a WHERE %4 AND (%5)")
                             .arg(f.key, selected.join(QStringLiteral(", ")), f.table, f.where,
                                  conditions.join(QStringLiteral(" OR "))));
        // Result layout: 0 is the row's name, then 1+2i is the flag and 2+2i the value for column
        // i. With columns {Quantity, Amount}, Quantity's flag and value are at 1 and 2 and
        // Amount's at 3 and 4.
        while (q.next())
            for (int i = 0; i < f.columns.size(); ++i)
                if (q.value(1 + 2 * i).toInt() == 1) {
                    const QVariant v = q.value(2 + 2 * i);
                    out << QStringLiteral("%1 %2: %3 is %4, not a finite number below %5")
                               .arg(f.what, q.value(0).toString(), f.columns.at(i),
                                    v.isNull() ? QStringLiteral("NULL") : v.toString(),
                                    QLatin1String(NumberBoundText));
                }
    }
}

// Per line of a standing order or return order (neither reversed nor a red copy): its done
// quantity against the audited receipts (deliveries; returns for a return order) taken from
// it, and for an order what went back through return orders (ReturnQty) and what audited
// return orders claim, neither beyond what it received.
void compareOrderProgress(Connection &c, const TradeSide &t, bool ret, QStringList &out)
{
    const QString head = ret ? t.returnOrderTable : t.orderTable;
    const QString lines = ret ? t.returnOrderLineTable : t.orderLineTable;
    // The receipt line table's name is the receipt header's name with "Detail" appended.
    const QString checkLines = t.checkTable + QStringLiteral("Detail");
    // Sums audited receipt lines that point at this order line by RelatedOrderNo and
    // OrderSerialNo. InOutTypeNo must be 1 for an order or 2 for a return order, and a NULL
    // InOutTypeNo counts as 1.
    const QString taken
        = QStringLiteral("COALESCE((SELECT SUM(COALESCE(c.Quantity,0)) FROM %1 c JOIN %2 h ON "
                         "h.OrderNo=c.OrderNo WHERE c.RelatedOrderNo=a.OrderNo AND "
                         "c.OrderSerialNo=a.SerialNo AND h.CheckFlag=1 AND "
                         "COALESCE(h.InOutTypeNo,1)=%3),0)")
              .arg(checkLines, t.checkTable)
              .arg(ret ? 2 : 1);
    // Two hops: an audited return receipt line points at a return order line, and that return
    // order line points back at this order line through RelateOrderNo and OrderSerialNo.
    const QString returned = ret
        ? QStringLiteral("0")
        : QStringLiteral("COALESCE((SELECT SUM(COALESCE(c.Quantity,0)) FROM %1 c JOIN %2 h ON "
                         "h.OrderNo=c.OrderNo JOIN %3 r ON r.OrderNo=c.RelatedOrderNo AND "
                         "r.SerialNo=c.OrderSerialNo WHERE r.RelateOrderNo=a.OrderNo AND "
                         "r.OrderSerialNo=a.SerialNo AND h.CheckFlag=1 AND "
                         "COALESCE(h.InOutTypeNo,1)=2),0)")
              .arg(checkLines, t.checkTable, t.returnOrderLineTable);
    const QString claimed = ret ? QStringLiteral("0") : ReturnClaimsExpression(t);
    const QString returnQty = ret ? QStringLiteral("0") : QStringLiteral("COALESCE(a.ReturnQty,0)");
    // Lines without goods and lines of reversed orders or red copies are left out. The order's
    // CheckFlag is not filtered, so lines of unaudited orders are compared as well.
    Query q = c.exec(QStringLiteral("SELECT a.OrderNo, a.SerialNo, COALESCE(a.%1,0), %2, %3, "
                                    "%4, %5 FROM %6 a JOIN %7 o ON o.OrderNo=a.OrderNo WHERE "
                                    "COALESCE(o.HasRed,0)=0 AND COALESCE(o.RedFlag,0)=0 AND "
                                    "COALESCE(a.GoodsNo,'')<>'' ORDER BY a.OrderNo, "
                                    "a.SerialNo")
                         .arg(t.doneColumn, taken, returnQty, returned, claimed, lines, head),
                     {{QStringLiteral("claimingOrder"), QStringLiteral("")}});
    while (q.next()) {
        const QString label = QStringLiteral("Line %1 of %2 %3")
                                  .arg(q.value(1).toString(), head, q.value(0).toString());
        const double done = q.value(2).toDouble(), sum = q.value(3).toDouble();
        const double returnQtyValue = q.value(4).toDouble(), back = q.value(5).toDouble(),
                     claims = q.value(6).toDouble();
        if (std::abs(done - sum) > qtyTolerance)
            out << QStringLiteral("%1: %2 is %3, the audited bills taken from it add up to %4")
                       .arg(label, t.doneColumn, num(done), num(sum));
        if (ret)
            continue;
        if (std::abs(returnQtyValue - back) > qtyTolerance)
            out << QStringLiteral("%1: ReturnQty is %2, the audited returns of its return orders "
                                  "add up to %3")
                       .arg(label, num(returnQtyValue), num(back));
        // The larger of what came back and what audited return orders claim must not exceed the
        // done quantity taken by magnitude. Example: done 10, back 4 and claims 12 give 12 > 10,
        // so the line is reported.
        if (std::max(std::abs(back), claims) > std::abs(done) + qtyTolerance)
            out << QStringLiteral("%1 is over-returned: %2 received, %3 returned and %4 claimed "
                                  "by audited return orders")
                       .arg(label, num(std::abs(done)), num(back), num(claims));
    }
    // A standing audited order is finished exactly when each of its lines is done, once
    // anything has been done against it.
    Query f = c.exec(
        QStringLiteral("SELECT o.OrderNo, COALESCE(o.FinishFlag,0), CASE WHEN EXISTS (SELECT 1 "
                       "FROM %1 d WHERE d.OrderNo=o.OrderNo AND COALESCE(d.GoodsNo,'')<>'' AND "
                       "COALESCE(d.%2,0) < COALESCE(d.Quantity,0) - 0.0000001) THEN 0 ELSE 1 END "
                       "FROM %3 o WHERE o.CheckFlag=1 AND COALESCE(o.HasRed,0)=0 AND "
                       "COALESCE(o.RedFlag,0)=0 AND EXISTS (SELECT 1 FROM %1 d WHERE "
                       "d.OrderNo=o.OrderNo AND COALESCE(d.%2,0)<>0) ORDER BY o.OrderNo")
            .arg(lines, t.doneColumn, head));
    // The computed flag is 0 when any goods line's done quantity is more than 1e-7 below its
    // Quantity, and 1 otherwise; both flags are compared as integers.
    while (f.next())
        if (f.value(1).toInt() != f.value(2).toInt())
            out << QStringLiteral("%1 %2: FinishFlag is %3, its lines say %4")
                       .arg(head, f.value(0).toString(), f.value(1).toString(),
                            f.value(2).toString());
}

// Per audited receipt (delivery) and expense bill: what it says is paid and adjusted against
// the audited money lines that settle it.
void comparePaidProgress(Connection &c, const TradeSide &t, QStringList &out)
{
    // Two passes over the same money lines: receipts match money lines with TableType 1, and
    // expense bills match TableType 2. A NULL TableType counts as 1.
    for (const auto &[table, tableType] :
         {std::pair {t.checkTable, 1}, std::pair {t.expenseTable, 2}}) {
        // NowCollated is summed against PayAmount and Adjust against AdjustAmount, counting only
        // money bills with CheckFlag 1 and checking only audited receipts or expense bills. The
        // chained arg calls fill %1 and %2, then %3 with the number, then %4.
        Query q = c.exec(
            QStringLiteral("SELECT a.OrderNo, COALESCE(a.PayAmount,0), COALESCE(a.AdjustAmount,0), "
                           "COALESCE((SELECT SUM(COALESCE(m.NowCollated,0)) FROM %1 m JOIN %2 p "
                           "ON p.OrderNo=m.OrderNo WHERE m.PayOrderNo=a.OrderNo AND "
                           "COALESCE(m.TableType,1)=%3 AND p.CheckFlag=1),0), "
                           "COALESCE((SELECT SUM(COALESCE(m.Adjust,0)) FROM %1 m JOIN %2 p ON "
                           "p.OrderNo=m.OrderNo WHERE m.PayOrderNo=a.OrderNo AND "
                           "COALESCE(m.TableType,1)=%3 AND p.CheckFlag=1),0) FROM %4 a WHERE "
                           "a.CheckFlag=1 ORDER BY a.OrderNo")
                .arg(t.moneyLineTable, t.moneyTable)
                .arg(tableType)
                .arg(table));
        while (q.next()) {
            if (std::abs(q.value(1).toDouble() - q.value(3).toDouble()) > moneyTolerance)
                out << QStringLiteral("%1 %2: PayAmount is %3, the audited money bills settling "
                                      "it add up to %4")
                           .arg(table, q.value(0).toString(), money(q.value(1).toDouble()),
                                money(q.value(3).toDouble()));
            if (std::abs(q.value(2).toDouble() - q.value(4).toDouble()) > moneyTolerance)
                out << QStringLiteral("%1 %2: AdjustAmount is %3, the audited money bills "
                                      "settling it add up to %4")
                           .arg(table, q.value(0).toString(), money(q.value(2).toDouble()),
                                money(q.value(4).toDouble()));
        }
    }
}

} // namespace

// Per bill of each kind whose stock the ledger holds line by line: its live rows per goods,
// store and leg against its lines, signed by direction. An audited bill standing (not reversed)
// moves its lines; any other moves nothing, its rows and their reversals adding up to zero. A
// reversal row counts for the bill whose row it undoes, whatever number it went under. A red
// copy has rows of its own only when the bill it reverses was audited before the ledger
// began; bills of that time are left out.
void compareBillRows(Connection &c, QStringList &out)
{
    struct Sums
    {
        double lines = 0, ledger = 0;
    };
    // Kinds that move no stock, or whose header table the book lacks, are skipped.
    for (const BillKindInfo &k : BillKindInfos()) {
        if (k.stock.isEmpty() || c.tableColumns(k.headerTable).isEmpty())
            continue;
        // :t binds the header table, both for ledger rows' BillTable and for CKPreLedgerBill.
        const Params p {{QStringLiteral("t"), k.headerTable}};
        // Bills recorded in CKPreLedgerBill are excluded on both sides; %1 is filled with the
        // column that names the bill in each query.
        const QString before = QStringLiteral(
            "EXISTS (SELECT 1 FROM CKPreLedgerBill b WHERE b.BillTable=:t AND b.OrderNo=%1)");
        // Keyed by bill, goods, store and leg. A key seen on only one side keeps 0 on the other,
        // so an unmatched ledger row or line is reported.
        QMap<std::tuple<QString, QString, QString, int>, Sums> sums;
        // Each query answers bill, goods, store, leg and a quantity, added to one side.
        const auto add = [&](const QString &sql, double Sums::*side) {
            Query q = c.exec(sql, p);
            while (q.next())
                sums[{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                      q.value(3).toInt()}]
                    .*side
                    += q.value(4).toDouble();
        };
        // Each stock term of the kind: a transfer moves its lines out of one store and into
        // another.
        for (const BillStockTerm &t : k.stock)
            // Grouped by names: a leg given as a number would be read as a column's place.
            add(QStringLiteral(
                    "SELECT x.OrderNo, x.GoodsNo, x.StoreNo, x.Leg, SUM(x.Quantity) FROM (SELECT "
                    "h.OrderNo, d.GoodsNo, %6 AS StoreNo, %3 AS Leg, "
                    "COALESCE(d.Quantity,0)*(%4) AS Quantity FROM %2 d JOIN %1 h ON "
                    "h.OrderNo=d.OrderNo WHERE COALESCE(d.GoodsNo,'')<>'' AND h.CheckFlag=1 AND "
                    "COALESCE(h.HasRed,0)=0 AND (COALESCE(h.RedFlag,0)=0 OR EXISTS (SELECT 1 "
                    "FROM CKStockLedger x WHERE x.BillTable=:t AND x.OrderNo=h.OrderNo AND "
                    "x.Reverses IS NULL)) AND NOT %5) x GROUP BY x.OrderNo, x.GoodsNo, "
                    "x.StoreNo, x.Leg")
                    .arg(k.headerTable, t.lineTable, t.legSql, t.signSql,
                         before.arg(QStringLiteral("h.OrderNo")), t.storeSql),
                &Sums::lines);
        // Each ledger row of this table counts for the bill of the row it reverses (through
        // Reverses), or for its own bill when it reverses nothing, so an original row and its
        // reversal net to zero under one bill. A NULL JXFlag counts as Leg::Other.
        add(QStringLiteral("SELECT x.Owner, x.GoodsNo, x.StoreNo, x.Leg, SUM(x.Quantity) FROM "
                           "(SELECT COALESCE(o.OrderNo, l.OrderNo) AS Owner, l.GoodsNo, "
                           "l.StoreNo, COALESCE(l.JXFlag,%1) AS Leg, l.Quantity FROM "
                           "CKStockLedger l LEFT JOIN CKStockLedger o ON o.LedgerNo=l.Reverses "
                           "WHERE l.BillTable=:t) x WHERE NOT %2 GROUP BY x.Owner, x.GoodsNo, "
                           "x.StoreNo, x.Leg")
                .arg(Leg::Other)
                .arg(before.arg(QStringLiteral("x.Owner"))),
            &Sums::ledger);
        // Codes are looked up only for differing keys; an empty code falls back to the raw goods
        // or store number.
        for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
            if (std::abs(it->lines - it->ledger) <= qtyTolerance)
                continue;
            const auto &[bill, goods, store, leg] = it.key();
            const QString code
                = c.scalar(QStringLiteral("SELECT GoodsCode FROM JBGoods WHERE GoodsNo=:g"),
                           {{QStringLiteral("g"), goods}})
                      .toString();
            const QString storeCode
                = c.scalar(QStringLiteral("SELECT StoreCode FROM JBstore WHERE StoreNo=:s"),
                           {{QStringLiteral("s"), store}})
                      .toString();
            out << QStringLiteral("Bill %1 (%2): goods %3 in store %4 on leg %5: its lines "
                                  "move %6, its stock ledger rows %7")
                       .arg(bill, k.headerTable, code.isEmpty() ? goods : code,
                            storeCode.isEmpty() ? store : storeCode, QString::number(leg),
                            num(it->lines), num(it->ledger));
        }
    }
}

QStringList VerifyBook(Connection &book)
{
    QStringList out;
    // TxMode::Snapshot gives every check the same view of the book, and the report follows the
    // order of the checks below.
    book.runCommand(
        [&](Connection &c) {
            checkFigures(c, out);
            compareStock(c,
                         QStringLiteral("SELECT GoodsNo, StoreNo, Quantity AS a, 0 AS b FROM "
                                        "CKCurrStore"),
                         QStringLiteral("Stock (CKCurrStore)"), out);
            compareStock(c,
                         QStringLiteral("SELECT GoodsNo, StoreNo, QtyLeft AS a, 0 AS b FROM "
                                        "CKCostLayer"),
                         QStringLiteral("Quantity left in the cost layers"), out);
            compareCost(c, ReadBookOptions(c), out);
            compareBillRows(c, out);
            compareBalances(c, PurchaseSide(), out);
            compareBalances(c, SalesSide(), out);
            compareAccounts(c, out);
            // For each trade side, order lines are checked first, then return order lines, then
            // what receipts and expense bills say has been paid.
            for (const TradeSide *side : {&PurchaseSide(), &SalesSide()}) {
                compareOrderProgress(c, *side, false, out);
                compareOrderProgress(c, *side, true, out);
                comparePaidProgress(c, *side, out);
            }
        },
        TxMode::Snapshot);
    return out;
}

} // namespace vorta
