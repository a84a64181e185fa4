/*
 * Maps names to icons. ProgramIcon looks a name up in the icon theme and falls back to the SVG
 * copy in the resources. ActionIcon first turns a window action's object name into a theme name
 * through a fixed table, then goes through ProgramIcon.
 */
#include "forms/icons.h"

#include <QFile>
#include <QHash>

namespace vorta {

QIcon ProgramIcon(const QString &name)
{
    // The theme name is set only once, on the first call, through a function-local static.
    static const bool themed = [] {
        QIcon::setThemeName(QLatin1String(IconTheme));
        return true;
    }();
    Q_UNUSED(themed)
    const QString builtIn = QStringLiteral(":/icons/%1.svg").arg(name);
    // When there is no built-in copy the fallback is null, so fromTheme gives a null icon if the
    // theme lacks the name as well.
    const QIcon fallback = QFile::exists(builtIn) ? QIcon(builtIn) : QIcon();
    return QIcon::fromTheme(name, fallback);
}

QIcon ActionIcon(const QString &actionName)
{
    // bExport and bExcel share one icon. An action name missing from this table maps to an empty
    // string.
    static const QHash<QString, QString> names = {
        {QStringLiteral("bAdd"), QStringLiteral("list-add")},
        {QStringLiteral("bEdit"), QStringLiteral("document-edit")},
        {QStringLiteral("bDeleteLine"), QStringLiteral("edit-table-delete-row")},
        {QStringLiteral("bDeleteOrder"), QStringLiteral("edit-delete")},
        {QStringLiteral("bSave"), QStringLiteral("document-save")},
        {QStringLiteral("bCancel"), QStringLiteral("dialog-cancel")},
        {QStringLiteral("bPrint"), QStringLiteral("document-print")},
        {QStringLiteral("bExport"), QStringLiteral("document-export")},
        {QStringLiteral("bExcel"), QStringLiteral("document-export")},
        {QStringLiteral("bRed"), QStringLiteral("edit-clear")},
        {QStringLiteral("bCheck"), QStringLiteral("dialog-ok-apply")},
        {QStringLiteral("bUnCheck"), QStringLiteral("edit-undo")},
        {QStringLiteral("bQuit"), QStringLiteral("application-exit")},
        {QStringLiteral("bQuery"), QStringLiteral("edit-find")},
        {QStringLiteral("bCopy"), QStringLiteral("edit-copy")},
        {QStringLiteral("bFirOrder"), QStringLiteral("go-first")},
        {QStringLiteral("bLastOrder"), QStringLiteral("go-last")},
        {QStringLiteral("bPreOrder"), QStringLiteral("go-previous")},
        {QStringLiteral("bNextOrder"), QStringLiteral("go-next")},
    };
    const QString name = names.value(actionName);
    // An unknown action gets a null icon without the theme being consulted.
    return name.isEmpty() ? QIcon() : ProgramIcon(name);
}

} // namespace vorta
