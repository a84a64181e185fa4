/*
 * Drives the account-book dialog, the main window, and the password, log and operator windows
 * through an operator's steps, once on a fresh server of each backend. init gives each test a new
 * DMFM and a fresh session. cleanup destroys the DMFM, empties the server and removes
 * ConfigServer.ini and the Backup folder. dialog() builds the account dialog with its hooks
 * replaced: messages go into m_messages, questions are counted in m_asked and answered yes, and a
 * new password is always "new secret". Tests that need a logged-in administrator call
 * logInAdministrator first and clear FormContext::current() before they end. Modal windows are
 * driven from a zero-delay timer, which fires once the modal window's event loop runs.
 */
#include "app/assembly.h"
#include "core/dbroutines.h"
#include "core/login.h"
#include "core/operators.h"
#include "core/password.h"
#include "core/rights.h"
#include "core/ui/TfrmChangePasswoed.h"
#include "core/ui/TfrmSystemLog.h"
#include "core/ui/TfrmUserInfo.h"
#include "forms/TfrmRootDialog.h"
#include "forms/datagrid.h"
#include "forms/datebox.h"
#include "forms/formcontext.h"
#include "forms/windowregistry.h"
#include "platform/dbserver.h"
#include "platform/inifile.h"
#include "shell/template.h"
#include "shell/ui/TfrmMain.h"
#include "shell/ui/TfrmUseAccount.h"
#include "shell/ui/vortaapplication.h"
#include "shell/upgradepackage.h"
#include "support/testenv.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vorta;
using namespace vorta::test;

// The account-book dialog as an operator goes through it, on a fresh server of each backend.
class TestUseAccount : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addBackendRows(); }
    void initTestCase() { RegisterProgramWindows(); }
    void init();
    void cleanup();

    void freshServerToLogin();
    void wrongPasswordsStayOnThePage();
    void hiddenKeysAndDelete();
    void cancelledBookChangeKeepsTheSession();
    void lostConnectionIsReopened();
    void olderAndNewerBooksAtLogin();
    void closesWhenTheBookIsReplaced();
    void packageUpgradesAtLogin_data();
    void packageUpgradesAtLogin();
    void passwordAndLogWindows();
    void operatorWindows();
    void menuOpensWindowsByRule();
    void refusedWindowClosesInBothLayouts();
    void windowsCloseWhenTheOperatorChanges();
    void mainWindowFollowsTheBook();

private:
    std::unique_ptr<TfrmUseAccount> dialog();
    void loginAs(TfrmUseAccount &d, const QString &password);
    // The default book on a fresh server, the administrator logged in, windows pointed at it.
    void logInAdministrator();

    // Each test's home folder holds ConfigServer.ini, the Backup folder, Auto.ini and Upgrade.dat.
    TestEnv m_env;
    ServerProfile m_profile;
    // The DMFM is a unique_ptr so that init can start each test with a new one and cleanup can
    // destroy it.
    std::unique_ptr<DMFM> m_dmfm;
    // The dialogs and main windows are given this session by reference, so the tests read the
    // logged-in book and operator from it.
    Session m_session;
    // These are the texts shown through the replaced message hooks, in order. Tests read the last
    // one, take it off, or require the list to be empty.
    QStringList m_messages;
    // This counts questions put through the replaced hooks, and init resets it to 0.
    int m_asked = 0;
};

void TestUseAccount::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    m_dmfm = std::make_unique<DMFM>();
    m_session = Session();
    m_messages.clear();
    m_asked = 0;
}

void TestUseAccount::cleanup()
{
    // The DMFM and its connections are destroyed before emptyServer drops the books.
    m_dmfm.reset();
    emptyServer(m_profile);
    // The settings file and backups are removed so that a later test neither pre-selects a book
    // nor counts another test's backup files.
    QFile::remove(m_env.home() + "/ConfigServer.ini");
    QDir(m_env.home() + "/Backup").removeRecursively();
}

std::unique_ptr<TfrmUseAccount> TestUseAccount::dialog()
{
    auto d = std::make_unique<TfrmUseAccount>(*m_dmfm, m_session, m_env.home());
    // Every message text is collected instead of being shown.
    d->messages.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    // Every question is counted and answered yes.
    d->messages.ask = [this](const QString &) {
        ++m_asked;
        return true;
    };
    // Whenever the dialog asks for a new password it gets "new secret", the password the tests
    // later log in with.
    d->askNewPassword = [](const QString &) {
        return QString("new secret");
    };
    // The administrator check reports the name Administrator and passes only while the book
    // accepts "new secret" for that name.
    d->confirmAdministrator = [](Connection &book, QString *name) {
        *name = "Administrator";
        return ConfirmAdministrator(book, "Administrator", "new secret").isEmpty();
    };
    return d;
}

void TestUseAccount::loginAs(TfrmUseAccount &d, const QString &password)
{
    // From the account page, the first listed book is selected and the login page is required.
    // Then Administrator logs in with the given password, and the outcome is left in d.Loginflag
    // and m_messages.
    d.showPage(TfrmUseAccount::AccountPage);
    d.loadAccounts();
    d.accountNext();
    QCOMPARE(d.currentPage(), int(TfrmUseAccount::LoginPage));
    d.userCombo()->setCurrentText("Administrator");
    d.passwordEdit()->setText(password);
    d.enter();
}

