#pragma once

#include "forms/TfrmRootDialog.h"
#include "forms/messagesink.h"

class QLineEdit;
class QProgressBar;

namespace vorta {

class DMFM;
struct Session;

// "Data Backup": a snapshot of the open book, named as the operator chooses (".dat").
class TfrmBackUp : public TfrmRootDialog
{
    Q_OBJECT
public:
    TfrmBackUp(DMFM &dmfm, const Session &session, const QString &home, QWidget *parent = nullptr);
    MessageSink messages;
    QLineEdit *backupName() const { return m_name; }
    // "Backup": true when the snapshot was written.
    bool backUp();

private:
    DMFM &m_dmfm;
    const Session &m_session;
    QLineEdit *m_name;
    QProgressBar *m_bar;
};

} // namespace vorta
