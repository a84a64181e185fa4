/*
 * Registers two windows by name for the window registry; each factory reads the current form
 * context and builds its window only when the session (and, for the desktop, the data module) is
 * set, otherwise it returns null.
 */
#include "shell/ui/shellwindows.h"

#include "core/session.h"
#include "forms/formcontext.h"
#include "forms/windowregistry.h"
#include "shell/ui/TfrmGuidForm.h"
#include "shell/ui/TfrmMainDock.h"

#include <QFileInfo>

namespace vorta {

void RegisterShellWindows()
{
    RegisterWindow(QStringLiteral("frmGuidForm"), [](QWidget *parent, const WindowArgs &) {
        const FormContext &c = FormContext::current();
        // The navigation window is given the folder that holds the session's config file.
        return c.session ? new TfrmGuidForm(QFileInfo(c.session->ConfigFile).absolutePath(), parent)
                         : nullptr;
    });
    RegisterWindow(QStringLiteral("frmMainDock"), [](QWidget *parent, const WindowArgs &) {
        const FormContext &c = FormContext::current();
        return c.session && c.dmfm ? new TfrmMainDock(c.dmfm->PADOConnetion1(), *c.session, parent)
                                   : nullptr;
    });
}

} // namespace vorta