void TestUseAccount::logInAdministrator()
{
    // CreateDemoAccount makes the default book, Quob9, with "new secret" as the administrator's
    // password.
    QVERIFY(m_dmfm->connect(m_profile, "MSDB"));
    QVERIFY(CreateDemoAccount(m_dmfm->registry(), nullptr, "new secret"));
    auto d = dialog();
    loginAs(*d, "new secret");
    QCOMPARE(d->Loginflag, 1);
    // Windows built without arguments are pointed at this DMFM and session.
    FormContext::current() = {m_dmfm.get(), &m_session};
}

void TestUseAccount::freshServerToLogin()
{
    auto d = dialog();
    d->showPage(TfrmUseAccount::ServerPage);
    d->serverEdit()->setText(m_profile.serverName);
    d->loginEdit()->setText(m_profile.login);
    d->serverPasswordEdit()->setText(m_profile.password);
    // On a fresh server, serverNext must move to the account page with no message and with one
    // default book listed.
    d->serverNext();
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    QCOMPARE(d->currentPage(), int(TfrmUseAccount::AccountPage));
    QCOMPARE(d->accountGrid()->rowCount(), 1);
    QCOMPARE(d->accountGrid()->item(0, 1)->text(), QString("Business(Default)"));
    QCOMPARE(d->accountGrid()->item(0, 2)->text(), QString("Quob9"));
    // The server name was written to ConfigServer.ini for the next start.
    QCOMPARE(ReadIniString(m_env.home() + "/ConfigServer.ini", "SysSet", "servername"),
             m_profile.serverName);

    // Selecting the only book sets the session's book name and department, and pre-fills
    // Administrator on the login page.
    d->accountNext();
    QCOMPARE(d->SelectAccountFlag, 1);
    QCOMPARE(m_session.DBName, QString("Quob9"));
    QCOMPARE(m_session.OrgDptNo, QString("1111"));
    QCOMPARE(d->userCombo()->currentText(), QString("Administrator"));
    // No password yet: an empty one logs in after a new one was set.
    d->passwordEdit()->setText("");
    // With no stored password an empty one logs in, once askNewPassword has supplied "new secret".
    // The stored value must then be a hash, and one logon must be logged.
    d->enter();
    QCOMPARE(d->Loginflag, 1);
    QCOMPARE(m_session.UserName, QString("Administrator"));
    QCOMPARE(m_session.UserCode, QString("system"));
    Connection &book = m_dmfm->PADOConnetion1();
    QVERIFY(IsPasswordHash(LookupValue(book, "JBUser", "UserNo", "Password", "001")));
    QCOMPARE(
        book.scalar("SELECT COUNT(*) FROM XTUserLog WHERE ActionContent='Log on system'").toInt(),
        1);

    // A second start creates nothing and pre-selects the last book.
    auto again = dialog();
    // Only the server name is typed. The existing book must be listed once and pre-selected as the
    // last one used.
    again->serverEdit()->setText(m_profile.serverName);
    again->serverNext();
    QCOMPARE(again->accountGrid()->rowCount(), 1);
    QCOMPARE(again->accountGrid()->currentRow(), 0);
}

void TestUseAccount::wrongPasswordsStayOnThePage()
{
    QVERIFY(m_dmfm->connect(m_profile, "MSDB"));
    QVERIFY(CreateDemoAccount(m_dmfm->registry(), nullptr, "new secret"));
    // The three bad passwords are a wrong one, one shaped like an SQL injection, and an empty one.
    // Each must leave Loginflag at 0, stay on the login page and show WrongPasswordMessage.
    for (const QString &bad : {QString("nope"), QString("' or '1'='1"), QString()}) {
        auto d = dialog();
        loginAs(*d, bad);
        QCOMPARE(d->Loginflag, 0);
        QCOMPARE(d->currentPage(), int(TfrmUseAccount::LoginPage));
        QCOMPARE(m_messages.last(), QString(WrongPasswordMessage));
    }
    auto d = dialog();
    // The right password with spaces around it still logs in.
    loginAs(*d, " new secret ");
    QCOMPARE(d->Loginflag, 1);
}

