/*
 * The dialog empties the open account book, keeping only what the operator ticks. clear() passes
 * three checks first: the operator must be a system user, must confirm, and must give the
 * administrator password again. The options, a backup folder under the home path and this
 * workstation's presence id then go into a ClearRequest. RunMaintenance hands that request to
 * ClearAccountBook on a worker thread, which opens its own connections to MSDB and to the book. On
 * success the clearing is logged on the main book connection, and a new organisation code is
 * ensured when the result says the old one was cleared.
 */
#include "admin/ui/TfrmSysTemReset.h"

#include "admin/bookreset.h"
#include "admin/ui/bookwatch.h"
#include "admin/ui/maintenancerunner.h"
#include "core/dmfm.h"
#include "core/session.h"
#include "core/userlog.h"
#include "shell/accountbook.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorta {

TfrmSysTemReset::TfrmSysTemReset(DMFM &dmfm, Session &session, const QString &home, QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmSysTemReset"), parent)
    , messages(MessageSink::boxes(this))
    , chkKeepBase(new QCheckBox(QStringLiteral("Save basic data"), this))
    , chkKeepFirst(new QCheckBox(QStringLiteral("Save beginning data"), this))
    , chkKeepUser(new QCheckBox(QStringLiteral("Save operator data"), this))
    , m_dmfm(dmfm)
    , m_session(session)
    , m_home(home)
    , m_bar(new QProgressBar(this))
{
    setWindowTitle(QStringLiteral("Account-book clearing"));
    // clear() asks for the password through whatever this member holds. By default that is the
    // prompt for the logged-in user's name, and an empty answer means cancelled.
    askPassword = [this] {
        return AskAdministratorPassword(this, m_session.UserName);
    };
    // Beginning data can be kept only together with basic data, so the box starts disabled until
    // optionClicked sees basic data ticked.
    chkKeepFirst->setEnabled(false);
    // Clicking either box re-derives the beginning-data box from the basic-data box. The clicked
    // signal comes from the user's clicks only, not from setChecked.
    connect(chkKeepBase, &QCheckBox::clicked, this, &TfrmSysTemReset::optionClicked);
    connect(chkKeepUser, &QCheckBox::clicked, this, &TfrmSysTemReset::optionClicked);
    auto *layout = new QVBoxLayout(this);
    auto *warning = new QLabel(
        QStringLiteral("Warning:\n(1)All the data will be canceled by the account-clearing!\n"
                       "(2)Backuping data before clearing data!\n"
                       "(3)Make sure that no one use this Account-book \n"
                       "(4)Save beginning data comprises beginning receivable, \n"
                       "beginning payable,input Beginning Stock\nbefore clearing data"),
        this);
    warning->setStyleSheet(QStringLiteral("color: red"));
    layout->addWidget(warning);
    auto *options = new QGroupBox(QStringLiteral("Save options"), this);
    auto *optionsLayout = new QVBoxLayout(options);
    optionsLayout->addWidget(chkKeepBase);
    optionsLayout->addWidget(chkKeepFirst);
    optionsLayout->addWidget(chkKeepUser);
    layout->addWidget(options);
    // The bar shows percentages and stays hidden until RunMaintenance shows it while work runs.
    m_bar->setRange(0, 100);
    m_bar->hide();
    layout->addWidget(m_bar);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // The dialog closes only when clear() reports success. A refusal, a cancelled prompt or a
    // failure leaves it open for another try.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (clear())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

void TfrmSysTemReset::optionClicked()
{
    // Beginning data follows basic data in both availability and state: ticking basic data enables
    // and ticks it, and unticking basic data unticks and disables it.
    chkKeepFirst->setEnabled(chkKeepBase->isChecked());
    chkKeepFirst->setChecked(chkKeepBase->isChecked());
}

bool TfrmSysTemReset::clear()
{
    // The main window's book connection is used for the rights check and the log line. The
    // clearing itself runs on connections the worker opens.
    Connection &book = m_dmfm.PADOConnetion1();
    if (!IsSystemUser(book, m_session.UserCode)) {
        messages.hint(QStringLiteral("Only the system administrator can use the function!"));
        return false;
    }
    if (!messages.ask(QStringLiteral("Account book-canceling will delete all the data of the "
                                     "account book. Are you sure to clear the account book?")))
        return false;
    // An empty text stops the clearing silently, whether the prompt was cancelled or confirmed
    // with nothing typed.
    const QString password = askPassword();
    if (password.isEmpty())
        return false;
    ClearRequest r;
    // The three options are read here on the GUI thread, before the work moves to the worker. For
    // example, a home of "/srv/app" gives the backup folder "/srv/app/Backup".
    r.options = {chkKeepBase->isChecked(), chkKeepFirst->isChecked(), chkKeepUser->isChecked()};
    r.adminName = m_session.UserName;
    r.adminPassword = password;
    r.backupFolder = m_home + QStringLiteral("/Backup");
    // This is the workstation's own presence row, so the clearing does not wait for this station
    // itself. It is empty before the book watch has looked once.
    r.selfStationId = CurrentStationId();
    // The profile and the book name are copied into locals first, so the worker reads plain values
    // rather than the registry or the session.
    const ServerProfile profile = m_dmfm.registry().profile();
    const QString dbName = m_session.DBName;
    ClearResult result;
    // RunMaintenance returns only after the worker has finished. That is why the by-reference
    // capture of r, profile, dbName and result stays valid.
    const QString failure = RunMaintenance(
        this, m_bar, messages,
        [&](const std::function<void(int)> &progress, const AskToCloseOthers &ask) {
            Connection registry(QStringLiteral("ClearRegistry"));
            registry.open(profile, QStringLiteral("MSDB"));
            Connection own(QStringLiteral("ClearBook"));
            own.open(profile, dbName);
            // Each run copies the request and adds the two callbacks RunMaintenance supplies: the
            // question about other stations and the progress report.
            ClearRequest request = r;
            request.askCloseOthers = ask;
            request.progress = progress;
            result = ClearAccountBook(registry, own, dbName, request);
        });
    // A non-empty text is the message of an exception RunMaintenance caught from the work. Nothing
    // is logged in that case.
    if (!failure.isEmpty()) {
        messages.error(QStringLiteral("Clearing date  has failed! Reason：") + failure);
        return false;
    }
    // The log line goes on the main connection, after the worker has ended.
    WriteUserLog(book, m_session.UserName, QStringLiteral("Account-book clearing"));
    if (result.organCodeCleared) {
        // A new organisation code for the emptied book, as at a first login.
        m_session.OrgDptNo.clear();
        // A failure here is only reported: the book is already cleared, so clear() still returns
        // true.
        try {
            EnsureOrganCode(book, m_dmfm.registry(), m_session);
        } catch (const DbError &e) {
            messages.error(e.message());
        }
    }
    messages.hint(QStringLiteral("Clearing date succeeds!"));
    return true;
}

} // namespace vorta
