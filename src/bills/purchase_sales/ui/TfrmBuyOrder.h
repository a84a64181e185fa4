#pragma once

#include "bills/purchase_sales/ui/orderwindow.h"

namespace vorta {

// "Purchase Order": what is agreed with a supplier, and its settlement.
class TfrmBuyOrder : public OrderWindow
{
    Q_OBJECT
public:
    explicit TfrmBuyOrder(QWidget *parent = nullptr)
        : OrderWindow(PurchaseSide(), false, parent)
    { }
};

} // namespace vorta
