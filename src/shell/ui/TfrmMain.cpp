/*
 * The main window builds its menus from MenuTable and wires each entry to a built-in command, an
 * outside program or a registered window factory, whose windows open in an MDI area shown as tabs
 * or as classic sub-windows. Three timers share the session and the book connection:
 * office-message polling, the book watch and the automatic daily balance, started by
 * applyBookOptions, setBookWatch and IniForm. At start-up IniMain connects and logs in, then
 * IniForm applies the book options, reads the settings file and fills the status bar. Changing the
 * operator or the account-book first closes every window and puts the previous session back on
 * cancel. Both closeForMaintenance and endWithoutAsking stop the timers, close the operator
 * pop-ups and call endProgram.
 */
#include "shell/ui/TfrmMain.h"

#include "forms/TfrmSetColumns.h"
#include "forms/windowregistry.h"
#include "shell/menutable.h"
#include "shell/ui/TfrmSplash.h"
#include "shell/ui/TfrmUseAccount.h"

#include "core/rights.h"
#include "core/userlog.h"
#include "forms/TfrmRootDialog.h"
#include "platform/helpers.h"
#include "platform/inifile.h"
#include "platform/scramble.h"
#include "shell/accountbook.h"
#include "shell/shelltools.h"
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QProcess>
#include <QScopeGuard>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>

