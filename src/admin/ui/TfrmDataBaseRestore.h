#pragma once

#include "forms/TfrmRootDialog.h"
#include "forms/messagesink.h"

#include <functional>

class QLineEdit;
class QProgressBar;

namespace vorta {

class DMFM;
struct Session;

// "Data Restore": the open book replaced by a snapshot, after the administrator's password,
// the other workstations' consent and a backup of the book as it is.
class TfrmDataBaseRestore : public TfrmRootDialog
{
    Q_OBJECT
public:
    TfrmDataBaseRestore(DMFM &dmfm, Session &session, const QString &home,
                        QWidget *parent = nullptr);
    MessageSink messages;
    QLineEdit *restoreName() const { return m_name; }
    // Asks the administrator's password; tests answer it.
    std::function<QString()> askPassword;
    // Called after a successful restore: the program ends (the book it holds is gone).
    std::function<void()> restored;
    bool restore();

private:
    DMFM &m_dmfm;
    Session &m_session;
    QString m_home;
    QLineEdit *m_name;
    QProgressBar *m_bar;
};

} // namespace vorta
