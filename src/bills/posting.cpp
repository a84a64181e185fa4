/*
 * Posting steps that run inside a caller's transaction when bills are audited, un-audited or
 * reversed. Stock legs go through the stock ledger, and its NegativeStock or MoveRefused
 * exceptions are turned into PostingRefused. Order progress, return quantities and paid amounts
 * are updated on linked bills one row at a time, while partner and account balances are moved by a
 * signed amount. A receipt or delivery can also be generated from a source bill together with its
 * lines. The goods routines skip rows with a blank GoodsNo and the money routine skips rows with
 * no PayOrderNo; nothing here commits, so rollback after a PostingRefused is left to the caller.
 */
#include "bills/posting.h"

#include "core/dbroutines.h"
#include "core/numbering.h"
#include "core/pricerules.h"
#include "core/session.h"
#include "core/stockledger.h"
#include "platform/connection.h"
#include "platform/dataset.h"
#include "platform/datasetroutines.h"

namespace vorta {

namespace {

// A row counts as a goods line only when its GoodsNo is non-blank after trimming; every goods walk
// in this file uses this test to skip rows.
bool postedLineHasGoods(const DataSet &lines, int r)
{
    return !lines.value(r, QStringLiteral("GoodsNo")).toString().trimmed().isEmpty();
}

// Trimmed text of a column, or an empty string when the data set has no such column, so one
// routine serves line tables that lack some of the columns.
QString textOf(const DataSet &lines, int r, const QString &column)
{
    return lines.hasField(column) ? lines.value(r, column).toString().trimmed() : QString();
}

double numberOf(const DataSet &lines, int r, const QString &column)
{
    return lines.hasField(column) ? lines.value(r, column).toDouble() : 0.0;
}

} // namespace

// The goods' name is placed between quotes inside a fixed message text; PostLineLeg and
// ReverseStockForRed both use it for NegativeStock.
QString NegativeStockMessage(const QString &goodsName)
{
    return QStringLiteral("商品\"") + goodsName
        + QStringLiteral(
               "\" 的出库数量可能使库存变为负数！\r\n\r\n如果允许负库存，请在帐套参数中设置。");
}

// The line table name is pasted into the SQL and the bill number is bound as :n; rows come in
// SerialNo order, which later inserts and messages rely on.
void ReadStoredLines(Connection &book, const QString &lineTable, const QString &orderNo,
                     DataSet &lines)
{
    OpenDataSet(
        book, lines,
        QStringLiteral("SELECT * FROM %1 WHERE OrderNo=:n ORDER BY SerialNo").arg(lineTable),
        {{QStringLiteral("n"), orderNo}});
}

// The ledger's two refusal exceptions are translated so that callers only need to catch
// PostingRefused; a DbError still passes through unchanged.
void PostLineLeg(Connection &book, const LineLeg &leg)
{
    // Whether stock may go below zero is the book's, read inside this transaction.
    const BookOptions options = ReadBookOptions(book);
    // NegativeStock becomes the standard message naming the goods, while MoveRefused keeps its own
    // text.
    try {
        ToggleLineLeg(book, leg, options, options.minusStorage);
    } catch (const NegativeStock &e) {
        throw PostingRefused(NegativeStockMessage(e.goodsName));
    } catch (const MoveRefused &e) {
        throw PostingRefused(e.text);
    }
}

// The ledger is tried first, and a positive result from ReverseBillStock ends the work. A result
// of zero means the reversed bill has nothing in the ledger, so the fallback posts the red copy's
// own lines on the given leg and direction.
void ReverseStockForRed(Connection &book, const QString &table, const QString &orderNo,
                        const QString &redNumber, const QDateTime &redDate, int leg,
                        int postedDirection)
{
    const BookOptions options = ReadBookOptions(book);
    try {
        if (ReverseBillStock(book, table, orderNo, options, options.minusStorage, redNumber,
                             redDate)
            > 0)
            return;
    } catch (const NegativeStock &e) {
        throw PostingRefused(NegativeStockMessage(e.goodsName));
    } catch (const MoveRefused &e) {
        throw PostingRefused(e.text);
    }
    // Audited before the ledger existed: the red copy's negated lines move the stock back,
    // at the cost price.
    PostLineLeg(book, LineLeg {table, redNumber, leg, postedDirection, false});
}

// linkKind 1 links through RelatedOrderNo/OrderSerialNo, and any other value links through the
// line's own OrderNo/SerialNo. Every referenced order is passed to LockOrders before the first
// UpdateOrderFinish, and addFlag and jxFlag are passed through unchanged.
void PostOrderProgress(Connection &book, const DataSet &lines, int addFlag, int linkKind,
                       int jxFlag)
{
    const QString orderColumn
        = linkKind == 1 ? QStringLiteral("RelatedOrderNo") : QStringLiteral("OrderNo");
    const QString serialColumn
        = linkKind == 1 ? QStringLiteral("OrderSerialNo") : QStringLiteral("SerialNo");
    // The order of every row is collected, including blank ones and rows without goods, and
    // LockOrders receives the list as it is, duplicates included.
    QStringList orders;
    for (int r = 0; r < lines.rowCount(); ++r)
        orders << textOf(lines, r, orderColumn);
    LockOrders(book, orders, jxFlag);
    for (int r = 0; r < lines.rowCount(); ++r) {
        const QString order = textOf(lines, r, orderColumn);
        // Rows without goods or without a linked order move no progress; the quantity is passed
        // with its stored sign.
        if (!postedLineHasGoods(lines, r) || order.isEmpty())
            continue;
        UpdateOrderFinish(book, order, lines.value(r, serialColumn).toInt(),
                          numberOf(lines, r, QStringLiteral("Quantity")), addFlag, jxFlag);
    }
}

// The amount is negated when add is false, so an undo passes the same amount with add=false: 50
// becomes -50. advance chooses the supplier's advance balance over the open balance, always on the
// purchase side.
void PostSupplierBalance(Connection &book, const QString &supplier, bool advance, bool add,
                         double amount)
{
    const double a = add ? amount : -amount;
    if (advance)
        AddPartnerAdvance(book, PurchaseSide(), supplier, a);
    else
        AddPartnerOpen(book, PurchaseSide(), supplier, a);
}

// Same sign rule as for suppliers, but on the sales side's client balances.
void PostClientBalance(Connection &book, const QString &client, bool advance, bool add,
                       double amount)
{
    const double a = add ? amount : -amount;
    if (advance)
        AddPartnerAdvance(book, SalesSide(), client, a);
    else
        AddPartnerOpen(book, SalesSide(), client, a);
}

// Same sign rule for an account: amount 30 with add false adds -30 to the balance.
void PostAccountBalance(Connection &book, const QString &account, bool add, double amount)
{
    AddAccountBalance(book, account, add ? amount : -amount);
}

// The WHERE clause keeps the newest purchase. A goods whose LastBuyDate is later than date is left
// alone, and an equal date overwrites. Rows are written in line order, so a goods that appears on
// two lines ends with the later line's Price.
void PostLastBuyPrice(Connection &book, const DataSet &lines, const QDateTime &date)
{
    Statement update(book,
                     QStringLiteral("UPDATE JBGoods SET LastBuyDate=:d, LastBuyPrice=:p "
                                    "WHERE GoodsNo=:g AND (LastBuyDate IS NULL OR "
                                    "LastBuyDate<=:d)"));
    for (int r = 0; r < lines.rowCount(); ++r)
        if (postedLineHasGoods(lines, r))
            update.exec({{QStringLiteral("d"), date},
                         {QStringLiteral("p"), numberOf(lines, r, QStringLiteral("Price"))},
                         {QStringLiteral("g"), textOf(lines, r, QStringLiteral("GoodsNo"))}});
}

// Adds onto the running PayAmount and AdjustAmount of a bill in side.checkTable, treating NULL as
// 0; callers pass negative figures to undo.
void PostPaidProgress(Connection &book, const TradeSide &side, const QString &orderNo,
                      double adjustment, double paid)
{
    book.exec(QStringLiteral("UPDATE %1 SET PayAmount=COALESCE(PayAmount,0)+:p, "
                             "AdjustAmount=COALESCE(AdjustAmount,0)+:a WHERE OrderNo=:n")
                  .arg(side.checkTable),
              {{QStringLiteral("p"), paid},
               {QStringLiteral("a"), adjustment},
               {QStringLiteral("n"), orderNo}});
}

// sign flips both NowCollated and Adjust for an undo. TableType 2 routes the update to the expense
// table and any other value routes it to the check table.
void PostSettledLines(Connection &book, const TradeSide &side, const DataSet &lines, bool add)
{
    const double sign = add ? 1 : -1;
    for (int r = 0; r < lines.rowCount(); ++r) {
        const QString settled = textOf(lines, r, QStringLiteral("PayOrderNo"));
        if (settled.isEmpty())
            continue;
        const QString table = lines.value(r, QStringLiteral("TableType")).toInt() == 2
            ? side.expenseTable
            : side.checkTable;
        book.exec(QStringLiteral("UPDATE %1 SET PayAmount=COALESCE(PayAmount,0)+:p, "
                                 "AdjustAmount=COALESCE(AdjustAmount,0)+:a WHERE OrderNo=:n")
                      .arg(table),
                  {{QStringLiteral("p"), sign * numberOf(lines, r, QStringLiteral("NowCollated"))},
                   {QStringLiteral("a"), sign * numberOf(lines, r, QStringLiteral("Adjust"))},
                   {QStringLiteral("n"), settled}});
    }
}

// Unlike PostPaidProgress, this overwrites rather than adds: PayAmount becomes the signed amount
// and AdjustAmount is reset to 0. With add false, amount 80 is stored as -80.
void SetPaid(Connection &book, const QString &table, const QString &orderNo, bool add,
             double amount)
{
    book.exec(
        QStringLiteral("UPDATE %1 SET PayAmount=:p, AdjustAmount=0 WHERE OrderNo=:n").arg(table),
        {{QStringLiteral("p"), add ? amount : -amount}, {QStringLiteral("n"), orderNo}});
}

void CheckTakenQuantities(Connection &book, const DataSet &lines, const QString &linkColumn,
                          const QString &sourceLineTable, const QString &openExpression,
                          const Params &openParams)
{
    struct Asked
    {
        double quantity = 0;
        QString goodsNo;
    };
    QMap<QPair<QString, int>, Asked> asked;
    for (int r = 0; r < lines.rowCount(); ++r) {
        const QString source = textOf(lines, r, linkColumn);
        if (!postedLineHasGoods(lines, r) || source.isEmpty())
            continue;
        // OrderSerialNo is truncated to int for the key, and goodsNo keeps the last such row's
        // goods, which is used only to name it in the message.
        Asked &a = asked[{source, int(numberOf(lines, r, QStringLiteral("OrderSerialNo")))}];
        a.quantity += std::abs(numberOf(lines, r, QStringLiteral("Quantity")));
        a.goodsNo = textOf(lines, r, QStringLiteral("GoodsNo"));
    }
    for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
        Params params = openParams;
        params.insert(QStringLiteral("n"), it.key().first);
        params.insert(QStringLiteral("s"), it.key().second);
        const QVariant open
            = book.scalar(QStringLiteral("SELECT %1 FROM %2 a WHERE a.OrderNo=:n AND a.SerialNo=:s")
                              .arg(openExpression, sourceLineTable),
                          params);
        // An invalid result, such as when no source row matches, is skipped. The 1e-9 tolerance
        // absorbs floating error, so asking 2.0000000001 against an open 2 passes.
        if (!open.isValid() || it->quantity <= open.toDouble() + 1e-9)
            continue;
        // The message names the goods by its GoodsCode and shows the open quantity clamped at 0,
        // with up to 12 significant digits.
        const QString code = book.scalar(QStringLiteral("SELECT GoodsCode FROM JBGoods WHERE "
                                                        "GoodsNo=:g"),
                                         {{QStringLiteral("g"), it->goodsNo}})
                                 .toString();
        throw PostingRefused(QString::fromUtf8(TakenOverMoreThanOpenMessage)
                                 .arg(code, it.key().first,
                                      QString::number(std::max(open.toDouble(), 0.0), 'g', 12)));
    }
}

