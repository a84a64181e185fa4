/*
 * A three-page wizard that starts a session. The server page tests the typed server, saves it and
 * connects DMFM to the "MSDB" registry; the account page lists the books from that registry; the
 * login page checks an operator against the chosen book. Each page is reached only through
 * serverNext, accountNext or enter, and each needs the connection the step before it made. enter
 * ends the dialog with Loginflag, which tells whether the operator logged in or an outdated book
 * was upgraded. askNewPassword, confirmAdministrator and createUpgradeBook are function members
 * set to dialogs here, so other code can swap them.
 */
#include "shell/ui/TfrmUseAccount.h"
#include "shell/upgradepackage.h"

#include "core/login.h"
#include "core/userlog.h"
#include "forms/TfrmSetPassword.h"
#include "forms/progress.h"
#include "forms/windowregistry.h"
#include "platform/dbserver.h"
#include "platform/inifile.h"
#include "platform/pgpass.h"
#include "shell/backup.h"
#include "shell/ui/TfrmOpertorLogin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vorta {

// The same text serves both Try Connect and Next.
static const char cannotConnect[]
    = "Cannot connect with the appointed server ! Please ensure that the info is right.";

// autoDefault is off, so Enter does not press whichever button has the focus.
static QPushButton *button(const QString &text, QWidget *parent, QHBoxLayout *row)
{
    auto *b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
}

