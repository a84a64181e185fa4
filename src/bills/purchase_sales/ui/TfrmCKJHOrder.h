#pragma once

#include "bills/purchase_sales/ui/checkbillwindow.h"

namespace vorta {

// "Purchase Bill": goods received from a supplier into a warehouse, or returned to it.
class TfrmCKJHOrder : public CheckBillWindow
{
    Q_OBJECT
public:
    explicit TfrmCKJHOrder(QWidget *parent = nullptr)
        : CheckBillWindow(PurchaseSide(), parent)
    { }
};

} // namespace vorta
