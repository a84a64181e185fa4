#pragma once

#include "core/dictionary.h"
#include "forms/messagesink.h"
#include "platform/dataset.h"
#include "platform/datasetmodel.h"

#include <QTableView>

namespace vorta {

class Connection;
class GridFooter;

// The data grid of every list, bill, picker and query window: columns from the data
// dictionary, titles that sort (Ctrl+click adds a column to the sort), a footer with
// "Total" and the sums of chosen columns, the "No." title over the row numbers, frozen
// leading columns, Enter moving on to the next cell, copy, export, "Save interface".
class DataGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    void setDataSet(DataSet *dataSet);
    DataSet *dataSet() const { return m_dataSet; }
    DataSetModel *dataModel() const { return m_model; }

    // Columns, captions, widths and visibility of a dictionary entry. False (with the error
    // shown) when the entry has no column rows: the grid keeps the columns it has.
    bool applyDictionary(Connection &conn, const QString &dataNo);
    void setDictionary(const QString &dataNo, const QList<DictColumn> &columns);
    QString dataNo() const { return m_dataNo; }

    // A title click: sorts by that column, or adds it to the sort when add is set (Ctrl).
    void sortByColumn(int logicalColumn, bool add);
    void moveToNextCell();
    // Entry grids (bill lines): Enter walks the cells the operator may edit, and past the
    // last one asks appendRow for a new line (false: stay).
    void setEntryMode(std::function<bool()> appendRow);
    // Takes the value of a cell being typed into, before a command reads the data set.
    void commitEdit();
    bool isEditingCell() const { return state() == EditingState; }

    void setFooterSums(const QStringList &fieldNames);
    // A footer figure that is no sum of its column (a closing balance), shown until the sums
    // are set again.
    void setFooterValue(const QString &fieldName, double value);
    // The footer's text under a column ("Total", a sum, or empty).
    QString footerText(int logicalColumn) const;
    bool footerShown() const { return !m_sumFields.isEmpty(); }
    void setFrozenColumns(int count);

    // Column order and widths as shown, for "Save interface".
    QList<GridColumnState> columnStates() const;
    // "Save interface": administrators only. True when the layout was stored.
    bool saveInterface(Connection &conn, bool isAdministrator);

    // The visible columns, in display order, as a data set of their own (captions as labels).
    void projectInto(DataSet &target) const;
    // Exports what the grid shows by the file's extension; the work runs off the GUI thread.
    bool exportTo(const QString &fileName, QString *error = nullptr);
    QString selectionAsText() const;
    // Copy and export ask the export right of the window the grid is in (granted when the
    // grid stands in no window of the system).
    bool exportAllowed() const;

    MessageSink messages;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyColumns();
    void titleClicked(int logical);
    void scheduleSums();
    void computeSums();
    void layoutFooter();
    void updateFrozen();

    DataSet *m_dataSet = nullptr;
    DataSetModel *m_model = nullptr;
    QString m_dataNo;
    QList<DictColumn> m_dictionary;
    QHash<int, int> m_serialOfColumn; // logical column -> dictionary SerialNo
    QStringList m_sumFields;
    QHash<int, double> m_sums;
    QHash<QString, double> m_footerValues;
    bool m_sumsPending = false;
    GridFooter *m_footer;
    QTableView *m_frozen = nullptr;
    int m_frozenCount = 0;
    std::function<bool()> m_appendRow;
    bool m_entryMode = false;
};

// The grid's export as the windows call it: a hint and false for an empty grid.
bool ExportGridToExcel(DataGrid *grid, const QString &fileName);
// The Export command of a list: a hint for an empty grid, else the file the operator chooses
// (".xls" added unless it ends in .xls or .xlsx) written from the grid.
void ExportGridToChosenFile(DataGrid *grid, const QString &suggested,
                            const std::function<QString(const QString &suggested)> &chooseFile);

} // namespace vorta
