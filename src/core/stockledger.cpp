#include "core/stockledger.h"

#include "core/dbroutines.h"
#include "platform/connection.h"
#include "platform/numbers.h"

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

struct Layer
{
    qint64 layerNo = 0;
    double left = 0, unitCost = 0;
};

struct LayerChange
{
    qint64 layerNo = 0;
    double delta = 0;
};

// What a goods stands at while a command posts it: its row is locked, so nobody else moves
// it until the command ends, and the figures are kept here instead of read again.
struct GoodsState
{
    double cost = 0, quantity = 0, value = 0;
    bool touched = false;
};

// Writes the stock ledger, the layers, CKCurrStore and the cost price for one command, with
// each statement prepared once.
class LedgerWriter
{
public:
    LedgerWriter(Connection &c, const BookOptions &options, bool negativeAllowed)
        : m_c(c)
        , m_options(options)
        , m_negativeAllowed(negativeAllowed)
    { }

    // Goods rows are locked in key order before anything moves, so two workstations never
    // wait on each other in a circle; stores are only ever touched under their goods' lock.
    void lock(QStringList goods)
    {
        std::sort(goods.begin(), goods.end());
        goods.erase(std::unique(goods.begin(), goods.end()), goods.end());
        // A bill's goods in one statement each for the lock and for the figures: PostgreSQL
        // locks the rows in the order it returns them, which is the key order asked for.
        constexpr int chunk = 200;
        for (int from = 0; from < goods.size(); from += chunk) {
            const QStringList part = goods.mid(from, chunk);
            QStringList markers;
            QVariantList values;
            for (int i = 0; i < part.size(); ++i) {
                markers << QStringLiteral(":g%1").arg(i);
                values << part[i];
            }
            const QString in = markers.join(QLatin1Char(','));
            Statement lock(m_c,
                           QStringLiteral("SELECT GoodsNo, COALESCE(CostPrice,0) FROM JBGoods "
                                          "WHERE GoodsNo IN (%1) ORDER BY GoodsNo")
                                   .arg(in)
                               + m_c.dialect().forUpdate());
            lock.execValues(values);
            while (lock.query().next())
                m_goods[lock.query().value(0).toString()].cost = lock.query().value(1).toDouble();
            lock.query().finish();
            // Read in a statement of its own, after the lock: a statement that waited for the
            // lock would still see the other tables as they were before it waited.
            Statement held(m_c,
                           QStringLiteral("SELECT GoodsNo, SUM(Quantity) FROM CKCurrStore "
                                          "WHERE GoodsNo IN (%1) GROUP BY GoodsNo")
                               .arg(in));
            held.execValues(values);
            while (held.query().next())
                m_goods[held.query().value(0).toString()].quantity
                    = held.query().value(1).toDouble();
            held.query().finish();
        }
        for (const QString &g : std::as_const(goods)) {
            GoodsState &st = m_goods[g];
            // With stock on hand its value is its cost times its quantity (what verify
            // proves); only stock at or below zero needs the ledger's own sum.
            st.value = st.quantity > eps
                ? st.cost * st.quantity
                : m_c.scalar(QStringLiteral("SELECT COALESCE(SUM(Amount),0) FROM CKStockLedger "
                                            "WHERE GoodsNo=:g"),
                             {{QStringLiteral("g"), g}})
                      .toDouble();
        }
    }

    void post(const StockMove &m)
    {
        moveStore(m.goodsNo, m.storeNo, m.quantity);
        if (m.quantity > 0)
            postIn(m);
        else
            postOut(m);
    }

    // The store's quantity moved by delta: the check against going below zero and the change
    // are one statement, so no other workstation can slip in between.
    void moveStore(const QString &goods, const QString &store, double delta)
    {
        const auto storeIn = [&] {
            statement(m_storeIn,
                      QStringLiteral("INSERT INTO CKCurrStore(StoreNo, GoodsNo, Quantity) VALUES "
                                     "(:s, :g, :q) ON CONFLICT (StoreNo, GoodsNo) DO UPDATE SET "
                                     "Quantity=COALESCE(CKCurrStore.Quantity,0)+excluded.Quantity"))
                .execValues({store, goods, delta});
        };
        if (delta >= 0) {
            storeIn();
        } else {
            Statement &out = statement(
                m_storeOut,
                QStringLiteral("UPDATE CKCurrStore SET Quantity=COALESCE(Quantity,0)+:q WHERE "
                               "StoreNo=:s AND GoodsNo=:g AND (:ok=1 OR "
                               "COALESCE(Quantity,0)+:q >= :floor)"));
            out.execValues({delta, store, goods, m_negativeAllowed ? 1 : 0, delta, -eps});
            if (out.query().numRowsAffected() != 1) {
                if (m_negativeAllowed) // no row yet: the store starts below zero
                    storeIn();
                else
                    refuse(goods, store);
            }
        }
        GoodsState &st = m_goods[goods];
        st.quantity += delta;
        st.touched = true;
    }

