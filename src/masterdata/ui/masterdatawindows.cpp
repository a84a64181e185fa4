/*
 * Registers, under each module name, a factory that builds that module's window. The goods and
 * brand factories ignore the parent they are given. The import wizard is built on the dmfm
 * connection and the session of the current form context. Last, it hands on to the registration of
 * the partner windows.
 */
#include "masterdata/ui/masterdatawindows.h"

#include "forms/formcontext.h"
#include "forms/typetree.h"
#include "forms/windowregistry.h"
#include "masterdata/goods.h"
#include "masterdata/ui/TfrmImportBaseInfo.h"
#include "masterdata/ui/goodsui.h"
#include "masterdata/ui/organui.h"
#include "masterdata/ui/partnersui.h"

namespace vorta {

void RegisterMasterDataWindows()
{
    RegisterWindow(QStringLiteral("frmGoodsInfo"),
                   [](QWidget *, const WindowArgs &) { return NewGoodsInfo(); });
    RegisterWindow(QStringLiteral("frmBrandInfo"),
                   [](QWidget *, const WindowArgs &) { return NewBrandInfo(); });
    RegisterWindow(QStringLiteral("frmGoodsType"), [](QWidget *parent, const WindowArgs &) {
        return new TfrmTypeBase(QStringLiteral("frmGoodsType"), QStringLiteral("Goods Type"),
                                GoodsTypeTable(), false, parent);
    });
    RegisterWindow(QStringLiteral("frmOrgan"),
                   [](QWidget *parent, const WindowArgs &) { return new TfrmOrgan(parent); });
    // Reads the form context when the window is made, not when it is registered, so it gets
    // whichever connection and session are current at that moment.
    RegisterWindow(QStringLiteral("frmImportBaseInfo"), [](QWidget *parent, const WindowArgs &) {
        const FormContext &c = FormContext::current();
        return new TfrmImportBaseInfo(c.dmfm->PADOConnetion1(), *c.session, parent);
    });
    RegisterPartnerWindows();
}

} // namespace vorta
