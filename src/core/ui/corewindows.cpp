/*
 * Registers three windows in the window registry by name. The operator list and the system log are
 * built with no arguments. The password window reads the current form context when it opens and
 * takes that context's connection and session.
 */
#include "core/ui/corewindows.h"

#include "core/ui/TfrmChangePasswoed.h"
#include "core/ui/TfrmSystemLog.h"
#include "core/ui/TfrmUserInfo.h"
#include "forms/formcontext.h"
#include "forms/windowregistry.h"

namespace vorta {

void RegisterCoreWindows()
{
    RegisterWindow(QStringLiteral("frmUserInfo"),
                   [](QWidget *, const WindowArgs &) { return new TfrmUserInfo; });
    RegisterWindow(QStringLiteral("frmSystemLog"),
                   [](QWidget *, const WindowArgs &) { return new TfrmSystemLog; });
    RegisterWindow(QStringLiteral("frmChangePasswoed"),
                   [](QWidget *parent, const WindowArgs &) -> QWidget * {
                       FormContext &c = FormContext::current();
                       return new TfrmChangePasswoed(c.dmfm->PADOConnetion1(), *c.session, parent);
                   });
}

} // namespace vorta
