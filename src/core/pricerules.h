#pragma once

#include <QString>
#include <array>

namespace vorta {

class Connection;
struct Session;

// The price columns of a goods that the price rules read.
struct GoodsPrices
{
    QString goodsNo;
    double bRefPrice = 0, sRefPrice = 0;
    std::array<double, 4> bPriceLevel {}, sPriceLevel {};
    double subRefPrice = 0, susRefPrice = 0; // small unit: purchase, sale
    double bubRefPrice = 0, busRefPrice = 0; // packing unit: purchase, sale
    double costPrice = 0, maxBPrice = 0;
};
// The goods' prices; found false (and zeros) when there is no such goods.
GoodsPrices ReadGoodsPrices(Connection &book, const QString &goodsNo, bool *found = nullptr);

// The price proposed for a new line, per base unit, by the book's rule (BuyPriceType,
// SGetPriceType): 0 the standard price, 1 the partner's last price, 2 the partner's level
// price falling back to the standard and then the last price, 3 or anything else the cost
// times the book's coefficient (read from the registry each time, null counting as 1).
double ProposeBuyPrice(Connection &book, Connection &registry, const Session &session,
                       const GoodsPrices &goods, const QString &supplierNo);
double ProposeSalePrice(Connection &book, Connection &registry, const Session &session,
                        const GoodsPrices &goods, const QString &clientNo);

// The partner's last price for a goods: among its receipts (deliveries) of the latest bill
// date, the highest bill number, then the highest line. 0 when there is none.
double LastBuyPrice(Connection &book, const QString &supplierNo, const QString &goodsNo);
double LastSalePrice(Connection &book, const QString &clientNo, const QString &goodsNo);

// The partner's price level; 0 (none) when it is missing or outside 1 to 4.
int SupplierPriceLevel(Connection &book, const QString &supplierNo);
int ClientPriceLevel(Connection &book, const QString &clientNo);

enum class GoodsPriceKind { CostPrice = 1, MaxBuyPrice = 8 };
// A goods' cost price or purchase price limit; 0 when the goods is not found.
double GetGoodsPrice(Connection &book, const QString &goodsNo, int kind);

enum class PriceSide { Buy, Sale };
enum class LineUnit { Base, Small, Packing };
// A line's unit price when its unit changes: the unit's reference price of the side; the
// base unit keeps the price the line has.
double UnitReferencePrice(const GoodsPrices &goods, PriceSide side, LineUnit unit,
                          double currentPrice);

// The purchase order's limit: a hint when the price is above a non-zero MaxBPrice, else
// empty. The price stays as typed.
QString PurchasePriceLimitHint(double price, double maxBPrice);

} // namespace vorta
