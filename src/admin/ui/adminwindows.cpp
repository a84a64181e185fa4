#include "admin/ui/adminwindows.h"

#include "admin/ui/TfrmAutoBackUp.h"
#include "admin/ui/TfrmBackUp.h"
#include "admin/ui/TfrmCreateAccount.h"
#include "admin/ui/TfrmDataBaseRestore.h"
#include "admin/ui/TfrmSysTemReset.h"
#include "core/session.h"

#include "forms/formcontext.h"
#include "forms/windowregistry.h"
#include <QFileInfo>

namespace vorta {

// The application folder: the configuration file lives there.
static QString home(const Session &session)
{
    return QFileInfo(session.ConfigFile).absolutePath();
}

void RegisterAdminWindows()
{
    // Reached from the account-book dialog, before any book is open: it works on the
    // registry connection.
    RegisterWindow(QStringLiteral("frmCreateAccount"), [](QWidget *parent, const WindowArgs &) {
        return new TfrmCreateAccount(FormContext::current().dmfm->registry(), parent);
    });
    RegisterWindow(QStringLiteral("frmBackUp"), [](QWidget *parent, const WindowArgs &) {
        const FormContext &c = FormContext::current();
        return new TfrmBackUp(*c.dmfm, *c.session, home(*c.session), parent);
    });
    RegisterWindow(QStringLiteral("frmDataBaseRestore"), [](QWidget *parent, const WindowArgs &) {
        const FormContext &c = FormContext::current();
        return new TfrmDataBaseRestore(*c.dmfm, *c.session, home(*c.session), parent);
    });
    RegisterWindow(QStringLiteral("frmAutoBackUp"), [](QWidget *parent, const WindowArgs &) {
        return new TfrmAutoBackUp(FormContext::current().dmfm->PADOConnetion1(), parent);
    });
    RegisterWindow(QStringLiteral("frmSysTemReset"), [](QWidget *parent, const WindowArgs &) {
        const FormContext &c = FormContext::current();
        return new TfrmSysTemReset(*c.dmfm, *c.session, home(*c.session), parent);
    });
}

} // namespace vorta
