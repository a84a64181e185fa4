#include "core/stockledger.h"

#include "core/dbroutines.h"
#include "platform/connection.h"
#include "platform/numbers.h"
#include "platform/rowwriter.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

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
    int leg = Leg::Other;
    QString lineTable;
};

// A layer as a posting knows it: one the book holds (read when its goods were locked, or
// named by a reversal) or one this posting lays down, written with the rest at the end.
struct Layer
{
    qint64 layerNo = 0; // none yet for a new one
    bool fresh = false;
    int ledger = -1; // a new one: the ledger row (of this posting) that brought it
    QString goodsNo, storeNo;
    double left = 0, unitCost = 0; // as they stand now; unknown for one a reversal named
    double delta = 0, costChange = 0; // a held one: what this posting changed
};

struct LayerChange
{
    int layer = -1; // in the posting's layers
    double delta = 0;
    double costChange = 0; // of UnitCost: a change of value spread over the layer
};

// What a ledger row did to a layer, kept for its reversal.
struct LayerUse
{
    int ledger = -1, layer = -1;
    double delta = 0, costChange = 0;
};

// What a goods stands at while a command posts it: its row is locked, so nobody else moves
// it until the command ends, and the figures are kept here instead of read again.
struct GoodsState
{
    double cost = 0, quantity = 0, value = 0;
    double ledgerValue = 0; // what its ledger rows add up to (CKGoodsValue), as read
    double moved = 0; // the value this posting's rows add
    bool touched = false;
};

struct StoreState
{
    double quantity = 0, delta = 0;
    bool moved = false;
};

using GoodsStore = std::pair<QString, QString>;

bool isOut(MoveKind k)
{
    return k == MoveKind::Out || k == MoveKind::TransferOut;
}

// ":g0,:g1,…" and their values, for an IN list.
std::pair<QString, QVariantList> inList(const QStringList &values)
{
    QStringList markers;
    QVariantList bound;
    for (int i = 0; i < values.size(); ++i) {
        markers << QStringLiteral(":g%1").arg(i);
        bound << values[i];
    }
    return {markers.join(QLatin1Char(',')), bound};
}

} // namespace

// The postings of one command: what the goods, stores and layers stand at is read once when
// the goods are locked and kept here while the moves are worked out; finish() writes the
// ledger rows, layers, their uses, CKCurrStore and the cost prices with one statement per
// table.
class LedgerWriter
{
public:
    LedgerWriter(Connection &c, const BookOptions &options, bool negativeAllowed)
        : m_c(c)
        , m_options(options)
        , m_negativeAllowed(negativeAllowed)
    { }

    bool layered() const
    {
        return m_options.costing == CostingMethod::Fifo || m_options.costing == CostingMethod::Lifo;
    }

    // Goods rows are locked in key order before anything moves, so two workstations never
    // wait on each other in a circle; stores and layers are only ever touched under their
    // goods' lock.
    void lock(QStringList goods)
    {
        std::sort(goods.begin(), goods.end());
        goods.erase(std::unique(goods.begin(), goods.end()), goods.end());
        // A bill's goods in one statement each for the lock and for the figures: PostgreSQL
        // locks the rows in the order it returns them, which is the key order asked for.
        constexpr int chunk = 200;
        for (int from = 0; from < goods.size(); from += chunk) {
            const auto [in, bound] = inList(goods.mid(from, chunk));
            Statement lock(m_c,
                           QStringLiteral("SELECT GoodsNo, COALESCE(CostPrice,0) FROM JBGoods "
                                          "WHERE GoodsNo IN (%1) ORDER BY GoodsNo")
                                   .arg(in)
                               + m_c.dialect().forUpdate());
            lock.execValues(bound);
            while (lock.query().next())
                m_goods[lock.query().value(0).toString()].cost = lock.query().value(1).toDouble();
            lock.query().finish();
            // Read in statements of their own, after the lock: a statement that waited for
            // the lock would still see the other tables as they were before it waited.
            Statement stores(m_c,
                             QStringLiteral("SELECT GoodsNo, StoreNo, COALESCE(Quantity,0) FROM "
                                            "CKCurrStore WHERE GoodsNo IN (%1)")
                                 .arg(in));
            stores.execValues(bound);
            while (stores.query().next()) {
                const QString g = stores.query().value(0).toString();
                const double q = stores.query().value(2).toDouble();
                m_stores[{g, stores.query().value(1).toString()}].quantity = q;
                m_goods[g].quantity += q;
            }
            stores.query().finish();
            // Layers used up are never read again: only those holding more or less than
            // nothing, each side a range of the layers' index (goods, store, what is left).
            const QString side
                = QStringLiteral("SELECT LayerNo, GoodsNo, StoreNo, QtyLeft, UnitCost FROM "
                                 "CKCostLayer WHERE GoodsNo IN (%1) AND StoreNo IN (SELECT "
                                 "StoreNo FROM JBstore) AND QtyLeft %2")
                      .arg(in);
            Statement open(m_c,
                           side.arg(QStringLiteral("> :e")) + QStringLiteral(" UNION ALL ")
                               + side.arg(QStringLiteral("< :ne")) + QStringLiteral(" ORDER BY 1"));
            open.execValues(QVariantList(bound) << eps << bound << -eps);
            while (open.query().next()) {
                Layer l;
                l.layerNo = open.query().value(0).toLongLong();
                l.goodsNo = open.query().value(1).toString();
                l.storeNo = open.query().value(2).toString();
                l.left = open.query().value(3).toDouble();
                l.unitCost = open.query().value(4).toDouble();
                addLayer(l);
            }
            open.query().finish();
            Statement values(m_c,
                             QStringLiteral("SELECT GoodsNo, Amount FROM CKGoodsValue "
                                            "WHERE GoodsNo IN (%1)")
                                 .arg(in));
            values.execValues(bound);
            while (values.query().next())
                m_goods[values.query().value(0).toString()].ledgerValue
                    = values.query().value(1).toDouble();
            values.query().finish();
        }
        for (const QString &g : std::as_const(goods)) {
            GoodsState &st = m_goods[g];
            // With stock on hand its value is its cost times its quantity (what verify
            // proves); stock at or below zero is worth what its ledger adds up to.
            st.value = st.quantity > eps ? st.cost * st.quantity : st.ledgerValue;
        }
    }

