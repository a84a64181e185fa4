#pragma once

#include "forms/TfrmRootDialog.h"
#include "forms/messagesink.h"

#include <functional>

class QCheckBox;
class QProgressBar;

namespace vorta {

class DMFM;
struct Session;

// "Account-book clearing": the book emptied, keeping what the operator ticks.
class TfrmSysTemReset : public TfrmRootDialog
{
    Q_OBJECT
public:
    TfrmSysTemReset(DMFM &dmfm, Session &session, const QString &home, QWidget *parent = nullptr);
    MessageSink messages;
    QCheckBox *chkKeepBase;
    QCheckBox *chkKeepFirst;
    QCheckBox *chkKeepUser;
    std::function<QString()> askPassword;
    // "OK": true when the book was cleared.
    bool clear();

private:
    void optionClicked();

    DMFM &m_dmfm;
    Session &m_session;
    QString m_home;
    QProgressBar *m_bar;
};

} // namespace vorta
