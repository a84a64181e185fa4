#pragma once

#include "core/dmfm.h"
#include "core/session.h"

#include <QApplication>

namespace vorta {

// The application object. An error no window handled ends here: a lost connection is
// opened again once (on the session's book), anything else is shown.
class VortaApplication : public QApplication
{
    Q_OBJECT
public:
    VortaApplication(int &argc, char **argv);
    void setSession(DMFM *dmfm, Session *session);
    bool notify(QObject *receiver, QEvent *event) override;

    // Whether the business connection still answers, or could be opened again.
    static bool reconnect(DMFM &dmfm, const Session &session);

private:
    void handle(const QString &text, bool databaseError);

    DMFM *m_dmfm = nullptr;
    Session *m_session = nullptr;
    bool m_handling = false;
};

} // namespace vorta
