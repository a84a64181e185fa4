/*
 * Reads a goods' price columns and proposes a line price for purchase or sale bills.
 * ReadGoodsPrices fills GoodsPrices once. ProposeBuyPrice and ProposeSalePrice hand the side's
 * reference price, level prices and the session's rule to propose. propose runs the last-price or
 * cost lambda only when its rule reaches it, so those queries run only as needed. Partner levels
 * come from JBSupplier or JBClient, last prices from the CKJHCheck or CKXSCheck bills, and the
 * cost coefficient from AccountInfo on the separate registry connection.
 */
#include "core/pricerules.h"

#include "core/session.h"
#include "platform/connection.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>

namespace vorta {

namespace {

double number(const Query &q, const QSqlRecord &r, const QString &name)
{
    return q.value(r.indexOf(name)).toDouble();
}

double coefficient(Connection &registry, const Session &session, const QString &column)
{
    // COALESCE turns a null coefficient into 1. For example, a cost of 8 with a coefficient of
    // 1.25 proposes 10.
    const QVariant v = registry.scalar(
        QStringLiteral("SELECT COALESCE(%1,1) FROM AccountInfo WHERE AccountNo=:n").arg(column),
        {{QStringLiteral("n"), session.AccountNo}});
    return v.isValid() ? v.toDouble() : 1.0; // no registry row: the plain cost
}

int level(Connection &book, const QString &sql, const QString &partnerNo)
{
    const int n = book.scalar(sql, {{QStringLiteral("p"), partnerNo}}).toInt();
    // Any level outside 1 to 4 becomes 0, so propose never indexes outside the four level prices.
    return n >= 1 && n <= 4 ? n : 0;
}

// bill names both the header table and its Detail table. On the same date, ties go to the higher
// OrderNo and then the higher SerialNo. When no row matches, the result converts to 0.
double lastPrice(Connection &book, const QString &bill, const QString &partnerColumn,
                 const QString &partnerNo, const QString &goodsNo)
{
    // No audit or reversal condition: the price last written to this partner counts.
    return book
        .scalar(QStringLiteral("SELECT a.Price FROM %1Detail a JOIN %1 b ON a.OrderNo=b.OrderNo "
                               "WHERE b.%2=:p AND a.GoodsNo=:g AND b.OrderDate IS NOT NULL "
                               "ORDER BY b.OrderDate DESC, a.OrderNo DESC, a.SerialNo DESC "
                               "LIMIT 1")
                    .arg(bill, partnerColumn),
                {{QStringLiteral("p"), partnerNo}, {QStringLiteral("g"), goodsNo}})
        .toDouble();
}

// Take rule 2 with partner level 3 and levels {10,12,0,0}: levels[2] is 0, so the price falls to
// refPrice if that is non-zero, else to the last price. Level 0 skips the level step. Negative or
// unknown rules take the cost branch.
double propose(int rule, double refPrice, const std::array<double, 4> &levels, int partnerLevel,
               const std::function<double()> &last, const std::function<double()> &cost)
{
    switch (rule) {
    case 0:
        return refPrice;
    case 1:
        return last();
    case 2:
        if (partnerLevel != 0 && levels[partnerLevel - 1] != 0)
            return levels[partnerLevel - 1];
        if (refPrice != 0)
            return refPrice;
        return last();
    default:
        return cost();
    }
}

} // namespace

GoodsPrices ReadGoodsPrices(Connection &book, const QString &goodsNo, bool *found)
{
    GoodsPrices g;
    g.goodsNo = goodsNo;
    Query q = book.exec(
        QStringLiteral("SELECT BRefPrice,SRefPrice,BPriceLevel1,BPriceLevel2,BPriceLevel3,"
                       "BPriceLevel4,SPriceLevel1,SPriceLevel2,SPriceLevel3,SPriceLevel4,"
                       "SUBRefPRice,SUSRefPrice,BUBRefPRice,BUSRefPrice,CostPrice,MaxBPrice "
                       "FROM JBGoods WHERE GoodsNo=:g"),
        {{QStringLiteral("g"), goodsNo}});
    // found is written before the early return, so a caller can tell a missing goods from one
    // whose prices are all zero.
    const bool ok = q.next();
    if (found)
        *found = ok;
    if (!ok)
        return g;
    const QSqlRecord r = q.record();
    g.bRefPrice = number(q, r, QStringLiteral("BRefPrice"));
    g.sRefPrice = number(q, r, QStringLiteral("SRefPrice"));
    // Level column i+1 goes to index i, matching the partnerLevel - 1 index used in propose.
    for (int i = 0; i < 4; ++i) {
        g.bPriceLevel[i] = number(q, r, QStringLiteral("BPriceLevel%1").arg(i + 1));
        g.sPriceLevel[i] = number(q, r, QStringLiteral("SPriceLevel%1").arg(i + 1));
    }
    g.subRefPrice = number(q, r, QStringLiteral("SUBRefPRice"));
    g.susRefPrice = number(q, r, QStringLiteral("SUSRefPrice"));
    g.bubRefPrice = number(q, r, QStringLiteral("BUBRefPRice"));
    g.busRefPrice = number(q, r, QStringLiteral("BUSRefPrice"));
    g.costPrice = number(q, r, QStringLiteral("CostPrice"));
    g.maxBPrice = number(q, r, QStringLiteral("MaxBPrice"));
    return g;
}

int SupplierPriceLevel(Connection &book, const QString &supplierNo)
{
    return level(
        book, QStringLiteral("SELECT COALESCE(PriceLevel,0) FROM JBSupplier WHERE SupplierNo=:p"),
        supplierNo);
}

int ClientPriceLevel(Connection &book, const QString &clientNo)
{
    return level(book,
                 QStringLiteral("SELECT COALESCE(PriceLevel,0) FROM JBClient WHERE ClientNo=:p"),
                 clientNo);
}

double LastBuyPrice(Connection &book, const QString &supplierNo, const QString &goodsNo)
{
    return lastPrice(book, QStringLiteral("CKJHCheck"), QStringLiteral("SupplierNo"), supplierNo,
                     goodsNo);
}

double LastSalePrice(Connection &book, const QString &clientNo, const QString &goodsNo)
{
    return lastPrice(book, QStringLiteral("CKXSCheck"), QStringLiteral("ClientNo"), clientNo,
                     goodsNo);
}

double ProposeBuyPrice(Connection &book, Connection &registry, const Session &session,
                       const GoodsPrices &goods, const QString &supplierNo)
{
    // The supplier's level is queried only for rule 2; other rules pass 0 and never read it.
    const int rule = session.BuyPriceType;
    return propose(
        rule, goods.bRefPrice, goods.bPriceLevel,
        rule == 2 ? SupplierPriceLevel(book, supplierNo) : 0,
        [&] { return LastBuyPrice(book, supplierNo, goods.goodsNo); },
        [&] {
            // The lambdas capture by reference, which is sound because propose calls them before
            // this function returns.
            return goods.costPrice * coefficient(registry, session, QStringLiteral("CPriceX"));
        });
}

double ProposeSalePrice(Connection &book, Connection &registry, const Session &session,
                        const GoodsPrices &goods, const QString &clientNo)
{
    const int rule = session.SGetPriceType;
    return propose(
        rule, goods.sRefPrice, goods.sPriceLevel, rule == 2 ? ClientPriceLevel(book, clientNo) : 0,
        [&] { return LastSalePrice(book, clientNo, goods.goodsNo); },
        [&] {
            return goods.costPrice * coefficient(registry, session, QStringLiteral("CPriceY"));
        });
}

// kind is compared with the enum's values, 1 and 8. Any other kind returns 0 without a query.
double GetGoodsPrice(Connection &book, const QString &goodsNo, int kind)
{
    QString column;
    if (kind == int(GoodsPriceKind::CostPrice))
        column = QStringLiteral("CostPrice");
    else if (kind == int(GoodsPriceKind::MaxBuyPrice))
        column = QStringLiteral("MaxBPrice");
    else
        return 0;
    return book
        .scalar(QStringLiteral("SELECT %1 FROM JBGoods WHERE GoodsNo=:g").arg(column),
                {{QStringLiteral("g"), goodsNo}})
        .toDouble();
}

double UnitReferencePrice(const GoodsPrices &goods, PriceSide side, LineUnit unit,
                          double currentPrice)
{
    // Base, or any value outside the enum, falls through and keeps currentPrice.
    switch (unit) {
    case LineUnit::Small:
        return side == PriceSide::Buy ? goods.subRefPrice : goods.susRefPrice;
    case LineUnit::Packing:
        return side == PriceSide::Buy ? goods.bubRefPrice : goods.busRefPrice;
    case LineUnit::Base:
        break;
    }
    return currentPrice;
}

QString PurchasePriceLimitHint(double price, double maxBPrice)
{
    // A zero limit means no limit, and a price equal to the limit is allowed. Price 12.5 with
    // limit 10 gives the hint ending in 10. The 'g' format with 15 digits prints the limit without
    // trailing zeros.
    if (maxBPrice == 0 || price <= maxBPrice)
        return {};
    return QStringLiteral("Price greater the highest price,the highest price is: ")
        + QString::number(maxBPrice, 'g', 15);
}

} // namespace vorta
