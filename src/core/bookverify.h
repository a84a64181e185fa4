#pragma once

#include <QStringList>

namespace vorta {

class Connection;

// Proves that what posting keeps equals what the ledgers and the audited bills add up to:
// - CKCurrStore and the cost layers against the stock ledger, per goods and store;
// - each receipt's and delivery's live stock ledger rows against its lines, per goods, store
//   and leg;
// - each goods' CostPrice against the ledger's value over its quantity, and under FIFO and
//   LIFO the ledger's value against the layers';
// - supplier NeedPay and AdvanceAmount, client NeedRecive and AdvanceAmount, and money
//   account Amount against their opening amounts plus the audited receipts, deliveries,
//   money bills and expense bills.
// Reads only (one consistent read). Returns one line per difference; empty when the book
// is sound. Money compares with a half-cent tolerance.
QStringList VerifyBook(Connection &book);

} // namespace vorta