// The link here is the line's RelateOrderNo with OrderSerialNo, unlike the RelatedOrderNo that
// PostReturnViaReturnOrder reads. The quantity keeps its stored sign and add false subtracts it.
void PostOrderReturn(Connection &book, const TradeSide &side, const DataSet &lines, bool add)
{
    for (int r = 0; r < lines.rowCount(); ++r) {
        const QString order = textOf(lines, r, QStringLiteral("RelateOrderNo"));
        if (!postedLineHasGoods(lines, r) || order.isEmpty())
            continue;
        const double q = numberOf(lines, r, QStringLiteral("Quantity"));
        book.exec(QStringLiteral("UPDATE %1 SET ReturnQty=COALESCE(ReturnQty,0)+:q WHERE "
                                 "OrderNo=:n AND SerialNo=:s")
                      .arg(side.orderLineTable),
                  {{QStringLiteral("q"), add ? q : -q},
                   {QStringLiteral("n"), order},
                   {QStringLiteral("s"), lines.value(r, QStringLiteral("OrderSerialNo")).toInt()}});
    }
}

// This works in two hops: the line's RelatedOrderNo/OrderSerialNo name a return-order line, whose
// own RelateOrderNo/OrderSerialNo name the order line that receives ReturnQty. When the
// return-order line has no order link, the subqueries yield NULL and no row is updated.
void PostReturnViaReturnOrder(Connection &book, const TradeSide &side, const DataSet &lines,
                              bool add)
{
    for (int r = 0; r < lines.rowCount(); ++r) {
        const QString returnOrder = textOf(lines, r, QStringLiteral("RelatedOrderNo"));
        if (!postedLineHasGoods(lines, r) || returnOrder.isEmpty())
            continue;
        const double q = numberOf(lines, r, QStringLiteral("Quantity"));
        book.exec(QStringLiteral("UPDATE %1 SET ReturnQty=COALESCE(ReturnQty,0)+:q WHERE "
                                 "OrderNo=(SELECT RelateOrderNo FROM %2 WHERE OrderNo=:n AND "
                                 "SerialNo=:s) AND SerialNo=(SELECT OrderSerialNo FROM %2 WHERE "
                                 "OrderNo=:n AND SerialNo=:s)")
                      .arg(side.orderLineTable, side.returnOrderLineTable),
                  {{QStringLiteral("q"), add ? q : -q},
                   {QStringLiteral("n"), returnOrder},
                   {QStringLiteral("s"), lines.value(r, QStringLiteral("OrderSerialNo")).toInt()}});
    }
}

