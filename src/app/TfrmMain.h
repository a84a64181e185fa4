#pragma once

#include "core/dmfm.h"
#include "core/session.h"
#include "forms/messagesink.h"

#include <QMainWindow>

class QLabel;
class QMdiArea;

namespace vorta {

// The main window: the frame every other window opens in, its status bar and the session
// commands.
class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    TfrmMain(DMFM &dmfm, Session &session, const QString &home, QWidget *parent = nullptr);

    // Connects, offers the account books and logs in; false when the application must end.
    bool IniMain();
    void IniForm();

    void NXTChangeUeserClick(); // "Change Operator"
    void NXTChangeAccountClick(); // "Change Account-book"

    MessageSink messages;
    QMdiArea *mdiArea() const { return m_mdi; }
    // Opens a menu entry's window by its rule: S one instance, M modal, N a new one each time.
    QWidget *openWindow(const struct MenuEntry &entry);
    QString statusText(int panel) const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void fillStatus(bool trailingBlank = false);
    void pollOfficeMessages();
    void buildMenus();
    void wire(QAction *action, const struct MenuEntry &entry);
    void arrange(Qt::Orientation orientation);
    bool closeAllWindows();

    DMFM &m_dmfm;
    Session &m_session;
    QString m_home;
    QMdiArea *m_mdi;
    QList<QLabel *> m_panels;
    class QTimer *m_officeTimer;
};

} // namespace vorta
