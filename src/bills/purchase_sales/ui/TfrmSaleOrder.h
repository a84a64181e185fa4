#pragma once

#include "bills/purchase_sales/ui/orderwindow.h"

namespace vorta {

// "Sales Order": what is agreed with a client, and its settlement.
class TfrmSaleOrder : public OrderWindow
{
    Q_OBJECT
public:
    explicit TfrmSaleOrder(QWidget *parent = nullptr)
        : OrderWindow(SalesSide(), false, parent)
    { }
};

} // namespace vorta