TfrmUseAccount::TfrmUseAccount(DMFM &dmfm, Session &session, const QString &home, QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmUseAccount"), parent)
    , messages(MessageSink::boxes(this))
    , m_dmfm(dmfm)
    , m_session(session)
    , m_home(home)
    , m_pages(new QStackedWidget(this))
    , m_server(new QLineEdit(this))
    , m_adm(new QLineEdit(this))
    , m_serverPassword(new QLineEdit(this))
    , m_remember(new QCheckBox(QStringLiteral("Remember the password on this workstation"), this))
    , m_grid(new QTableWidget(this))
    , m_user(new QComboBox(this))
    , m_password(new QLineEdit(this))
{
    {
        // The upgrade steps are read once from the home folder. A refusal from the package is kept
        // and shown at the first book accountNext opens.
        StartupUpgrade upgrade = StartupUpgradeSteps(home);
        upgradeSteps = upgrade.steps;
        upgradeRows = upgrade.rows;
        m_packageRefusal = upgrade.refusal;
    }
    // The new book is found by listing the books before and after frmCreateAccount: the first
    // AccountNo not listed before. The answer is nullopt when the dialog is cancelled or no new
    // number appears.
    createUpgradeBook = [this]() -> std::optional<AccountRow> {
        QList<int> before;
        for (const AccountRow &r : ListAccounts(m_dmfm.registry()))
            before << r.AccountNo;
        if (!ExecRegisteredDialog(QStringLiteral("frmCreateAccount"), this,
                                  {{QLatin1String(ArgNewBook), true}}))
            return std::nullopt;
        for (const AccountRow &r : ListAccounts(m_dmfm.registry()))
            if (!before.contains(r.AccountNo))
                return r;
        return std::nullopt;
    };
    setWindowTitle(QStringLiteral("SyseTem Set"));
    resize(520, 380);
    // A cancelled dialog answers an empty string, which enter treats as no password set.
    askNewPassword = [this](const QString &userName) {
        TfrmSetPassword dialog(userName, this);
        return dialog.exec() == QDialog::Accepted ? dialog.password() : QString();
    };
    confirmAdministrator = [this](Connection &book, QString *name) {
        return TfrmOpertorLogin::confirm(book, this, name);
    };
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(m_pages);

    // Page 0: the server.
    auto *serverPage = new QWidget(this);
    auto *serverOuter = new QVBoxLayout(serverPage);
    auto *serverForm = new QFormLayout;
    serverOuter->addLayout(serverForm);
    serverOuter->addStretch();
    serverForm->addRow(
        new QLabel(QStringLiteral("\".\" is the data folder of this workstation; a host "
                                  "or host:port is a PostgreSQL server."),
                   serverPage));
    // When the ini holds nothing, the server defaults to "." and the administrator to "sa".
    const QString config = configFile();
    const QString storedServer
        = ReadIniString(config, QStringLiteral("SysSet"), QStringLiteral("servername"));
    const QString storedAdm
        = ReadIniString(config, QStringLiteral("SysSet"), QStringLiteral("adm"));
    m_server->setText(storedServer.isEmpty() ? QStringLiteral(".") : storedServer);
    m_adm->setText(storedAdm.isEmpty() ? QStringLiteral("sa") : storedAdm);
    m_serverPassword->setEchoMode(QLineEdit::Password);
    serverForm->addRow(QStringLiteral("Server Name"), m_server);
    serverForm->addRow(QStringLiteral("Administrator Name"), m_adm);
    serverForm->addRow(QStringLiteral("Administartor Password"), m_serverPassword);
    serverForm->addRow(QString(), m_remember);
    auto *serverButtons = new QHBoxLayout;
    connect(button(QStringLiteral("Try Connect"), serverPage, serverButtons), &QPushButton::clicked,
            this, &TfrmUseAccount::tryConnect);
    serverButtons->addStretch();
    connect(button(QStringLiteral("Next"), serverPage, serverButtons), &QPushButton::clicked, this,
            &TfrmUseAccount::serverNext);
    connect(button(QStringLiteral("Cancel"), serverPage, serverButtons), &QPushButton::clicked,
            this, &QDialog::reject);
    serverOuter->addLayout(serverButtons);
    m_pages->addWidget(serverPage);

    // Page 1: the account books.
    auto *accountPage = new QWidget(this);
    auto *accountLayout = new QVBoxLayout(accountPage);
    m_grid->setColumnCount(4);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("AccountNo"), QStringLiteral("AccountName"),
                                       QStringLiteral("DBName"), QStringLiteral("PosFlag")});
    // PosFlag is loaded into the grid but kept hidden.
    m_grid->setColumnHidden(3, true);
    m_grid->setColumnWidth(1, 130);
    m_grid->setColumnWidth(2, 120);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A double-click on any cell acts like Next.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] { accountNext(); });
    accountLayout->addWidget(m_grid);
    auto *accountButtons = new QHBoxLayout;
    m_create = button(QStringLiteral("Create Account"), accountPage, accountButtons);
    m_delete = button(QStringLiteral("Delete Account"), accountPage, accountButtons);
    connect(m_create, &QPushButton::clicked, this, &TfrmUseAccount::createAccount);
    connect(m_delete, &QPushButton::clicked, this, &TfrmUseAccount::deleteAccount);
    accountButtons->addStretch();
    connect(button(QStringLiteral("Previous"), accountPage, accountButtons), &QPushButton::clicked,
            this, [this] { showPage(ServerPage); });
    connect(button(QStringLiteral("Next"), accountPage, accountButtons), &QPushButton::clicked,
            this, &TfrmUseAccount::accountNext);
    connect(button(QStringLiteral("Cancel"), accountPage, accountButtons), &QPushButton::clicked,
            this, &QDialog::reject);
    accountLayout->addLayout(accountButtons);
    // Enter anywhere on the account list means "Next".
    for (QPushButton *b : accountPage->findChildren<QPushButton *>())
        b->setProperty(EnterKeyHandled, true);
    m_pages->addWidget(accountPage);

    // Page 2: the login.
    auto *loginPage = new QWidget(this);
    auto *loginOuter = new QVBoxLayout(loginPage);
    auto *loginForm = new QFormLayout;
    loginOuter->addLayout(loginForm);
    loginOuter->addStretch();
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setProperty(EnterKeyHandled, true);
    // Enter in the password field logs in.
    connect(m_password, &QLineEdit::returnPressed, this, &TfrmUseAccount::enter);
    loginForm->addRow(QStringLiteral("User Name"), m_user);
    loginForm->addRow(QStringLiteral("Password"), m_password);
    auto *loginButtons = new QHBoxLayout;
    loginButtons->addStretch();
    connect(button(QStringLiteral("Previous"), loginPage, loginButtons), &QPushButton::clicked,
            this, [this] {
                // Going back reads the list from the registry again.
                showPage(AccountPage);
                loadAccounts();
            });
    connect(button(QStringLiteral("Enter"), loginPage, loginButtons), &QPushButton::clicked, this,
            &TfrmUseAccount::enter);
    connect(button(QStringLiteral("Cancel"), loginPage, loginButtons), &QPushButton::clicked, this,
            &QDialog::reject);
    loginOuter->addLayout(loginButtons);
    m_pages->addWidget(loginPage);

    // Starts from the config file's profile; serverNext replaces it with the tested one.
    m_profile = ServerProfile::fromConfig(home);
}

