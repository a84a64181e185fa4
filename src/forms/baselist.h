#pragma once

#include "core/mastertable.h"
#include "forms/TfrmRoot.h"
#include "platform/dataset.h"
#include "platform/rowloader.h"
#include "platform/sqlparams.h"
#include "reports/filtercondition.h"

class QHBoxLayout;
class QLineEdit;
class QSplitter;
class QToolButton;

namespace vorta {

class DataGrid;
class TfrmFilterCondition;
class TfrmRecordEdit;
class TypeTreeView;

// What every list and picker of a table shares: the type tree (when the table has one)
// beside a read-only grid of whole rows, and the conditions of the operator's clients and
// of the chosen category.
QSplitter *MakeTreeAndGrid(QWidget *owner, const MasterTable &table, DataGrid *grid, DataSet *rows,
                           TypeTreeView **tree);
void AddSharedConditions(const MasterTable &table, const TypeTreeView *tree, QStringList &where,
                         Params &params);

// The list window of every base table: a grid from the dictionary entry of the list, the
// type tree beside it when the table has one, a quick search on code and name, and Add,
// Modify, Delete, Export, Print and Exit. A double click views the row.
class TfrmBaseList : public TfrmRootBaseInfo
{
    Q_OBJECT
public:
    TfrmBaseList(const MasterTable &table, const QString &caption,
                 std::function<TfrmRecordEdit *(QWidget *parent)> makeEdit,
                 QWidget *parent = nullptr);

    void IniForm() override;
    bool CanPrint() override;
    reports::ReportData PrintData() override;
    DataGrid *PrintGrid() override { return m_grid; }
    QString PrintCondition() override { return m_filter.explain; }

    // The list again under the current tree choice and quick search, keeping the row. The
    // rows load off the window's thread; loaded() says when they are all in.
    void query();
    bool isLoading() const { return m_loader.isLoading(); }
    void addRow();
    void modifyRow();
    void viewRow();
    void deleteRow();
    void exportRows();
    // "Advanced Search": the conditions of the window's fields, kept until changed.
    void advancedSearch();
    // A list to look at only: Add, Modify and Delete are not offered.
    void setBrowseOnly();
    void ApplyRights() override;

    DataGrid *grid() const { return m_grid; }
    DataSet &rows() { return m_rows; }
    TypeTreeView *tree() const { return m_tree; }
    QLineEdit *codeSearch() const { return m_code; }
    QLineEdit *nameSearch() const { return m_name; }
    TfrmRecordEdit *editDialog() const { return m_edit; }
    QString currentKey() const;

    // What differs per list; the defaults are the common ones.
    std::function<QString(Connection &, const Session &, const QString &key)> deleter;
    std::function<void(DataSet &)> afterOpen; // the goods list masks its cost here
    // Runs the edit dialog; tests replace it.
    std::function<int(TfrmRecordEdit &)> runEdit;
    std::function<QString(const QString &suggested)> chooseExportFile;
    // Shows the condition dialog; tests replace it.
    std::function<int(TfrmFilterCondition &)> runFilter;
    // The condition the advanced search set, with its explanation.
    const BuiltCondition &filter() const { return m_filter; }
    // Lists whose rows have an edit window of their own (the operators) open it here
    // instead of the edit dialog: mode 1 add, 2 modify, 3 view.
    std::function<void(int mode, const QString &key)> editRow;
    // Asked before Add, Modify and Delete; false stops them (it says why).
    std::function<bool()> mayChange = [] {
        return true;
    };
    // A command of the list's own, on its button row after Export.
    void addCommand(const QString &caption, const std::function<void()> &run);

Q_SIGNALS:
    void loaded(int rows);

private:
    // Loads the rows and then moves to the row of `key`, else to `fallbackRow`.
    void queryKeeping(const QString &key, int fallbackRow);
    void openEdit(int mode);
    void moveTo(const QString &key, int fallbackRow);

    MasterTable m_table;
    DataSet m_rows;
    RowLoader m_loader;
    QString m_keepKey;
    int m_keepRow = -1;
    DataGrid *m_grid;
    TypeTreeView *m_tree = nullptr;
    QLineEdit *m_code, *m_name;
    QHBoxLayout *m_bar = nullptr;
    int m_commandAt = 0;
    TfrmRecordEdit *m_edit;
    QString m_sql; // the dictionary text with its %s
    QHash<QString, QToolButton *> m_buttons;
    bool m_browseOnly = false;
    QList<FilterRow> m_filterRows;
    BuiltCondition m_filter;
};

} // namespace vorta
