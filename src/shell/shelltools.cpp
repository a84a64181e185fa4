/*
 * Finds outside programs and files for the Help and Tools menus, answering an empty string when
 * there is none.
 */
#include "shell/shelltools.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace vorta {

QString CalculatorProgram()
{
    // The candidates are looked up on the search path in this order, and the first one found wins.
    for (const char *name :
         {"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk", "xcalc"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QString HelpFile(const QString &home)
{
    const QFileInfo file(home + QStringLiteral("/Help/index.html"));
    return file.isFile() ? file.absoluteFilePath() : QString();
}

QString RemoteSupportProgram(const QString &home)
{
    const QFileInfo file(home + QStringLiteral("/Remote/remote-support"));
    // The remote-support program must be a regular, executable file; the help page only needs to
    // be a regular file.
    return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
}

} // namespace vorta
