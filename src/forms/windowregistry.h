#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <functional>

class QWidget;

namespace vorta {

// What a window is opened with besides its parent: a bill number to show, a condition and its
// explanation (a drill-down hands its condition to the window it opens). Keys are the names
// below; a window reads the ones it understands.
using WindowArgs = QVariantMap;
inline constexpr const char *ArgBillNo = "BillNo";
inline constexpr const char *ArgCondition = "Condition";
inline constexpr const char *ArgExplain = "Explain";
// The account-book dialog opens on making a new book, not on the open book's options.
inline constexpr const char *ArgNewBook = "NewBook";

// The windows the menu and other windows can open, by module. Each window library registers
// its own; menu entries of modules nobody registered stay disabled.
using WindowFactory = std::function<QWidget *(QWidget *parent, const WindowArgs &args)>;

void RegisterWindow(const QString &moduleNo, WindowFactory factory);
WindowFactory FindWindowFactory(const QString &moduleNo);
// A registered window as a modal dialog, for windows that open another subsystem's dialog.
// False when no window of the module is registered or it is not a dialog.
bool ExecRegisteredDialog(const QString &moduleNo, QWidget *parent, const WindowArgs &args = {});

// Opens a registered window as the main window places its windows, closing an open one of
// the same module first when `replace` is set (a drill-down shows the row it came from, never
// an older one). Without a main window (tests, tools) the window opens on its own. Returns
// the window, or null when the module has no window.
using WindowOpener
    = std::function<QWidget *(const QString &moduleNo, const WindowArgs &args, bool replace)>;
void SetWindowOpener(WindowOpener opener);
QWidget *OpenRegisteredWindow(const QString &moduleNo, const WindowArgs &args = {},
                              bool replace = true);

// The front-desk daily balance as the main window's schedule runs it: unattended, without
// its window. Nothing is scheduled until the retail back office registers it.
using DailyBalanceRunner = std::function<void()>;
void RegisterDailyBalance(DailyBalanceRunner runner);
DailyBalanceRunner FindDailyBalance();

} // namespace vorta