    bool locked(const QString &goods) const { return m_goods.contains(goods); }

    // The store's quantity moved by delta, refused when it would go below zero where the book
    // does not allow it: the goods' lock keeps every other workstation off the store meanwhile.
    void moveStore(const QString &goods, const QString &store, double delta)
    {
        StoreState &s = m_stores[{goods, store}];
        if (delta < 0 && !m_negativeAllowed && s.quantity + delta < -eps)
            throw NegativeStock(goods, goodsName(goods), s.quantity);
        s.quantity += delta;
        s.delta += delta;
        s.moved = true;
        GoodsState &st = m_goods[goods];
        st.quantity += delta;
        st.touched = true;
    }

    // A ledger row to write; returns its place among this posting's rows.
    int insertLedger(const LedgerRow &r)
    {
        m_rows << r;
        m_goods[r.goodsNo].value += r.amount;
        m_goods[r.goodsNo].moved += r.amount;
        return int(m_rows.size() - 1);
    }

    // A layer the posting knows by its number, added (with what is left unknown) when a
    // reversal names one that was used up.
    int layerByNumber(qint64 layerNo, const QString &goods, const QString &store)
    {
        const auto it = m_byNumber.constFind(layerNo);
        if (it != m_byNumber.cend())
            return *it;
        Layer l;
        l.layerNo = layerNo;
        l.goodsNo = goods;
        l.storeNo = store;
        l.left = std::numeric_limits<double>::quiet_NaN();
        m_layers << l;
        m_byNumber.insert(layerNo, int(m_layers.size() - 1));
        return int(m_layers.size() - 1);
    }

    // What this posting has changed of a held layer's QtyLeft so far.
    double pendingDelta(qint64 layerNo) const
    {
        const auto it = m_byNumber.constFind(layerNo);
        return it == m_byNumber.cend() ? 0 : m_layers[*it].delta;
    }

    void changeLayer(const LayerChange &ch)
    {
        Layer &l = m_layers[ch.layer];
        l.left += ch.delta;
        l.unitCost += ch.costChange;
        l.delta += ch.delta;
        l.costChange += ch.costChange;
    }

    void recordUse(int ledger, const LayerChange &ch)
    {
        // One row per ledger row and layer: two portions of one move on one layer add up.
        for (LayerUse &u : m_uses)
            if (u.ledger == ledger && u.layer == ch.layer) {
                u.delta += ch.delta;
                u.costChange += ch.costChange;
                return;
            }
        m_uses << LayerUse {ledger, ch.layer, ch.delta, ch.costChange};
    }

    void useLayers(int ledger, const QList<LayerChange> &changes)
    {
        for (const LayerChange &ch : changes) {
            changeLayer(ch);
            recordUse(ledger, ch);
        }
    }

    void newLayer(const QString &goods, const QString &store, int ledger, double quantity,
                  double unitCost)
    {
        Layer l;
        l.fresh = true;
        l.ledger = ledger;
        l.goodsNo = goods;
        l.storeNo = store;
        l.left = quantity;
        l.unitCost = unitCost;
        const int i = addLayer(l);
        recordUse(ledger, LayerChange {i, quantity, 0});
    }

