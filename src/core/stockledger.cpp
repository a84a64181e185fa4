#include "core/stockledger.h"

#include "core/dbroutines.h"
#include "platform/connection.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace vorta {

namespace {

// Quantities below this are nothing: doubles carry the sums of many lines.
constexpr double eps = 1e-7;

QString text(const char *s)
{
    return QString::fromLatin1(s);
}

void lockGoods(Connection &c, QStringList goods)
{
    std::sort(goods.begin(), goods.end());
    goods.erase(std::unique(goods.begin(), goods.end()), goods.end());
    for (const QString &g : std::as_const(goods))
        c.exec(QStringLiteral("SELECT GoodsNo FROM JBGoods WHERE GoodsNo=:g")
                   + c.dialect().forUpdate(),
               {{QStringLiteral("g"), g}});
}

// The store's quantity moved by delta in one conditional statement: the check against going
// below zero and the change are one, so no other workstation can slip in between.
void moveStore(Connection &c, const QString &goods, const QString &store, double delta,
               bool negativeAllowed)
{
    const Params key {{QStringLiteral("s"), store}, {QStringLiteral("g"), goods}};
    c.exec(QStringLiteral("INSERT INTO CKCurrStore(StoreNo, GoodsNo, Quantity) VALUES (:s, :g, 0) "
                          "ON CONFLICT DO NOTHING"),
           key);
    Params p = key;
    p.insert(QStringLiteral("q"), delta);
    p.insert(QStringLiteral("ok"), negativeAllowed || delta >= 0 ? 1 : 0);
    p.insert(QStringLiteral("floor"), -eps);
    if (c.execAffected(QStringLiteral("UPDATE CKCurrStore SET Quantity=COALESCE(Quantity,0)+:q "
                                      "WHERE StoreNo=:s AND GoodsNo=:g AND "
                                      "(:ok=1 OR COALESCE(Quantity,0)+:q >= :floor)"),
                       p)
        == 1)
        return;
    const double stock = c.scalar(QStringLiteral("SELECT COALESCE(Quantity,0) FROM CKCurrStore "
                                                 "WHERE StoreNo=:s AND GoodsNo=:g"),
                                  key)
                             .toDouble();
    const QString name = c.scalar(QStringLiteral("SELECT GoodsName FROM JBGoods WHERE GoodsNo=:g"),
                                  {{QStringLiteral("g"), goods}})
                             .toString();
    throw NegativeStock(goods, name, stock);
}

double costPrice(Connection &c, const QString &goods)
{
    return c
        .scalar(QStringLiteral("SELECT COALESCE(CostPrice,0) FROM JBGoods WHERE GoodsNo=:g"),
                {{QStringLiteral("g"), goods}})
        .toDouble();
}

double goodsQuantity(Connection &c, const QString &goods)
{
    return c
        .scalar(QStringLiteral("SELECT COALESCE(SUM(Quantity),0) FROM CKCurrStore WHERE "
                               "GoodsNo=:g"),
                {{QStringLiteral("g"), goods}})
        .toDouble();
}

double goodsValue(Connection &c, const QString &goods)
{
    return c
        .scalar(QStringLiteral("SELECT COALESCE(SUM(Amount),0) FROM CKStockLedger WHERE "
                               "GoodsNo=:g"),
                {{QStringLiteral("g"), goods}})
        .toDouble();
}

// Cost follows value over quantity while there is stock; with none left (or less) the cost
// price stays as it was, so an empty store keeps a price to issue the next sale at.
void updateCostPrice(Connection &c, const QString &goods)
{
    const double q = goodsQuantity(c, goods);
    if (q <= eps)
        return;
    c.exec(QStringLiteral("UPDATE JBGoods SET CostPrice=:c WHERE GoodsNo=:g"),
           {{QStringLiteral("c"), goodsValue(c, goods) / q}, {QStringLiteral("g"), goods}});
}

struct LedgerRow
{
    QString billTable, orderNo;
    int serialNo = 0;
    QString goodsNo, storeNo;
    QDateTime orderDate;
    double quantity = 0;
    QVariant unitCost;
    double amount = 0;
    int inOutFlag = 0;
    QVariant reverses;
};

qint64 insertLedger(Connection &c, const LedgerRow &r)
{
    QSqlQuery q = c.exec(
        QStringLiteral("INSERT INTO CKStockLedger(BillTable, OrderNo, SerialNo, GoodsNo, StoreNo, "
                       "OrderDate, Quantity, UnitCost, Amount, InOutFlag, Reverses) VALUES (:t, "
                       ":n, :sn, :g, :s, :d, :q, :u, :a, :io, :r) RETURNING LedgerNo"),
        {{QStringLiteral("t"), r.billTable},
         {QStringLiteral("n"), r.orderNo},
         {QStringLiteral("sn"), r.serialNo},
         {QStringLiteral("g"), r.goodsNo},
         {QStringLiteral("s"), r.storeNo},
         {QStringLiteral("d"), r.orderDate},
         {QStringLiteral("q"), r.quantity},
         {QStringLiteral("u"), r.unitCost},
         {QStringLiteral("a"), r.amount},
         {QStringLiteral("io"), r.inOutFlag},
         {QStringLiteral("r"), r.reverses}});
    q.next();
    return q.value(0).toLongLong();
}

struct LayerChange
{
    qint64 layerNo = 0;
    double delta = 0;
};

void applyLayerChanges(Connection &c, qint64 ledgerNo, const QList<LayerChange> &changes)
{
    for (const LayerChange &ch : changes) {
        c.exec(QStringLiteral("UPDATE CKCostLayer SET QtyLeft=QtyLeft+:d WHERE LayerNo=:l"),
               {{QStringLiteral("d"), ch.delta}, {QStringLiteral("l"), ch.layerNo}});
        c.exec(QStringLiteral("INSERT INTO CKLayerUse(LedgerNo, LayerNo, Quantity) VALUES (:r, :l, "
                              ":d)"),
               {{QStringLiteral("r"), ledgerNo},
                {QStringLiteral("l"), ch.layerNo},
                {QStringLiteral("d"), ch.delta}});
    }
}

void newLayer(Connection &c, const StockMove &m, qint64 ledgerNo, double quantity, double unitCost)
{
    QSqlQuery q = c.exec(QStringLiteral("INSERT INTO CKCostLayer(GoodsNo, StoreNo, LedgerNo, "
                                        "QtyLeft, UnitCost) VALUES (:g, :s, :r, 0, :u) RETURNING "
                                        "LayerNo"),
                         {{QStringLiteral("g"), m.goodsNo},
                          {QStringLiteral("s"), m.storeNo},
                          {QStringLiteral("r"), ledgerNo},
                          {QStringLiteral("u"), unitCost}});
    q.next();
    const qint64 layer = q.value(0).toLongLong();
    q.finish();
    applyLayerChanges(c, ledgerNo, {{layer, quantity}});
}

struct Layer
{
    qint64 layerNo = 0;
    double left = 0, unitCost = 0;
};

QList<Layer> layers(Connection &c, const StockMove &m, bool negative, bool newestFirst)
{
    QSqlQuery q = c.exec(
        QStringLiteral("SELECT LayerNo, QtyLeft, UnitCost FROM CKCostLayer WHERE GoodsNo=:g AND "
                       "StoreNo=:s AND QtyLeft %1 ORDER BY LayerNo %2")
            .arg(negative ? QStringLiteral("< :e") : QStringLiteral("> :e"),
                 newestFirst ? QStringLiteral("DESC") : QStringLiteral("ASC")),
        {{QStringLiteral("g"), m.goodsNo},
         {QStringLiteral("s"), m.storeNo},
         {QStringLiteral("e"), negative ? -eps : eps}});
    QList<Layer> out;
    while (q.next())
        out << Layer {q.value(0).toLongLong(), q.value(1).toDouble(), q.value(2).toDouble()};
    return out;
}

LedgerRow rowFor(const StockMove &m)
{
    LedgerRow r;
    r.billTable = m.billTable;
    r.orderNo = m.orderNo;
    r.serialNo = m.serialNo;
    r.goodsNo = m.goodsNo;
    r.storeNo = m.storeNo;
    r.orderDate = m.orderDate;
    r.inOutFlag = m.inOutFlag;
    return r;
}

void writeAdjustment(Connection &c, const StockMove &m, double amount)
{
    if (std::abs(amount) < 1e-9)
        return;
    LedgerRow r = rowFor(m);
    r.amount = amount;
    insertLedger(c, r);
}

// Into the store: the receipt first fills what was issued beyond the layers (oldest first),
// the rest becomes a layer of its own. Value then follows the costing method.
void postIn(Connection &c, const StockMove &m, CostingMethod method)
{
    const double q = m.quantity;
    const double unit = m.unitCost.value_or(costPrice(c, m.goodsNo));
    const double valueBefore = goodsValue(c, m.goodsNo);
    double rest = q, fillAdjustment = 0;
    QList<LayerChange> changes;
    for (const Layer &l : layers(c, m, true, false)) {
        const double x = std::min(rest, -l.left);
        changes << LayerChange {l.layerNo, x};
        // The filled stock was issued at the layer's cost and arrives at this receipt's.
        fillAdjustment += x * (l.unitCost - unit);
        rest -= x;
        if (rest <= eps)
            break;
    }
    LedgerRow r = rowFor(m);
    r.quantity = q;
    r.unitCost = unit;
    r.amount = q * unit;
    const qint64 ledgerNo = insertLedger(c, r);
    applyLayerChanges(c, ledgerNo, changes);
    if (rest > eps)
        newLayer(c, m, ledgerNo, rest, unit);

    const double qtyAfter = goodsQuantity(c, m.goodsNo);
    const double valueAfter = valueBefore + q * unit;
    double adjustment = 0;
    switch (method) {
    case CostingMethod::Fifo:
    case CostingMethod::Lifo:
        adjustment = fillAdjustment;
        break;
    case CostingMethod::MovingAverage:
        // Stock that was at or below zero starts again at this receipt's cost.
        if (qtyAfter - q <= eps && qtyAfter > eps)
            adjustment = qtyAfter * unit - valueAfter;
        break;
    case CostingMethod::LastPrice:
        if (qtyAfter > eps)
            adjustment = qtyAfter * unit - valueAfter;
        break;
    }
    writeAdjustment(c, m, adjustment);
}

// Out of the store: layers are used up oldest first (newest first under LIFO); what goes
// beyond them leaves a negative layer at the cost price. FIFO and LIFO value the issue at the
// layers it used; the other methods at the cost price.
void postOut(Connection &c, const StockMove &m, CostingMethod method)
{
    const double n = -m.quantity;
    const double cost = costPrice(c, m.goodsNo);
    double rest = n, consumed = 0;
    QList<LayerChange> changes;
    for (const Layer &l : layers(c, m, false, method == CostingMethod::Lifo)) {
        const double x = std::min(rest, l.left);
        changes << LayerChange {l.layerNo, -x};
        consumed += x * l.unitCost;
        rest -= x;
        if (rest <= eps)
            break;
    }
    if (rest > eps)
        consumed += rest * cost;
    double amount = 0;
    switch (method) {
    case CostingMethod::Fifo:
    case CostingMethod::Lifo:
        amount = -consumed;
        break;
    case CostingMethod::MovingAverage:
    case CostingMethod::LastPrice:
        amount = -n * cost;
        break;
    }
    LedgerRow r = rowFor(m);
    r.quantity = m.quantity;
    r.unitCost = n > eps ? -amount / n : cost;
    r.amount = amount;
    const qint64 ledgerNo = insertLedger(c, r);
    applyLayerChanges(c, ledgerNo, changes);
    if (rest > eps)
        newLayer(c, m, ledgerNo, -rest, cost);
}

QString laterIssuer(Connection &c, qint64 layerNo, qint64 ledgerNo)
{
    return c
        .scalar(QStringLiteral("SELECT l.OrderNo FROM CKLayerUse u JOIN CKStockLedger l ON "
                               "l.LedgerNo=u.LedgerNo WHERE u.LayerNo=:l AND u.LedgerNo<>:r AND "
                               "u.Quantity<0 ORDER BY l.LedgerNo LIMIT 1"),
                {{QStringLiteral("l"), layerNo}, {QStringLiteral("r"), ledgerNo}})
        .toString();
}

const char *liveRowsSql
    = "FROM CKStockLedger l WHERE l.BillTable=:t AND l.OrderNo=:n AND l.Reverses IS NULL AND "
      "NOT EXISTS (SELECT 1 FROM CKStockLedger r WHERE r.Reverses=l.LedgerNo)";

} // namespace

