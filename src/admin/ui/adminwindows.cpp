#include "admin/ui/adminwindows.h"

#include "admin/ui/TfrmCreateAccount.h"
#include "forms/formcontext.h"
#include "forms/windowregistry.h"

namespace vorta {

void RegisterAdminWindows()
{
    // Reached from the account-book dialog, before any book is open: it works on the
    // registry connection.
    RegisterWindow(QStringLiteral("frmCreateAccount"), [](QWidget *parent, const WindowArgs &) {
        return new TfrmCreateAccount(FormContext::current().dmfm->registry(), parent);
    });
}

} // namespace vorta
