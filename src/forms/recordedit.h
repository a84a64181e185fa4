#pragma once

#include "core/mastertable.h"
#include "forms/TfrmRootDialog.h"

#include <QHash>

class QCheckBox;
class QPushButton;
class QTabWidget;

namespace vorta {

// One field of an edit dialog: its column, caption and kind. Most lists are a table of
// these plus the few checks that differ.
struct EditField
{
    enum Kind { Text, Number, Flag, Memo, Type, Lookup };
    QString column;
    QString label;
    Kind kind = Text;
    QString page; // the tab it sits on; empty: the first
    QString hint;
    QString lookupSql; // Lookup: key and name of the choices
};

// The edit dialog of every base list: one row in add (1), modify (2) or view (3) mode,
// "Save [F5]", "Cancel [Esc]" and "Go on adding". Saving goes through the common save.
class TfrmRecordEdit : public TfrmRootSet
{
    Q_OBJECT
public:
    TfrmRecordEdit(const MasterTable &table, const QList<EditField> &fields, const QString &caption,
                   QWidget *parent = nullptr);

    // Loads the row (or a new one, filed under the list's chosen category).
    void setMode(int intEdit, const QString &key, const QString &typeNo = {},
                 const QString &typeName = {});
    int intEdit() const { return m_intEdit; }
    QString keyValue() const { return m_key; }
    QVariantMap values() const;
    void setValues(const QVariantMap &values);
    QWidget *field(const QString &column) const { return m_widgets.value(column.toLower()); }
    QCheckBox *goOnAdding() const { return m_goOn; }
    QPushButton *saveButton() const { return m_save; }
    QTabWidget *pages() const { return m_pages; }

    // Saves; true when saved. Messages go to `messages`.
    bool save();
    void reject() override;

    // The list's own checks before saving (the first message refuses) and its save; the
    // defaults are a required name and the common save.
    std::function<QString(const QVariantMap &)> check;
    std::function<SaveResult(const QVariantMap &, const QString &key)> saver;
    // Called on the values that start the next row after "Go on adding".
    std::function<void(QVariantMap &)> prepareNext;
    // Called on the values a new row starts with.
    std::function<void(QVariantMap &)> newRowDefaults;
    // Loads and clears what the list keeps beside the row (bar codes, parts, photo).
    std::function<void(const QString &key)> loadExtra;

Q_SIGNALS:
    void saved(const QString &key);

protected:
    QWidget *page(const QString &name);
    const MasterTable &table() const { return m_table; }
    bool dirty() const;

private:
    QWidget *makeField(const EditField &def, QWidget *parent);
    void chooseType(const EditField &def);

    MasterTable m_table;
    QList<EditField> m_fields;
    QHash<QString, QWidget *> m_widgets; // by column, lower case
    QVariantMap m_loaded;
    QVariantMap m_typeName; // shown name of a Type field's value
    QTabWidget *m_pages;
    QCheckBox *m_goOn;
    QPushButton *m_save;
    int m_intEdit = 1;
    QString m_key;
};

} // namespace vorta