QString TfrmUseAccount::configFile() const
{
    return m_home + QStringLiteral("/ConfigServer.ini");
}

void TfrmUseAccount::showEvent(QShowEvent *event)
{
    // Both flags are reset on each show, so a caller never reads a flag left from an earlier run.
    Loginflag = 0;
    SelectAccountFlag = 0;
    TfrmRootDialog::showEvent(event);
    // The page's working control takes the focus once the dialog is on screen.
    QTimer::singleShot(0, this, [this] { showPage(currentPage()); });
}

void TfrmUseAccount::showPage(int page)
{
    m_pages->setCurrentIndex(page);
    // The server page sets no focus of its own.
    if (page == LoginPage)
        m_password->setFocus();
    else if (page == AccountPage)
        m_grid->setFocus();
}

// Returns to the login page with the session's operator preselected, using names read from the
// open book. If reading fails, the error is shown and the list is left empty.
void TfrmUseAccount::showOperatorLogin()
{
    showPage(LoginPage);
    try {
        m_user->clear();
        m_user->addItems(OperatorNames(m_dmfm.PADOConnetion1()));
        m_user->setCurrentText(m_session.UserName);
    } catch (const DbError &e) {
        messages.error(e.message());
    }
}

int TfrmUseAccount::currentPage() const
{
    return m_pages->currentIndex();
}

ServerProfile TfrmUseAccount::typedProfile() const
{
    // Other settings carry over from the config file, and only the three typed fields override
    // them. The password is taken untrimmed.
    ServerProfile p = ServerProfile::fromConfig(m_home);
    p.serverName = m_server->text().trimmed();
    p.login = m_adm->text().trimmed();
    p.password = m_serverPassword->text();
    return p;
}

void TfrmUseAccount::tryConnect()
{
    // The test blocks the window, so a wait cursor is shown and restored before any message box.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = TestServerConnection(typedProfile());
    QApplication::restoreOverrideCursor();
    if (ok)
        messages.hint(QStringLiteral("Connect success, You can carry out next step!"));
    else
        messages.error(QString::fromLatin1(cannotConnect));
}

void TfrmUseAccount::serverNext()
{
    const ServerProfile profile = typedProfile();
    QString error;
    // Next tests again and asks for the error detail, so it does not depend on Try Connect having
    // been pressed.
    if (!TestServerConnection(profile, {}, &error)) {
        messages.error(QString::fromLatin1(cannotConnect) + QStringLiteral("\n") + error);
        return;
    }
    const QString config = configFile();
    // Written only after a successful test. The ini keeps the server and the administrator name,
    // never the password.
    WriteIniString(config, QStringLiteral("SysSet"), QStringLiteral("servername"),
                   profile.serverName);
    WriteIniString(config, QStringLiteral("SysSet"), QStringLiteral("adm"), profile.login);
    // The password is remembered only for a server (not the embedded ".") and only when one was
    // typed. A failure to remember is just a hint, and the wizard goes on.
    if (m_remember->isChecked() && !profile.isEmbedded() && !profile.password.isEmpty()) {
        QString why;
        if (!RememberPgPassword(profile.host(), profile.port(), profile.login, profile.password,
                                &why))
            messages.hint(QStringLiteral("The password could not be remembered: ") + why);
    }
    // If this fails, the wizard stays on the server page, but the settings written above stay
    // saved.
    if (!m_dmfm.connect(profile, QStringLiteral("MSDB"))) {
        messages.error(
            QStringLiteral("Cannot connect with the appointed server ! Please try again"));
        return;
    }
    m_profile = profile;
    m_session.ServerName = profile.serverName;
    // When a hosted database name is set, loadAccounts lists only that book and hides Create and
    // Delete.
    m_session.HostedDBName = m_dmfm.hostedDbName();
    createDefaultBook();
    showPage(AccountPage);
    loadAccounts();
}

