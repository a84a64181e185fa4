#include "platform/rowloader.h"

#include "platform/connection.h"
#include "platform/dberror.h"

#include <QThread>

namespace vorta {

// What the worker and the loader share: the stop flag. Each start has its own, so a stopped
// worker that is still finishing never touches the next load.
struct RowLoader::Run
{
    std::atomic<bool> stop {false};
};

RowLoader::RowLoader(QObject *parent)
    : QObject(parent)
{ }

RowLoader::~RowLoader()
{
    stopWorker();
}

void RowLoader::stopWorker()
{
    if (m_run)
        m_run->stop = true;
    m_run.reset();
    if (m_thread) {
        // The worker stops between rows; a statement still running on the server is waited
        // for, as the connection must close on the thread that opened it.
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_loading = false;
}

void RowLoader::cancel()
{
    ++m_generation;
    stopWorker();
}

void RowLoader::start(const ServerProfile &profile, const QString &dbName, const QString &sql,
                      const Params &params, DataSet *target)
{
    cancel();
    m_target = target;
    m_rows = 0;
    m_loading = true;
    const int generation = m_generation;
    auto run = std::make_shared<Run>();
    m_run = run;
    const int batch = std::max(1, batchSize);
    QPointer<RowLoader> self(this);
    m_thread = QThread::create([=] {
        const auto post = [&](auto &&fn) {
            QMetaObject::invokeMethod(self.data(), std::forward<decltype(fn)>(fn),
                                      Qt::QueuedConnection);
        };
        QString error;
        {
            Connection c(QStringLiteral("RowLoader"));
            try {
                c.open(profile, dbName, true);
                QSqlQuery q = c.exec(sql, params);
                QList<bool> coercion;
                QList<int> untyped;
                const QList<Field> fields = DataSet::queryFields(q, &coercion, &untyped);
                post([self, generation, fields, untyped] {
                    if (self)
                        self->receiveFields(generation, fields, untyped);
                });
                QList<QVector<QVariant>> rows;
                while (!run->stop && q.next()) {
                    rows << DataSet::queryRow(q, fields, coercion);
                    if (rows.size() >= batch) {
                        post([self, generation, rows] {
                            if (self)
                                self->receiveRows(generation, rows);
                        });
                        rows.clear();
                    }
                }
                if (!rows.isEmpty() && !run->stop)
                    post([self, generation, rows] {
                        if (self)
                            self->receiveRows(generation, rows);
                    });
            } catch (const DbError &e) {
                error = e.message();
            }
        }
        if (!run->stop)
            post([self, generation, error] {
                if (self)
                    self->receiveEnd(generation, error);
            });
    });
    m_thread->start();
}

void RowLoader::receiveFields(int generation, const QList<Field> &fields,
                              const QList<int> &undeclared)
{
    if (generation != m_generation || !m_target)
        return;
    m_target->beginLoad(fields, undeclared);
    Q_EMIT fieldsReady();
}

void RowLoader::receiveRows(int generation, const QList<QVector<QVariant>> &rows)
{
    if (generation != m_generation || !m_target)
        return;
    m_rows += int(rows.size());
    m_target->appendLoaded(rows);
    Q_EMIT progress(m_rows);
}

void RowLoader::receiveEnd(int generation, const QString &error)
{
    if (generation != m_generation)
        return;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_run.reset();
    m_loading = false;
    if (error.isEmpty())
        Q_EMIT finished(m_rows);
    else
        Q_EMIT failed(error);
}

} // namespace vorta
