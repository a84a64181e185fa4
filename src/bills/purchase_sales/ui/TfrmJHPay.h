#pragma once

#include "bills/purchase_sales/ui/moneywindows.h"

namespace vorta {

// "Payment Bill": money paid to a supplier.
class TfrmJHPay : public MoneyBillWindow
{
    Q_OBJECT
public:
    explicit TfrmJHPay(QWidget *parent = nullptr)
        : MoneyBillWindow(PurchaseSide(), parent)
    { }
};

} // namespace vorta
