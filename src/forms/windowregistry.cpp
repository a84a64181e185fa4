/*
 * Keeps process-wide tables in function-local statics: window factories by module number, an
 * optional opener installed by the main window, and the daily-balance runner. Registering replaces
 * an earlier entry of the same module, and looking up an unknown module gives an empty function.
 */
#include "forms/windowregistry.h"

#include <QApplication>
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
    // The unique_ptr deletes the window after exec returns, and also when the window turns out not
    // to be a dialog.
    std::unique_ptr<QWidget> window(factory(parent, args));
    auto *dialog = qobject_cast<QDialog *>(window.get());
    if (!dialog)
        return false;
    dialog->exec();
    return true;
}

static WindowOpener &opener()
{
    static WindowOpener open;
    return open;
}

void SetWindowOpener(WindowOpener open)
{
    opener() = std::move(open);
}

QWidget *OpenRegisteredWindow(const QString &moduleNo, const WindowArgs &args, bool replace)
{
    // An installed opener takes over completely: neither the factory lookup nor the replace step
    // below runs.
    if (opener())
        return opener()(moduleNo, args, replace);
    const WindowFactory factory = FindWindowFactory(moduleNo);
    if (!factory)
        return nullptr;
    // Only visible top-level windows whose object name equals the module number are closed.
    if (replace)
        for (QWidget *open : QApplication::topLevelWidgets())
            if (open->objectName() == moduleNo && open->isVisible())
                open->close();
    QWidget *window = factory(nullptr, args);
    // No owner holds the window, so it deletes itself when closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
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
