#include "forms/windowregistry.h"

#include <QDialog>

#include <memory>

namespace vorta {

static QHash<QString, WindowFactory> &registry()
{
    static QHash<QString, WindowFactory> windows;
    return windows;
}

void RegisterWindow(const QString &moduleNo, WindowFactory factory)
{
    registry().insert(moduleNo, std::move(factory));
}

WindowFactory FindWindowFactory(const QString &moduleNo)
{
    return registry().value(moduleNo);
}

bool ExecRegisteredDialog(const QString &moduleNo, QWidget *parent, const WindowArgs &args)
{
    const WindowFactory factory = FindWindowFactory(moduleNo);
    if (!factory)
        return false;
    std::unique_ptr<QWidget> window(factory(parent, args));
    auto *dialog = qobject_cast<QDialog *>(window.get());
    if (!dialog)
        return false;
    dialog->exec();
    return true;
}

static DailyBalanceRunner &dailyBalance()
{
    static DailyBalanceRunner runner;
    return runner;
}

void RegisterDailyBalance(DailyBalanceRunner runner)
{
    dailyBalance() = std::move(runner);
}

DailyBalanceRunner FindDailyBalance()
{
    return dailyBalance();
}

} // namespace vorta
