#pragma once

#include "shell/accountbook.h"

namespace vorta {

// The options of a book as its registry row holds them (the page "Account-book parameter "):
// prices, printing, reminders, numbering, the POS flag, and the costing method and negative
// stock that posting reads from the book's own options row.
AccountRow ReadAccountOptions(Connection &registry, int accountNo);

// Whether the book holds business data: changing its costing method then asks first, since
// the cost already carried by the stock stays as the old method computed it.
bool BookHoldsBusinessData(Connection &book);

// Saves the options into the registry row and the book's own options row. Only one book of a
// server may be the POS book. The registry is changed back when the book cannot take them.
// Returns the refusal, or an empty text when saved. Throws DbError.
QString SaveAccountOptions(Connection &registry, Connection &book, const AccountRow &options);

} // namespace vorta
