#pragma once

#include <QString>

namespace vorta {

// Outside programs and files the Help and Tools menus hand over to. Each answers an empty
// string when there is nothing to start, so the menu can say so instead of failing.

// The desktop's calculator, the first one installed of the usual ones.
QString CalculatorProgram();
// The help pages kept in the application folder: Help/index.html.
QString HelpFile(const QString &home);
// The remote-support program kept in the application folder: Remote/remote-support, when
// it is executable.
QString RemoteSupportProgram(const QString &home);

} // namespace vorta
