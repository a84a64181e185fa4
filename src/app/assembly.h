#pragma once

namespace vorta {

class TfrmMain;

// Every window library registers its windows by module, so the menu, the account-book
// dialog and drill-downs find them by name.
void RegisterProgramWindows();
// The main window's hooks into subsystems above the shell.
void WireMainWindow(TfrmMain &window);

} // namespace vorta
