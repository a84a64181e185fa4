#pragma once

#include "core/dmfm.h"
#include "forms/TfrmRootDialog.h"
#include "forms/messagesink.h"
#include "shell/accountbook.h"
#include "shell/upgrade.h"

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace vorta {

inline constexpr const char *UpgradeQuestion
    = "The edition is not latest and the system will upgrade the account-bookrequirement for "
      "upgrade :make sure no work station is using the account-book. Advising backuping the "
      "data before upgrade. will you upgrade?";
inline constexpr const char *OutdatedBookMessage
    = "The account book is of an older edition than this program and was not upgraded, so it "
      "is not opened: this program could damage its data.";
inline constexpr const char *NewerBookMessage
    = "The account book is of a newer edition than this program, so it is not opened. Please "
      "use the newer program.";

// The account-book dialog "SyseTem Set": page 0 the server, page 1 the account list,
// page 2 the login. The caller chooses the page; tabs are hidden.
class TfrmUseAccount : public TfrmRootDialog
{
    Q_OBJECT
public:
    TfrmUseAccount(DMFM &dmfm, Session &session, const QString &home, QWidget *parent = nullptr);

    enum Page { ServerPage = 0, AccountPage = 1, LoginPage = 2 };
    void showPage(int page);
    // "Change Operator": the login page over the book already open.
    void showOperatorLogin();
    int currentPage() const;

    // 1 logged in; after an older book's upgrade at login, 2 upgraded (the program starts
    // again) or 3 the upgrade failed. 0 otherwise.
    enum { LoggedIn = 1, Upgraded = 2, UpgradeFailed = 3 };
    int Loginflag = 0;
    int SelectAccountFlag = 0;

    MessageSink messages;
    // Asks an operator without a password for a new one; empty when cancelled.
    std::function<QString(const QString &userName)> askNewPassword;
    // The template's versions a book at login is compared with: the program's steps and those
    // of a signed Upgrade.dat in the application folder; tests add their own steps.
    QList<UpgradeStep> upgradeSteps;
    QList<ShippedRows> upgradeRows;
    // A major upgrade's new book: made by the account-book creation dialog; returns its
    // registry row, or nothing when the operator cancelled.
    std::function<std::optional<AccountRow>()> createUpgradeBook;
    // The administrator confirmation of a book; true with the confirming name.
    std::function<bool(Connection &book, QString *name)> confirmAdministrator;

    // The commands, also reached by the buttons and keys.
    void tryConnect();
    void serverNext();
    // On a server without books of this system, the default book, with a wait message.
    void createDefaultBook();
    void loadAccounts();
    void accountNext();
    void enter();
    void createAccount();
    void deleteAccount();
    void hideSelected(); // Ctrl+Shift+Alt+Y
    void showAllBooks(); // Ctrl+Shift+Alt+X

    QTableWidget *accountGrid() const { return m_grid; }
    QLineEdit *serverEdit() const { return m_server; }
    QLineEdit *loginEdit() const { return m_adm; }
    QLineEdit *serverPasswordEdit() const { return m_serverPassword; }
    QComboBox *userCombo() const { return m_user; }
    QLineEdit *passwordEdit() const { return m_password; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ServerProfile typedProfile() const;
    const AccountRow *selectedRow() const;
    QString configFile() const;
    // An older book at login: the question, the administrator, a backup, the steps. 0 failed,
    // 1 not upgraded (the book stays closed), 2 upgraded.
    int UpdateOldAccount(const QString &userCode);
    int upgradeIntoNewBook();
    // Runs fn on a short-lived connection to a book's database.
    bool withBook(const QString &dbName, const std::function<void(Connection &)> &fn);

    DMFM &m_dmfm;
    Session &m_session;
    QString m_home;
    ServerProfile m_profile;
    QList<AccountRow> m_rows;
    bool m_bookOutdated = false;
    QString m_packageRefusal; // said once, at the first book chosen

    QStackedWidget *m_pages;
    QLineEdit *m_server;
    QLineEdit *m_adm;
    QLineEdit *m_serverPassword;
    QCheckBox *m_remember;
    QTableWidget *m_grid;
    QPushButton *m_create;
    QPushButton *m_delete;
    QComboBox *m_user;
    QLineEdit *m_password;
};

} // namespace vorta
