#pragma once

#include "bills/purchase_sales/ui/moneywindows.h"

namespace vorta {

// "Sales Expense Bill": costs around the trade with a client.
class TfrmXSExpense : public ExpenseWindow
{
    Q_OBJECT
public:
    explicit TfrmXSExpense(QWidget *parent = nullptr)
        : ExpenseWindow(SalesSide(), parent)
    { }
};

} // namespace vorta
