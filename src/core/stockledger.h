#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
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

// The leg of a bill a ledger row belongs to (CKStockLedger.JXFlag): one bill may move stock
// on several legs (a transfer's out and in, an assembly's components and output), and each is
// posted, found posted and undone on its own. The purchase and sales bills keep the codes
// their order progress is known by.
namespace Leg {
inline constexpr int PurchaseIn = 0; // a receipt
inline constexpr int PurchaseReturnOut = 1; // a purchase return
inline constexpr int SalesOut = 2; // a delivery
inline constexpr int SalesReturnIn = 3; // a sales return
inline constexpr int Opening = 90; // stock found on hand when the ledger began
inline constexpr int Other = 99; // rows of no bill kind
} // namespace Leg

enum class MoveKind {
    In, // into its store at unitCost; none: at the goods' cost price as it stands
    Out, // out of its store at the costing method's value
    // A transfer's out-leg, then its in-leg: the in-leg takes exactly the value and (FIFO,
    // LIFO) the layers its out-leg consumed, so a transfer neither makes nor loses value.
    TransferOut,
    TransferIn,
    Value, // value alone (quantity 0): a cost adjustment or restatement of what is held
};

// A part of what an out-move consumed: a layer used, or stock issued beyond the layers.
struct CostPortion
{
    double quantity = 0, unitCost = 0;
};

// One movement of one goods in one store, on one leg of its bill, for one line.
struct Move
{
    MoveKind kind = MoveKind::In;
    QString goodsNo, storeNo;
    int leg = Leg::Other;
    QString lineTable; // the bill's line table the move comes from; with serialNo the line
    int serialNo = 0;
    double quantity = 0; // in the base unit, not signed: the kind says the direction
    std::optional<double> unitCost; // In
    double amount = 0; // Value: the change of value
    int pair = -1; // TransferIn in PostMoves: the index of its TransferOut in the list
    // The direction the leg was posted in (InOutFlag), where a line runs against it (a red
    // copy's negated line); none: the move's own.
    std::optional<int> legDirection;
    QList<CostPortion> portions; // TransferIn through StockPosting: what its out-leg consumed
};

// What a move cost, signed as the ledger holds it (out negative); an out-move also tells
// the portions it consumed (the layers' oldest first, then what went beyond them), so a kind
// can value its output from its inputs.
struct MoveCost
{
    double quantity = 0, amount = 0;
    QList<CostPortion> portions;
};

// The bill a posting belongs to.
struct LedgerBill
{
    QString billTable; // the bill's header table: CKJHCheck, CKXSCheck, …
    QString orderNo;
    QDateTime orderDate; // none: the server's time
};

// A refusal of a move with its text: a reversal that would change what later bills did, or a
// change of value with nothing to carry it.
class MoveRefused : public std::runtime_error
{
public:
    explicit MoveRefused(const QString &message)
        : std::runtime_error(message.toStdString())
        , text(message)
    { }
    QString text;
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
class ReversalRefused : public MoveRefused
{
public:
    using MoveRefused::MoveRefused;
};

class LedgerWriter;

// The postings of one bill inside the caller's transaction: ledger rows, cost layers,
// CKCurrStore and the goods' CostPrice. The goods the bill will move are locked at once, in
// key order, so two workstations never wait on each other in a circle; each move then returns
// what it cost, and finish() checks the bounds and writes the cost prices. Throws
// NegativeStock when a store would go below zero and negativeAllowed is false, MoveRefused
// for a move that cannot be made; the caller rolls back.
class StockPosting
{
public:
    StockPosting(Connection &book, const LedgerBill &bill, const BookOptions &options,
                 bool negativeAllowed, const QStringList &goods);
    ~StockPosting();
    StockPosting(const StockPosting &) = delete;
    StockPosting &operator=(const StockPosting &) = delete;

    // Moves of no quantity (and value moves of no amount) post nothing and cost nothing.
    MoveCost post(const Move &move);
    void finish();

private:
    std::unique_ptr<LedgerWriter> m_writer;
    LedgerBill m_bill;
    Connection &m_book;
};

// A bill's moves as one posting: out-legs first, then changes of value, then in-legs (each
// group in goods and store order); a TransferIn takes what the move its pair names consumed.
// Returns what each move cost, in the order given.
QList<MoveCost> PostMoves(Connection &book, const LedgerBill &bill, const QList<Move> &moves,
                          const BookOptions &options, bool negativeAllowed);

// Undoes what the ledger holds for a bill (one leg of it, or all) and has not been undone yet,
// at the quantities and costs recorded then, newest first. The reversal rows go under
// reversingOrderNo (a red copy) or the bill itself, dated reversingDate or as the rows they
// undo. Returns the number of rows undone. Throws NegativeStock, or ReversalRefused when,
// under FIFO or LIFO, a later bill has issued goods from a layer this bill brought in (or
// revalued), or has filled stock this bill issued beyond the layers.
int ReverseBillStock(Connection &book, const QString &billTable, const QString &orderNo,
                     const BookOptions &options, bool negativeAllowed,
                     const QString &reversingOrderNo = {}, const QDateTime &reversingDate = {},
                     std::optional<int> leg = std::nullopt);

// The direction (0 in, 1 out) a bill's live (posted, not undone) movements on a leg (or any
// leg) were posted in; none when the ledger holds none.
std::optional<int> PostedDirection(Connection &book, const QString &billTable,
                                   const QString &orderNo, std::optional<int> leg = std::nullopt);

// One leg of a bill made of its stored lines (header billTable, lines billTable + "Detail",
// all in the header's StoreNo), toggled as an audit and its anti-audit toggle it: when the
// ledger holds the leg live in the other direction it is undone from the record; in the same
// direction it is refused (StockPostedTwiceMessage), so a leg is never posted twice;
// otherwise every line with goods moves in direction (0 in, 1 out). With ownCost a move in
// is valued at the line's own cost (a purchase line's BuyAmount over its quantity, else its
// CKPrice), otherwise at the cost price. Throws NegativeStock, MoveRefused or
// std::runtime_error.
struct LineLeg
{
    QString billTable, orderNo;
    int leg = Leg::Other;
    int direction = 0;
    bool ownCost = false;
    // The toggle takes back the bill's audit: a bill audited before the ledger began then takes
    // its stock out of the opening rows (CKPreLedgerBill) and posts as any other from then on.
    bool undoesAudit = false;
};
void ToggleLineLeg(Connection &book, const LineLeg &leg, const BookOptions &options,
                   bool negativeAllowed);

// P_UpdateCKStock: ToggleLineLeg with the book's options, a store that would go below zero
// with negInFlag 1 answered by returnMsg 1 with the goods and its stock (whatever moved before
// stays for the caller to roll back).
struct BillStockResult
{
    int returnMsg = 0;
    double returnQty = 0;
    QString goodsName;
};
BillStockResult UpdateBillStock(Connection &book, const QString &orderNo, int inOutFlag,
                                int negInFlag, int changCPrice, const QString &tableName,
                                int jxFlag);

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
inline constexpr const char *ReversalRevaluedMessage
    = "Goods \"%1\" of this bill have been revalued by bill %2, unable to anti-audit!";
inline constexpr const char *NoStockForValueMessage
    = "Goods \"%1\" have no stock in this store to take the change of value.";
inline constexpr const char *ReversalFilledMessage
    = "Goods \"%1\" of this bill have been received again by bill %2, unable to anti-audit!";

} // namespace vorta
