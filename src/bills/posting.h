#pragma once

#include "core/stockledger.h"
#include "core/tradeposting.h"
#include "platform/sqlparams.h"

#include <QDateTime>
#include <QString>

#include <stdexcept>

namespace vorta {

class Connection;
class DataSet;
struct Session;

// The posting routines the audit, anti-audit and reversal of every bill kind are made of.
// Each runs on the caller's transaction; a refusal throws PostingRefused (or a DbError), the
// caller rolls back everything and shows the text. The contract of each is in
// docs/posting.md.

class PostingRefused : public std::runtime_error
{
public:
    explicit PostingRefused(const QString &message)
        : std::runtime_error(message.toStdString())
        , text(message)
    { }
    QString text;
};

// A bill's lines as stored, read inside the transaction (never the window's copy).
void ReadStoredLines(Connection &book, const QString &lineTable, const QString &orderNo,
                     DataSet &lines);

// One leg of a bill's stored lines posted, or undone from the ledger when it stands posted the
// other way (ToggleLineLeg), with the book's options; negative stock where the book does not
// allow it is refused with the goods' name.
void PostLineLeg(Connection &book, const LineLeg &leg);

// A red reversal's stock: what the ledger recorded for the reversed bill, undone under the red
// copy's number, at the costs of then. leg: the leg and direction the reversed bill's audit
// posted, for a bill audited before the ledger existed, whose red copy's negated lines move
// instead.
void ReverseStockForRed(Connection &book, const QString &table, const QString &orderNo,
                        const QString &redNumber, const QDateTime &redDate, int leg,
                        int postedDirection);

// Order progress (UpdateOrderFinish) for every line with goods. linkKind 1: the
// line's RelatedOrderNo/OrderSerialNo; 2: the line's own OrderNo/SerialNo.
void PostOrderProgress(Connection &book, const DataSet &lines, int addFlag, int linkKind,
                       int jxFlag);

// Lines taken over from another bill (linkColumn names it, OrderSerialNo its line) ask for no
// more than each source line still has open, openExpression over the source line table.
// Called with the sources locked, so two bills taking the same open quantity cannot both pass.
// Throws PostingRefused with TakenOverMoreThanOpenMessage.
void CheckTakenQuantities(Connection &book, const DataSet &lines, const QString &linkColumn,
                          const QString &sourceLineTable, const QString &openExpression,
                          const Params &openParams = {});

inline constexpr const char *TakenOverMoreThanOpenMessage
    = "The quantity of [%1] is more than remains open on bill [%2]: only %3 is left.";

void PostSupplierBalance(Connection &book, const QString &supplier, bool advance, bool add,
                         double amount);
void PostClientBalance(Connection &book, const QString &client, bool advance, bool add,
                       double amount);
void PostAccountBalance(Connection &book, const QString &account, bool add, double amount);
// The goods' last purchase, per line with goods at its Price; a date older than the stored
// one leaves it.
void PostLastBuyPrice(Connection &book, const DataSet &lines, const QDateTime &date);
void PostPaidProgress(Connection &book, const TradeSide &side, const QString &orderNo,
                      double adjustment, double paid);
// Each money line's NowCollated and Adjust onto the bill it settles (TableType 1 receipt or
// delivery, 2 expense bill).
void PostSettledLines(Connection &book, const TradeSide &side, const DataSet &lines, bool add);
void SetPaid(Connection &book, const QString &table, const QString &orderNo, bool add,
             double amount);
// ReturnQty of the order lines the lines were taken from (RelateOrderNo, OrderSerialNo).
void PostOrderReturn(Connection &book, const TradeSide &side, const DataSet &lines, bool add);
// ReturnQty of the order line that the return-order line each line was taken from returns.
void PostReturnViaReturnOrder(Connection &book, const TradeSide &side, const DataSet &lines,
                              bool add);

// Reads.
enum class ClientCredit { Debt = 0, Days = 1, Amount = 2 };
double GetClientCredit(Connection &book, const QString &client, ClientCredit kind);
struct SourceState
{
    bool stopped = false, finished = false, audited = false;
    bool reversed = false; // the source order was reversed, or is a red copy
};
SourceState GetSourceState(Connection &book, const QString &headerTable, const QString &sourceTable,
                           const QString &orderNo);
void SetBillColumn(Connection &book, const QString &table, const QString &column,
                   const QString &orderNo, const QVariant &value);
QVariant GetBillColumn(Connection &book, const QString &table, const QString &column,
                       const QString &orderNo);
bool IsBillFlagSet(Connection &book, const QString &table, const QString &column,
                   const QString &orderNo);
// Whether the bill was generated by an audited order settling goods (settlement 1 or 3);
// paidVariant: by a bill paid on itself (CollateType 1) instead.
bool IsFromSettledOrder(Connection &book, const QString &table, const QString &orderTable,
                        const QString &linkColumn, const QString &orderNo, bool paidVariant);
void MarkHasRed(Connection &book, const QString &table, const QString &orderNo);

// Generators: a receipt (delivery) from an audited order or return order with its lines,
// born audited; its number. fromReturnOrder gives type 2 and costs the lines at the goods'
// cost price (the sales side always does).
QString InsertCheckBill(Connection &book, const Session &session, const TradeSide &side,
                        const QString &sourceTable, const QString &sourceNo, bool fromReturnOrder,
                        const QString &memo);

// The text of a refused negative stock.
QString NegativeStockMessage(const QString &goodsName);

} // namespace vorta
