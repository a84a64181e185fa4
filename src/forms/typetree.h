#pragma once

#include "core/mastertable.h"
#include "forms/TfrmRootDialog.h"

#include <QTreeWidget>

class QLineEdit;

namespace vorta {

// A category tree: a fixed root "all", then the categories by path.
class TypeTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    TypeTreeView(const TypeTable &table, QWidget *parent = nullptr);
    void reload(Connection &book);
    // The chosen category: empty key for the root.
    QString currentKey() const;
    QString currentAutoCode() const;
    QString currentName() const;
    bool rootSelected() const;
    void selectKey(const QString &key);

private:
    TypeTable m_table;
};

// "Goods Type Edit" and its kin: the code and name of a category.
class TfrmTypeEdit : public TfrmRootDialog
{
    Q_OBJECT
public:
    TfrmTypeEdit(const QString &caption, QWidget *parent = nullptr);
    QLineEdit *code, *name;
};

// The maintenance window and chooser of a category tree ("Goods Type"). As a chooser a
// double click on a category closes it with the choice.
class TfrmTypeBase : public TfrmRootDialog
{
    Q_OBJECT
public:
    TfrmTypeBase(const QString &moduleNo, const QString &caption, const TypeTable &table,
                 bool chooser, QWidget *parent = nullptr);
    void IniForm() override;
    void addType();
    void modifyType();
    void deleteType();
    void exportTypes();
    TypeTreeView *tree() const { return m_tree; }

    // Dialogs the window runs; tests answer them.
    std::function<int(TfrmTypeEdit &)> runEdit = [](TfrmTypeEdit &d) {
        return d.exec();
    };

    QString strReturnTypeNo, strReturnAutoCode, strReturnTypeName;

private:
    TypeTable m_table;
    bool m_chooser;
    TypeTreeView *m_tree;
};

} // namespace vorta
