#pragma once

#include "bills/ui/TfrmRootOrder.h"

class QLineEdit;

namespace vorta {

// The window of bills with goods lines: goods by code, name or picker (several at once), a
// scan panel, units from a list, the whole-bill discount, Search Goods, and the imports of
// spreadsheet lines and scanned bar codes, each shown before it changes the bill.
class TfrmRootOrderBill : public TfrmRootOrder
{
    Q_OBJECT
public:
    TfrmRootOrderBill(const BillKind &kind, QWidget *parent = nullptr);

    void showBarCodePanel(bool on);
    void scan(); // the panel's bar code and quantity
    void searchGoods();
    void wholeDiscount();
    void importSheet();
    void importScanFile();

    QLineEdit *barCodeBox() const { return m_barCode; }
    QLineEdit *quantityBox() const { return m_quantity; }

    // What the window asks the operator; tests answer.
    std::function<QStringList(const QString &typed)> pickGoods; // goods keys, in order
    // A typed answer; a null string when cancelled.
    std::function<QString(const QString &title, const QString &label)> askText;
    std::function<QString(const QString &filter)> chooseImportFile;
    // Shows what an import will add; true to go on.
    std::function<bool(const ImportPlan &plan, const QStringList &createCodes)> confirmImport;

protected:
    bool lineEdited(int row, const QString &column, const QVariant &value) override;
    void refresh() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The goods chosen into the lines from `row` on; the row of the last one.
    int chooseGoods(int row, const QStringList &keys);
    void moveTo(int row, const QString &column);
    bool confirmInDialog(const ImportPlan &plan, const QStringList &createCodes);

    QWidget *m_scanPanel;
    QLineEdit *m_barCode, *m_quantity;
    QAction *m_barCodeAction, *m_discountAction, *m_searchAction;
    bool m_unitDelegateSet = false;
};

} // namespace vorta
