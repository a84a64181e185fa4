#include "masterdata/ui/masterdatawindows.h"

#include "forms/typetree.h"
#include "forms/windowregistry.h"
#include "masterdata/goods.h"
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
    RegisterPartnerWindows();
}

} // namespace vorta
