/*
 * Builds the backup window and writes a snapshot of the session's book to a .dat file. The
 * constructor proposes a name in home/Backup made of the book's database name and the current
 * time, for example MyBook-20240105-093000.dat. A save dialog may replace that name. The name
 * field, the progress bar and the backUp callback are handed to LayOutFileWindow. backUp checks
 * the name, then runs the work through RunMaintenance on a registry connection it opens on MSDB,
 * and reports the outcome through messages.
 */
#include "admin/ui/TfrmBackUp.h"

#include "admin/bookmaintenance.h"
#include "admin/ui/maintenancerunner.h"
#include "core/dmfm.h"
#include "core/session.h"
#include "platform/privatefiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace vorta {

TfrmBackUp::TfrmBackUp(DMFM &dmfm, const Session &session, const QString &home, QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmBackUp"), parent)
    , messages(MessageSink::boxes(this))
    , m_dmfm(dmfm)
    , m_session(session)
    , m_name(new QLineEdit(this))
    , m_bar(new QProgressBar(this))
{
    setWindowTitle(QStringLiteral("Data Backup"));
    m_name->setObjectName(QStringLiteral("edtBackupName"));
    // The folder the proposed name lies in exists from the first backup on.
    MakePrivateFolder(home + QStringLiteral("/Backup"));
    // A name of its own for every backup: the book and the moment.
    m_name->setText(QDir(home + QStringLiteral("/Backup"))
                        .filePath(QStringLiteral("%1-%2.dat")
                                      .arg(session.DBName,
                                           QDateTime::currentDateTime().toString(
                                               QStringLiteral("yyyyMMdd-HHmmss")))));
    auto *browse = new QPushButton(QStringLiteral("......."), this);
    // The save dialog starts from the current name. A cancelled dialog returns an empty string and
    // leaves the field alone. A name without a .dat ending, in any letter case, gets one appended,
    // so choosing /data/book gives /data/book.dat.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen
            = QFileDialog::getSaveFileName(this, QStringLiteral("save backup file"), m_name->text(),
                                           QStringLiteral("Database Backup Files (*.dat)"));
        if (!chosen.isEmpty())
            m_name->setText(chosen.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive)
                                ? chosen
                                : chosen + QStringLiteral(".dat"));
    });
    LayOutFileWindow(this, session.AccountName, QStringLiteral("Backup Name："), m_name, browse,
                     m_bar, QStringLiteral("Backup"), [this] { return backUp(); });
}

bool TfrmBackUp::backUp()
{
    // Trimmed, so a name made only of spaces counts as empty.
    QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        messages.hint(QStringLiteral("Please input the backup name!"));
        m_name->setFocus();
        return false;
    }
    // A backup is a .dat file, whatever name was typed.
    if (!name.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive)) {
        name += QStringLiteral(".dat");
        // Written back so the field shows exactly the file that will be written.
        m_name->setText(name);
    }
    const QFileInfo file(name);
    // Only the folder has to exist. The file itself may be new, and an existing file is not asked
    // about here.
    if (!file.absoluteDir().exists()) {
        messages.hint(QStringLiteral("The file path you input does not exist!"));
        m_name->setFocus();
        return false;
    }
    // Copied into locals first: the work lambda captures by reference and reads these rather than
    // the registry or the session.
    const ServerProfile profile = m_dmfm.registry().profile();
    const QString dbName = m_session.DBName;
    QString written;
    const QString failure
        = RunMaintenance(this, m_bar, messages,
                         [&](const std::function<void(int)> &progress, const AskToCloseOthers &) {
                             // The work reports 20 before the registry connection is opened and
                             // 100 once BackupAccountBook has returned.
                             progress(20);
                             Connection registry(QStringLiteral("BackupRegistry"));
                             registry.open(profile, QStringLiteral("MSDB"));
                             // BackupAccountBook is given both the target's folder and its full
                             // absolute path.
                             written = BackupAccountBook(registry, dbName, file.absolutePath(),
                                                         file.absoluteFilePath());
                             progress(100);
                         });
    // RunMaintenance returns an empty string when the work succeeded; any other text is the
    // failure, shown after the fixed message.
    if (!failure.isEmpty()) {
        messages.error(QStringLiteral("Account book backup doesn't succeed!,backuping  via Server.")
                       + QLatin1Char('\n') + failure);
        return false;
    }
    messages.hint(QStringLiteral("Account book backup succeed!"));
    return true;
}

} // namespace vorta
