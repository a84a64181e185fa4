#pragma once

#include "bills/billdocument.h"
#include "forms/TfrmRoot.h"
#include "reports/filtercondition.h"

#include <memory>

class QGridLayout;
class QLabel;
class QLineEdit;
class QToolBar;

namespace vorta {

class DataGrid;

// A box of a bill's header, bound to one header column.
struct HeaderField
{
    enum Kind {
        Text, // typed while editing
        Shown, // never typed: number, operator, auditor
        Date,
        Number,
        Lookup, // the name of a look-up's row; typed code or "......." picks it (tag)
        Choice, // a list whose entries stand for 1, 2 …
        Check, // a box for 1 and 0
        Source, // never typed; "......." takes lines over from an earlier bill (takeOver)
    };
    QString column;
    QString caption;
    Kind kind = Text;
    int tag = 0; // Lookup: which one
    QStringList choices; // Choice: the entries
    bool choiceText = false; // Choice: the column holds the entry's text, not its position
};

// The window of every bill: the header's boxes, the lines grid with its footer, the state
// shown plainly, and the bill commands, all over one BillDocument. The window decides
// nothing about the bill; it passes commands on and shows what the document answers.
class TfrmRootOrder : public TfrmRootMDI
{
    Q_OBJECT
public:
    TfrmRootOrder(const BillKind &kind, QWidget *parent = nullptr);
    ~TfrmRootOrder() override;

    BillDocument &bill() { return *m_bill; }
    DataGrid *grid() const { return m_grid; }
    DataGrid *moreGrid(int set) const { return m_moreGrids.value(set); }
    QWidget *headerBox(const QString &column) const;
    QLabel *stateLabel() const { return m_state; }

    // The commands, as the toolbar runs them.
    void addBill();
    void editBill();
    void cancelEdit();
    void saveBill();
    void deleteBill();
    void auditBill();
    void unAuditBill();
    void redBill();
    void copyBill();
    void deleteLine();
    void exportLines();
    void navigate(int which); // 0 first, 1 front, 2 next, 3 last
    // The window again from the document, after something changed it from outside.
    void showDocument() { refresh(); }
    // Search: the kind's list of bills; the chosen one is shown.
    void searchBill();
    // Shows a bill by number (a query's drill-down, a test).
    void showBill(const QString &number);
    // The bill the window opens on, before it is shown (a drill-down's number).
    void setInitialBill(const QString &number) { m_initialBill = number; }

    void IniForm() override;
    void ApplyRights() override;
    bool CanPrint() override;
    reports::ReportData PrintData() override;

    // The pickers of the header look-ups: the chosen key, empty for none. Tests replace it.
    std::function<QString(int tag, const QString &typed)> pickHeader;
    std::function<QString(const QString &suggested)> chooseExportFile;
    // A list of earlier bills (SourcePicker's class) under a condition: the chosen bill's
    // number, empty for none. Tests replace it.
    std::function<QString(const QString &pickerClass, const BuiltCondition &where)> pickSource;

protected:
    void setHeaderFields(const QList<HeaderField> &fields);
    // The whole window again from the document: boxes, grid, footer, state, commands.
    virtual void refresh();
    // After the header boxes show the bill again (a look-up, a reopen): figures a kind shows
    // beside its boxes.
    virtual void headerRefreshed() { }
    // "......." of a Source box: the kind takes lines over (the base has nothing to take).
    virtual void takeOver() { }
    // A cell of the lines typed into; false when the edit was refused.
    virtual bool lineEdited(int row, const QString &column, const QVariant &value);
    // Notes an edit of the lines refused (a save in progress stops); answers `taken`.
    bool lineTaken(bool taken);
    // A header box changed by the operator; false when refused (the box shows the bill).
    virtual bool headerChanged(const QString &column, const QVariant &value);
    // A command's answer: an error text is shown, nothing else.
    bool report(const QString &error);
    bool hasUnsavedEdits() const override;
    QString unsavedEditsQuestion() const override;
    QToolBar *toolBar() const { return m_toolBar; }
    // A header box with its caption and button, shown or not.
    void setHeaderBoxVisible(const QString &column, bool visible);
    bool editing() const { return m_bill->intEdit != 0; }
    // The document's commands under the operator's rights.
    BillCommands commands() const;

private:
    void buildToolBar();
    // A box with its "......." button beside it, in one cell of the header.
    QWidget *withPickButton(QLineEdit *edit, const QString &column,
                            const std::function<void()> &pick);
    void headerEdited(const HeaderField &field, QWidget *box);
    void lookupTyped(const HeaderField &field, bool pickWhenEmpty);
    void pickLookup(const HeaderField &field, const QString &typed);
    void refreshHeader();
    void updateCommands();

    std::unique_ptr<BillDocument> m_bill;
    QList<HeaderField> m_fields;
    QHash<QString, QWidget *> m_boxes;
    QHash<QString, QList<QWidget *>> m_boxParts; // a box with its caption and button
    QString m_initialBill;
    QGridLayout *m_headerGrid;
    QToolBar *m_toolBar;
    QLabel *m_state;
    DataGrid *m_grid;
    QList<DataGrid *> m_moreGrids; // one per further line table, beside the first in tabs
    QHash<QString, bool> m_rightHeld;
    bool m_refreshing = false;
    // Where navigation stopped: Front is off on the first bill, Next on the last, while the
    // bill they were found at is the one shown.
    bool m_atFirst = false, m_atLast = false;
    QString m_navigatedTo;
    bool m_lineRefused = false;
};

} // namespace vorta