double GetClientCredit(Connection &book, const QString &client, ClientCredit kind)
{
    // The enum's integer values index this table, so its order must stay Debt, Days, Amount. Debt
    // is the receivable minus the advance, each counted as 0 when NULL.
    static const char *expressions[]
        = {"COALESCE(NeedRecive,0)-COALESCE(AdvanceAmount,0)", "SDayMax", "SAmountMax"};
    return book
        .scalar(QStringLiteral("SELECT %1 FROM JBClient WHERE ClientNo=:c")
                    .arg(QString::fromLatin1(expressions[int(kind)])),
                {{QStringLiteral("c"), client}})
        .toDouble();
}

// The bill is joined to its source through BillOrderNo. Because the join is a LEFT JOIN, a bill
// without a source still reads its own CheckFlag, while the source flags are NULL and read as
// false. reversed adds HasRed and RedFlag, so either one sets it. A bill that is not found leaves
// every field false.
SourceState GetSourceState(Connection &book, const QString &headerTable, const QString &sourceTable,
                           const QString &orderNo)
{
    SourceState s;
    Query q = book.exec(QStringLiteral("SELECT a.CheckFlag, b.FinishFlag, b.StopFlag, "
                                       "COALESCE(b.HasRed,0)+COALESCE(b.RedFlag,0) FROM %1 a "
                                       "LEFT JOIN %2 b ON a.BillOrderNo=b.OrderNo WHERE "
                                       "a.OrderNo=:n")
                            .arg(headerTable, sourceTable),
                        {{QStringLiteral("n"), orderNo}});
    if (q.next()) {
        s.audited = q.value(0).toInt() == 1;
        s.finished = q.value(1).toInt() == 1;
        s.stopped = q.value(2).toInt() == 1;
        s.reversed = q.value(3).toInt() > 0;
    }
    return s;
}

