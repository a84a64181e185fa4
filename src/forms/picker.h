#pragma once

#include "core/mastertable.h"
#include "forms/TfrmRootDialog.h"
#include "platform/dataset.h"
#include "reports/filtercondition.h"

class QLineEdit;
class QRadioButton;
class QTimer;

namespace vorta {

class DataGrid;
class TypeTreeView;

// The picker every window takes a base row from: a search box with a code or name filter,
// the type tree, and the list of the dictionary entry. Double click, Enter or "Select"
// takes the row (with `multi`, every selected row).
class TfrmSelect : public TfrmRootDialog
{
    Q_OBJECT
public:
    TfrmSelect(const MasterTable &table, const QString &dataNo, const QString &caption, bool multi,
               QWidget *parent = nullptr);

    QString strWhereSelect; // a fixed condition written by the program, e.g. "a.CombineFlag=1"
    // The caller's text: tries code and name.
    void setFilter(const QString &code, const QString &name);
    void IniForm() override;
    void search();
    void choose();
    // Enter in the search box: searches what was typed since the last search, and takes the
    // highlighted row when nothing new was typed or one row alone was found.
    void enterInSearchBox();

    bool blnSelect = false;
    QString returnKeyValue, returnCodeValue, returnNameValue;
    QStringList returnKeys; // every chosen row, in the grid's order
    DataGrid *grid() const { return m_grid; }
    QLineEdit *searchBox() const { return m_box; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MasterTable m_table;
    QString m_dataNo;
    DataSet m_rows;
    DataGrid *m_grid;
    TypeTreeView *m_tree = nullptr;
    QLineEdit *m_box;
    QRadioButton *m_byCode, *m_byName;
    QString m_code, m_name;
    QString m_searched; // the box's text the rows were searched with
    QTimer *m_typing;
    QList<FilterRow> m_filterRows;
    BuiltCondition m_filter;
};

} // namespace vorta