namespace vorta {

// The timers and the corner button are parented to the window, so Qt deletes them with it. The
// timers only run once a later call starts them.
TfrmMain::TfrmMain(DMFM &dmfm, Session &session, const QString &home, QWidget *parent)
    : QMainWindow(parent)
    , messages(MessageSink::boxes(this))
    , m_dmfm(dmfm)
    , m_session(session)
    , m_home(home)
    , m_mdi(new QMdiArea(this))
    , m_officeTimer(new QTimer(this))
    , m_autoTimer(new QTimer(this))
    , m_watchTimer(new QTimer(this))
    , m_classicButton(new QToolButton(this))
{
    // Every few seconds, not every second: many workstations polling each second load the
    // server for nothing.
    m_officeTimer->setInterval(5000);
    // Each tick does nothing until an operator is logged in and a poll has been set with
    // setOfficeMessagePoll.
    connect(m_officeTimer, &QTimer::timeout, this, &TfrmMain::pollOfficeMessages);
    // Quitting goes through a zero-delay single shot, so the handler that asked to end, such as
    // closeEvent, returns before the event loop stops.
    endProgram = [] {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    };
    m_watchTimer->setInterval(5000);
    // The watch runs only when one is set, an operator is logged in and the book connection is
    // open. Any non-empty reason it returns closes the window for maintenance.
    connect(m_watchTimer, &QTimer::timeout, this, [this] {
        if (!m_watch || !m_session.isLoggedIn() || !m_dmfm.PADOConnetion1().isOpen())
            return;
        const QString reason = m_watch(m_dmfm, m_session);
        if (!reason.isEmpty())
            closeForMaintenance(reason);
    });
    // The automatic balance is checked every second, but IniForm starts this timer only when a
    // daily balance runner exists.
    m_autoTimer->setInterval(1000);
    connect(m_autoTimer, &QTimer::timeout, this,
            [this] { autoBalanceTick(QDateTime::currentDateTime()); });
    setObjectName(QStringLiteral("frmMain"));
    m_session.AppTitle = QStringLiteral("Vorta Management System");
    setWindowTitle(m_session.AppTitle);
    setCentralWidget(m_mdi);
    resize(1280, 800);
    buildMenus();
    // The tab header's own button: back to classic windows.
    m_classicButton->setObjectName(QStringLiteral("classicWindows"));
    m_classicButton->setText(QStringLiteral("Classic Windows"));
    m_classicButton->setAutoRaise(true);
    connect(m_classicButton, &QToolButton::clicked, this, [this] {
        setTabbed(false);
        closeNavigation();
    });
    menuBar()->setCornerWidget(m_classicButton, Qt::TopRightCorner);
    // Tabbed view is the starting mode, which also shows the corner button. IniForm may later
    // switch to classic windows from the settings file.
    setTabbed(true);
    // There are four panels, with stretch 1 each. fillStatus uses them by index: 0 server, 1
    // account-book, 2 operator, 3 edition.
    for (int i = 0; i < 4; ++i) {
        auto *panel = new QLabel(this);
        m_panels << panel;
        statusBar()->addWidget(panel, 1);
    }
    // Windows that other code asks to open, by module number, are routed to openRegistered. The
    // destructor clears this hook.
    SetWindowOpener([this](const QString &moduleNo, const WindowArgs &args, bool replace) {
        return openRegistered(moduleNo, args, replace);
    });
    // A save that waits for another workstation says so, instead of seeming to hang.
    Connection::setBusyWaitHook([this](int waitedMs) {
        // The hook may be called from a worker thread. Only the GUI thread may touch the status
        // bar or process events, so other threads return at once.
        if (QThread::currentThread() != thread())
            return;
        // The message stays for 4000 ms and shows whole seconds, so 2500 ms waited reads "2 s".
        statusBar()->showMessage(
            QStringLiteral("Another workstation is writing to the account book: waiting (%1 s)…")
                .arg(waitedMs / 1000),
            4000);
        // User input is excluded, so the window keeps painting while waiting but no click can
        // start new work in the middle of the save.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

TfrmMain::~TfrmMain()
{
    // Both global hooks are cleared, so no callback reaches the destroyed window.
    Connection::setBusyWaitHook({});
    SetWindowOpener({});
}

// Removes the accelerator marks: "Other Tools(&J)" becomes "Other Tools" and "E&xit" becomes
// "Exit". The pattern drops "(&" plus any one character plus ")", then any remaining '&'.
static QString plainCaption(QString caption)
{
    caption.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    caption.remove(QLatin1Char('&'));
    return caption.trimmed();
}

void TfrmMain::buildMenus()
{
    // Each submenu is keyed by its path prefix, with every part followed by '\n'. For the path
    // {"Other Tools(&J)", "OA Message", "Send"} the keys are "Other Tools(&J)\n" and "Other
    // Tools(&J)\nOA Message\n", and "Send" becomes the action. Duplicate prefixes reuse the menu
    // already made.
    QHash<QString, QMenu *> menus;
    for (const MenuEntry &entry : MenuTable()) {
        QMenu *menu = nullptr;
        QString key;
        // The first level goes on the menu bar. Deeper levels go under their parent's menu, which
        // an earlier pass of this loop has always inserted.
        for (int i = 0; i + 1 < entry.path.size(); ++i) {
            const QString parentKey = key;
            key += entry.path[i] + QLatin1Char('\n');
            if (!menus.contains(key))
                menus.insert(key,
                             i == 0 ? menuBar()->addMenu(entry.path[i])
                                    : menus[parentKey]->addMenu(entry.path[i]));
            menu = menus[key];
        }
        // A path with one part only makes no menu, so the entry is skipped.
        if (!menu)
            continue;
        QAction *action = menu->addAction(entry.path.last());
        // The action's object name is the module number, or the plain caption for entries without
        // one.
        action->setObjectName(entry.moduleNo.isEmpty() ? plainCaption(entry.path.last())
                                                       : entry.moduleNo);
        wire(action, entry);
    }
    // The OA menu is found by its exact key. If the table spells it differently, the pointer stays
    // null and VersionPrc does nothing.
    m_oaMenu = menus.value(QStringLiteral("Other Tools(&J)\nOA Message\n"));
}

void TfrmMain::wire(QAction *action, const MenuEntry &entry)
{
    // Matching goes in order: built-in commands by plain caption, then outside programs, then the
    // special module numbers, then window factories. A caption match wins over any module number.
    const QString caption = plainCaption(entry.path.last());
    const QHash<QString, std::function<void()>> commands = {
        {QStringLiteral("Change Operator"),
         [this] {
             NXTChangeUeserClick();
         }},
        {QStringLiteral("Change Account-book"),
         [this] {
             NXTChangeAccountClick();
         }},
        {QStringLiteral("Exit System"),
         [this] {
             close();
         }},
        {QStringLiteral("Combination Forms"),
         [this] {
             setTabbed(true);
             closeNavigation();
         }},
        {QStringLiteral("Close Windows"),
         [this] {
             m_mdi->closeActiveSubWindow();
         }},
        {QStringLiteral("Cascade Window"),
         [this] {
             setTabbed(false);
             m_mdi->cascadeSubWindows();
         }},
        {QStringLiteral("Horizontal"),
         [this] {
             // "Horizontal" means horizontal strips stacked one above another, which arrange draws
             // for Qt::Vertical. "Vertical" gives side-by-side columns.
             arrange(Qt::Vertical);
         }},
        {QStringLiteral("Vertical"),
         [this] {
             arrange(Qt::Horizontal);
         }},
        {QStringLiteral("Minimize All"),
         [this] {
             for (QMdiSubWindow *w : m_mdi->subWindowList())
                 w->showMinimized();
         }},
        {QStringLiteral("Arrange"),
         [this] {
             setTabbed(false);
             m_mdi->tileSubWindows();
         }},
    };
    if (commands.contains(caption)) {
        connect(action, &QAction::triggered, this, commands.value(caption));
        return;
    }
    // Outside programs: present only when installed; the entry says so by being disabled.
    if (caption == QLatin1String("Counter")) {
        // The program path is looked up once, while the menus are built. The entry's enabled state
        // and the captured path stay as they were found then.
        const QString calculator = CalculatorProgram();
        action->setEnabled(!calculator.isEmpty());
        connect(action, &QAction::triggered, this, [this, calculator] {
            if (!QProcess::startDetached(calculator, {}))
                messages.error(QStringLiteral("Cannot start the calculator: ") + calculator);
        });
        return;
    }
    if (caption == QLatin1String("Help")) {
        const QString help = HelpFile(m_home);
        action->setEnabled(!help.isEmpty());
        connect(action, &QAction::triggered, this,
                [help] { QDesktopServices::openUrl(QUrl::fromLocalFile(help)); });
        return;
    }
    if (caption == QLatin1String("Remote assistance")) {
        const QString program = RemoteSupportProgram(m_home);
        action->setEnabled(!program.isEmpty());
        connect(action, &QAction::triggered, this, [this, program] {
            // The program starts only when the operator confirms. The error shows only when the
            // start itself fails after that confirmation.
            if (messages.ask(QStringLiteral("Start the remote assistance program? The support "
                                            "staff will see and control this screen."))
                && !QProcess::startDetached(program, {}))
                messages.error(QStringLiteral("Cannot start the remote assistance program: ")
                               + program);
        });
        return;
    }
    if (entry.moduleNo == QLatin1String("frmAbout")) {
        connect(action, &QAction::triggered, this, [this] {
            // The About box is modal and lives on the stack. It shows the version of the book that
            // is connected at the time of the click.
            TfrmAbout about(m_session.AppTitle, BookVersion(m_dmfm.PADOConnetion1()), this);
            about.exec();
        });
        return;
    }
    if (entry.moduleNo == QLatin1String("frmSetColumns")) {
        connect(action, &QAction::triggered, this, [this] {
            Connection &book = m_dmfm.PADOConnetion1();
            TfrmSetColumns::open(book, IsSystemUser(book, m_session.UserCode), QString(), this,
                                 messages);
        });
        return;
    }
    // Windows not built yet stay in the menu, disabled, and come alive once registered.
    if (!FindWindowFactory(entry.moduleNo)) {
        action->setEnabled(false);
        return;
    }
    // The entry is captured by value, so the lambda does not depend on the table's storage.
    connect(action, &QAction::triggered, this, [this, entry] { openWindow(entry); });
}

QWidget *TfrmMain::openWindow(const MenuEntry &entry)
{
    const WindowFactory factory = FindWindowFactory(entry.moduleNo);
    if (!factory)
        return nullptr;
    // Rule "M": the window is built with this window as parent and run modally if it is a dialog.
    // The unique_ptr deletes it when the method returns, which is always with nullptr.
    if (entry.openRule == QLatin1String("M")) {
        std::unique_ptr<QWidget> window(factory(this, {}));
        if (auto *dialog = qobject_cast<QDialog *>(window.get()))
            dialog->exec();
        return nullptr;
    }
    // Rule "S": an existing sub-window whose widget's object name equals the module number is
    // restored and activated instead of opening a second one.
    if (entry.openRule == QLatin1String("S")) {
        for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
            if (sub->widget() && sub->widget()->objectName() == entry.moduleNo) {
                sub->showNormal();
                m_mdi->setActiveSubWindow(sub);
                return sub->widget();
            }
        }
    }
    // The window is created without a parent and adopted by its sub-window. WA_DeleteOnClose frees
    // both when the sub-window closes.
    QWidget *window = factory(nullptr, {});
    if (!window)
        return nullptr;
    QMdiSubWindow *sub = m_mdi->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

QWidget *TfrmMain::openRegistered(const QString &moduleNo, const WindowArgs &args, bool replace)
{
    const WindowFactory factory = FindWindowFactory(moduleNo);
    if (!factory)
        return nullptr;
    // With replace, every sub-window of the same module is asked to close first. One that refuses,
    // for unsaved edits, stays open beside the new one.
    if (replace)
        for (QMdiSubWindow *sub : m_mdi->subWindowList())
            if (sub->widget() && sub->widget()->objectName() == moduleNo)
                sub->close();
    QWidget *window = factory(nullptr, args);
    QMdiSubWindow *sub = m_mdi->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

void TfrmMain::setTabbed(bool tabbed)
{
    m_mdi->setViewMode(tabbed ? QMdiArea::TabbedView : QMdiArea::SubWindowView);
    if (tabbed) {
        // Closable and movable tabs are set only on entering tabbed mode. The corner button is
        // shown only while tabbed, since it leads back to classic windows.
        m_mdi->setTabsClosable(true);
        m_mdi->setTabsMovable(true);
    }
    m_classicButton->setVisible(tabbed);
}

void TfrmMain::closeNavigation()
{
    for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
        const QString name = sub->widget() ? sub->widget()->objectName() : QString();
        // The navigation form and the desktop are found by their object names.
        if (name == QLatin1String("frmGuidForm") || name == QLatin1String("frmMainDock"))
            sub->close();
    }
}

void TfrmMain::openByModule(const QString &moduleNo)
{
    // Only the first table entry with that module number opens. An unknown number does nothing.
    for (const MenuEntry &entry : MenuTable())
        if (entry.moduleNo == moduleNo) {
            openWindow(entry);
            return;
        }
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The greeting happens on the first show only. Later shows, such as restoring from minimised,
    // skip it.
    if (m_shown)
        return;
    m_shown = true;
    greetOperator();
}

void TfrmMain::greetOperator()
{
    // A call before the first show does nothing, so an early login does not open windows under a
    // hidden main window.
    if (!m_shown)
        return; // the first show greets
    // The navigation window and the desktop greet the operator. The desktop shows takings and
    // bills, so an operator without its right is not greeted by a refusal: it stays closed,
    // and the "Window" menu says why.
    openByModule(QStringLiteral("frmGuidForm"));
    bool desk = false;
    try {
        const ModuleRights rights
            = RightsFor(m_dmfm.PADOConnetion1(), m_session.UserNo, QStringLiteral("frmMainDock"));
        desk = rights.administrator || rights.view;
    } catch (const DbError &) { }
    if (desk)
        openByModule(QStringLiteral("frmMainDock"));
}

void TfrmMain::arrange(Qt::Orientation orientation)
{
    setTabbed(false);
    const QList<QMdiSubWindow *> windows = m_mdi->subWindowList();
    if (windows.isEmpty())
        return;
    // The viewport is split into n equal strips. For a height of 800 and 3 windows, the vertical
    // case gives y = 0, 266 and 533, each 266 tall, because integer division leaves the last
    // pixels unused.
    const QRect area = m_mdi->viewport()->rect();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        windows[i]->showNormal();
        if (orientation == Qt::Vertical)
            windows[i]->setGeometry(0, area.height() * i / n, area.width(), area.height() / n);
        else
            windows[i]->setGeometry(area.width() * i / n, 0, area.width() / n, area.height());
    }
}

QString TfrmMain::statusText(int panel) const
{
    // QList::value gives null for an index outside 0..3, so such a panel reads as empty.
    return m_panels.value(panel) ? m_panels[panel]->text() : QString();
}

bool TfrmMain::IniMain()
{
    m_session.ConfigFile = m_home + QStringLiteral("/ConfigServer.ini");
    // The dialog border flag is 0 only when the platform name is "Windows Xp", and 1 otherwise.
    m_session.DialogBorderFlag = GetWindowsVersionName() == QLatin1String("Windows Xp") ? 0 : 1;
    ServerProfile profile = ServerProfile::fromConfig(m_home);
    // An old scrambled password is read once, for this start, and leaves the settings file.
    TakeLegacyServerPassword(profile, [this] {
        return messages.ask(QStringLiteral("Remember the server password for this workstation "
                                           "(in the PostgreSQL password file)?"));
    });

    TfrmSplash splash;
    splash.show();
    // Events are processed once, so the splash paints before the connect call blocks.
    QApplication::processEvents();
    const bool connected = m_dmfm.connect(profile, QStringLiteral("MSDB"));
    splash.close();

    TfrmUseAccount dialog(m_dmfm, m_session, m_home, this);
    // On success the default book is created and the account page opens. On failure the error
    // shows and the server page opens so the settings can be corrected.
    if (connected) {
        m_session.ServerName = profile.serverName;
        m_session.HostedDBName = m_dmfm.hostedDbName();
        dialog.createDefaultBook();
        dialog.showPage(TfrmUseAccount::AccountPage);
        dialog.loadAccounts();
    } else {
        messages.error(QStringLiteral("Cannot connect with the appointed server ! Please ensure "
                                      "that the info is right.\n")
                       + m_dmfm.lastError());
        dialog.showPage(TfrmUseAccount::ServerPage);
    }
    dialog.exec();
    if (dialog.Loginflag == TfrmUseAccount::LoggedIn)
        return true;
    // Anything other than a login returns false. Upgrade outcomes first show their hint.
    endAfterUpgrade(dialog.Loginflag);
    return false;
}

// The result is true only for Upgraded and UpgradeFailed, each after its hint. Any other flag,
// such as a cancel, gives false without a message.
bool TfrmMain::endAfterUpgrade(int loginflag)
{
    if (loginflag == TfrmUseAccount::Upgraded)
        messages.hint(QStringLiteral("Exit the system after upgrade, and then enter again!"));
    else if (loginflag == TfrmUseAccount::UpgradeFailed)
        messages.hint(QStringLiteral("Upgrading the account book failed! "));
    else
        return false;
    return true;
}

void TfrmMain::setOfficeMessagePoll(OfficeMessagePoll poll)
{
    m_officePoll = std::move(poll);
}

void TfrmMain::pollOfficeMessages()
{
    if (!m_session.isLoggedIn() || !m_officePoll)
        return;
    try {
        m_officePoll(m_dmfm.PADOConnetion1(), m_session.UserNo);
    } catch (const DbError &e) {
        // A failed poll is tried again at the next tick; one lost connection must not end
        // the messages for the rest of the day.
        qWarning("office messages: %s", qPrintable(e.message()));
    }
}

void TfrmMain::setBookWatch(BookWatch watch)
{
    m_watch = std::move(watch);
    // The watch timer runs exactly while a watch is set.
    if (m_watch)
        m_watchTimer->start();
    else
        m_watchTimer->stop();
}

void TfrmMain::endWithoutAsking()
{
    // The timers stop first so no tick runs during shutdown. The flag lets closeEvent accept the
    // quit without asking.
    m_watchTimer->stop();
    m_autoTimer->stop();
    m_officeTimer->stop();
    m_closedForMaintenance = true;
    closeOperatorPopUps();
    if (endProgram)
        endProgram();
}

void TfrmMain::closeOperatorPopUps()
{
    // Only top-level widgets carrying OperatorPopUpProperty as true are closed.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->property(OperatorPopUpProperty).toBool())
            w->close();
}

void EndWorkstationWithoutAsking()
{
    // The first TfrmMain among the top-level widgets ends the program. Without one, quitting is
    // queued directly.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *main = qobject_cast<TfrmMain *>(w)) {
            main->endWithoutAsking();
            return;
        }
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void TfrmMain::closeForMaintenance(const QString &reason)
{
    m_watchTimer->stop();
    m_autoTimer->stop();
    m_officeTimer->stop();
    // Unsaved edits cannot be kept: the book they belong to is about to be replaced.
    for (QMdiSubWindow *w : m_mdi->subWindowList()) {
        w->setAttribute(Qt::WA_DeleteOnClose);
        if (QWidget *inner = w->widget())
            inner->setAttribute(Qt::WA_DeleteOnClose);
        // Deleting the sub-windows, rather than closing them, sends no close event, so no window
        // can ask about unsaved edits or refuse.
        delete w;
    }
    // The connection closes and the account clears before the hint shows, so nothing touches the
    // old book while the message is open.
    m_dmfm.PADOConnetion1().close();
    m_session.clearAccount();
    m_closedForMaintenance = true;
    closeOperatorPopUps();
    messages.hint(reason);
    if (endProgram)
        endProgram();
}

void TfrmMain::VersionPrc()
{
    if (m_oaMenu)
        m_oaMenu->menuAction()->setVisible(m_session.USeOA);
}

void TfrmMain::applyBookOptions()
{
    VersionPrc();
    if (m_session.USeOA)
        m_officeTimer->start();
    else
        m_officeTimer->stop();
}

void TfrmMain::autoBalanceTick(const QDateTime &now)
{
    // If the home folder disappears, the timer stops for good. Nothing here restarts it.
    if (!QDir(m_home).exists()) {
        m_autoTimer->stop();
        return;
    }
    const DailyBalanceRunner run = FindDailyBalance();
    // ProcessMode is 0 between runs and 1 only while the balance runs. The scope guard puts it
    // back to 0 even if run throws.
    m_session.ProcessMode = 0;
    // The clock decides whether this moment is due, using the times listed in Auto.ini.
    if (!run || !m_autoClock.due(now, AutoBalanceTimes(m_home + QStringLiteral("/Auto.ini"))))
        return;
    m_session.ProcessMode = 1;
    const auto back = qScopeGuard([this] { m_session.ProcessMode = 0; });
    run();
}

void TfrmMain::IniForm()
{
    applyBookOptions();
    if (FindDailyBalance())
        m_autoTimer->start();
    const QString serverName = ReadIniString(m_session.ConfigFile, QStringLiteral("SysSet"),
                                             QStringLiteral("servername"));
    // A server name in the settings file replaces the one taken from the connection profile.
    if (!serverName.isEmpty())
        m_session.ServerName = serverName;
    fillStatus();
    const QString tabs = ReadIniString(m_session.ConfigFile, QStringLiteral("MainForm"),
                                       QStringLiteral("MainShowFlag"));
    // Tabbed view is used when MainShowFlag is missing or "True". Any other value gives classic
    // windows.
    setTabbed(tabs.isEmpty() || tabs == QLatin1String("True"));
}

void TfrmMain::fillStatus(bool trailingBlank)
{
    // With trailingBlank, a space follows each label: "Operator:" plus " " plus the operator's
    // name.
    const QString blank = trailingBlank ? QStringLiteral(" ") : QString();
    // The embedded server has no name of its own; "." alone tells the operator nothing.
    const bool local = m_session.ServerName.isEmpty() || m_session.ServerName == QLatin1String(".");
    m_panels[0]->setText(QStringLiteral("Server Name:") + blank
                         + (local ? QStringLiteral("(local)") : m_session.ServerName));
    m_panels[1]->setText(QStringLiteral("Account-book Name:") + blank + m_session.AccountName);
    m_panels[2]->setText(QStringLiteral("Operator:") + blank + m_session.UserName);
    m_panels[3]->setText(QStringLiteral("Edition:  Business V")
                         + BookVersion(m_dmfm.PADOConnetion1()));
}

void TfrmMain::NXTChangeUeserClick()
{
    // Open windows were opened under the present operator's rights (what they enable, the
    // cost they show): they close, asking about unsaved edits, before anyone else logs in.
    if (!closeAllWindows())
        return;
    // What was shown to this operator is not for whoever logs in next.
    closeOperatorPopUps();
    // The session is kept, so a cancelled login leaves the previous operator in force. Flag 1
    // counts as success, and only the operator panel is rewritten, without the blank.
    const Session before = m_session;
    TfrmUseAccount dialog(m_dmfm, m_session, m_home, this);
    dialog.showOperatorLogin();
    dialog.exec();
    if (dialog.Loginflag == 1)
        m_panels[2]->setText(QStringLiteral("Operator:") + m_session.UserName);
    else
        m_session = before;
    // Whoever works on now is greeted as at the start, by his own rights.
    greetOperator();
}

bool TfrmMain::closeAllWindows()
{
    // Open windows hold the book they were opened on; they close (asking about unsaved
    // edits) before the book or the application changes.
    m_mdi->closeAllSubWindows();
    // closeAllSubWindows lets each window refuse. Any window left open means a refusal, and the
    // caller stops.
    return m_mdi->subWindowList().isEmpty();
}

void TfrmMain::NXTChangeAccountClick()
{
    if (!closeAllWindows())
        return;
    const Session before = m_session;
    // The session, server profile and database name are kept, so a cancel can restore the
    // connections the dialog may have changed.
    const ServerProfile beforeServer = m_dmfm.registry().profile();
    const QString beforeDb = m_dmfm.PADOConnetion1().databaseName();
    TfrmUseAccount dialog(m_dmfm, m_session, m_home, this);
    dialog.showPage(TfrmUseAccount::AccountPage);
    dialog.loadAccounts();
    dialog.exec();
    if (dialog.Loginflag == TfrmUseAccount::LoggedIn) {
        // After a login the status panels, book options and greeting all follow the newly chosen
        // book.
        fillStatus(true);
        applyBookOptions();
        greetOperator();
        return;
    }
    // The book was upgraded (or its upgrade failed) at the login: the program starts again.
    if (endAfterUpgrade(dialog.Loginflag)) {
        // After an upgrade outcome the account is cleared and the program ends without the exit
        // question.
        m_session.clearAccount();
        endWithoutAsking();
        return;
    }
    // Cancelled: the previous server, book and operator stay in force, whatever the dialog
    // touched on the way.
    m_session = before;
    QString error;
    // The server registry reconnects only when its server changed or it is closed. The book
    // reconnects only when its database changed or it is closed.
    if (m_dmfm.registry().profile().serverName != beforeServer.serverName
        || !m_dmfm.registry().isOpen())
        ConnectServer(m_dmfm.registry(), beforeServer, QStringLiteral("MSDB"), &error);
    if (m_dmfm.PADOConnetion1().databaseName() != beforeDb || !m_dmfm.PADOConnetion1().isOpen())
        ConnectServer(m_dmfm.PADOConnetion1(), beforeServer, beforeDb, &error);
    // The greeting runs only when every reconnect succeeded. Otherwise the error is shown instead.
    if (!error.isEmpty())
        messages.error(error);
    else
        greetOperator();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // Quitting closes the windows: after maintenance elsewhere there is nothing to ask.
    if (m_closedForMaintenance) {
        event->accept();
        return;
    }
    // Either refusal, to the question or from a window with unsaved edits, keeps the program
    // running.
    if (!messages.ask(QStringLiteral("Are you sure to exit the system?")) || !closeAllWindows()) {
        event->ignore();
        return;
    }
    // The exit is logged only while logged in with an open connection. A failed log write shows a
    // message but does not stop the exit.
    if (m_session.isLoggedIn() && m_dmfm.PADOConnetion1().isOpen()) {
        QString error;
        if (!WriteUserLog(m_dmfm.PADOConnetion1(), m_session.UserName,
                          QStringLiteral("exit system"), &error))
            messages.error(QString::fromLatin1(WriteLogFailedMessage));
    }
    event->accept();
    // The process ends, whatever pop-up is still on the screen (its presence row would keep
    // restores elsewhere waiting).
    endWithoutAsking();
}

} // namespace vorta
