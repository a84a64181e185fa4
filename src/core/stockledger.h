#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace vorta {

class Connection;

// How a book values its stock (XTBookOption.StorageCountType).
enum class CostingMethod { MovingAverage = 0, Fifo = 1, Lifo = 2, LastPrice = 3 };

// The book's own options that posting obeys. Read inside the posting's transaction, so that a
// change made by an administrator applies to every workstation at once.
struct BookOptions
{
    CostingMethod costing = CostingMethod::MovingAverage;
    bool minusStorage = false; // stock may go below zero
};
BookOptions ReadBookOptions(Connection &book);
// Writes the options row (book creation, the options page, the first open after the upgrade
// that added it).
void WriteBookOptions(Connection &book, const BookOptions &options);

// One movement of one goods in one store.
struct StockMove
{
    QString billTable; // the bill's header table: CKJHCheck, CKXSCheck, …
    QString orderNo;
    int serialNo = 0;
    QString goodsNo, storeNo;
    QDateTime orderDate;
    double quantity = 0; // in the base unit; signed: + into the store, - out of it
    int inOutFlag = 0; // the direction the bill moves in (0 in, 1 out), kept for its reversal
    // A receipt's own unit cost; none: valued at the goods' cost price as it stands.
    std::optional<double> unitCost;
};

// A movement that would take a store below zero where the book does not allow it.
class NegativeStock : public std::runtime_error
{
public:
    NegativeStock(const QString &goodsNo, const QString &goodsName, double stock)
        : std::runtime_error("negative stock")
        , goodsNo(goodsNo)
        , goodsName(goodsName)
        , stock(stock)
    { }
    QString goodsNo, goodsName;
    double stock; // what the store holds
};

// A reversal that would undo stock a later bill has already issued (FIFO and LIFO).
class ReversalRefused : public std::runtime_error
{
public:
    explicit ReversalRefused(const QString &message)
        : std::runtime_error(message.toStdString())
        , text(message)
    { }
    QString text;
};

// Posts the movements inside the caller's transaction: ledger rows, cost layers, CKCurrStore
// and the goods' CostPrice. Goods rows are locked first, in key order, then stores, so two
// workstations never wait on each other in a circle. Throws NegativeStock when a store would
// go below zero and negativeAllowed is false; the caller rolls back.
void PostStockMoves(Connection &book, QList<StockMove> moves, const BookOptions &options,
                    bool negativeAllowed);

// Undoes what the ledger holds for a bill and has not been undone yet, at the quantities and
// costs recorded then. The reversal rows go under reversingOrderNo (a red copy) or the bill
// itself, dated reversingDate or as the rows they undo. Returns the number of rows undone.
// Throws NegativeStock, or ReversalRefused when, under FIFO or LIFO, a later bill has issued
// goods from a layer this bill brought in, or has filled stock this bill issued beyond the
// layers.
int ReverseBillStock(Connection &book, const QString &billTable, const QString &orderNo,
                     const BookOptions &options, bool negativeAllowed,
                     const QString &reversingOrderNo = {}, const QDateTime &reversingDate = {});

// The direction a bill's live (posted, not undone) movements were posted in; none when the
// ledger holds none.
std::optional<int> PostedDirection(Connection &book, const QString &billTable,
                                   const QString &orderNo);

// P_UpdateCKStock: the stock of every line of a bill (header tableName, lines tableName +
// "Detail", the header's StoreNo) moved in direction inOutFlag (0 in, 1 out); with
// changCPrice 1 a movement in is valued at the line's own cost (a purchase line's BuyAmount
// over its quantity, else its CKPrice), otherwise at the cost price. When
// the ledger holds the bill's movements in the other direction, not yet undone, the call
// undoes exactly those instead (anti-audit); the same direction twice is refused, so a bill
// can never be posted twice. A store that would go below zero with negInFlag 1 answers
// returnMsg 1 with the goods and its stock, and whatever moved before stays for the caller
// to roll back.
struct BillStockResult
{
    int returnMsg = 0;
    double returnQty = 0;
    QString goodsName;
};
BillStockResult UpdateBillStock(Connection &book, const QString &orderNo, int inOutFlag,
                                int negInFlag, int changCPrice, const QString &tableName);

inline constexpr const char *StockPostedTwiceMessage
    = "The stock of bill %1 has been posted already.";

// Stock on hand at the end of a day, per goods and store, from the ledger.
struct StockAt
{
    QString goodsNo, storeNo;
    double quantity = 0;
};
QList<StockAt> StockAtDate(Connection &book, const QDate &day, const QString &goodsNo = {});

inline constexpr const char *ReversalRefusedMessage
    = "Goods \"%1\" of this bill have been issued by bill %2, unable to anti-audit!";
inline constexpr const char *ReversalFilledMessage
    = "Goods \"%1\" of this bill have been received again by bill %2, unable to anti-audit!";

} // namespace vorta
