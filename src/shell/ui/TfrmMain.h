#pragma once

#include "core/autobalance.h"
#include "core/dmfm.h"
#include "core/session.h"
#include "forms/messagesink.h"

#include "forms/windowregistry.h"

#include <QMainWindow>

#include <functional>

class QLabel;
class QMdiArea;
class QMenu;
class QTimer;
class QToolButton;

namespace vorta {

// The main window: the frame every other window opens in, its status bar and the session
// commands.
class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    TfrmMain(DMFM &dmfm, Session &session, const QString &home, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Connects, offers the account books and logs in; false when the application must end.
    bool IniMain();
    void IniForm();
    // Shows the menu entries the account book uses: "OA Message" only with office messages.
    void VersionPrc();
    // One tick of the unattended daily balance's schedule.
    void autoBalanceTick(const QDateTime &now);

    void NXTChangeUeserClick(); // "Change Operator"
    void NXTChangeAccountClick(); // "Change Account-book"

    MessageSink messages;
    QMdiArea *mdiArea() const { return m_mdi; }
    // Opens a menu entry's window by its rule: S one instance, M modal, N a new one each time.
    QWidget *openWindow(const struct MenuEntry &entry);
    // A registered window opened by another window (a drill-down), with what it is handed.
    QWidget *openRegistered(const QString &moduleNo, const WindowArgs &args, bool replace);
    QString statusText(int panel) const;
    // After an upgrade at the login (TfrmUseAccount::Loginflag 2 or 3): its message, and
    // true, since the program must start again. False for any other outcome.
    bool endAfterUpgrade(int loginflag);

    // Shows the operator's unread office messages. The office library provides it and the
    // program wires it in; unset, no messages are polled.
    using OfficeMessagePoll = std::function<void(Connection &book, const QString &userNo)>;
    void setOfficeMessagePoll(OfficeMessagePoll poll);
    // Work that runs every few seconds while a book is open, wired in by the program: the
    // workstation's presence in the book and the scheduled backup. It answers a reason when
    // this workstation must close because another one restores or clears the book.
    using BookWatch = std::function<QString(DMFM &dmfm, const Session &session)>;
    void setBookWatch(BookWatch watch);
    // Closes every window and the book, says why, and ends the program.
    void closeForMaintenance(const QString &reason);
    // Ends the program without asking: the book was restored, upgraded or replaced under this
    // workstation, and nothing it holds is worth keeping it running for.
    void endWithoutAsking();
    // Closes the pop-ups shown to the operator logged in (office messages): the next operator
    // does not read them.
    static void closeOperatorPopUps();
    // How the program ends after that; tests keep it running.
    std::function<void()> endProgram;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Opens the navigation window and, for an operator who may see it, the desktop.
    void greetOperator();

private:
    void fillStatus(bool trailingBlank = false);
    void pollOfficeMessages();
    void buildMenus();
    void wire(QAction *action, const struct MenuEntry &entry);
    void arrange(Qt::Orientation orientation);
    void setTabbed(bool tabbed);
    void closeNavigation();
    void openByModule(const QString &moduleNo);
    void applyBookOptions();
    bool closeAllWindows();

    DMFM &m_dmfm;
    Session &m_session;
    QString m_home;
    QMdiArea *m_mdi;
    QList<QLabel *> m_panels;
    QTimer *m_officeTimer;
    OfficeMessagePoll m_officePoll;
    QTimer *m_autoTimer;
    QTimer *m_watchTimer;
    bool m_closedForMaintenance = false; // the book is gone: the program ends without asking
    BookWatch m_watch;
    AutoBalanceClock m_autoClock;
    QMenu *m_oaMenu = nullptr;
    QToolButton *m_classicButton;
    bool m_shown = false;
};

// The main window of this program ends without asking (after a restore made here); without
// one, the application quits.
void EndWorkstationWithoutAsking();

} // namespace vorta
