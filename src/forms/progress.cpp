/*
 * Shows an application-modal progress window, runs the work on a pool thread and spins a local
 * event loop until the work's future reports finished. A DbError or std::exception thrown by the
 * work becomes the returned text.
 */
#include "forms/progress.h"

#include "forms/TfrmRootDialog.h"
#include "platform/dberror.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent>

namespace vorta {

QString RunWithProgress(QWidget *parent, const std::function<void()> &work)
{
    QString error;
    TfrmProgressForm progress(parent);
    progress.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    progress.show();
    // The lambda holds references to work and error; both stay valid because loop.exec() returns
    // only after the future finishes, and error is read only after that.
    watcher.setFuture(QtConcurrent::run([&work, &error] {
        try {
            work();
        } catch (const DbError &e) {
            error = e.message();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }));
    loop.exec();
    progress.close();
    return error;
}

} // namespace vorta
