#pragma once

#include <QHash>
#include <QString>
#include <functional>

class QWidget;

namespace vorta {

// The windows the menu can open, by module. A window becomes reachable from the menu by
// registering here; menu entries of modules nobody registered stay disabled.
using WindowFactory = std::function<QWidget *(QWidget *parent)>;

void RegisterWindow(const QString &moduleNo, WindowFactory factory);
WindowFactory FindWindowFactory(const QString &moduleNo);
// The front-desk daily balance as the main window's schedule runs it: unattended, without
// its window. Nothing is scheduled until the retail back office registers it.
using DailyBalanceRunner = std::function<void()>;
void RegisterDailyBalance(DailyBalanceRunner runner);
DailyBalanceRunner FindDailyBalance();

// The shell's own windows.
void RegisterShellWindows();

} // namespace vorta