// The table and column names are pasted into the SQL text; only the value and the bill number are
// bound.
void SetBillColumn(Connection &book, const QString &table, const QString &column,
                   const QString &orderNo, const QVariant &value)
{
    book.exec(QStringLiteral("UPDATE %1 SET %2=:v WHERE OrderNo=:n").arg(table, column),
              {{QStringLiteral("v"), value}, {QStringLiteral("n"), orderNo}});
}

QVariant GetBillColumn(Connection &book, const QString &table, const QString &column,
                       const QString &orderNo)
{
    return book.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE OrderNo=:n").arg(column, table),
                       {{QStringLiteral("n"), orderNo}});
}

// Only exactly 1 counts as set: NULL, 0 or 2 all read as not set.
bool IsBillFlagSet(Connection &book, const QString &table, const QString &column,
                   const QString &orderNo)
{
    return GetBillColumn(book, table, column, orderNo).toInt() == 1;
}

// A bill with an empty BillOrderNo returns false without a second query. Otherwise the bill counts
// as settled when an audited row exists in orderTable whose linkColumn equals this bill's number
// and whose SettleTypeFlag is 1 or 3, or whose CollateType is 1 under paidVariant.
bool IsFromSettledOrder(Connection &book, const QString &table, const QString &orderTable,
                        const QString &linkColumn, const QString &orderNo, bool paidVariant)
{
    if (GetBillColumn(book, table, QStringLiteral("BillOrderNo"), orderNo).toString().isEmpty())
        return false;
    return book
        .scalar(QStringLiteral("SELECT OrderNo FROM %1 WHERE %2=:n AND COALESCE(CheckFlag,0)=1 "
                               "AND %3")
                    .arg(orderTable, linkColumn,
                         paidVariant ? QStringLiteral("COALESCE(CollateType,0)=1")
                                     : QStringLiteral("(SettleTypeFlag=1 OR SettleTypeFlag=3)")),
                {{QStringLiteral("n"), orderNo}})
        .isValid();
}