void TestUseAccount::hiddenKeysAndDelete()
{
    QVERIFY(m_dmfm->connect(m_profile, "MSDB"));
    QVERIFY(CreateDemoAccount(m_dmfm->registry(), nullptr, "new secret"));
    CreateAccountBook(m_dmfm->registry(), "Second", "Second", "new secret");
    auto d = dialog();
    d->showPage(TfrmUseAccount::AccountPage);
    d->loadAccounts();
    QCOMPARE(d->accountGrid()->rowCount(), 2);
    // Row 1 is the second book.
    d->accountGrid()->setCurrentCell(1, 1);
    // Ctrl+Shift+Alt+Y hides the selected book from the list and Ctrl+Shift+Alt+X lists it again.
    // Each asks one question, so m_asked ends at 2.
    QTest::keyClick(d.get(), Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    QCOMPARE(d->accountGrid()->rowCount(), 1);
    QTest::keyClick(d.get(), Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    QCOMPARE(d->accountGrid()->rowCount(), 2);
    QCOMPARE(m_asked, 2);
    {
        // Both steps were confirmed in the hidden book and logged there under the administrator.
        Connection book("Book");
        book.open(m_profile, "Second");
        QCOMPARE(book.scalar("SELECT COUNT(*) FROM XTUserLog WHERE UserNo='Administrator'").toInt(),
                 2);
    }

    // The second book is selected again, this time for deletion.
    d->accountGrid()->setCurrentCell(1, 1);
    // The backup and the drop run off the window's thread: its events go on, under a
    // progress window.
    bool progressShown = false;
    // The zero-delay timer fires while deleteAccount is waiting, so it sees whichever modal window
    // is up at that moment.
    QTimer::singleShot(0, [&progressShown] {
        progressShown = qobject_cast<TfrmProgressForm *>(QApplication::activeModalWidget());
    });
    d->deleteAccount();
    QVERIFY(progressShown);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    QCOMPARE(d->accountGrid()->rowCount(), 1);
    QVERIFY(!DbServer(m_profile).exists("Second"));
    // The backup is named after the book, hence the Second-*.dat pattern, and it is written before
    // the drop.
    QCOMPARE(QDir(m_env.home() + "/Backup").entryList({"Second-*.dat"}).size(), 1);
}

void TestUseAccount::cancelledBookChangeKeepsTheSession()
{
    QVERIFY(m_dmfm->connect(m_profile, "MSDB"));
    QVERIFY(CreateDemoAccount(m_dmfm->registry(), nullptr, "new secret"));
    CreateAccountBook(m_dmfm->registry(), "Second", "Second", "new secret");
    {
        auto d = dialog();
        loginAs(*d, "new secret"); // into Quob9, the first of the list
        QCOMPARE(d->Loginflag, 1);
    }
    TfrmMain main(*m_dmfm, m_session, m_env.home());
    // The operator picks the second book, then cancels at its login page.
    QTimer::singleShot(0, [] {
        // The change-book dialog is modal, so its steps run from a timer that fires once
        // NXTChangeAccountClick has shown it.
        auto *d = qobject_cast<TfrmUseAccount *>(QApplication::activeModalWidget());
        QVERIFY(d);
        d->accountGrid()->setCurrentCell(1, 1);
        d->accountNext();
        QCOMPARE(d->SelectAccountFlag, 1);
        // Rejecting at the second book's login page must leave the book name, the saved setting,
        // the operator and the connection on Quob9.
        d->reject();
    });
    main.NXTChangeAccountClick();
    QCOMPARE(m_session.DBName, QString("Quob9"));
    QCOMPARE(ReadIniString(m_env.home() + "/ConfigServer.ini", "SysSet", "DBName"),
             QString("Quob9")); // the next start still offers the book in use
    QCOMPARE(m_session.UserName, QString("Administrator"));
    QCOMPARE(m_dmfm->PADOConnetion1().databaseName(), QString("Quob9"));
}

void TestUseAccount::lostConnectionIsReopened()
{
    QVERIFY(m_dmfm->connect(m_profile, "MSDB"));
    QVERIFY(CreateDemoAccount(m_dmfm->registry(), nullptr, "new secret"));
    auto d = dialog();
    loginAs(*d, "new secret");
    // Closing the book connection stands in for a lost link. reconnect must reopen the book named
    // in the session, and it must fail for a name that does not exist.
    m_dmfm->PADOConnetion1().close();
    QVERIFY(VortaApplication::reconnect(*m_dmfm, m_session));
    QVERIFY(vorta::TestAccountBook(m_dmfm->PADOConnetion1()));
    m_dmfm->PADOConnetion1().close();
    m_session.DBName = "Gone";
    QVERIFY(!VortaApplication::reconnect(*m_dmfm, m_session));
}

void TestUseAccount::olderAndNewerBooksAtLogin()
{
    QVERIFY(m_dmfm->connect(m_profile, "MSDB"));
    QVERIFY(CreateDemoAccount(m_dmfm->registry(), nullptr, "new secret"));
    {
        // A clerk with a known password is added so that an operator who is not the administrator
        // can try the upgrade.
        Connection book("Book");
        book.open(m_profile, "Quob9");
        book.exec("INSERT INTO JBUser(UserNo, UserCode, UserName, Password) VALUES('002', 'c', "
                  "'Clerk', :p)",
                  {{"p", HashPassword("pw")}});
    }
    // This program knows one step more than the book has.
    QList<UpgradeStep> steps = BuiltInSteps();
    // The extra step makes the program's steps one more than the book has, so the book counts as
    // older at login.
    steps << ParseUpgradeStep("# Slogans\nalter JBBrand\n  Slogan text\n", steps.size() + 11,
                              "test", BookSchema());
    // Logs into Quob9 as the given operator with these steps and returns Loginflag. The question
    // hook answers yes only when yes is set, and only to UpgradeQuestion.
    const auto attempt = [&](const QString &user, const QString &password, bool yes) {
        auto d = dialog();
        d->upgradeSteps = steps;
        d->messages.ask = [yes](const QString &q) {
            return yes && q == UpgradeQuestion;
        };
        d->showPage(TfrmUseAccount::AccountPage);
        d->loadAccounts();
        d->accountNext();
        d->userCombo()->setCurrentText(user);
        d->passwordEdit()->setText(password);
        d->enter();
        return d->Loginflag;
    };
    // The version is read through a separate connection to the book.
    const auto version = [&] {
        Connection book("Book");
        book.open(m_profile, "Quob9");
        return BookVersionNumber(book);
    };
    // Declined, or asked by an operator who is no administrator: the book stays closed.
    QCOMPARE(attempt("Administrator", "new secret", false), 0);
    QCOMPARE(m_messages.takeLast(), QString(OutdatedBookMessage));
    QCOMPARE(attempt("Clerk", "pw", true), 0);
    QVERIFY(m_messages.takeLast().startsWith(
        "You're not the system administrator, you can't upgrade the account book!"));
    // After both refusals the book's version is unchanged, nobody is logged in and no backup was
    // written.
    QCOMPARE(version(), TemplateVersion());
    QCOMPARE(m_session.UserName, QString());
    QVERIFY(QDir(m_env.home() + "/Backup").entryList({"*.dat"}).isEmpty());

    // An administrator's yes: a backup first, then the step.
    QCOMPARE(attempt("Administrator", "new secret", true), int(TfrmUseAccount::Upgraded));
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    QCOMPARE(version(), TemplateVersion(steps));
    QCOMPARE(QDir(m_env.home() + "/Backup").entryList({"Quob9-*.dat"}).size(), 1);
    TfrmMain main(*m_dmfm, m_session, m_env.home());
    main.messages.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    // After an upgrade, endAfterUpgrade returns true and tells the operator to exit and enter
    // again.
    QVERIFY(main.endAfterUpgrade(TfrmUseAccount::Upgraded));
    QCOMPARE(m_messages.takeLast(),
             QString("Exit the system after upgrade, and then enter again!"));

    // To this program the book is now newer: refused before the login page.
    auto d = dialog();
    // The book now carries the extra step, but this dialog was not given upgradeSteps. The book is
    // therefore newer than the dialog's steps, and the dialog stays on the account page with
    // NewerBookMessage.
    d->showPage(TfrmUseAccount::AccountPage);
    d->loadAccounts();
    d->accountNext();
    QCOMPARE(d->currentPage(), int(TfrmUseAccount::AccountPage));
    QCOMPARE(m_messages.takeLast(), QString(NewerBookMessage));
}

void TestUseAccount::passwordAndLogWindows()
{
    logInAdministrator();
    Connection &book = m_dmfm->PADOConnetion1();
    {
        TfrmChangePasswoed w(book, m_session);
        w.messages.show = [this](const QString &, const QString &text) {
            m_messages << text;
        };
        QDialog &dialog = w;
        // A wrong old password is refused. The right one changes the password to "next", which
        // CheckLogin then accepts.
        w.setPasswords("wrong", "next", "next");
        dialog.accept();
        QCOMPARE(m_messages.last(), QString("The old password you input is wrong!"));
        w.setPasswords("new secret", "next", "next");
        dialog.accept();
        QCOMPARE(m_messages.last(), QString("Change passowrd succeed!"));
        QVERIFY(CheckLogin(book, "Administrator", "next").ok);
    }
    {
        auto *w = new TfrmSystemLog;
        w->messages.show = [this](const QString &, const QString &text) {
            m_messages << text;
        };
        QStringList asked;
        w->messages.ask = [&asked](const QString &q) {
            asked << q;
            return true;
        };
        w->show();
        QTRY_VERIFY(!w->isLoading()); // the log is read off the window's thread
        // The unfiltered row count is compared below with the count the scope text states.
        const int all = w->grid()->dataSet()->rowCount();
        QVERIFY(all >= 1); // "Log on system" at least
        // It says plainly that the whole log is shown, whatever the date boxes hold.
        QVERIFY2(w->scope().startsWith(QString("The whole log is shown: %1 entries").arg(all)),
                 qPrintable(w->scope()));
        QCOMPARE(w->grid()->model()->headerData(3, Qt::Horizontal).toString(),
                 QString("Explanation")); // captions from the dictionary
        // A date is typed in the box.
        auto *from = w->findChildren<DateBox *>().first();
        // The window must be active for the typed keys to reach the date box. Leaving the box with
        // Tab must read the date as 5 March 2024 and show it zero-padded.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        from->setFocus();
        from->selectAll();
        QTest::keyClicks(from, "2024-3-5");
        QTest::keyClick(from, Qt::Key_Tab);
        QCOMPARE(from->date(), QDate(2024, 3, 5));
        QCOMPARE(from->text(), QString("2024-03-05"));
        const QDate today = GetServerTime(book).date();
        // A search limited to today with the texts "Log on" and "admin" must find exactly the one
        // logon row.
        w->setSearch({today, today, {}, "Log on", "admin"});
        w->search();
        QTRY_VERIFY(!w->isLoading());
        QCOMPARE(w->grid()->dataSet()->rowCount(), 1);
        QVERIFY(w->scope().contains("1 entries"));
        // Clearing deletes only the rows shown, after a question that names their count. The
        // clearing itself is then logged as a new row.
        w->clearLog();
        QCOMPARE(asked.last(),
                 QString("Are you sure to clear the log shown? 1 entries will be deleted."));
        QCOMPARE(book.scalar("SELECT COUNT(*) FROM XTUserLog WHERE ActionContent='Log on system'")
                     .toInt(),
                 0);
        QCOMPARE(book.scalar("SELECT COUNT(*) FROM XTUserLog WHERE ActionContent='Clear log: 1 "
                             "rows cleared'")
                     .toInt(),
                 1);
        w->close();
    }
    FormContext::current() = {};
}

void TestUseAccount::operatorWindows()
{
    logInAdministrator();
    Connection &book = m_dmfm->PADOConnetion1();
    auto *users = new TfrmUserInfo;
    users->messages.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    users->messages.ask = [](const QString &) {
        return true;
    };
    QStringList rightsSeen;
    // This replaces running each child dialog. The edit dialog is filled in for a clerk with code
    // c9 and password pw, and any other dialog is taken to be the rights editor.
    users->runDialog = [this, &rightsSeen](QDialog &dialog) {
        if (auto *edit = qobject_cast<TfrmUserEdit *>(&dialog)) {
            edit->codeEdit()->setText("c9");
            edit->nameEdit()->setText("Clerk");
            edit->passwordEdit()->setText("pw");
            edit->confirmEdit()->setText("pw");
            edit->accept();
            return int(edit->result());
        }
        auto *rights = qobject_cast<TfrmUserRightEdit *>(&dialog);
        rights->messages.show = [this](const QString &, const QString &text) {
            m_messages << text;
        };
        // rightsSeen records the status text before and after the switch to authorize mode, and
        // the module that a lowercase search lands on.
        rightsSeen << rights->statusText();
        rights->search("Goods"); // nothing listed yet
        rights->selectGroup("0001"); // the first menu group
        rights->search("goods");
        rightsSeen << rights->modules()->currentItem()->text();
        rights->modules()->setCurrentRow(0);
        rights->setAuthorizeMode(true);
        rightsSeen << rights->statusText();
        // Each module keeps the rights given to it: "bAdd" on the first (bringing the view
        // right), "bEdit" on the second, the third ticked and then unticked.
        const auto tick = [rights](const QString &rightTypeNo) {
            for (int i = 0; i < rights->rights()->count(); ++i)
                if (rights->rights()->item(i)->data(Qt::UserRole).toString() == rightTypeNo)
                    rights->rights()->item(i)->setCheckState(Qt::Checked);
        };
        // The first module is ticked through checkModule and the second through its item's box.
        // Both must end up with the same stored result.
        rights->checkModule(0, true);
        tick("R01");
        rights->modules()->setCurrentRow(1);
        rights->modules()->item(1)->setCheckState(Qt::Checked); // as a click on its box
        tick("R02");
        rights->checkModule(2, true);
        rights->checkModule(2, false);
        // The rights dialog counts as accepted only when save succeeds.
        return rights->save() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    users->show();
    QTRY_VERIFY(!users->isLoading()); // lists load off the window's thread
    users->addOperator();
    QTRY_VERIFY(!users->isLoading());
    // After adding there are two operators: the administrator, and the clerk, who can log in with
    // pw.
    QCOMPARE(users->grid()->dataSet()->rowCount(), 2);
    QVERIFY(CheckLogin(book, "Clerk", "pw").ok);
    // Row 1 is the clerk, whose rights the authorize call edits.
    users->grid()->setCurrentIndex(users->grid()->model()->index(1, 0));
    users->authorize();
    QCOMPARE(rightsSeen,
             QStringList({"Cuurent status :Browse", "Goods", "Cuurent status :Authorize"}));
    // The search made before a group was chosen showed this message. removeOne both checks for it
    // and drops it.
    QVERIFY(m_messages.removeOne("Please choose the Module Group!"));
    const QString module
        = book.scalar("SELECT ModuleNo FROM XTModule WHERE ModuleId='M0001'").toString();
    // The rights are read back from the book under operator number 002, the number given to the
    // added clerk.
    const ModuleRights granted = RightsFor(book, "002", module);
    QVERIFY(granted.view);
    QVERIFY(granted.allows("bAdd"));
    QVERIFY2(!granted.allows("bEdit"),
             qPrintable(OperatorRightTypes(book, "002", "M0001").join(',')));
    // Reopened, the window shows what is stored, module by module, in either mode.
    const auto shown = [](TfrmUserRightEdit &w, int row) {
        // Selects the row, then lists "module" if the module's box is checked, followed by the
        // right type numbers of every checked right.
        w.modules()->setCurrentRow(row);
        QStringList ticked;
        if (w.modules()->item(row)->checkState() == Qt::Checked)
            ticked << "module";
        for (int i = 0; i < w.rights()->count(); ++i)
            if (w.rights()->item(i)->checkState() == Qt::Checked)
                ticked << w.rights()->item(i)->data(Qt::UserRole).toString();
        return ticked;
    };
    // Reopened in either mode, the window must show the stored rights. Coming back to the first
    // module must show its rights unchanged.
    for (const bool authorizing : {false, true}) {
        TfrmUserRightEdit again(book, "002", "Clerk", false);
        again.setAuthorizeMode(authorizing);
        again.selectGroup("0001");
        QCOMPARE(shown(again, 0), QStringList({"module", "R00", "R01"}));
        QCOMPARE(shown(again, 1), QStringList({"module", "R00", "R02"}));
        QCOMPARE(shown(again, 2), QStringList());
        QCOMPARE(shown(again, 0), QStringList({"module", "R00", "R01"}));
    }
    // The second and third modules of group 0001 are also checked straight from the book.
    QCOMPARE(
        OperatorRightTypes(book, "002", P_IniModuleName(book, "002", "0001").value(1).ModuleID),
        QStringList({"R00", "R02"}));
    QVERIFY(OperatorRightTypes(book, "002", P_IniModuleName(book, "002", "0001").value(2).ModuleID)
                .isEmpty());
    // The administrator cannot be deleted; the clerk can, with the rights.
    users->grid()->setCurrentIndex(users->grid()->model()->index(0, 0));
    // Row 0 is the administrator, whom the window refuses to delete.
    users->deleteOperator();
    QCOMPARE(m_messages.last(), QString("System administrator's data can not be deleted!"));
    QTRY_VERIFY(!users->isLoading());
    users->grid()->setCurrentIndex(users->grid()->model()->index(1, 0));
    users->deleteOperator();
    QTRY_VERIFY(!users->isLoading());
    QCOMPARE(users->grid()->dataSet()->rowCount(), 1);
    // Deleting the clerk removes its rights as well, leaving XTOPRight empty.
    QCOMPARE(book.scalar("SELECT COUNT(*) FROM XTOPRight").toInt(), 0);
    // A clerk may not edit operators.
    m_session.UserCode = "c9";
    // With the clerk's code in the session, the window refuses to edit operators.
    users->addOperator();
    QCOMPARE(m_messages.last(), QString("Only system administrator can use this function!"));
    users->close();
    FormContext::current() = {};
}

void TestUseAccount::menuOpensWindowsByRule()
{
    logInAdministrator();
    TfrmMain main(*m_dmfm, m_session, m_env.home());
    main.messages.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    const auto action = [&main](const QString &name) {
        return main.findChild<QAction *>(name);
    };
    // Menu actions are found by their module names as object names.
    QVERIFY(action("frmSystemLog") && action("frmSystemLog")->isEnabled());
    QVERIFY(action("frmQryCKMoveTotal")
            && !action("frmQryCKMoveTotal")->isEnabled()); // not built yet: shown, disabled
    QVERIFY(action("frmQryJHOrderTotal")->isEnabled());
    QVERIFY(action("frmCKJHOrder")->isEnabled());
    QVERIFY(action("frmGoodsInfo")->isEnabled());
    QVERIFY(action("Change Operator")->isEnabled());
    // frmSystemLog keeps one window however often it is triggered, while frmUserInfo opens a new
    // one each time. The area therefore holds 1 window, then 3.
    action("frmSystemLog")->trigger();
    action("frmSystemLog")->trigger(); // one instance
    QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
    action("frmUserInfo")->trigger();
    action("frmUserInfo")->trigger(); // a new one each time
    QCOMPARE(main.mdiArea()->subWindowList().size(), 3);
    main.mdiArea()->closeAllSubWindows();
    QTRY_COMPARE(main.mdiArea()->subWindowList().size(), 0);
    // A window opened by another (a drill-down) opens in the area too, in place of an open one
    // of its module.
    QWidget *first = OpenRegisteredWindow("frmQryCKJHCheckDetail");
    QVERIFY(first && main.mdiArea()->subWindowList().size() == 1);
    // The second drill-down replaces the first, so the area returns to one window once the first
    // has closed.
    QWidget *second = OpenRegisteredWindow("frmQryCKJHCheckDetail");
    QVERIFY(second && second != first);
    QTRY_COMPARE(main.mdiArea()->subWindowList().size(), 1);
    main.mdiArea()->closeAllSubWindows();
    QTRY_COMPARE(main.mdiArea()->subWindowList().size(), 0);
    QVERIFY(m_messages.isEmpty());
    FormContext::current() = {};
}

void TestUseAccount::refusedWindowClosesInBothLayouts()
{
    logInAdministrator();
    OperatorInput alice;
    alice.UserCode = "alice";
    alice.UserName = "alice";
    alice.Password = alice.Confirm = "pw1";
    // SaveOperator returns an empty text on success. The session then takes alice's number, code
    // and name, so the main window runs with her rights.
    QCOMPARE(SaveOperator(m_dmfm->PADOConnetion1(), alice), QString());
    m_session.UserNo = alice.UserNo;
    m_session.UserCode = alice.UserCode;
    m_session.UserName = alice.UserName;
    TfrmMain main(*m_dmfm, m_session, m_env.home());
    main.show();
    // The operator presses OK on every message, as a person would.
    QStringList shown;
    // The timer stands in for a person pressing OK on each modal message box and records the box's
    // text.
    QTimer ok;
    connect(&ok, &QTimer::timeout, [&shown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown << box->text();
            box->accept();
        }
    });
    ok.start(10);
    // Both layouts are tried: tabbed through Combination Forms, and classic through the
    // classicWindows button. In each, the goods window must be refused and its window closed.
    for (bool tabbed : {true, false}) {
        if (tabbed)
            main.findChild<QAction *>("Combination Forms")->trigger();
        else
            main.findChild<QToolButton *>("classicWindows")->click();
        QCOMPARE(main.mdiArea()->viewMode(),
                 tabbed ? QMdiArea::TabbedView : QMdiArea::SubWindowView);
        main.findChild<QAction *>("frmGoodsInfo")->trigger();
        QTRY_COMPARE(main.mdiArea()->subWindowList().size(), 0);
        // The short wait lets the timer answer the refusal before the layout switches.
        QTest::qWait(50);
    }
    // One refusal is expected per layout.
    QCOMPARE(shown, QStringList(2, QString(NotAuthorizedMessage)));
    FormContext::current() = {};
}

void TestUseAccount::windowsCloseWhenTheOperatorChanges()
{
    logInAdministrator();
    OperatorInput alice;
    alice.UserCode = "alice";
    alice.UserName = "alice";
    alice.Password = alice.Confirm = "pw1";
    QCOMPARE(SaveOperator(m_dmfm->PADOConnetion1(), alice), QString());
    TfrmMain main(*m_dmfm, m_session, m_env.home());
    // endProgram is replaced with a no-op, so nothing in this test ends the program.
    main.endProgram = [] {
    };
    // Returns the sorted object names of the windows in the MDI area.
    const auto open = [&main] {
        QStringList names;
        for (QMdiSubWindow *w : main.mdiArea()->subWindowList())
            if (w->widget())
                names << w->widget()->objectName();
        names.sort();
        return names;
    };
    main.show(); // the navigation window and the desktop greet the administrator
    QTRY_COMPARE(open(), QStringList({"frmGuidForm", "frmMainDock"}));
    main.findChild<QAction *>("frmGoodsInfo")->trigger(); // shows cost to the administrator
    // The two greeting windows and the goods window.
    QCOMPARE(main.mdiArea()->subWindowList().size(), 3);
    // The change-operator dialog is modal, so alice logs in from a timer that fires once it is
    // shown.
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<TfrmUseAccount *>(QApplication::activeModalWidget());
        QVERIFY(d);
        d->userCombo()->setCurrentText("alice");
        d->passwordEdit()->setText("pw1");
        d->enter();
    });
    main.NXTChangeUeserClick();
    QCOMPARE(m_session.UserName, QString("alice"));
    // Alice is greeted as at the start, by her rights: the navigation window, no desktop.
    QTRY_COMPARE(open(), QStringList {"frmGuidForm"});
    // Questions are answered yes before the window is hidden.
    main.messages.ask = [](const QString &) {
        return true;
    };
    main.hide();
    FormContext::current() = {};
}