void TfrmUseAccount::createDefaultBook()
{
    // The wait window is shown and events are processed so that it paints before the blocking
    // call.
    TfrmShowMessage wait(
        QStringLiteral("Creating the Default Account,please wait for a moment......"), this);
    wait.show();
    QApplication::processEvents();
    QString error;
    // A failure that gives no message stays silent.
    if (!CreateDemoAccount(m_dmfm.registry(), &error) && !error.isEmpty())
        messages.show(QString(), error);
}

void TfrmUseAccount::loadAccounts()
{
    // Create appears only when no hosted database is set and a frmCreateAccount window is
    // registered.
    m_create->setVisible(m_session.HostedDBName.isEmpty()
                         && FindWindowFactory(QStringLiteral("frmCreateAccount")));
    m_delete->setVisible(m_session.HostedDBName.isEmpty());
    try {
        // The registry is ensured before listing. On an error the grid is left empty.
        EnsureRegistry(m_dmfm.registry());
        m_rows = ListAccounts(m_dmfm.registry(), m_session.HostedDBName);
    } catch (const DbError &e) {
        m_rows.clear();
        messages.error(e.message());
    }
    m_grid->setRowCount(int(m_rows.size()));
    const QString last
        = ReadIniString(configFile(), QStringLiteral("SysSet"), QStringLiteral("DBName"));
    // Selects the book last logged into, matched case-insensitively against the ini's DBName, and
    // otherwise the first row; nothing is selected on an empty list. For example, rows A, B, C
    // with "b" in the ini select B at row 1.
    int select = m_rows.isEmpty() ? -1 : 0;
    for (int r = 0; r < m_rows.size(); ++r) {
        const AccountRow &a = m_rows[r];
        m_grid->setItem(r, 0, new QTableWidgetItem(QString::number(a.AccountNo)));
        m_grid->setItem(r, 1, new QTableWidgetItem(a.AccountName));
        m_grid->setItem(r, 2, new QTableWidgetItem(a.DBName));
        m_grid->setItem(
            r, 3, new QTableWidgetItem(a.PosFlag ? QStringLiteral("1") : QStringLiteral("0")));
        if (a.DBName.compare(last, Qt::CaseInsensitive) == 0)
            select = r;
    }
    if (select >= 0) {
        m_grid->setCurrentCell(select, 1);
        m_grid->setFocus();
    }
}

const AccountRow *TfrmUseAccount::selectedRow() const
{
    const int r = m_grid->currentRow();
    // Answers null when nothing is selected or the row lies past the current list.
    return (r >= 0 && r < m_rows.size()) ? &m_rows[r] : nullptr;
}