    // The layers of a goods in a store that hold something (held) or less than nothing,
    // oldest first (newest first when asked).
    QList<int> layers(const QString &goods, const QString &store, bool held,
                      bool newestFirst = false) const
    {
        QList<int> out;
        for (const int i : m_open.value({goods, store})) {
            const Layer &l = m_layers[i];
            if (held ? l.left > eps : l.left < -eps)
                out << i;
        }
        if (newestFirst)
            std::reverse(out.begin(), out.end());
        return out;
    }

    void writeAdjustment(const LedgerRow &base, double amount)
    {
        if (std::abs(amount) < 1e-9)
            return;
        LedgerRow r = base;
        r.quantity = 0;
        r.unitCost = QVariant();
        r.amount = amount;
        insertLedger(r);
    }

    // Into the store, in portions at their own unit costs (one for a receipt, one per layer
    // a transfer's out-leg used): each portion first fills what was issued beyond the layers
    // (oldest first), the rest becomes a layer of its own. Value then follows the costing
    // method; a transfer brings exactly what its out-leg took and revalues nothing.
    MoveCost postIn(const LedgerRow &base, const QList<CostPortion> &portions, bool transfer)
    {
        GoodsState &st = m_goods[base.goodsNo];
        double q = 0, amount = 0;
        for (const CostPortion &p : portions) {
            q += p.quantity;
            amount += p.quantity * p.unitCost;
        }
        const QList<int> shorts = layers(base.goodsNo, base.storeNo, false);
        QHash<int, double> filled; // what earlier portions filled of each
        QList<LayerChange> changes;
        QList<CostPortion> rests;
        double fillAdjustment = 0;
        for (const CostPortion &p : portions) {
            double rest = p.quantity;
            for (const int i : shorts) {
                if (rest <= eps)
                    break;
                const double left = m_layers[i].left + filled.value(i);
                if (left >= -eps)
                    continue;
                const double x = std::min(rest, -left);
                changes << LayerChange {i, x, 0};
                // The filled stock was issued at the layer's cost and arrives at this one's.
                fillAdjustment += x * (m_layers[i].unitCost - p.unitCost);
                filled[i] += x;
                rest -= x;
            }
            if (rest > eps)
                rests << CostPortion {rest, p.unitCost};
        }
        LedgerRow r = base;
        r.quantity = q;
        r.unitCost = q > eps ? amount / q : 0.0;
        r.amount = amount;
        const int ledger = insertLedger(r);
        useLayers(ledger, changes);
        for (const CostPortion &p : std::as_const(rests))
            newLayer(base.goodsNo, base.storeNo, ledger, p.quantity, p.unitCost);

        const double unit = q > eps ? amount / q : 0.0;
        const double qtyAfter = st.quantity;
        double adjustment = 0;
        switch (m_options.costing) {
        case CostingMethod::Fifo:
        case CostingMethod::Lifo:
            adjustment = fillAdjustment;
            break;
        case CostingMethod::MovingAverage:
            // Stock that was at or below zero starts again at this receipt's cost.
            if (!transfer && qtyAfter - q <= eps && qtyAfter > eps)
                adjustment = qtyAfter * unit - st.value;
            break;
        case CostingMethod::LastPrice:
            if (!transfer && qtyAfter > eps)
                adjustment = qtyAfter * unit - st.value;
            break;
        }
        writeAdjustment(r, adjustment);
        followValue(base.goodsNo);
        return MoveCost {q, amount, portions};
    }

    // Out of the store: layers are used up oldest first (newest first under LIFO); what goes
    // beyond them leaves a negative layer at the cost price. FIFO and LIFO value the issue at
    // the layers it used; the other methods at the cost price.
    MoveCost postOut(const LedgerRow &base, double n)
    {
        GoodsState &st = m_goods[base.goodsNo];
        const double cost = st.cost;
        const QList<int> held
            = layers(base.goodsNo, base.storeNo, true, m_options.costing == CostingMethod::Lifo);
        double rest = n;
        QList<LayerChange> changes;
        QList<CostPortion> portions;
        for (const int i : held) {
            const Layer &l = m_layers[i];
            const double x = std::min(rest, l.left);
            changes << LayerChange {i, -x, 0};
            portions << CostPortion {x, layered() ? l.unitCost : cost};
            rest -= x;
            if (rest <= eps)
                break;
        }
        // Handed on oldest first, so that a transfer's in-leg lays its layers down in the age
        // they had.
        if (m_options.costing == CostingMethod::Lifo)
            std::reverse(portions.begin(), portions.end());
        if (rest > eps)
            portions << CostPortion {rest, cost};
        double consumed = 0;
        for (const CostPortion &p : std::as_const(portions))
            consumed += p.quantity * p.unitCost;
        LedgerRow r = base;
        r.quantity = -n;
        r.unitCost = n > eps ? consumed / n : cost;
        r.amount = -consumed;
        const int ledger = insertLedger(r);
        useLayers(ledger, changes);
        if (rest > eps)
            newLayer(base.goodsNo, base.storeNo, ledger, -rest, cost);
        followValue(base.goodsNo);
        return MoveCost {-n, -consumed, portions};
    }

