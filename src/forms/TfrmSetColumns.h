#pragma once

#include "core/dictionary.h"
#include "forms/TfrmRootDialog.h"
#include "forms/messagesink.h"

class QLineEdit;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace vorta {

// "Set Columns": caption, width and visibility in force of each column of a dictionary
// entry, with "Restore Default". Administrators only.
class TfrmSetColumns : public TfrmRootDialog
{
    Q_OBJECT
public:
    TfrmSetColumns(Connection &conn, const QString &dataNo = {}, QWidget *parent = nullptr);

    // Opens the window after the administrator check; true when it saved.
    static bool open(Connection &conn, bool isAdministrator, const QString &dataNo, QWidget *parent,
                     const MessageSink &messages);

    MessageSink messages;
    void search();
    void selectEntry(const QString &dataNo);
    bool save();
    void restoreDefault();
    QString currentDataNo() const { return m_dataNo; }
    QTableWidget *columnsGrid() const { return m_grid; }
    QLineEdit *dataNoEdit() const { return m_searchNo; }
    QLineEdit *nameEdit() const { return m_searchName; }
    bool saved() const { return m_saved; }

private:
    void load(const QString &dataNo);
    void nodeClicked(QTreeWidgetItem *item);
    void log(const QString &text);

    Connection &m_conn;
    QString m_openedFor;
    QString m_dataNo;
    QList<DictColumn> m_rows;
    bool m_changed = false;
    bool m_saved = false;
    bool m_loading = false;
    QTreeWidget *m_tree;
    QTableWidget *m_grid;
    QLineEdit *m_searchName;
    QLineEdit *m_searchNo;
};

inline constexpr const char *ColumnsSavedMessage
    = "The Columns has saved,the columns will be changed when openning this window again!";

} // namespace vorta