void TestUseAccount::mainWindowFollowsTheBook()
{
    logInAdministrator();
    m_session.ServerName = m_profile.serverName; // as the start-up connection leaves it
    m_session.ConfigFile = m_env.home() + "/ConfigServer.ini";
    // MainShowFlag False in the settings selects the classic layout, as the first view-mode check
    // shows.
    WriteIniString(m_session.ConfigFile, "MainForm", "MainShowFlag", "False");
    TfrmMain main(*m_dmfm, m_session, m_env.home());
    bool answer = false;
    main.messages.ask = [&answer](const QString &) {
        return answer;
    };
    main.messages.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    main.IniForm();

    QCOMPARE(main.statusText(0),
             m_profile.isEmbedded() ? QString("Server Name:(local)")
                                    : "Server Name:" + m_profile.serverName);
    QCOMPARE(main.statusText(1), "Account-book Name:" + m_session.AccountName);
    QCOMPARE(main.statusText(2), QString("Operator:Administrator"));
    QCOMPARE(main.statusText(3), "Edition:  Business V" + VersionText(TemplateVersion()));

    // Classic windows from the setting; "Combination Forms" and the tab button switch.
    QCOMPARE(main.mdiArea()->viewMode(), QMdiArea::SubWindowView);
    main.findChild<QAction *>("Combination Forms")->trigger();
    QCOMPARE(main.mdiArea()->viewMode(), QMdiArea::TabbedView);
    main.findChild<QToolButton *>("classicWindows")->click();
    QCOMPARE(main.mdiArea()->viewMode(), QMdiArea::SubWindowView);

    // Office-message entries only for a book that uses them.
    QMenu *oa = nullptr;
    for (QMenu *menu : main.findChildren<QMenu *>())
        if (menu->title() == "OA Message")
            oa = menu;
    QVERIFY(oa);
    // The OA Message menu stays hidden until USeOA is set and VersionPrc applies the book's
    // options again.
    QVERIFY(!oa->menuAction()->isVisible());
    m_session.USeOA = true;
    main.VersionPrc();
    QVERIFY(oa->menuAction()->isVisible());

    // The schedule runs the registered balance in process mode 1, once.
    WriteIniString(m_env.home() + "/Auto.ini", "SysSet", "AutoTime1", "23:5:0");
    // With AutoTime1 at 23:5:0, the tick one second early does nothing and the tick at 23:05:00
    // runs the balance. The tick half a second later must not run it again, so modes holds one
    // entry.
    QList<int> modes;
    // The registered balance records the session's ProcessMode while it runs. Afterwards the mode
    // must be back to 0.
    RegisterDailyBalance([this, &modes] { modes << m_session.ProcessMode; });
    const QDate day(2026, 12, 13);
    main.autoBalanceTick(QDateTime(day, QTime(23, 4, 59)));
    main.autoBalanceTick(QDateTime(day, QTime(23, 5, 0)));
    main.autoBalanceTick(QDateTime(day, QTime(23, 5, 0, 500)));
    RegisterDailyBalance({});
    QFile::remove(m_env.home() + "/Auto.ini");
    QCOMPARE(modes, QList<int> {1});
    QCOMPARE(m_session.ProcessMode, 0);

    // No keeps the window and logs nothing; yes logs the exit.
    Connection &book = m_dmfm->PADOConnetion1();
    const auto exits = [&book] {
        return book.scalar("SELECT COUNT(*) FROM XTUserLog WHERE ActionContent='exit system'")
            .toInt();
    };
    // The first close is answered No and must keep the window without logging an exit. The second
    // is answered yes and logs one.
    QVERIFY(!main.close());
    QCOMPARE(exits(), 0);
    answer = true;
    QVERIFY(main.close());
    QCOMPARE(exits(), 1);
    QVERIFY(m_messages.isEmpty());
    FormContext::current() = {};
}

