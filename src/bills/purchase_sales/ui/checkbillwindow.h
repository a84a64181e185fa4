#pragma once

#include "bills/ui/TfrmRootOrderBill.h"
#include "core/tradeposting.h"

namespace vorta {

// The receipt and delivery windows, one per side: goods in from a supplier or out to a client
// (and their returns), with the option of paying or gathering on the bill. The sales side
// shows the client's debt, credit days and credit amount beside the client.
class CheckBillWindow : public TfrmRootOrderBill
{
    Q_OBJECT
public:
    CheckBillWindow(const TradeSide &side, QWidget *parent = nullptr);

protected:
    void refresh() override;
    void headerRefreshed() override;
    bool headerChanged(const QString &column, const QVariant &value) override;
    void takeOver() override;

private:
    const TradeSide &m_side;
};

// Registers the purchase and sales windows by their modules.
void RegisterPurchaseSalesWindows();

} // namespace vorta
