#pragma once

#include "bills/billdocument.h"
#include "core/tradeposting.h"

namespace vorta {

// Receipts and deliveries: goods received from a supplier into a warehouse ("Purchase Bill")
// or delivered to a client out of one ("Sales Bill"), and their returns (InOutTypeNo 2). One
// implementation, parameterised by the side of the trade. Audit posts stock, cost (purchase)
// and the partner's open balance (and, paid on the bill, the money bill that pays it);
// anti-audit and red reversal undo exactly that.
const BillKind &PurchaseReceiptKind();
const BillKind &SalesDeliveryKind();

// A kind's check and postings, each given the side it was made for.
struct SideOperations
{
    QString (*check)(const BillDocument &, const TradeSide &);
    void (*audit)(Connection &, const BillDocument &, const TradeSide &);
    void (*unAudit)(Connection &, const BillDocument &, const TradeSide &);
    void (*red)(Connection &, const BillDocument &, const QString &, const TradeSide &);
};
void BindSideOperations(BillKind &kind, const TradeSide &side, const SideOperations &ops);

// The stock of a receipt or delivery (a return: isReturn) moved by its lines in direction (0
// in, 1 out) on its leg, or undone from the ledger when the leg stands posted the other way;
// a purchase received also becomes the goods' last purchase.
void PostCheckBillStock(Connection &book, const TradeSide &side, const QString &number,
                        bool isReturn, int direction);

// The texts of a side, where the two differ.
struct CheckBillTexts
{
    const char *noPartner, *noWarehouse, *noLines, *noAccount;
    const char *sourceFinished, *sourceStopped;
    const char *paid, *fromOrder;
    const char *receiving, *returning; // the two types, as the type list shows them
    const char *redPaidMemo; // the red money bill's, with the type and the number
};
const CheckBillTexts &CheckBillTextsOf(const TradeSide &side);

// The checks before a save, in the order the operator corrects them.
QString CheckCheckBill(const BillDocument &bill, const TradeSide &side);

void AuditCheckBill(Connection &book, const BillDocument &bill, const TradeSide &side);
void UnAuditCheckBill(Connection &book, const BillDocument &bill, const TradeSide &side);
void RedCheckBill(Connection &book, const BillDocument &bill, const QString &redNumber,
                  const TradeSide &side);

inline constexpr const char *NoBillDateMessage = "Billing date can not be empty!";
inline constexpr const char *NoSupplierMessage = "The supplier can not be empty! ";
inline constexpr const char *NoWarehouseMessage = "The warehouse can not be empty!";
inline constexpr const char *NoLinesMessage = "Bill list can not be empty! ";
inline constexpr const char *NoPayAccountMessage
    = "Please choose the payment account when you pay for the money! ";
inline constexpr const char *SourceFinishedMessage
    = "The purchase order quoted in this bill is completed, and can't re-enter stocks";
inline constexpr const char *SourceStoppedMessage
    = "The purchase order quoted in this bill is stopped, and can't re-enter stocks";
inline constexpr const char *SourceReversedMessage
    = "The order quoted in this bill has been invalided, and can't be carried out any more";
inline constexpr const char *ReceiptPaidMessage = "The Bill has paid, unable to anti-audit!";
inline constexpr const char *ReceiptFromOrderMessage
    = "The bill is generated from the Purchase Order,unable to anti-audit!";

inline constexpr const char *NoClientMessage = "The client can not be empty! ";
inline constexpr const char *NoDeliveryWarehouseMessage = "The warehouse can not be empty! ";
inline constexpr const char *NoDeliveryLinesMessage = "Bill list can not be empty!  ";
inline constexpr const char *NoGatheringAccountMessage
    = "结Please choose the Gathering account when you  receive the money! ";
inline constexpr const char *SalesSourceFinishedMessage
    = "The sales order quoted in this bill is completed, and can't out stocks";
inline constexpr const char *SalesSourceStoppedMessage
    = "The sales order quoted in this bill is stopped, and can't out stocks";
inline constexpr const char *DeliveryPaidMessage
    = "The Bill has received payment , unable to anti-audit!";
inline constexpr const char *DeliveryFromOrderMessage
    = "The bill is generated from the Sales Order,unable to anti-audit!";

} // namespace vorta
