#pragma once

#include <QList>
#include <QStringList>

namespace vorta {

// One entry of the main window's menu tree, from the menu table built into the program.
struct MenuEntry
{
    QStringList path; // captions from the top menu down to the entry
    QString windowClass; // the window it opens, or the command's handler
    QString moduleNo; // the window's module (its class without the "T"), empty for commands
    QString openRule; // S one instance, M modal, N a new window each time
    QString group; // the top menu
    QString moduleId; // the module's identity in rights; never moves, never given twice
};

const QList<MenuEntry> &MenuTable();

} // namespace vorta