BookOptions ReadBookOptions(Connection &book)
{
    BookOptions o;
    QSqlQuery q = book.exec(QStringLiteral("SELECT StorageCountType, MinusStorage FROM "
                                           "XTBookOption WHERE OptionNo=1"));
    if (q.next()) {
        const int method = q.value(0).toInt();
        o.costing
            = method >= 0 && method <= 3 ? CostingMethod(method) : CostingMethod::MovingAverage;
        o.minusStorage = q.value(1).toInt() == 1;
    }
    return o;
}

void WriteBookOptions(Connection &book, const BookOptions &options)
{
    const Params p {{QStringLiteral("m"), int(options.costing)},
                    {QStringLiteral("neg"), options.minusStorage ? 1 : 0}};
    if (book.execAffected(QStringLiteral("UPDATE XTBookOption SET StorageCountType=:m, "
                                         "MinusStorage=:neg, FromAccountInfo=1 WHERE OptionNo=1"),
                          p)
        == 0)
        book.exec(QStringLiteral("INSERT INTO XTBookOption(OptionNo, StorageCountType, "
                                 "MinusStorage, FromAccountInfo) VALUES (1, :m, :neg, 1)"),
                  p);
}

void PostStockMoves(Connection &book, QList<StockMove> moves, const BookOptions &options,
                    bool negativeAllowed)
{
    std::stable_sort(moves.begin(), moves.end(), [](const StockMove &a, const StockMove &b) {
        return a.goodsNo != b.goodsNo ? a.goodsNo < b.goodsNo : a.storeNo < b.storeNo;
    });
    QStringList goods;
    for (const StockMove &m : std::as_const(moves))
        goods << m.goodsNo;
    lockGoods(book, goods);
    const QDateTime now = GetServerTime(book);
    for (StockMove m : std::as_const(moves)) {
        if (std::abs(m.quantity) <= eps)
            continue;
        if (!m.orderDate.isValid())
            m.orderDate = now;
        moveStore(book, m.goodsNo, m.storeNo, m.quantity, negativeAllowed);
        if (m.quantity > 0)
            postIn(book, m, options.costing);
        else
            postOut(book, m, options.costing);
        updateCostPrice(book, m.goodsNo);
    }
}