    // Value alone: under FIFO and LIFO it is spread over the layers the store holds, by their
    // quantities, so the layers keep adding up to the ledger's value.
    MoveCost postValue(const LedgerRow &base, double amount)
    {
        RequireInBounds(amount,
                        QStringLiteral("The change of value of goods %1").arg(base.goodsNo));
        if (std::abs(amount) < 1e-9)
            return {};
        QList<LayerChange> changes;
        if (layered()) {
            const QList<int> held = layers(base.goodsNo, base.storeNo, true);
            double quantity = 0;
            for (const int i : held)
                quantity += m_layers[i].left;
            if (quantity <= eps)
                throw MoveRefused(
                    QString::fromUtf8(NoStockForValueMessage).arg(goodsName(base.goodsNo)));
            for (const int i : held)
                changes << LayerChange {i, 0, amount / quantity};
        }
        LedgerRow r = base;
        r.quantity = 0;
        r.unitCost = QVariant();
        r.amount = amount;
        const int ledger = insertLedger(r);
        useLayers(ledger, changes);
        followValue(base.goodsNo);
        return MoveCost {0, amount, {}};
    }

    // Cost follows value over quantity while there is stock; with none left (or less) the
    // cost price stays as it was, so an empty store keeps a price to issue the next sale at.
    void followValue(const QString &goods)
    {
        GoodsState &st = m_goods[goods];
        if (st.quantity > eps)
            st.cost = st.value / st.quantity;
    }

    double cost(const QString &goods) { return m_goods[goods].cost; }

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
        writeStores();
        writeLedger();
        QList<QVariantList> values;
        for (auto it = m_goods.cbegin(); it != m_goods.cend(); ++it)
            if (it->moved != 0)
                values << QVariantList {it.key(), it->moved};
        InsertRows(m_c, QStringLiteral("CKGoodsValue"),
                   {QStringLiteral("GoodsNo"), QStringLiteral("Amount")}, values, {},
                   QStringLiteral(" ON CONFLICT (GoodsNo) DO UPDATE SET "
                                  "Amount=CKGoodsValue.Amount+excluded.Amount"));
        QList<QVariantList> costs;
        for (auto it = m_goods.cbegin(); it != m_goods.cend(); ++it)
            if (it->touched && it->quantity > eps)
                costs << QVariantList {it.key(), it->cost};
        UpdateRows(m_c, QStringLiteral("JBGoods"),
                   {QStringLiteral("TEXT"), QStringLiteral("DOUBLE PRECISION")},
                   QStringLiteral("CostPrice=v.column2"),
                   QStringLiteral("JBGoods.GoodsNo=v.column1"), costs);
    }

    void touch(const QString &goods) { m_goods[goods].touched = true; }

    QString goodsName(const QString &goods)
    {
        return m_c
            .scalar(QStringLiteral("SELECT GoodsName FROM JBGoods WHERE GoodsNo=:g"),
                    {{QStringLiteral("g"), goods}})
            .toString();
    }