    qint64 insertLedger(const LedgerRow &r)
    {
        Statement &q = statement(
            m_ledger,
            QStringLiteral("INSERT INTO CKStockLedger(BillTable, OrderNo, SerialNo, GoodsNo, "
                           "StoreNo, OrderDate, Quantity, UnitCost, Amount, InOutFlag, Reverses) "
                           "VALUES (:t, :n, :sn, :g, :s, :d, :q, :u, :a, :io, :r) RETURNING "
                           "LedgerNo"));
        // A movement of no bill (an opening) keeps an empty number, never none.
        q.execValues({r.billTable, r.orderNo.isNull() ? QStringLiteral("") : r.orderNo, r.serialNo,
                      r.goodsNo, r.storeNo, r.orderDate, r.quantity, r.unitCost, r.amount,
                      r.inOutFlag, r.reverses});
        q.query().next();
        const qint64 no = q.query().value(0).toLongLong();
        q.query().finish();
        m_goods[r.goodsNo].value += r.amount;
        return no;
    }

    void changeLayer(qint64 layerNo, double delta)
    {
        statement(m_layerChange,
                  QStringLiteral("UPDATE CKCostLayer SET QtyLeft=QtyLeft+:d WHERE LayerNo=:l"))
            .execValues({delta, layerNo});
    }

    void recordUse(qint64 ledgerNo, qint64 layerNo, double delta)
    {
        statement(m_use,
                  QStringLiteral("INSERT INTO CKLayerUse(LedgerNo, LayerNo, Quantity) VALUES "
                                 "(:r, :l, :d)"))
            .execValues({ledgerNo, layerNo, delta});
    }

    void useLayers(qint64 ledgerNo, const QList<LayerChange> &changes)
    {
        for (const LayerChange &ch : changes) {
            changeLayer(ch.layerNo, ch.delta);
            recordUse(ledgerNo, ch.layerNo, ch.delta);
        }
    }

    void newLayer(const StockMove &m, qint64 ledgerNo, double quantity, double unitCost)
    {
        Statement &q = statement(m_newLayer,
                                 QStringLiteral("INSERT INTO CKCostLayer(GoodsNo, StoreNo, "
                                                "LedgerNo, QtyLeft, UnitCost) VALUES (:g, :s, "
                                                ":r, :q, :u) RETURNING LayerNo"));
        q.execValues({m.goodsNo, m.storeNo, ledgerNo, quantity, unitCost});
        q.query().next();
        const qint64 layer = q.query().value(0).toLongLong();
        q.query().finish();
        recordUse(ledgerNo, layer, quantity);
    }

    // The layers of a goods in a store that hold something (held) or less than nothing,
    // oldest first (newest first when asked); used-up layers are not read.
    QList<Layer> layers(const StockMove &m, bool held, bool newestFirst = false)
    {
        std::unique_ptr<Statement> &slot
            = held ? (newestFirst ? m_layersNewest : m_layersOldest) : m_layersShort;
        Statement &q = statement(
            slot,
            QStringLiteral("SELECT LayerNo, QtyLeft, UnitCost FROM CKCostLayer WHERE "
                           "GoodsNo=:g AND StoreNo=:s AND QtyLeft %1 ORDER BY LayerNo %2")
                .arg(held ? QStringLiteral("> :e") : QStringLiteral("< :e"),
                     newestFirst ? QStringLiteral("DESC") : QStringLiteral("ASC")));
        q.execValues({m.goodsNo, m.storeNo, held ? eps : -eps});
        QList<Layer> out;
        while (q.query().next())
            out << Layer {q.query().value(0).toLongLong(), q.query().value(1).toDouble(),
                          q.query().value(2).toDouble()};
        q.query().finish();
        return out;
    }

