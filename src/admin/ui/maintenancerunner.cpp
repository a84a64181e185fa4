/*
 * The file holds helpers shared by the backup, restore and clearing windows. RunMaintenance runs
 * the given work on a QThread while the caller waits in a local QEventLoop with the window
 * disabled. Progress is posted to the bar on its own thread. The question about other workstations
 * is asked on the window's thread through a blocking queued call, so the worker waits for the
 * answer. The three caught exception kinds come back as message text.
 */
#include "admin/ui/maintenancerunner.h"

#include "admin/maintenanceerror.h"
#include "forms/messagesink.h"
#include "platform/dberror.h"

#include <QDialog>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

namespace vorta {

bool AskToCloseWorkstations(const MessageSink &messages, const QList<Workstation> &others)
{
    return messages.ask(
        QStringLiteral("Others are using this account-book,you have to disconnet it "
                       "when restore the databse.\n%1\nAre you sure to disconnt "
                       "it?")
            .arg(DescribeWorkstations(others)));
}

void LayOutFileWindow(QDialog *window, const QString &accountName, const QString &fileCaption,
                      QLineEdit *file, QPushButton *browse, QProgressBar *bar,
                      const QString &okCaption, const std::function<bool()> &act)
{
    auto *ok = new QPushButton(okCaption, window);
    auto *cancel = new QPushButton(QStringLiteral("exit"), window);
    // The result of act decides: true accepts the dialog, false keeps it open.
    QObject::connect(ok, &QPushButton::clicked, window, [window, act] {
        if (act())
            window->accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, window, &QDialog::reject);
    bar->hide();
    auto *grid = new QGridLayout(window);
    grid->addWidget(new QLabel(QStringLiteral("Account Name："), window), 0, 0);
    grid->addWidget(new QLabel(accountName, window), 0, 1, 1, 2);
    grid->addWidget(new QLabel(fileCaption, window), 1, 0);
    grid->addWidget(file, 1, 1);
    grid->addWidget(browse, 1, 2);
    grid->addWidget(bar, 2, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 3);
    window->resize(520, 150);
}

QString AskAdministratorPassword(QWidget *parent, const QString &userName)
{
    bool ok = false;
    const QString password = QInputDialog::getText(
        parent, QStringLiteral("Hint"),
        QStringLiteral("The password of the administrator %1, please:").arg(userName),
        QLineEdit::Password, QString(), &ok);
    // Cancel gives an empty text, and so does OK with nothing typed. Callers treat both as no
    // password.
    return ok ? password : QString();
}

QString RunMaintenance(QWidget *window, QProgressBar *bar, const MessageSink &messages,
                       const MaintenanceWork &work)
{
    QString failure;
    if (bar) {
        bar->setValue(0);
        bar->show();
    }
    QEventLoop loop;
    QThread *worker = QThread::create([&] {
        // This runs on the worker. invokeMethod queues the setValue call to the bar's thread
        // instead of touching the widget from here.
        const auto progress = [&](int percent) {
            if (bar)
                QMetaObject::invokeMethod(bar, [bar, percent] { bar->setValue(percent); });
        };
        // The worker blocks until the answer arrives. The GUI thread can answer because it is
        // inside loop.exec. For the same reason, yes and others may be captured by reference.
        const AskToCloseOthers ask = [&](const QList<Workstation> &others) {
            bool yes = false;
            QMetaObject::invokeMethod(
                window, [&] { yes = AskToCloseWorkstations(messages, others); },
                Qt::BlockingQueuedConnection);
            return yes;
        };
        // Refusals carry their own text, database errors their message, and any other
        // std::exception its what() read as UTF-8.
        try {
            work(progress, ask);
        } catch (const MaintenanceRefused &e) {
            failure = e.text;
        } catch (const DbError &e) {
            failure = e.message();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    });
    // finished ends the local loop. The wait that follows makes sure the thread has fully stopped
    // before it is deleted.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    // The window is disabled during the work, so no second command can start while the worker uses
    // this function's locals.
    window->setEnabled(false);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    window->setEnabled(true);
    if (bar)
        bar->hide();
    return failure;
}

} // namespace vorta