private:
    int addLayer(const Layer &l)
    {
        m_layers << l;
        const int i = int(m_layers.size() - 1);
        if (!l.fresh)
            m_byNumber.insert(l.layerNo, i);
        m_open[{l.goodsNo, l.storeNo}] << i;
        return i;
    }

    void writeStores()
    {
        QList<QVariantList> rows;
        for (auto it = m_stores.cbegin(); it != m_stores.cend(); ++it)
            if (it->moved)
                rows << QVariantList {it.key().second, it.key().first, it->delta};
        InsertRows(
            m_c, QStringLiteral("CKCurrStore"),
            {QStringLiteral("StoreNo"), QStringLiteral("GoodsNo"), QStringLiteral("Quantity")},
            rows, {},
            QStringLiteral(" ON CONFLICT (StoreNo, GoodsNo) DO UPDATE SET "
                           "Quantity=COALESCE(CKCurrStore.Quantity,0)+excluded.Quantity"));
    }

    // The ledger rows and new layers get their keys first, so that the layers and their uses
    // can name them, and each table is then written by one statement.
    void writeLedger()
    {
        const QList<qint64> ledgerNos = ReserveKeys(m_c, QStringLiteral("CKStockLedger"),
                                                    QStringLiteral("LedgerNo"), int(m_rows.size()));
        int fresh = 0;
        for (const Layer &l : std::as_const(m_layers))
            fresh += l.fresh ? 1 : 0;
        const QList<qint64> layerNos
            = ReserveKeys(m_c, QStringLiteral("CKCostLayer"), QStringLiteral("LayerNo"), fresh);
        QList<QVariantList> ledger;
        for (int i = 0; i < m_rows.size(); ++i) {
            const LedgerRow &r = m_rows[i];
            // A movement of no bill (an opening) keeps an empty number, never none.
            ledger << QVariantList {ledgerNos[i],
                                    r.billTable,
                                    r.orderNo.isNull() ? QStringLiteral("") : r.orderNo,
                                    r.serialNo,
                                    r.goodsNo,
                                    r.storeNo,
                                    Connection::toBindable(r.orderDate),
                                    r.quantity,
                                    r.unitCost,
                                    r.amount,
                                    r.inOutFlag,
                                    r.reverses,
                                    r.leg,
                                    r.lineTable.isEmpty() ? QVariant() : QVariant(r.lineTable)};
        }
        InsertRows(m_c, QStringLiteral("CKStockLedger"),
                   QStringLiteral("LedgerNo,BillTable,OrderNo,SerialNo,GoodsNo,StoreNo,OrderDate,"
                                  "Quantity,UnitCost,Amount,InOutFlag,Reverses,JXFlag,LineTable")
                       .split(QLatin1Char(',')),
                   ledger);
        QList<QVariantList> added, changed;
        int next = 0;
        for (Layer &l : m_layers) {
            if (l.fresh) {
                l.layerNo = layerNos[next++];
                added << QVariantList {l.layerNo,           l.goodsNo, l.storeNo,
                                       ledgerNos[l.ledger], l.left,    l.unitCost};
            } else if (l.delta != 0 || l.costChange != 0) {
                changed << QVariantList {l.layerNo, l.delta, l.costChange};
            }
        }
        InsertRows(m_c, QStringLiteral("CKCostLayer"),
                   QStringLiteral("LayerNo,GoodsNo,StoreNo,LedgerNo,QtyLeft,UnitCost")
                       .split(QLatin1Char(',')),
                   added);
        UpdateRows(m_c, QStringLiteral("CKCostLayer"),
                   {QStringLiteral("BIGINT"), QStringLiteral("DOUBLE PRECISION"),
                    QStringLiteral("DOUBLE PRECISION")},
                   QStringLiteral("QtyLeft=QtyLeft+v.column2, UnitCost=UnitCost+v.column3"),
                   QStringLiteral("CKCostLayer.LayerNo=v.column1"), changed);
        QList<QVariantList> uses;
        for (const LayerUse &u : std::as_const(m_uses))
            uses << QVariantList {ledgerNos[u.ledger], m_layers[u.layer].layerNo, u.delta,
                                  u.costChange};
        InsertRows(m_c, QStringLiteral("CKLayerUse"),
                   QStringLiteral("LedgerNo,LayerNo,Quantity,CostChange").split(QLatin1Char(',')),
                   uses);
    }

    Connection &m_c;
    BookOptions m_options;
    bool m_negativeAllowed;
    QMap<QString, GoodsState> m_goods;
    QMap<GoodsStore, StoreState> m_stores;
    QList<Layer> m_layers;
    QHash<qint64, int> m_byNumber; // held layers by their number
    QMap<GoodsStore, QList<int>> m_open; // layers of a goods in a store, oldest first
    QList<LedgerRow> m_rows;
    QList<LayerUse> m_uses;
};

namespace {

// The first other bill that took from (taking) or filled a layer, or (revaluing) changed
// its value.
QString laterUser(Connection &c, qint64 layerNo, qint64 ledgerNo, const char *condition)
{
    return c
        .scalar(QStringLiteral("SELECT l.OrderNo FROM CKLayerUse u JOIN CKStockLedger l ON "
                               "l.LedgerNo=u.LedgerNo WHERE u.LayerNo=:l AND u.LedgerNo<>:r AND "
                               "%1 ORDER BY l.LedgerNo LIMIT 1")
                    .arg(QString::fromLatin1(condition)),
                {{QStringLiteral("l"), layerNo}, {QStringLiteral("r"), ledgerNo}})
        .toString();
}

QString liveRowsSql(bool oneLeg)
{
    return QStringLiteral(
               "FROM CKStockLedger l WHERE l.BillTable=:t AND l.OrderNo=:n AND l.Reverses IS "
               "NULL AND NOT EXISTS (SELECT 1 FROM CKStockLedger r WHERE r.Reverses=l.LedgerNo)")
        + (oneLeg ? QStringLiteral(" AND l.JXFlag=:leg") : QString());
}

Params liveRowsParams(const QString &billTable, const QString &orderNo, std::optional<int> leg)
{
    Params p {{QStringLiteral("t"), billTable}, {QStringLiteral("n"), orderNo}};
    if (leg)
        p.insert(QStringLiteral("leg"), *leg);
    return p;
}

} // namespace

StockPosting::StockPosting(Connection &book, const LedgerBill &bill, const BookOptions &options,
                           bool negativeAllowed, const QStringList &goods)
    : m_writer(std::make_unique<LedgerWriter>(book, options, negativeAllowed))
    , m_bill(bill)
    , m_book(book)
{
    m_writer->lock(goods);
}