QTEST_MAIN(TestUseAccount)
void TestUseAccount::closesWhenTheBookIsReplaced()
{
    // Another workstation restores the book: this one closes its windows and the book, says
    // why, and ends without asking whether to exit.
    logInAdministrator();
    TfrmMain main(*m_dmfm, m_session, m_env.home());
    main.messages.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    // Every question is counted and answered No, so a question the close puts must show up as a
    // change in m_asked.
    main.messages.ask = [this](const QString &) {
        ++m_asked;
        return false;
    };
    bool ended = false;
    main.endProgram = [&] {
        ended = true;
    };
    const QString reason
        = "The account book is being restored from a backup; this workstation closes.";
    // closeForMaintenance must end the program, show the reason, close the book connection and
    // empty the MDI area.
    main.closeForMaintenance(reason);
    QVERIFY(ended);
    QCOMPARE(m_messages.last(), reason);
    QVERIFY(!m_dmfm->PADOConnetion1().isOpen());
    QVERIFY(main.findChild<QMdiArea *>()->subWindowList().isEmpty());
    // A later close must ask nothing more.
    const int asked = m_asked;
    QVERIFY(main.close());
    QCOMPARE(m_asked, asked);
}

void TestUseAccount::packageUpgradesAtLogin_data()
{
    // The altered row flips one bit of the written package, and the other row keeps it as made.
    QTest::addColumn<bool>("altered");
    QTest::newRow("as made") << false;
    QTest::newRow("one byte changed") << true;
}

