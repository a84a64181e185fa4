#pragma once

#include <QIcon>
#include <QString>

namespace vorta {

// The program's one icon set, chosen here by name: the Breeze theme where the machine has it,
// else the copies of its icons built into the program, so every machine shows the same.
inline constexpr const char *IconTheme = "breeze";

// An icon by its theme name ("list-add"); a null icon for a name the program does not carry.
QIcon ProgramIcon(const QString &name);
// The icon of a window's action ("bAdd", "bSave" …); a null icon when it has none.
QIcon ActionIcon(const QString &actionName);

} // namespace vorta