void TfrmUseAccount::accountNext()
{
    const AccountRow *row = selectedRow();
    if (!row)
        return;
    // The session is filled from the row before connecting, so it names the book even if the
    // connection then fails.
    LoadAccountIntoSession(*row, m_session, m_home);
    m_session.ConfigFile = configFile();
    QString error;
    // Reopens the business connection on the book's database with the registry's profile. On
    // failure the wizard stays on the account page.
    if (!ConnectServer(m_dmfm.PADOConnetion1(), m_dmfm.registry().profile(), row->DBName, &error)) {
        messages.error(QString::fromLatin1(cannotConnect) + QStringLiteral("\n") + error);
        return;
    }
    // The package refusal is shown once per dialog and then forgotten.
    if (!m_packageRefusal.isEmpty()) {
        messages.hint(m_packageRefusal);
        m_packageRefusal.clear();
    }
    // New code over an older or newer book could lose data: a newer one is never opened,
    // an older one only once it is upgraded after the login.
    try {
        const BookAge age = CompareBookVersion(m_dmfm.PADOConnetion1(), upgradeSteps);
        if (age == BookAge::Newer) {
            messages.error(QString::fromLatin1(NewerBookMessage));
            m_dmfm.PADOConnetion1().close();
            return;
        }
        // enter reads this flag to decide between logging in and upgrading.
        m_bookOutdated = age == BookAge::Older;
    } catch (const DbError &e) {
        messages.error(e.message());
        return;
    }
    SelectAccountFlag = 1;
    showPage(LoginPage);
    try {
        // Skipped for an outdated book. UpdateOldAccount adopts the options once the upgrade
        // succeeds.
        if (!m_bookOutdated) {
            EnsureOrganCode(m_dmfm.PADOConnetion1(), m_dmfm.registry(), m_session);
            AdoptBookOptions(m_dmfm.PADOConnetion1(), m_session);
        }
        m_user->clear();
        m_user->addItems(OperatorNames(m_dmfm.PADOConnetion1()));
        // The first operator is selected, or none when the book has none.
        m_user->setCurrentIndex(m_user->count() ? 0 : -1);
    } catch (const DbError &e) {
        messages.error(e.message());
    }
}

void TfrmUseAccount::enter()
{
    Connection &book = m_dmfm.PADOConnetion1();
    LoginCheck check;
    try {
        check = CheckLogin(book, m_user->currentText(), m_password->text());
    } catch (const DbError &e) {
        messages.error(e.message());
        return;
    }
    // On a wrong login the password is selected so it can be retyped at once.
    if (!check.ok) {
        messages.error(check.message);
        m_password->selectAll();
        m_password->setFocus();
        return;
    }
    if (check.op.mustSetPassword) {
        // An operator without a password sets one before anything opens.
        const QString chosen = askNewPassword(check.op.UserName);
        // If the dialog is cancelled, the password is blank, or storing it fails, the login stops.
        // The field is cleared and the operator must press Enter again.
        if (chosen.trimmed().isEmpty() || !SetUserPassword(book, check.op.UserNo, chosen)) {
            m_password->clear();
            return;
        }
    }
    // An outdated book is never logged into. Result 1 keeps the login page open; 2 or 0 ends the
    // dialog with Upgraded or UpgradeFailed for the caller to act on.
    if (m_bookOutdated) {
        m_password->clear();
        const int result = UpdateOldAccount(check.op.UserCode);
        if (result == 1)
            return;
        Loginflag = result == 2 ? Upgraded : UpgradeFailed;
        accept();
        return;
    }
    ApplyLogin(book, m_session, check.op);
    m_password->clear();
    // The next start offers the book first, once it was really opened.
    WriteIniString(configFile(), QStringLiteral("SysSet"), QStringLiteral("DBName"),
                   m_session.DBName);
    // The flag is set before accept so the caller sees it once exec returns.
    Loginflag = LoggedIn;
    accept();
}

