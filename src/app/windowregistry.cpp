/*
 * The file keeps a process-wide table from module name to window factory, plus one slot for the
 * unattended daily balance runner. Both live in function-local statics, which are created on first
 * use. Registering a module again replaces its earlier factory. Looking up an unregistered module
 * returns an empty function, which callers must test before calling. RegisterShellWindows adds the
 * shell's own windows to the table.
 */
#include "windowregistry.h"

#include "TfrmChangePasswoed.h"
#include "TfrmSystemLog.h"
#include "TfrmUserInfo.h"
#include "core/dmfm.h"
#include "core/session.h"
#include "forms/formcontext.h"
#include "masterdataui/goodsui.h"
#include "masterdataui/organui.h"
#include "masterdataui/typetree.h"

namespace vorta {

static QHash<QString, WindowFactory> &registry()
{
    static QHash<QString, WindowFactory> windows;
    return windows;
}

void RegisterWindow(const QString &moduleNo, WindowFactory factory)
{
    // QHash::insert replaces any factory already stored under the same name.
    registry().insert(moduleNo, std::move(factory));
}

WindowFactory FindWindowFactory(const QString &moduleNo)
{
    // value() returns a default-constructed, empty function when the module was never registered.
    return registry().value(moduleNo);
}

static DailyBalanceRunner &dailyBalance()
{
    static DailyBalanceRunner runner;
    return runner;
}

void RegisterDailyBalance(DailyBalanceRunner runner)
{
    // Only one runner is kept: a later registration replaces the earlier one.
    dailyBalance() = std::move(runner);
}

DailyBalanceRunner FindDailyBalance()
{
    return dailyBalance();
}

void RegisterShellWindows()
{
    // Base data.
    RegisterWindow(QStringLiteral("frmGoodsInfo"), [](QWidget *) { return NewGoodsInfo(); });
    RegisterWindow(QStringLiteral("frmBrandInfo"), [](QWidget *) { return NewBrandInfo(); });
    RegisterWindow(QStringLiteral("frmGoodsType"), [](QWidget *parent) {
        return new TfrmTypeBase(QStringLiteral("frmGoodsType"), QStringLiteral("Goods Type"),
                                GoodsTypeTable(), false, parent);
    });
    RegisterWindow(QStringLiteral("frmOrgan"),
                   [](QWidget *parent) { return new TfrmOrgan(parent); });
    RegisterWindow(QStringLiteral("frmUserInfo"), [](QWidget *) { return new TfrmUserInfo; });
    RegisterWindow(QStringLiteral("frmSystemLog"), [](QWidget *) { return new TfrmSystemLog; });
    // The form context is read when the window is opened, not when it is registered, so it
    // reflects the session at that moment.
    RegisterWindow(QStringLiteral("frmChangePasswoed"), [](QWidget *parent) -> QWidget * {
        FormContext &c = FormContext::current();
        return new TfrmChangePasswoed(c.dmfm->PADOConnetion1(), *c.session, parent);
    });
}

} // namespace vorta
