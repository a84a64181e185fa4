#pragma once

#include "forms/TfrmRoot.h"
#include "forms/TfrmRootDialog.h"
#include "forms/baselist.h"

#include <QHash>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vorta {

class Connection;
class DataGrid;

// "Operator and Authorization": the operators, with adding, editing, deleting and rights for
// administrators.
class TfrmUserInfo : public TfrmBaseList
{
    Q_OBJECT
public:
    explicit TfrmUserInfo(QWidget *parent = nullptr);
    void addOperator() { addRow(); }
    void editOperator() { modifyRow(); }
    void deleteOperator() { deleteRow(); }
    void authorize();

    // Opens a dialog modally; tests replace it.
    std::function<int(QDialog &)> runDialog = [](QDialog &d) {
        return d.exec();
    };

private:
    bool administrator();
    void editOperatorRow(const QString &userNo);
};

// "Operator Edit".
class TfrmUserEdit : public TfrmRootDialog
{
    Q_OBJECT
public:
    TfrmUserEdit(Connection &conn, const QString &userNo, QWidget *parent = nullptr);
    QLineEdit *codeEdit() const { return m_code; }
    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *passwordEdit() const { return m_password; }
    QLineEdit *confirmEdit() const { return m_confirm; }
    QString savedUserNo() const { return m_userNo; }
    void accept() override;

private:
    Connection &m_conn;
    QString m_userNo;
    QLineEdit *m_code;
    QLineEdit *m_name;
    QLineEdit *m_password;
    QLineEdit *m_confirm;
    QCheckBox *m_stop;
};

// "Authorization": the modules of a group and the rights an operator holds on them.
class TfrmUserRightEdit : public TfrmRootDialog
{
    Q_OBJECT
public:
    TfrmUserRightEdit(Connection &conn, const QString &userNo, const QString &userName,
                      bool operatorIsAdmin, QWidget *parent = nullptr);
    void selectGroup(const QString &autoCode);
    void setAuthorizeMode(bool on);
    void checkModule(int row, bool on);
    void checkRight(const QString &rightTypeNo, bool on);
    bool save();
    // "Search": the first module of the group whose name holds the text.
    void search(const QString &text);
    QString statusText() const;
    QListWidget *modules() const { return m_modules; }
    QListWidget *rights() const { return m_rights; }

private:
    void showRightsOf(int row);
    bool askSaveWhenChanged();
    QString moduleAt(int row) const;
    // The module's boxes follow the rights it holds in the window.
    void markModule(int row);

    // Every listed module's right types as the window shows them: read when its group is
    // chosen, edited per module, saved exactly so.
    QHash<QString, QStringList> m_held;
    QString m_viewRight;

    Connection &m_conn;
    QString m_userNo;
    bool m_operatorIsAdmin;
    bool m_authorize = false;
    bool m_changed = false;
    bool m_filling = false;
    QTreeWidget *m_groups;
    QListWidget *m_modules;
    QListWidget *m_rights;
    QPushButton *m_mode;
    QPushButton *m_all;
    QPushButton *m_none;
    QPushButton *m_save;
    QLabel *m_status;
    QLineEdit *m_find;
};

} // namespace vorta
