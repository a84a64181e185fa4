/*
 * This file connects the window libraries to the program. It registers each library's windows by
 * module name, then gives the main window its office-message poll and a book watch from
 * MakeBookWatch. main calls both before IniMain.
 */
#include "app/assembly.h"

#include "admin/ui/adminwindows.h"
#include "admin/ui/bookwatch.h"
#include "bills/purchase_sales/ui/TfrmCKJHOrder.h"
#include "core/ui/corewindows.h"
#include "masterdata/ui/masterdatawindows.h"
#include "office/ui/TfrmOARec.h"
#include "reports/ui/reportwindows.h"
#include "shell/ui/TfrmMain.h"
#include "shell/ui/shellwindows.h"

namespace vorta {

void RegisterProgramWindows()
{
    RegisterCoreWindows();
    RegisterReportsWindows();
    RegisterMasterDataWindows();
    RegisterPurchaseSalesWindows();
    RegisterAdminWindows();
    RegisterShellWindows();
}

void WireMainWindow(TfrmMain &window)
{
    window.setOfficeMessagePoll(ShowUnreadOfficeMessages);
    window.setBookWatch(MakeBookWatch());
}

} // namespace vorta
