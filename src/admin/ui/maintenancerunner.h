#pragma once

#include "admin/presence.h"

#include <QString>

#include <functional>

class QDialog;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace vorta {

struct MessageSink;

// Runs maintenance work (a backup, a restore, a clearing) on a worker thread while the window
// stays responsive: progress goes to bar, and the question about other workstations is asked
// on the window's thread. The work makes its own connections. Returns the failure's message,
// or an empty text when the work succeeded.
using MaintenanceWork
    = std::function<void(const std::function<void(int)> &progress, const AskToCloseOthers &ask)>;
QString RunMaintenance(QWidget *window, QProgressBar *bar, const MessageSink &messages,
                       const MaintenanceWork &work);

// The question asked before other workstations are told to close.
bool AskToCloseWorkstations(const MessageSink &messages, const QList<Workstation> &others);

// The layout the backup and the restore windows share: the book's name, the file with its
// "......." button, the progress bar (hidden until work starts) and the two buttons, ok
// running act and closing the window when it succeeds.
void LayOutFileWindow(QDialog *window, const QString &accountName, const QString &fileCaption,
                      QLineEdit *file, QPushButton *browse, QProgressBar *bar,
                      const QString &okCaption, const std::function<bool()> &act);

// Asks an administrator's password again before destructive maintenance; empty when cancelled.
QString AskAdministratorPassword(QWidget *parent, const QString &userName);

} // namespace vorta
