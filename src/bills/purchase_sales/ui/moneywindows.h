#pragma once

#include "bills/ui/TfrmRootOrder.h"
#include "core/tradeposting.h"

namespace vorta {

class TfrmRootSelectOrder;

// The payment and gathering windows of both sides: a pay type, the partner and the account,
// the amount, and for types 1 and 3 one line per settled bill, taken from the partner's open
// bills ("Import") and allotted from the amount ("Auto allot").
class MoneyBillWindow : public TfrmRootOrder
{
    Q_OBJECT
public:
    MoneyBillWindow(const TradeSide &side, QWidget *parent = nullptr);

    void importOpenBills();
    void autoAllot();

    // Shows the list of open bills; true when rows were chosen. Tests replace it.
    std::function<bool(TfrmRootSelectOrder &list)> chooseOpenBills;

protected:
    void refresh() override;
    bool headerChanged(const QString &column, const QVariant &value) override;

private:
    const TradeSide &m_side;
    QAction *m_import, *m_allot;
};

// The expense windows of both sides: an expense type, the partner, and lines of expense or
// income items with their amounts; paid on the bill, an account.
class ExpenseWindow : public TfrmRootOrder
{
    Q_OBJECT
public:
    ExpenseWindow(const TradeSide &side, QWidget *parent = nullptr);

    // The item picker, with what was typed: the chosen item's key, empty for none. Tests
    // replace it.
    std::function<QString(const QString &typed)> pickItem;

protected:
    void refresh() override;
    bool headerChanged(const QString &column, const QVariant &value) override;
    bool lineEdited(int row, const QString &column, const QVariant &value) override;

private:
    const TradeSide &m_side;
};

} // namespace vorta