    void writeAdjustment(const StockMove &m, double amount)
    {
        if (std::abs(amount) < 1e-9)
            return;
        LedgerRow r = rowFor(m);
        r.amount = amount;
        insertLedger(r);
    }

    // Into the store: the receipt first fills what was issued beyond the layers (oldest
    // first), the rest becomes a layer of its own. Value then follows the costing method.
    void postIn(const StockMove &m)
    {
        GoodsState &st = m_goods[m.goodsNo];
        const double q = m.quantity;
        const double unit = m.unitCost.value_or(st.cost);
        double rest = q, fillAdjustment = 0;
        QList<LayerChange> changes;
        for (const Layer &l : layers(m, false)) {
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
        const qint64 ledgerNo = insertLedger(r);
        useLayers(ledgerNo, changes);
        if (rest > eps)
            newLayer(m, ledgerNo, rest, unit);

        const double qtyAfter = st.quantity;
        double adjustment = 0;
        switch (m_options.costing) {
        case CostingMethod::Fifo:
        case CostingMethod::Lifo:
            adjustment = fillAdjustment;
            break;
        case CostingMethod::MovingAverage:
            // Stock that was at or below zero starts again at this receipt's cost.
            if (qtyAfter - q <= eps && qtyAfter > eps)
                adjustment = qtyAfter * unit - st.value;
            break;
        case CostingMethod::LastPrice:
            if (qtyAfter > eps)
                adjustment = qtyAfter * unit - st.value;
            break;
        }
        writeAdjustment(m, adjustment);
        followValue(m.goodsNo);
    }

    // Out of the store: layers are used up oldest first (newest first under LIFO); what goes
    // beyond them leaves a negative layer at the cost price. FIFO and LIFO value the issue at
    // the layers it used; the other methods at the cost price.
    void postOut(const StockMove &m)
    {
        GoodsState &st = m_goods[m.goodsNo];
        const double n = -m.quantity;
        const double cost = st.cost;
        const QList<Layer> held = layers(m, true, m_options.costing == CostingMethod::Lifo);
        double rest = n, consumed = 0;
        QList<LayerChange> changes;
        for (const Layer &l : std::as_const(held)) {
            const double x = std::min(rest, l.left);
            changes << LayerChange {l.layerNo, -x};
            consumed += x * l.unitCost;
            rest -= x;
            if (rest <= eps)
                break;
        }
        if (rest > eps)
            consumed += rest * cost;
        const bool layered
            = m_options.costing == CostingMethod::Fifo || m_options.costing == CostingMethod::Lifo;
        const double amount = layered ? -consumed : -n * cost;
        LedgerRow r = rowFor(m);
        r.quantity = m.quantity;
        r.unitCost = n > eps ? -amount / n : cost;
        r.amount = amount;
        const qint64 ledgerNo = insertLedger(r);
        useLayers(ledgerNo, changes);
        if (rest > eps)
            newLayer(m, ledgerNo, -rest, cost);
        followValue(m.goodsNo);
    }

    // Cost follows value over quantity while there is stock; with none left (or less) the
    // cost price stays as it was, so an empty store keeps a price to issue the next sale at.
    void followValue(const QString &goods)
    {
        GoodsState &st = m_goods[goods];
        if (st.quantity > eps)
            st.cost = st.value / st.quantity;
    }

    void finish()
    {
        // Sums of bounded movements can still leave the bound; such a posting is refused
        // before anything of it is kept.
        for (auto it = m_goods.cbegin(); it != m_goods.cend(); ++it) {
            if (!it->touched)
                continue;
            RequireInBounds(it->quantity, QStringLiteral("The stock of goods %1").arg(it.key()));
            RequireInBounds(it->value, QStringLiteral("The stock value of goods %1").arg(it.key()));
            RequireInBounds(it->cost, QStringLiteral("The cost price of goods %1").arg(it.key()));
        }
        for (auto it = m_goods.cbegin(); it != m_goods.cend(); ++it)
            if (it->touched && it->quantity > eps)
                statement(m_cost,
                          QStringLiteral("UPDATE JBGoods SET CostPrice=:c WHERE GoodsNo=:g"))
                    .execValues({it->cost, it.key()});
    }

    static LedgerRow rowFor(const StockMove &m)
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

    QString goodsName(const QString &goods)
    {
        return m_c
            .scalar(QStringLiteral("SELECT GoodsName FROM JBGoods WHERE GoodsNo=:g"),
                    {{QStringLiteral("g"), goods}})
            .toString();
    }

private:
    [[noreturn]] void refuse(const QString &goods, const QString &store)
    {
        const double stock
            = m_c.scalar(QStringLiteral("SELECT COALESCE(Quantity,0) FROM CKCurrStore WHERE "
                                        "StoreNo=:s AND GoodsNo=:g"),
                         {{QStringLiteral("s"), store}, {QStringLiteral("g"), goods}})
                  .toDouble();
        throw NegativeStock(goods, goodsName(goods), stock);
    }

    Statement &statement(std::unique_ptr<Statement> &slot, const QString &sql)
    {
        if (!slot)
            slot = std::make_unique<Statement>(m_c, sql);
        return *slot;
    }

    Connection &m_c;
    BookOptions m_options;
    bool m_negativeAllowed;
    QMap<QString, GoodsState> m_goods;
    std::unique_ptr<Statement> m_storeIn, m_storeOut, m_ledger, m_layerChange, m_use, m_newLayer,
        m_layersOldest, m_layersNewest, m_layersShort, m_cost;
};

// The first other bill that took from (taking) or filled a layer.
QString laterUser(Connection &c, qint64 layerNo, qint64 ledgerNo, bool taking)
{
    return c
        .scalar(QStringLiteral("SELECT l.OrderNo FROM CKLayerUse u JOIN CKStockLedger l ON "
                               "l.LedgerNo=u.LedgerNo WHERE u.LayerNo=:l AND u.LedgerNo<>:r AND "
                               "u.Quantity%1 ORDER BY l.LedgerNo LIMIT 1")
                    .arg(taking ? QStringLiteral("<0") : QStringLiteral(">0")),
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
    LedgerWriter writer(book, options, negativeAllowed);
    QStringList goods;
    for (const StockMove &m : std::as_const(moves))
        goods << m.goodsNo;
    writer.lock(goods);
    QDateTime now;
    for (StockMove m : std::as_const(moves)) {
        if (std::abs(m.quantity) <= eps)
            continue;
        if (!m.orderDate.isValid()) {
            if (!now.isValid())
                now = GetServerTime(book);
            m.orderDate = now;
        }
        writer.post(m);
    }
    writer.finish();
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
    LedgerWriter writer(book, options, negativeAllowed);
    QStringList goods;
    for (const LedgerRow &r : std::as_const(rows))
        goods << r.goodsNo;
    writer.lock(goods);
    const bool layered
        = options.costing == CostingMethod::Fifo || options.costing == CostingMethod::Lifo;
    for (int i = 0; i < rows.size(); ++i) {
        const LedgerRow &r = rows[i];
        const qint64 undone = numbers[i];
        if (std::abs(r.quantity) > eps)
            writer.moveStore(r.goodsNo, r.storeNo, r.quantity);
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
                // would change the cost of what they issued; giving back stock issued beyond
                // the layers, when a later receipt has filled it, would lose the cost that
                // receipt brought. FIFO and LIFO refuse both.
                if (layered && own && delta > 0 && q.value(2).toDouble() - delta < -eps)
                    throw ReversalRefused(text(ReversalRefusedMessage)
                                              .arg(writer.goodsName(r.goodsNo),
                                                   laterUser(book, layer, undone, true)));
                if (layered && own && delta < 0 && q.value(2).toDouble() - delta > eps)
                    throw ReversalRefused(text(ReversalFilledMessage)
                                              .arg(writer.goodsName(r.goodsNo),
                                                   laterUser(book, layer, undone, false)));
                uses << LayerChange {layer, -delta};
            }
        }
        for (const LayerChange &u : std::as_const(uses))
            writer.changeLayer(u.layerNo, u.delta);
        book.exec(QStringLiteral("DELETE FROM CKLayerUse WHERE LedgerNo=:r"),
                  {{QStringLiteral("r"), undone}});
        writer.insertLedger(r);
        writer.followValue(r.goodsNo);
    }
    writer.finish();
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
