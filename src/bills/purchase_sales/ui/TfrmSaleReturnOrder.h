#pragma once

#include "bills/purchase_sales/ui/orderwindow.h"

namespace vorta {

// "Sales Return Order": goods a client is to bring back, and the settlement.
class TfrmSaleReturnOrder : public OrderWindow
{
    Q_OBJECT
public:
    explicit TfrmSaleReturnOrder(QWidget *parent = nullptr)
        : OrderWindow(SalesSide(), true, parent)
    { }
};

} // namespace vorta
