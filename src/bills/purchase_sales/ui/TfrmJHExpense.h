#pragma once

#include "bills/purchase_sales/ui/moneywindows.h"

namespace vorta {

// "Purchase Expense Bill": costs around the trade with a supplier.
class TfrmJHExpense : public ExpenseWindow
{
    Q_OBJECT
public:
    explicit TfrmJHExpense(QWidget *parent = nullptr)
        : ExpenseWindow(PurchaseSide(), parent)
    { }
};

} // namespace vorta
