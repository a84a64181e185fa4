#pragma once

#include "core/mastertable.h"
#include "forms/TfrmRootDialog.h"
#include "reports/filtercondition.h"

#include <functional>

class QComboBox;
class QLineEdit;
class QStackedWidget;
class QTableWidget;

namespace vorta {

class DateBox;

// What the condition dialog offers to choose a value with, for a field's TypeValue: a
// picker over a base list (the value is the row's key) or, with `types` set, a category tree
// (the value is the category's path). The subsystems that own the lists register them.
struct ConditionChooser
{
    MasterTable table;
    QString dataNo; // the picker's dictionary entry
    QString caption;
    QString where; // a fixed condition of the picker ("a.CountermanFlag=1" for salesmen)
    QString shownColumn; // what the box shows; the list's name column when empty
    TypeTable types;
};
void RegisterConditionChooser(int typeValue, const ConditionChooser &chooser);
const ConditionChooser *FindConditionChooser(int typeValue);
// Runs a chooser modally: true with the chosen key (or category path) and what a box shows.
bool RunConditionChooser(QWidget *parent, const QString &rightsModule, const ConditionChooser &c,
                         QString *value, QString *shown);

// "The condition of query setting": the operator builds conditions on the fields the window
// offers (XTFCondition), each joined with And or Or. The rows stay with the window, so the
// dialog shows them again next time.
class TfrmFilterCondition : public TfrmRootDialog
{
    Q_OBJECT
public:
    TfrmFilterCondition(const QString &moduleNo, QList<FilterRow> &rows, QWidget *parent = nullptr);

    void IniForm() override;
    void chooseField(int index);
    void addRow();
    void deleteRow();
    void clearRows();
    // "OK": checks the demanded fields and builds the condition. False keeps the dialog.
    bool confirm();

    BuiltCondition result;

    QComboBox *fieldBox() const { return m_field; }
    QComboBox *operatorBox() const { return m_operator; }
    QComboBox *jointBox() const { return m_joint; }
    QLineEdit *valueBox() const { return m_text; }
    QComboBox *listBox() const { return m_list; }
    DateBox *fromBox() const { return m_from; }
    DateBox *toBox() const { return m_to; }
    QTableWidget *rowsGrid() const { return m_grid; }

    // Runs a chooser: true with the chosen value and what the box shows. Tests replace it.
    std::function<bool(const ConditionChooser &, QString *value, QString *shown)> runChooser;

private:
    void choose();
    void showRows();
    const FilterField *currentField() const;

    QString m_module;
    QList<FilterRow> &m_rows;
    QList<FilterField> m_fields;
    QComboBox *m_field, *m_operator, *m_joint, *m_list;
    QStackedWidget *m_entry;
    QLineEdit *m_text, *m_chosen;
    DateBox *m_from, *m_to;
    QTableWidget *m_grid;
    QString m_chosenValue;
};

// The advanced search of a window: the dialog over the window's rows. True when the operator
// confirmed (the condition may then be empty: no condition); false when cancelled.
// `run` shows the dialog (tests replace it); by default it is shown modally.
bool AskFilterCondition(QWidget *parent, const QString &moduleNo, QList<FilterRow> &rows,
                        BuiltCondition *condition,
                        const std::function<int(TfrmFilterCondition &)> &run = {});

} // namespace vorta