// Answers 1 when nothing was changed and the login page stays, 0 when the upgrade failed after the
// backup, and 2 when the book was upgraded in place or into a new book.
int TfrmUseAccount::UpdateOldAccount(const QString &userCode)
{
    Connection &book = m_dmfm.PADOConnetion1();
    const QString notOpened = QString::fromLatin1(OutdatedBookMessage);
    if (!messages.ask(QString::fromLatin1(UpgradeQuestion))) {
        messages.hint(notOpened);
        return 1;
    }
    try {
        // Only a system user of the book may upgrade it.
        if (!IsSystemUser(book, userCode)) {
            messages.hint(QStringLiteral("You're not the system administrator, you can't upgrade "
                                         "the account book!\n")
                          + notOpened);
            return 1;
        }
    } catch (const DbError &e) {
        messages.error(e.message());
        return 1;
    }
    TfrmShowMessage wait(QStringLiteral("Updateing the database system table..."), this);
    wait.show();
    QApplication::processEvents();
    try {
        // The backup comes first. Any exception, a DbError or not, stops the upgrade before the
        // book is touched.
        BackupBook(book.profile(), m_session.DBName, m_home + QStringLiteral("/Backup"));
    } catch (const std::exception &e) {
        const auto *db = dynamic_cast<const DbError *>(&e);
        messages.error(QStringLiteral("The backup before the upgrade has failed, so the account "
                                      "book was not upgraded. The reason:")
                       + (db ? db->message() : QString::fromUtf8(e.what())));
        return 1;
    }
    try {
        // Some steps need a new book; that path answers for itself.
        if (NeedsNewBook(book, upgradeSteps))
            return upgradeIntoNewBook();
        // The extra rows are passed only when there are any.
        UpgradeBook(book, upgradeSteps, {}, upgradeRows.isEmpty() ? nullptr : &upgradeRows);
        // Options are adopted here because accountNext skipped them for the outdated book.
        AdoptBookOptions(book, m_session);
    } catch (const std::exception &e) {
        const auto *db = dynamic_cast<const DbError *>(&e);
        // The reason comes from a DbError's message, an UpgradeRefused's text, or what() for any
        // other exception.
        const auto *refused = dynamic_cast<const UpgradeRefused *>(&e);
        messages.hint(QStringLiteral("Upgrading has failed!The reason:")
                      + (db            ? db->message()
                             : refused ? refused->text
                                       : QString::fromUtf8(e.what())));
        return 0;
    }
    return 2;
}

int TfrmUseAccount::upgradeIntoNewBook()
{
    messages.hint(QStringLiteral(
        "For the safety of data, the system will require you found a new account-book as the "
        "after-upgrade account-book, the data of the old account-book is not changed. using the "
        "new account-book after the upgrade please!"));
    const std::optional<AccountRow> created = createUpgradeBook();
    // When no book is created, the login page stays and the old book stays unopened.
    if (!created) {
        messages.hint(QString::fromLatin1(OutdatedBookMessage));
        return 1;
    }
    TfrmShowMessage wait(QStringLiteral("Import data from old Account-book into new "
                                        "Account-book，it will take a  few minutes......"),
                         this);
    wait.show();
    QApplication::processEvents();
    try {
        // The data goes into the created book; the old book is left as it was.
        MoveIntoNewBook(m_dmfm.registry(), m_dmfm.PADOConnetion1(), *created);
    } catch (const DbError &e) {
        messages.hint(QStringLiteral("Upgrading has failed!The reason:") + e.message());
        return 0;
    }
    return 2;
}

// Runs fn on a separate "Maintenance" connection to dbName. It answers true when opening and fn
// raised no DbError; otherwise it shows the error and answers false.
bool TfrmUseAccount::withBook(const QString &dbName, const std::function<void(Connection &)> &fn)
{
    try {
        Connection book(QStringLiteral("Maintenance"));
        book.open(m_dmfm.registry().profile(), dbName);
        fn(book);
        return true;
    } catch (const DbError &e) {
        messages.error(e.message());
        return false;
    }
}

void TfrmUseAccount::createAccount()
{
    ExecRegisteredDialog(QStringLiteral("frmCreateAccount"), this,
                         {{QLatin1String(ArgNewBook), true}});
    // The list is reloaded whether or not a book was created.
    loadAccounts();
}

