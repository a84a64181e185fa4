#pragma once

#include "bills/ui/TfrmRootOrderBill.h"
#include "core/tradeposting.h"

namespace vorta {

// The order and return-order windows of both sides: what is agreed with a supplier or a
// client, and the settlement its audit carries out (three exclusive boxes: goods, advance, both).
// The sales side shows the client's debt, credit days and credit amount beside the client.
class OrderWindow : public TfrmRootOrderBill
{
    Q_OBJECT
public:
    OrderWindow(const TradeSide &side, bool returnOrder, QWidget *parent = nullptr);

protected:
    void refresh() override;
    void headerRefreshed() override;
    bool headerChanged(const QString &column, const QVariant &value) override;
    void takeOver() override;

private:
    const TradeSide &m_side;
    bool m_returnOrder;
};

// The client's position beside the client box of a sales window: shown, not enforced.
void ShowClientCredit(TfrmRootOrder &window);
// "......." at "Order Bill No.": the open lines of the order the operator chooses, into the
// window's new bill (a receipt or delivery, or a return order).
void TakeOverInto(TfrmRootOrder &window, const TradeSide &side, bool intoReturnOrder);
// The header boxes of a money or expense bill after its number, date and type: the partner,
// department and seller (no warehouse).
QList<HeaderField> MoneyPartnerFields(const TradeSide &side);
// The paid (gathering) option ticked or cleared in a window: its right is asked, the refusal
// shown; false when refused.
bool PaidOptionChanged(TfrmRootOrder &window, const QVariant &value);
// The header boxes every purchase and sales bill has after its number and date: the partner
// (with the client's position on the sales side), warehouse, department and salesman.
QList<HeaderField> PartnerFields(const TradeSide &side);

} // namespace vorta
