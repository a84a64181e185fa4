#pragma once

#include "bills/ui/TfrmRootOrderBill.h"

namespace vorta {

// "Purchase Bill": goods received from a supplier into a warehouse, or returned to it, with
// the option of paying on the bill.
class TfrmCKJHOrder : public TfrmRootOrderBill
{
    Q_OBJECT
public:
    explicit TfrmCKJHOrder(QWidget *parent = nullptr);

protected:
    void refresh() override;
    bool headerChanged(const QString &column, const QVariant &value) override;
};

// Registers the purchase and sales windows by their modules.
void RegisterPurchaseSalesWindows();

} // namespace vorta