void TfrmUseAccount::deleteAccount()
{
    const AccountRow *selected = selectedRow();
    if (!selected)
        return;
    // A copy is taken because the pointer points into m_rows, which loadAccounts replaces.
    const AccountRow row = *selected;
    // The book counts as in use only while an operator is logged into it.
    if (m_session.isLoggedIn() && row.DBName.compare(m_session.DBName, Qt::CaseInsensitive) == 0) {
        messages.hint(QStringLiteral(
            "The account book in use cannot be deleted. Change to another account book first."));
        return;
    }
    if (!messages.ask(QStringLiteral("Alarm: Are you sure to delete the Account-book?")))
        return;
    QString admin;
    bool confirmed = false;
    // The confirmation is asked of the administrators of the book being deleted. A failure to open
    // it, or a refusal, stops here.
    if (!withBook(row.DBName,
                  [&](Connection &book) { confirmed = confirmAdministrator(book, &admin); })
        || !confirmed)
        return;
    // The business connection must not hold the book that goes.
    if (m_dmfm.PADOConnetion1().databaseName().compare(row.DBName, Qt::CaseInsensitive) == 0)
        ConnectServer(m_dmfm.PADOConnetion1(), m_dmfm.registry().profile(), QStringLiteral("MSDB"));
    // The backup and the drop take a while: they run on a worker, with connections of its own.
    const ServerProfile profile = m_dmfm.registry().profile();
    // The worker gets copies of the profile and folder and opens its own registry connection.
    const QString backupFolder = m_home + QStringLiteral("/Backup");
    // The returned text is empty on success. The lambda captures by reference, so row, profile and
    // backupFolder must outlive the call.
    const QString error = RunWithProgress(this, [&] {
        Connection registry(QStringLiteral("DeleteBook"));
        registry.open(profile, QStringLiteral("MSDB"));
        DeleteAccountBook(registry, row, backupFolder);
    });
    if (!error.isEmpty())
        messages.error(QStringLiteral("Deleting the account book has failed. The reason: Maybe "
                                      "there is someone using the account book.\n")
                       + error);
    // The list is reloaded whether the delete succeeded or failed.
    loadAccounts();
}

void TfrmUseAccount::hideSelected()
{
    const AccountRow *selected = selectedRow();
    if (!selected)
        return;
    const AccountRow row = *selected;
    if (!messages.ask(QStringLiteral("Are you sure to set the〖") + row.AccountName
                      + QStringLiteral("〗s hiding state ?")))
        return;
    // The confirmation and the log entry go to the book being hidden, under the name of the
    // administrator who confirmed.
    withBook(row.DBName, [&](Connection &book) {
        QString admin;
        if (!confirmAdministrator(book, &admin))
            return;
        SetAccountHidden(m_dmfm.registry(), row.AccountNo, true);
        WriteUserLog(book, admin, QStringLiteral("Hide the account book ") + row.AccountName);
    });
    loadAccounts();
}

void TfrmUseAccount::showAllBooks()
{
    if (!messages.ask(QStringLiteral("Are you sure to set the account book as seeable state?")))
        return;
    // The confirmation asks an administrator of a hidden book: a book anyone could have made
    // just now must not reveal the others.
    std::optional<AccountRow> any;
    try {
        // Hidden books come first, then the lowest AccountNo, among books of the current version
        // flag. For example, book 1 shown and book 2 hidden picks book 2.
        Query q = m_dmfm.registry().exec(
            QStringLiteral("Select DBName From AccountInfo Where VersionFlag=:v "
                           "Order By COALESCE(HideFlag,0) Desc, AccountNo"),
            {{QStringLiteral("v"), BookVersionFlag}});
        if (q.next())
            any = FindAccount(m_dmfm.registry(), q.value(0).toString());
    } catch (const DbError &e) {
        messages.error(e.message());
        return;
    }
    // Without any book of this version, nothing is done.
    if (!any)
        return;
    withBook(any->DBName, [&](Connection &book) {
        QString admin;
        if (!confirmAdministrator(book, &admin))
            return;
        ShowAllAccounts(m_dmfm.registry());
        WriteUserLog(book, admin, QStringLiteral("Show every account book"));
    });
    loadAccounts();
}

void TfrmUseAccount::keyPressEvent(QKeyEvent *event)
{
    const auto all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    // Ctrl, Shift and Alt must all be held, and extra modifiers do not matter. Y hides the
    // selected book; X shows every book.
    if (currentPage() == AccountPage && (event->modifiers() & all) == all) {
        if (event->key() == Qt::Key_Y) {
            hideSelected();
            return;
        }
        if (event->key() == Qt::Key_X) {
            showAllBooks();
            return;
        }
    }
    // On the account page, Enter means Next wherever the focus is. Every other key goes to the
    // base dialog.
    if (currentPage() == AccountPage
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        accountNext();
        return;
    }
    TfrmRootDialog::keyPressEvent(event);
}

} // namespace vorta
