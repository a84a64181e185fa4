#include "platform/rowloader.h"

#include "platform/connection.h"
#include "platform/dberror.h"

#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QThread>

namespace vorta {

// What the worker and the loader share: the stop flag. Each start has its own, so a stopped
// worker that is still finishing never touches the next load.
struct RowLoader::Run
{
    std::atomic<bool> stop {false};
};

namespace {

// A cursor's statement cannot be prepared, so its values go in as literals, written by the
// driver's own quoting (never pasted as typed).
QString withLiterals(Connection &c, const QString &sql, const Params &params)
{
    const ParsedSql parsed = parseNamedParams(sql);
    QString out = sql;
    QSqlDriver *driver = c.database().driver();
    for (qsizetype i = parsed.names.size() - 1; i >= 0; --i) {
        bool found = false;
        const QVariant value = Connection::toBindable(paramValue(params, parsed.names[i], &found));
        if (!found)
            throw DbError(DbError::Kind::Usage,
                          QStringLiteral("No value for :%1").arg(parsed.names[i]));
        QSqlField field(QString(), value.metaType());
        field.setValue(value);
        out.replace(parsed.positions[i], parsed.lengths[i], driver->formatValue(field));
    }
    return out;
}

} // namespace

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
                c.setStreamsRows(true);
                // PostgreSQL plans a statement for its whole result, so a sorted one would send
                // its first row only once everything is sorted; a cursor is planned for its first
                // rows, which an index in the right order gives at once.
                const bool cursor = c.backend() == Backend::Postgres;
                if (cursor) {
                    c.database().transaction();
                    c.exec(QStringLiteral("DECLARE vorta_rows NO SCROLL CURSOR FOR ")
                           + withLiterals(c, sql, params));
                }
                // The first batch as soon as it is there, then larger ones for the rest.
                const auto fetch = [&](int n) {
                    return c.exec(QStringLiteral("FETCH FORWARD %1 FROM vorta_rows").arg(n));
                };
                Query q = cursor ? fetch(batch) : c.exec(sql, params);
                QList<bool> coercion;
                QList<int> untyped;
                const QList<Field> fields = DataSet::queryFields(q.raw(), &coercion, &untyped);
                post([self, generation, fields, untyped] {
                    if (self)
                        self->receiveFields(generation, fields, untyped);
                });
                QList<QVector<QVariant>> rows;
                // Each batch travels as the only copy of its rows, so nothing is copied on the
                // way into the data set.
                const auto hand = [&] {
                    post([self, generation, handed = std::exchange(rows, {})]() mutable {
                        if (self)
                            self->receiveRows(generation, std::move(handed));
                    });
                };
                bool fetchedAny = false;
                while (!run->stop) {
                    if (!q.next()) {
                        // A cursor's batch is spent: the next one, until one comes back empty.
                        if (!cursor || !fetchedAny)
                            break;
                        q = fetch(std::max(batch, 10000));
                        fetchedAny = false;
                        continue;
                    }
                    fetchedAny = true;
                    rows << DataSet::queryRow(q.raw(), fields, coercion);
                    if (rows.size() >= batch)
                        hand();
                }
                if (!rows.isEmpty() && !run->stop)
                    hand();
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

void RowLoader::receiveRows(int generation, QList<QVector<QVariant>> rows)
{
    if (generation != m_generation || !m_target)
        return;
    m_rows += int(rows.size());
    m_target->appendLoaded(std::move(rows));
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
