#include "core/bookverify.h"

#include "core/stockledger.h"
#include "core/tradeposting.h"
#include "platform/connection.h"

#include <cmath>

namespace vorta {

namespace {

constexpr double qtyTolerance = 1e-6;
constexpr double moneyTolerance = 0.005;

QString num(double v)
{
    return QString::number(std::abs(v) < 1e-9 ? 0.0 : v, 'g', 12);
}

QString money(double v)
{
    return QString::number(std::abs(v) < 0.005 ? 0.0 : v, 'f', 2);
}

QString goodsLabel(const QSqlQuery &q, int code, int name)
{
    return QStringLiteral("goods %1 \"%2\"")
        .arg(q.value(code).toString(), q.value(name).toString());
}

// Quantities per goods and store from two sources, where they differ.
void compareStock(Connection &c, const QString &sourceSql, const QString &what, QStringList &out)
{
    QSqlQuery q = c.exec(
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
    const bool layered
        = options.costing == CostingMethod::Fifo || options.costing == CostingMethod::Lifo;
    QSqlQuery q = c.exec(QStringLiteral(
        "SELECT g.GoodsNo, g.GoodsCode, g.GoodsName, COALESCE(g.CostPrice,0), "
        "(SELECT SUM(Quantity) FROM CKStockLedger l WHERE l.GoodsNo=g.GoodsNo), "
        "(SELECT SUM(Amount) FROM CKStockLedger l WHERE l.GoodsNo=g.GoodsNo), "
        "(SELECT SUM(QtyLeft*UnitCost) FROM CKCostLayer y WHERE y.GoodsNo=g.GoodsNo) "
        "FROM JBGoods g WHERE EXISTS (SELECT 1 FROM CKStockLedger l WHERE l.GoodsNo=g.GoodsNo) "
        "ORDER BY g.GoodsNo"));
    while (q.next()) {
        const double cost = q.value(3).toDouble(), qty = q.value(4).toDouble(),
                     value = q.value(5).toDouble(), layers = q.value(6).toDouble();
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

// What a side's audited bills add to a partner's open balance and advance, as SQL over the
// partner row p. Each kind of bill that moves balances has its term here and in
// docs/posting.md.
QString openTerms(const TradeSide &t)
{
    const QString expenseSign = t.sales ? QStringLiteral("-") : QString();
    const QString otherSign = t.sales ? QString() : QStringLiteral("-");
    return QStringLiteral(
               "COALESCE((SELECT SUM(CASE WHEN c.InOutTypeNo=2 THEN -COALESCE(c.Amount,0) ELSE "
               "COALESCE(c.Amount,0) END) FROM %1 c WHERE c.%2=p.%2 AND c.CheckFlag=1),0)"
               " + COALESCE((SELECT SUM(CASE m.PayType WHEN 4 THEN COALESCE(m.Amount,0) WHEN 2 "
               "THEN 0 ELSE -COALESCE(m.Amount,0) END) FROM %3 m WHERE m.%2=p.%2 AND "
               "m.CheckFlag=1),0)"
               " + COALESCE((SELECT SUM(CASE WHEN TRIM(e.ExpenseType) IN (:e1p,:e1s) THEN "
               "%5COALESCE(e.Amount,0) WHEN TRIM(e.ExpenseType) IN (:e2p,:e2s) THEN "
               "%6COALESCE(e.Amount,0) ELSE 0 END) FROM %4 e WHERE e.%2=p.%2 AND "
               "e.CheckFlag=1),0)")
        .arg(t.checkTable, t.partnerKey, t.moneyTable, t.expenseTable, expenseSign, otherSign);
}

QString advanceTerms(const TradeSide &t)
{
    return QStringLiteral("COALESCE((SELECT SUM(CASE m.PayType WHEN 2 THEN COALESCE(m.Amount,0) "
                          "WHEN 4 THEN COALESCE(m.Amount,0) WHEN 3 THEN -COALESCE(m.Amount,0) "
                          "ELSE 0 END) FROM %1 m WHERE m.%2=p.%2 AND m.CheckFlag=1),0)")
        .arg(t.moneyTable, t.partnerKey);
}

Params expenseTypes()
{
    return {{QStringLiteral("e1p"), QStringLiteral("supplier pay on behalf of us")},
            {QStringLiteral("e1s"), QStringLiteral("client pay on behalf of us")},
            {QStringLiteral("e2p"), QStringLiteral("we pay on behalf of supplier")},
            {QStringLiteral("e2s"), QStringLiteral("we pay on behalf of client")}};
}

void compareBalances(Connection &c, const TradeSide &t, QStringList &out)
{
    const QString code = t.sales ? QStringLiteral("ClientCode") : QStringLiteral("SupplierCode");
    const QString name = t.sales ? QStringLiteral("ClientName") : QStringLiteral("SupplierName");
    QSqlQuery q = c.exec(QStringLiteral("SELECT p.%1, p.%2, COALESCE(p.%3,0), "
                                        "COALESCE(p.AdvanceAmount,0), COALESCE(p.PreAmount,0) + "
                                        "%4, %5 FROM %6 p ORDER BY p.%7")
                             .arg(code, name, t.openColumn, openTerms(t), advanceTerms(t),
                                  t.partnerTable, t.partnerKey),
                         expenseTypes());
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

QString accountTerm(const TradeSide &t)
{
    return QStringLiteral("COALESCE((SELECT SUM(CASE m.PayType WHEN 1 THEN COALESCE(m.Amount,0)-"
                          "COALESCE(m.TAdjustAmount,0) WHEN 2 THEN COALESCE(m.Amount,0) WHEN 5 "
                          "THEN COALESCE(m.Amount,0) ELSE 0 END) FROM %1 m WHERE "
                          "m.RePayType=a.AccSubjectNo AND m.CheckFlag=1),0)*(%2)")
        .arg(t.moneyTable)
        .arg(t.accountSign);
}

void compareAccounts(Connection &c, QStringList &out)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT a.AccSubjectCode, a.AccSubjectName, "
                                        "COALESCE(a.Amount,0), COALESCE(a.BeginAmount,0) + %1 + "
                                        "%2 FROM JBAccountDetail a ORDER BY a.AccSubjectNo")
                             .arg(accountTerm(PurchaseSide()), accountTerm(SalesSide())));
    while (q.next())
        if (std::abs(q.value(2).toDouble() - q.value(3).toDouble()) > moneyTolerance)
            out << QStringLiteral("Account %1 \"%2\": Amount is %3, its beginning amount and "
                                  "audited money bills add up to %4")
                       .arg(q.value(0).toString(), q.value(1).toString(),
                            money(q.value(2).toDouble()), money(q.value(3).toDouble()));
}

} // namespace

QStringList VerifyBook(Connection &book)
{
    QStringList out;
    book.runCommand(
        [&](Connection &c) {
            compareStock(c,
                         QStringLiteral("SELECT GoodsNo, StoreNo, Quantity AS a, 0 AS b FROM "
                                        "CKCurrStore"),
                         QStringLiteral("Stock (CKCurrStore)"), out);
            compareStock(c,
                         QStringLiteral("SELECT GoodsNo, StoreNo, QtyLeft AS a, 0 AS b FROM "
                                        "CKCostLayer"),
                         QStringLiteral("Quantity left in the cost layers"), out);
            compareCost(c, ReadBookOptions(c), out);
            compareBalances(c, PurchaseSide(), out);
            compareBalances(c, SalesSide(), out);
            compareAccounts(c, out);
        },
        TxMode::Snapshot);
    return out;
}

} // namespace vorta
