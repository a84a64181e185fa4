#pragma once

#include "bills/sourcepicker.h"
#include "forms/TfrmRootDialog.h"
#include "platform/dataset.h"

class QComboBox;
class QLineEdit;

namespace vorta {

class DataGrid;
class DateBox;
class TfrmFilterCondition;

// The list of earlier bills of one kind that a bill window searches, or takes lines over
// from: bills of a date range and state over the chosen bill's lines. Every kind's list is
// this one window over its own dictionary entries.
class TfrmRootSelectOrder : public TfrmRootDialog
{
    Q_OBJECT
public:
    TfrmRootSelectOrder(const SourcePicker &picker, QWidget *parent = nullptr);

    BuiltCondition strWhere; // the caller's fixed condition, set before showing
    QString strwhereExplain; // the last advanced search, in words
    QString strOrderNo; // the chosen bill; empty: none
    QList<int> chosenRows; // every chosen row of rows(), in the grid's order
    int intGridFlag = 1; // 1 the bills, 2 the lines had the focus last

    void IniForm() override;
    void search();
    void select();
    void advancedSearch();
    void exportRows();
    bool CanPrint() override;
    reports::ReportData PrintData() override;

    DateBox *beginBox() const { return m_begin; }
    DateBox *endBox() const { return m_end; }
    QLineEdit *numberBox() const { return m_number; }
    QComboBox *stateBox() const { return m_state; }
    DataGrid *grid() const { return m_grid; }
    DataGrid *linesGrid() const { return m_linesGrid; }
    DataSet &rows() { return m_rows; }
    DataSet &lines() { return m_lines; }

    // Tests replace these.
    std::function<int(TfrmFilterCondition &)> runFilter;
    std::function<QString(const QString &suggested)> chooseExportFile;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void query(const BuiltCondition &condition);
    void showLines();

    SourcePicker m_picker;
    QString m_headerSql, m_lineSql;
    DataSet m_rows, m_lines;
    DateBox *m_begin, *m_end;
    QLineEdit *m_number;
    QComboBox *m_state;
    DataGrid *m_grid, *m_linesGrid;
    QList<FilterRow> m_filterRows;
    BuiltCondition m_advanced;
};

// Shows a list modally with the caller's condition; the chosen bill's number, empty for none.
QString ChooseSourceBill(QWidget *parent, const SourcePicker &picker, const BuiltCondition &where);

} // namespace vorta