StockPosting::~StockPosting() = default;

MoveCost StockPosting::post(const Move &m)
{
    // A goods moved unlocked would be posted at figures read before another workstation's.
    if (!m_writer->locked(m.goodsNo))
        throw std::logic_error("a move of goods the posting has not locked");
    // The kind says the direction: a signed quantity would be skipped, and the posting lost.
    if (m.quantity < -eps)
        throw std::logic_error("a move's quantity is signed");
    if (!(std::abs(m.quantity) < NumberBound)) // NaN included
        RequireInBounds(m.quantity, QStringLiteral("The quantity of goods %1").arg(m.goodsNo));
    if (!m_bill.orderDate.isValid())
        m_bill.orderDate = GetServerTime(m_book);
    LedgerRow r;
    r.billTable = m_bill.billTable;
    r.orderNo = m_bill.orderNo;
    r.orderDate = m_bill.orderDate;
    r.serialNo = m.serialNo;
    r.goodsNo = m.goodsNo;
    r.storeNo = m.storeNo;
    r.leg = m.leg;
    r.lineTable = m.lineTable;
    r.inOutFlag = m.legDirection.value_or(isOut(m.kind) ? 1 : 0);
    switch (m.kind) {
    case MoveKind::In: {
        if (m.quantity <= eps)
            return {};
        m_writer->moveStore(m.goodsNo, m.storeNo, m.quantity);
        const double unit = m.unitCost.value_or(m_writer->cost(m.goodsNo));
        return m_writer->postIn(r, {CostPortion {m.quantity, unit}}, false);
    }
    case MoveKind::TransferIn: {
        double q = 0;
        for (const CostPortion &p : m.portions)
            q += p.quantity;
        // An in-leg that does not take what its out-leg gave would lose or make stock.
        if (m.quantity > eps && std::abs(q - m.quantity) > eps)
            throw std::logic_error("a transfer's in-leg differs from its out-leg");
        if (q <= eps)
            return {};
        m_writer->moveStore(m.goodsNo, m.storeNo, q);
        return m_writer->postIn(r, m.portions, true);
    }
    case MoveKind::Out:
    case MoveKind::TransferOut:
        if (m.quantity <= eps)
            return {};
        m_writer->moveStore(m.goodsNo, m.storeNo, -m.quantity);
        return m_writer->postOut(r, m.quantity);
    case MoveKind::Value:
        m_writer->touch(m.goodsNo);
        return m_writer->postValue(r, m.amount);
    }
    return {};
}

void StockPosting::finish()
{
    m_writer->finish();
}

