/*
 * Builds the restore window and replaces the session's book with a chosen snapshot. restore asks
 * for confirmation, checks the path, checks that the file is a snapshot and asks for the
 * administrator password. It then closes the workstation's own book connection and runs
 * RestoreAccountBook on a fresh registry connection through RunMaintenance, which supplies
 * progress and the ask-to-close-others callback. On failure the book connection is reopened; on
 * success restored runs. askPassword and restored are public std::function members given defaults
 * here, so they can be replaced after construction.
 */
#include "admin/ui/TfrmDataBaseRestore.h"

#include "admin/bookmaintenance.h"
#include "admin/maintenanceerror.h"
#include "admin/ui/bookwatch.h"
#include "admin/ui/maintenancerunner.h"
#include "core/dmfm.h"
#include "core/session.h"
#include "shell/ui/TfrmMain.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace vorta {

TfrmDataBaseRestore::TfrmDataBaseRestore(DMFM &dmfm, Session &session, const QString &home,
                                         QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmDataBaseRestore"), parent)
    , messages(MessageSink::boxes(this))
    , m_dmfm(dmfm)
    , m_session(session)
    , m_home(home)
    , m_name(new QLineEdit(this))
    , m_bar(new QProgressBar(this))
{
    setWindowTitle(QStringLiteral("Data Restore"));
    // An empty answer, such as a cancelled prompt, makes restore stop without touching the book.
    askPassword = [this] {
        return AskAdministratorPassword(this, m_session.UserName);
    };
    restored = [] {
        // The book this workstation had open is gone: it ends, and asks nothing more.
        EndWorkstationWithoutAsking();
    };
    m_name->setObjectName(QStringLiteral("edtRestoreName"));
    auto *browse = new QPushButton(QStringLiteral("......."), this);
    connect(browse, &QPushButton::clicked, this, [this] {
        // The open dialog starts in home/Backup, where TfrmBackUp proposes its names.
        const QString chosen = QFileDialog::getOpenFileName(
            this, QStringLiteral("Open backup Files"), m_home + QStringLiteral("/Backup"),
            QStringLiteral("Database Backup Files(*.dat)"));
        if (!chosen.isEmpty())
            m_name->setText(chosen);
    });
    LayOutFileWindow(this, session.AccountName, QStringLiteral("Restore name:"), m_name, browse,
                     m_bar, QStringLiteral("Restore"), [this] { return restore(); });
}

bool TfrmDataBaseRestore::restore()
{
    // Confirmation comes before every check, so declining does nothing at all.
    if (!messages.ask(QStringLiteral("Warning:Make sure weather you want to renew or not,because "
                                     "the renewed data\r Are you sure to restore?")))
        return false;
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        messages.hint(QStringLiteral("Please input the backup name!"));
        return false;
    }
    // Only the folder is tested here; whether the file is a real snapshot is left to
    // CheckSnapshot.
    if (!QFileInfo(name).absoluteDir().exists()) {
        messages.hint(QStringLiteral("The file path you input does not exist!"));
        return false;
    }
    // A file that is no backup is said to be one, alone: nobody's use of the book is at fault.
    try {
        CheckSnapshot(name);
    } catch (const MaintenanceRefused &e) {
        messages.error(e.text);
        return false;
    }
    const QString password = askPassword();
    if (password.isEmpty())
        return false;
    // Filled once outside the work. Inside, a copy receives the progress and ask callbacks that
    // RunMaintenance hands in.
    RestoreRequest r;
    r.snapshot = name;
    r.backupFolder = m_home + QStringLiteral("/Backup");
    r.adminName = m_session.UserName;
    r.adminPassword = password;
    r.selfStationId = CurrentStationId();
    const ServerProfile profile = m_dmfm.registry().profile();
    const QString dbName = m_session.DBName;
    // The book goes away under this workstation's own connection too.
    m_dmfm.PADOConnetion1().close();
    // An empty result means the restore succeeded; any other text is the failure shown below.
    const QString failure = RunMaintenance(
        this, m_bar, messages,
        [&](const std::function<void(int)> &progress, const AskToCloseOthers &ask) {
            Connection registry(QStringLiteral("RestoreRegistry"));
            registry.open(profile, QStringLiteral("MSDB"));
            RestoreRequest request = r;
            request.askCloseOthers = ask;
            request.progress = progress;
            RestoreAccountBook(registry, dbName, request);
        });
    if (!failure.isEmpty()) {
        try {
            // Reopened so the workstation keeps its book after a failed restore. A failed reopen
            // is reported as well as the restore failure.
            m_dmfm.PADOConnetion1().open(profile, dbName);
        } catch (const DbError &e) {
            messages.error(e.message());
        }
        messages.error(QStringLiteral("Account book restored unsuccessfully! Please make sure no "
                                      "one is using the account book.")
                       + QLatin1Char('\n') + failure);
        return false;
    }
    messages.hint(QStringLiteral("Account book restored successfully!Exit the system after "
                                 "restoring account book, and then enter again!"));
    // Checked because the member can be replaced by an empty function after construction.
    if (restored)
        restored();
    return true;
}

} // namespace vorta