// Sets the HasRed flag that GetSourceState adds into reversed.
void MarkHasRed(Connection &book, const QString &table, const QString &orderNo)
{
    book.exec(QStringLiteral("UPDATE %1 SET HasRed=1 WHERE OrderNo=:n").arg(table),
              {{QStringLiteral("n"), orderNo}});
}

// The bill is built in three steps. The header is copied by INSERT … SELECT from the source
// header, then one detail row is inserted per goods line of the source, then the header's CKAmount
// and Amount are recomputed from the new detail. The header starts unpaid and audited: CheckFlag
// 1, checked by the session user at midnight of the server's date, and CollateType 1 only when the
// source's SettleTypeFlag is 3.
QString InsertCheckBill(Connection &book, const Session &session, const TradeSide &side,
                        const QString &sourceTable, const QString &sourceNo, bool fromReturnOrder,
                        const QString &memo)
{
    QString error;
    // A number that cannot be drawn aborts before anything is written, and GetBillNo's own error
    // text wins over the generic one.
    const QString number = GetBillNo(book, session, side.checkTable, 1, &error);
    if (number.isEmpty())
        throw PostingRefused(error.isEmpty() ? QString::fromLatin1(MoneyBillNumberFailed) : error);
    // net names the side's net-amount line column. The header's CKAmount is copied from the
    // source's CKAmount on sales and from its BuyAmount on purchases.
    const QString net = side.sales ? QStringLiteral("SaleAmount") : QStringLiteral("BuyAmount");
    const QDateTime now = GetServerTime(book);
    book.exec(
        QStringLiteral("INSERT INTO %1(OrderNo, OrderDate, %2, StoreNo, InOutTypeNo, BillOrderNo, "
                       "DepartmentNo, EmployeeNo, Operator, PayAmount, AdjustAmount, Amount, "
                       "CKAmount, PatchAmount, CheckFlag, CheckDate, CheckMan, RePayType, "
                       "RecordCount, Memo, RedFlag, RedDate, RedMan, CollateType) SELECT :n, "
                       "OrderDate, %2, StoreNo, :type, OrderNo, DepartmentNo, EmployeeNo, "
                       "Operator, 0, 0, Amount, %3, 0, 1, :cd, :cm, RePayType, RecordCount, :memo, "
                       "RedFlag, RedDate, RedMan, CASE WHEN SettleTypeFlag=3 THEN 1 ELSE 0 END "
                       "FROM %4 WHERE OrderNo=:src")
            .arg(side.checkTable, side.partnerKey,
                 side.sales ? QStringLiteral("CKAmount") : QStringLiteral("BuyAmount"),
                 sourceTable),
        {{QStringLiteral("n"), number},
         {QStringLiteral("type"), fromReturnOrder ? 2 : 1},
         {QStringLiteral("cd"), QDateTime(now.date(), QTime(0, 0))},
         {QStringLiteral("cm"), session.UserName},
         {QStringLiteral("memo"), memo},
         {QStringLiteral("src"), sourceNo}});
    DataSet lines;
    ReadStoredLines(book, sourceTable + QStringLiteral("Detail"), sourceNo, lines);
    Statement insert(book,
                     QStringLiteral("INSERT INTO %1Detail(OrderNo, SerialNo, GoodsNo, "
                                    "Quantity, OrigPrice, Price, Discount, %2, TaxRate, "
                                    "TaxAmount, Amount, CKPrice, CKAmount, PatchPrice, "
                                    "PatchAmount, Unit, MixUnit, UnitRate, RelatedOrderNo, "
                                    "OrderSerialNo, Memo) VALUES (:n, :s, :g, :q, :op, :p, "
                                    ":dis, :net, :tr, :ta, :a, :ckp, :cka, 0, 0, :u, :mu, "
                                    ":ur, :ro, :rs, :memo)")
                         .arg(side.checkTable, net));
    for (int r = 0; r < lines.rowCount(); ++r) {
        if (!postedLineHasGoods(lines, r))
            continue;
        const QString goods = textOf(lines, r, QStringLiteral("GoodsNo"));
        const double q = numberOf(lines, r, QStringLiteral("Quantity"));
        // A purchase is stocked at its price; a return and every sale at the cost price.
        const bool atCost = side.sales || fromReturnOrder;
        // A purchase line of 4 at price 2.5 is stocked at 2.5 and keeps its stored net amount. A
        // sales line of 4 whose goods cost 1.8 gets CKAmount 7.2, computed here without rounding.
        const double ckPrice
            = atCost ? GetGoodsPrice(book, goods, 1) : numberOf(lines, r, QStringLiteral("Price"));
        const double ckAmount = atCost ? ckPrice * q : numberOf(lines, r, net);
        // A null source SerialNo becomes 1 for the new line's SerialNo, while OrderSerialNo keeps
        // the source value as it is, null included.
        const QVariant serial = lines.value(r, QStringLiteral("SerialNo"));
        insert.exec({{QStringLiteral("n"), number},
                     {QStringLiteral("s"), serial.isNull() ? 1 : serial.toInt()},
                     {QStringLiteral("g"), goods},
                     {QStringLiteral("q"), q},
                     {QStringLiteral("op"), numberOf(lines, r, QStringLiteral("OrigPrice"))},
                     {QStringLiteral("p"), numberOf(lines, r, QStringLiteral("Price"))},
                     {QStringLiteral("dis"), numberOf(lines, r, QStringLiteral("Discount"))},
                     {QStringLiteral("net"), numberOf(lines, r, net)},
                     {QStringLiteral("tr"), numberOf(lines, r, QStringLiteral("TaxRate"))},
                     {QStringLiteral("ta"), numberOf(lines, r, QStringLiteral("TaxAmount"))},
                     {QStringLiteral("a"), numberOf(lines, r, QStringLiteral("Amount"))},
                     {QStringLiteral("ckp"), ckPrice},
                     {QStringLiteral("cka"), ckAmount},
                     {QStringLiteral("u"), lines.value(r, QStringLiteral("Unit"))},
                     {QStringLiteral("mu"), lines.value(r, QStringLiteral("MixUnit"))},
                     {QStringLiteral("ur"), lines.value(r, QStringLiteral("UnitRate"))},
                     {QStringLiteral("ro"), sourceNo},
                     {QStringLiteral("rs"), serial},
                     {QStringLiteral("memo"), lines.value(r, QStringLiteral("Memo"))}});
    }
    // The totals are rebuilt from the detail just inserted, so rows skipped for lacking goods do
    // not count. CKAmount treats NULL as 0; if no detail row was inserted, both sums are NULL.
    book.exec(QStringLiteral("UPDATE %1 SET CKAmount=(SELECT SUM(COALESCE(CKAmount,0)) FROM "
                             "%1Detail b WHERE b.OrderNo=%1.OrderNo), Amount=(SELECT SUM(Amount) "
                             "FROM %1Detail c WHERE c.OrderNo=%1.OrderNo) WHERE OrderNo=:n")
                  .arg(side.checkTable),
              {{QStringLiteral("n"), number}});
    return number;
}

} // namespace vorta
