#pragma once

#include "bills/purchase_sales/ui/moneywindows.h"

namespace vorta {

// "Gathering Bill": money received from a client.
class TfrmXSPay : public MoneyBillWindow
{
    Q_OBJECT
public:
    explicit TfrmXSPay(QWidget *parent = nullptr)
        : MoneyBillWindow(SalesSide(), parent)
    { }
};

} // namespace vorta
