#pragma once

#include "bills/purchase_sales/ui/orderwindow.h"

namespace vorta {

// "Purchase Return Order": goods agreed to go back to a supplier, and the settlement.
class TfrmBuyReturnOrder : public OrderWindow
{
    Q_OBJECT
public:
    explicit TfrmBuyReturnOrder(QWidget *parent = nullptr)
        : OrderWindow(PurchaseSide(), true, parent)
    { }
};

} // namespace vorta