std::optional<int> PostedDirection(Connection &book, const QString &billTable,
                                   const QString &orderNo)
{
    const QVariant v = book.scalar(
        QStringLiteral("SELECT l.InOutFlag ") + text(liveRowsSql) + QStringLiteral(" LIMIT 1"),
        {{QStringLiteral("t"), billTable}, {QStringLiteral("n"), orderNo}});
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toInt();
}

int ReverseBillStock(Connection &book, const QString &billTable, const QString &orderNo,
                     const BookOptions &options, bool negativeAllowed,
                     const QString &reversingOrderNo, const QDateTime &reversingDate)
{
    QList<LedgerRow> rows;
    QList<qint64> numbers;
    {
        QSqlQuery q = book.exec(
            QStringLiteral("SELECT l.LedgerNo, l.SerialNo, l.GoodsNo, l.StoreNo, l.OrderDate, "
                           "l.Quantity, l.UnitCost, l.Amount, l.InOutFlag ")
                + text(liveRowsSql) + QStringLiteral(" ORDER BY l.LedgerNo DESC"),
            {{QStringLiteral("t"), billTable}, {QStringLiteral("n"), orderNo}});
        while (q.next()) {
            LedgerRow r;
            r.billTable = billTable;
            r.orderNo = reversingOrderNo.isEmpty() ? orderNo : reversingOrderNo;
            r.serialNo = q.value(1).toInt();
            r.goodsNo = q.value(2).toString();
            r.storeNo = q.value(3).toString();
            r.orderDate = reversingDate.isValid() ? reversingDate : q.value(4).toDateTime();
            r.quantity = -q.value(5).toDouble();
            r.unitCost = q.value(6);
            r.amount = -q.value(7).toDouble();
            r.inOutFlag = 1 - q.value(8).toInt();
            r.reverses = q.value(0).toLongLong();
            rows << r;
            numbers << q.value(0).toLongLong();
        }
    }
    QStringList goods;
    for (const LedgerRow &r : std::as_const(rows))
        goods << r.goodsNo;
    lockGoods(book, goods);
    const bool layered
        = options.costing == CostingMethod::Fifo || options.costing == CostingMethod::Lifo;
    QSet<QString> touched;
    for (int i = 0; i < rows.size(); ++i) {
        const LedgerRow &r = rows[i];
        const qint64 undone = numbers[i];
        if (std::abs(r.quantity) > eps)
            moveStore(book, r.goodsNo, r.storeNo, r.quantity, negativeAllowed);
        QList<LayerChange> uses;
        {
            QSqlQuery q = book.exec(QStringLiteral("SELECT u.LayerNo, u.Quantity, c.QtyLeft, "
                                                   "c.LedgerNo FROM CKLayerUse u JOIN CKCostLayer "
                                                   "c ON c.LayerNo=u.LayerNo WHERE u.LedgerNo=:r"),
                                    {{QStringLiteral("r"), undone}});
            while (q.next()) {
                const qint64 layer = q.value(0).toLongLong();
                const double delta = q.value(1).toDouble();
                const bool own = q.value(3).toLongLong() == undone;
                // Taking back a layer this row brought in, when later bills used part of it,
                // would change the cost of what they issued: FIFO and LIFO refuse.
                if (layered && own && delta > 0 && q.value(2).toDouble() - delta < -eps) {
                    const QString name
                        = book.scalar(QStringLiteral("SELECT GoodsName FROM JBGoods WHERE "
                                                     "GoodsNo=:g"),
                                      {{QStringLiteral("g"), r.goodsNo}})
                              .toString();
                    throw ReversalRefused(
                        text(ReversalRefusedMessage).arg(name, laterIssuer(book, layer, undone)));
                }
                uses << LayerChange {layer, -delta};
            }
        }
        for (const LayerChange &u : std::as_const(uses))
            book.exec(QStringLiteral("UPDATE CKCostLayer SET QtyLeft=QtyLeft+:d WHERE LayerNo=:l"),
                      {{QStringLiteral("d"), u.delta}, {QStringLiteral("l"), u.layerNo}});
        book.exec(QStringLiteral("DELETE FROM CKLayerUse WHERE LedgerNo=:r"),
                  {{QStringLiteral("r"), undone}});
        insertLedger(book, r);
        touched.insert(r.goodsNo);
    }
    for (const QString &g : std::as_const(touched))
        updateCostPrice(book, g);
    return rows.size();
}

