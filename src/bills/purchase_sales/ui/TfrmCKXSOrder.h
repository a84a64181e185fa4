#pragma once

#include "bills/purchase_sales/ui/checkbillwindow.h"

namespace vorta {

// "Sales Bill": goods delivered to a client out of a warehouse, or returned by it.
class TfrmCKXSOrder : public CheckBillWindow
{
    Q_OBJECT
public:
    explicit TfrmCKXSOrder(QWidget *parent = nullptr)
        : CheckBillWindow(SalesSide(), parent)
    { }
};

} // namespace vorta
