#include "admin/ui/adminwindows.h"

#include "admin/ui/TfrmAutoBackUp.h"
#include "admin/ui/TfrmBackUp.h"
#include "admin/ui/TfrmCreateAccount.h"
#include "admin/ui/TfrmCreateUpgrade.h"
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
    // Reached from the account-book dialog to make a book (on the registry connection), and
    // from the menu for the open book's options.
    RegisterWindow(QStringLiteral("frmCreateAccount"), [](QWidget *parent, const WindowArgs &args) {
        const FormContext &c = FormContext::current();
        auto *w = new TfrmCreateAccount(c.dmfm->registry(), parent);
        // From the menu, with a book open: that book's options.
        if (!args.value(QLatin1String(ArgNewBook)).toBool() && c.session && c.session->isLoggedIn()
            && c.dmfm->PADOConnetion1().isOpen())
            w->editOptionsWhenShown(c.dmfm->PADOConnetion1(), *c.session);
        return w;
    });
    RegisterWindow(QStringLiteral("frmCreateUpgrade"), [](QWidget *parent, const WindowArgs &) {
        return new TfrmCreateUpgrade(parent);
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