BookOptions ReadBookOptions(Connection &book)
{
    BookOptions o;
    Query q = book.exec(QStringLiteral("SELECT StorageCountType, MinusStorage FROM "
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

QList<MoveCost> PostMoves(Connection &book, const LedgerBill &bill, const QList<Move> &moves,
                          const BookOptions &options, bool negativeAllowed)
{
    // Out-legs first, so that a transfer's in-leg can take what its out-leg consumed and an
    // in-leg never feeds the out-legs of its own bill; then changes of value to what is held,
    // then the in-legs.
    // The lines of one leg keep their order whatever their sign: a leg is out or in as a whole.
    const auto group = [](const Move &m) {
        if (m.legDirection)
            return *m.legDirection == 1 ? 0 : 2;
        return isOut(m.kind) ? 0 : m.kind == MoveKind::Value ? 1 : 2;
    };
    QList<int> order(moves.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const Move &a = moves[x], &b = moves[y];
        if (group(a) != group(b))
            return group(a) < group(b);
        return a.goodsNo != b.goodsNo ? a.goodsNo < b.goodsNo : a.storeNo < b.storeNo;
    });
    QStringList goods;
    for (const Move &m : moves)
        goods << m.goodsNo;
    StockPosting posting(book, bill, options, negativeAllowed, goods);
    QList<MoveCost> costs(moves.size());
    QSet<int> paired;
    for (const int i : std::as_const(order)) {
        Move m = moves[i];
        if (m.kind == MoveKind::TransferIn && m.portions.isEmpty()) {
            if (m.pair < 0 || m.pair >= moves.size() || moves[m.pair].kind != MoveKind::TransferOut
                || paired.contains(m.pair))
                throw std::logic_error("a transfer's in-leg names no out-leg of its own");
            paired.insert(m.pair);
            m.portions = costs[m.pair].portions;
            if (m.quantity <= eps)
                m.quantity = moves[m.pair].quantity;
        }
        costs[i] = posting.post(m);
    }
    posting.finish();
    return costs;
}

std::optional<int> PostedDirection(Connection &book, const QString &billTable,
                                   const QString &orderNo, std::optional<int> leg)
{
    const QVariant v = book.scalar(QStringLiteral("SELECT l.InOutFlag ")
                                       + liveRowsSql(leg.has_value()) + QStringLiteral(" LIMIT 1"),
                                   liveRowsParams(billTable, orderNo, leg));
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toInt();
}

int ReverseBillStock(Connection &book, const QString &billTable, const QString &orderNo,
                     const BookOptions &options, bool negativeAllowed,
                     const QString &reversingOrderNo, const QDateTime &reversingDate,
                     std::optional<int> leg)
{
    QList<LedgerRow> rows;
    QList<qint64> numbers;
    {
        Query q = book.exec(
            QStringLiteral("SELECT l.LedgerNo, l.SerialNo, l.GoodsNo, l.StoreNo, l.OrderDate, "
                           "l.Quantity, l.UnitCost, l.Amount, l.InOutFlag, l.JXFlag, l.LineTable ")
                + liveRowsSql(leg.has_value()) + QStringLiteral(" ORDER BY l.LedgerNo DESC"),
            liveRowsParams(billTable, orderNo, leg));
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
            r.leg = q.value(9).isNull() ? Leg::Other : q.value(9).toInt();
            r.lineTable = q.value(10).toString();
            rows << r;
            numbers << q.value(0).toLongLong();
        }
    }
    LedgerWriter writer(book, options, negativeAllowed);
    QStringList goods;
    for (const LedgerRow &r : std::as_const(rows))
        goods << r.goodsNo;
    writer.lock(goods);
    const bool layered = writer.layered();
    for (int i = 0; i < rows.size(); ++i) {
        const LedgerRow &r = rows[i];
        const qint64 undone = numbers[i];
        if (std::abs(r.quantity) > eps)
            writer.moveStore(r.goodsNo, r.storeNo, r.quantity);
        else
            writer.touch(r.goodsNo);
        QList<LayerChange> uses;
        {
            Query q = book.exec(
                QStringLiteral("SELECT u.LayerNo, u.Quantity, c.QtyLeft, c.LedgerNo, "
                               "COALESCE(u.CostChange,0), EXISTS (SELECT 1 FROM CKLayerUse v "
                               "WHERE v.LayerNo=u.LayerNo AND v.LedgerNo>u.LedgerNo AND "
                               "v.Quantity<0), EXISTS (SELECT 1 FROM CKLayerUse v WHERE "
                               "v.LayerNo=u.LayerNo AND v.LedgerNo>u.LedgerNo AND "
                               "COALESCE(v.CostChange,0)<>0) FROM CKLayerUse u JOIN CKCostLayer "
                               "c ON c.LayerNo=u.LayerNo WHERE u.LedgerNo=:r"),
                {{QStringLiteral("r"), undone}});
            while (q.next()) {
                const qint64 layer = q.value(0).toLongLong();
                const double delta = q.value(1).toDouble();
                // What is left as this reversal has changed it so far.
                const double left = q.value(2).toDouble() + writer.pendingDelta(layer);
                const bool own = q.value(3).toLongLong() == undone;
                const double costChange = q.value(4).toDouble();
                const bool takenSince = q.value(5).toBool(), revaluedSince = q.value(6).toBool();
                const auto refuse = [&](const char *message, const char *by) {
                    throw ReversalRefused(text(message).arg(writer.goodsName(r.goodsNo),
                                                            laterUser(book, layer, undone, by)));
                };
                // Taking back a layer this row brought in, when later bills used part of it,
                // would change the cost of what they issued; giving back stock issued beyond
                // the layers, when a later receipt has filled it, would lose the cost that
                // receipt brought. FIFO and LIFO refuse both.
                if (layered && own && delta > 0 && left - delta < -eps)
                    refuse(ReversalRefusedMessage, "u.Quantity<0");
                if (layered && own && delta < 0 && left - delta > eps)
                    refuse(ReversalFilledMessage, "u.Quantity>0");
                // A layer revalued since would take its new value away with it; a change of
                // value taken back from a layer issued since would change what that issue cost.
                if (layered && own && delta > 0 && revaluedSince)
                    refuse(ReversalRevaluedMessage,
                           "u.LedgerNo>:r AND COALESCE(u.CostChange,0)<>0");
                if (layered && costChange != 0 && takenSince)
                    refuse(ReversalRefusedMessage, "u.LedgerNo>:r AND u.Quantity<0");
                // Stock given back to a layer revalued since would come back at the new cost
                // while the ledger takes it back at the old.
                if (layered && !own && delta < 0 && revaluedSince)
                    refuse(ReversalRevaluedMessage,
                           "u.LedgerNo>:r AND COALESCE(u.CostChange,0)<>0");
                uses << LayerChange {writer.layerByNumber(layer, r.goodsNo, r.storeNo), -delta,
                                     -costChange};
            }
        }
        for (const LayerChange &u : std::as_const(uses))
            writer.changeLayer(u);
        book.exec(QStringLiteral("DELETE FROM CKLayerUse WHERE LedgerNo=:r"),
                  {{QStringLiteral("r"), undone}});
        writer.insertLedger(r);
        writer.followValue(r.goodsNo);
    }
    writer.finish();
    return rows.size();
}

void ToggleLineLeg(Connection &book, const LineLeg &leg, const BookOptions &options,
                   bool negativeAllowed)
{
    if (const std::optional<int> posted
        = PostedDirection(book, leg.billTable, leg.orderNo, leg.leg)) {
        if (*posted == leg.direction)
            throw std::runtime_error(text(StockPostedTwiceMessage).arg(leg.orderNo).toStdString());
        ReverseBillStock(book, leg.billTable, leg.orderNo, options, negativeAllowed, {}, {},
                         leg.leg);
        return;
    }
    const QString lineTable = leg.billTable + QStringLiteral("Detail");
    // A bill audited before the ledger began has its stock in the opening rows: its anti-audit
    // takes it back out of them, and from then on the bill posts as any other, checked by
    // verify. Rows of its own would be undone, lines as they were, by its next audit.
    const Params key {{QStringLiteral("t"), leg.billTable}, {QStringLiteral("n"), leg.orderNo}};
    const bool beforeLedger = leg.undoesAudit
        && book.scalar(QStringLiteral("SELECT 1 FROM CKPreLedgerBill WHERE BillTable=:t AND "
                                      "OrderNo=:n"),
                       key)
               .isValid();
    QList<Move> moves;
    LedgerBill bill {beforeLedger ? QStringLiteral("Opening") : leg.billTable,
                     beforeLedger ? QStringLiteral("") : leg.orderNo,
                     {}};
    Query q = book.exec(
        QStringLiteral("SELECT d.SerialNo, d.GoodsNo, COALESCE(d.Quantity,0), d.CKPrice, "
                       "h.StoreNo, h.OrderDate, %2 FROM %1 d JOIN %3 h ON h.OrderNo=d.OrderNo "
                       "WHERE d.OrderNo=:n AND COALESCE(d.GoodsNo,'')<>'' ORDER BY d.SerialNo")
            .arg(lineTable,
                 book.tableColumn(lineTable, QStringLiteral("BuyAmount"))
                     ? QStringLiteral("d.BuyAmount")
                     : QStringLiteral("NULL"),
                 leg.billTable),
        {{QStringLiteral("n"), leg.orderNo}});
    while (q.next()) {
        // A line against the leg's direction (a red copy's negated line) moves the other way,
        // and is still recorded as posted in the leg's direction.
        const double signedQty
            = leg.direction == 0 ? q.value(2).toDouble() : -q.value(2).toDouble();
        Move m;
        m.kind = signedQty > 0 ? MoveKind::In : MoveKind::Out;
        m.goodsNo = q.value(1).toString();
        m.storeNo = q.value(4).toString();
        m.leg = beforeLedger ? Leg::Opening : leg.leg;
        m.legDirection = leg.direction;
        if (!beforeLedger) {
            m.lineTable = lineTable;
            m.serialNo = q.value(0).toInt();
        }
        m.quantity = std::abs(signedQty);
        // A purchase is valued at what it cost net of tax; CKPrice on an entered line is the
        // cost price the goods had when chosen, which would leave the cost unmoved.
        if (leg.ownCost && leg.direction == 0)
            m.unitCost = !q.value(6).isNull() && m.quantity > eps
                ? q.value(6).toDouble() / m.quantity
                : q.value(3).toDouble();
        bill.orderDate = q.value(5).toDateTime();
        moves << m;
    }
    q.finish();
    PostMoves(book, bill, moves, options, negativeAllowed);
    if (beforeLedger)
        book.exec(QStringLiteral("DELETE FROM CKPreLedgerBill WHERE BillTable=:t AND OrderNo=:n"),
                  key);
}

BillStockResult UpdateBillStock(Connection &book, const QString &orderNo, int inOutFlag,
                                int negInFlag, int changCPrice, const QString &tableName,
                                int jxFlag)
{
    BillStockResult result;
    try {
        // Called by name, the toggle does not say which way is the audit: a bill from before
        // the ledger is looked for whenever its leg stands unposted.
        ToggleLineLeg(book, LineLeg {tableName, orderNo, jxFlag, inOutFlag, changCPrice == 1, true},
                      ReadBookOptions(book), negInFlag == 0);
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
    Query q = book.exec(QStringLiteral("SELECT GoodsNo, StoreNo, SUM(Quantity) FROM "
                                       "CKStockLedger WHERE %1 GROUP BY GoodsNo, StoreNo")
                            .arg(where),
                        p);
    QList<StockAt> out;
    while (q.next())
        out << StockAt {q.value(0).toString(), q.value(1).toString(), q.value(2).toDouble()};
    return out;
}

} // namespace vorta
