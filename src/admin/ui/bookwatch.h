#pragma once

#include "shell/ui/TfrmMain.h"

namespace vorta {

// The main window's book watch: this workstation's presence in the book (so a restore or a
// clearing elsewhere can ask it to close) and the scheduled backup, taken on a worker thread
// with its own connections when a slot is due.
TfrmMain::BookWatch MakeBookWatch();
// The presence row of this workstation, for maintenance that must not wait for itself; empty
// before the first look.
QString CurrentStationId();

} // namespace vorta
