#pragma once

namespace vorta {

// The operator's home: the navigation window and the desktop, opened at the main window's
// first show and from its "Window" menu.
void RegisterShellWindows();

} // namespace vorta