void TestUseAccount::packageUpgradesAtLogin()
{
    // The program's own steps switched off: only the package can upgrade the book of an
    // earlier version.
    QFETCH(bool, altered);
    if (!m_profile.isEmbedded())
        QSKIP("the earlier version's book is an SQLite file");
    // Setting VORTA_NO_BUILTIN_STEPS to 1 switches off the program's own steps. The scope guard
    // unsets it however the test leaves.
    qputenv("VORTA_NO_BUILTIN_STEPS", "1");
    const auto restoreSteps = qScopeGuard([] { qunsetenv("VORTA_NO_BUILTIN_STEPS"); });
    QVERIFY(m_dmfm->connect(m_profile, "MSDB"));
    QVERIFY(CreateDemoAccount(m_dmfm->registry(), nullptr, "new secret"));
    // The default book's file and its -wal and -shm companions are replaced by a copy of an
    // earlier version's book.
    const QString path = m_profile.physicalName("Quob9");
    for (const QString &suffix : {"", "-wal", "-shm"})
        QFile::remove(path + suffix);
    QVERIFY(QFile::copy(QStringLiteral(VORTA_TEST_SUPPORT_DIR "/books/book-9.01.sqlite"), path));
    // The copy is made readable and writable by its owner, so the book can be opened and upgraded
    // in place.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    {
        Connection book("Book");
        book.open(m_profile, "Quob9");
        // The earlier book's administrator gets the hash of "new secret", so loginAs can enter.
        book.exec("UPDATE JBUser SET Password=:p WHERE SystemFlag=1",
                  {{"p", HashPassword("new secret")}});
        QCOMPARE(BookVersionNumber(book), FirstTemplateVersion);
    }
    const UpgradeKeyPair maker = MakeUpgradeKeyPair();
    // The maker's public key goes into ConfigServer.ini under Upgrade/PublicKey, where the login
    // reads it to check the package.
    WriteIniString(m_env.home() + "/ConfigServer.ini", "Upgrade", "PublicKey",
                   QString::fromLatin1(maker.publicKey));
    const QString package = m_env.home() + "/Upgrade.dat";
    WriteUpgradePackage(package, maker.secretKey);
    // For the altered row, the byte a third of the way into the file has its 0x20 bit flipped in
    // place. peek reads it without moving the position, so the write overwrites that same byte.
    if (altered) {
        QFile f(package);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(f.size() / 3);
        const char c = f.peek(1).at(0);
        f.write(QByteArray(1, char(c ^ 0x20)));
    }
    auto d = dialog();
    loginAs(*d, "new secret");
    Connection book("Book");
    book.open(m_profile, "Quob9");
    // A tampered package is refused with the signature message and the book keeps its first
    // version. An intact one upgrades the book to the program's version at login.
    if (altered) {
        QVERIFY2(m_messages.join('\n').contains("was altered or not made by the maker"),
                 qPrintable(m_messages.join('\n')));
        QCOMPARE(BookVersionNumber(book), FirstTemplateVersion);
    } else {
        QCOMPARE(d->Loginflag, int(TfrmUseAccount::Upgraded));
        QCOMPARE(BookVersionNumber(book), TemplateVersion());
    }
    // The package is removed, so the next data row writes its own.
    QFile::remove(package);
}

#include "tst_useaccount.moc"
