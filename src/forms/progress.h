#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace vorta {

// Runs work on a worker thread while a progress window shows over parent; the window's thread
// keeps handling events meanwhile. The work makes its own connections: connections belong
// to the thread that made them. Returns the failure's text, empty when the work succeeded.
QString RunWithProgress(QWidget *parent, const std::function<void()> &work);

} // namespace vorta