BillStockResult UpdateBillStock(Connection &book, const QString &orderNo, int inOutFlag,
                                int negInFlag, int changCPrice, const QString &tableName)
{
    const BookOptions options = ReadBookOptions(book);
    const bool negativeAllowed = negInFlag == 0;
    BillStockResult result;
    try {
        if (const std::optional<int> posted = PostedDirection(book, tableName, orderNo)) {
            if (*posted == inOutFlag)
                throw std::runtime_error(text(StockPostedTwiceMessage).arg(orderNo).toStdString());
            ReverseBillStock(book, tableName, orderNo, options, negativeAllowed);
            return result;
        }
        QList<StockMove> moves;
        QSqlQuery q = book.exec(
            QStringLiteral(
                "SELECT d.SerialNo, d.GoodsNo, COALESCE(d.Quantity,0), d.CKPrice, "
                "h.StoreNo, h.OrderDate, %2 FROM %1Detail d JOIN %1 h ON h.OrderNo=d.OrderNo "
                "WHERE d.OrderNo=:n AND COALESCE(d.GoodsNo,'')<>'' ORDER BY d.SerialNo")
                .arg(tableName,
                     book.tableColumn(tableName + QStringLiteral("Detail"),
                                      QStringLiteral("BuyAmount"))
                         ? QStringLiteral("d.BuyAmount")
                         : QStringLiteral("NULL")),
            {{QStringLiteral("n"), orderNo}});
        while (q.next()) {
            StockMove m;
            m.billTable = tableName;
            m.orderNo = orderNo;
            m.serialNo = q.value(0).toInt();
            m.goodsNo = q.value(1).toString();
            m.quantity = inOutFlag == 0 ? q.value(2).toDouble() : -q.value(2).toDouble();
            // A purchase is valued at what it cost net of tax; CKPrice on an entered line is
            // the cost price the goods had when chosen, which would leave the cost unmoved.
            if (changCPrice == 1 && inOutFlag == 0)
                m.unitCost = !q.value(6).isNull() && std::abs(m.quantity) > eps
                    ? q.value(6).toDouble() / std::abs(m.quantity)
                    : q.value(3).toDouble();
            m.storeNo = q.value(4).toString();
            m.orderDate = q.value(5).toDateTime();
            m.inOutFlag = inOutFlag;
            moves << m;
        }
        q.finish();
        PostStockMoves(book, moves, options, negativeAllowed);
    } catch (const NegativeStock &e) {
        result.returnMsg = 1;
        result.returnQty = e.stock;
        result.goodsName = e.goodsName;
    }
    return result;
}

QList<StockAt> StockAtDate(Connection &book, const QDate &day, const QString &goodsNo)
{
    Params p {{QStringLiteral("d"), QDateTime(day.addDays(1), QTime(0, 0))}};
    QString where = QStringLiteral("OrderDate < :d");
    if (!goodsNo.isEmpty()) {
        where += QStringLiteral(" AND GoodsNo=:g");
        p.insert(QStringLiteral("g"), goodsNo);
    }
    QSqlQuery q = book.exec(QStringLiteral("SELECT GoodsNo, StoreNo, SUM(Quantity) FROM "
                                           "CKStockLedger WHERE %1 GROUP BY GoodsNo, StoreNo")
                                .arg(where),
                            p);
    QList<StockAt> out;
    while (q.next())
        out << StockAt {q.value(0).toString(), q.value(1).toString(), q.value(2).toDouble()};
    return out;
}

} // namespace vorta
