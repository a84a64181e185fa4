#pragma once

#include "platform/dataset.h"
#include "platform/serverprofile.h"
#include "platform/sqlparams.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>

class QThread;

namespace vorta {

// Reads a query's rows on a worker thread with a connection of its own and hands them to a
// DataSet in batches on the loader's thread, so a window shows the first rows at once and
// stays usable while the rest arrive. A new start, cancel() or the loader's end stops the
// read in progress; rows of a stopped read never reach the data set.
class RowLoader : public QObject
{
    Q_OBJECT
public:
    explicit RowLoader(QObject *parent = nullptr);
    ~RowLoader() override;

    // Reads `sql` (read-only) from the database `dbName` of `profile` into `target`, which
    // is emptied and given the query's fields first.
    void start(const ServerProfile &profile, const QString &dbName, const QString &sql,
               const Params &params, DataSet *target);
    void cancel();
    bool isLoading() const { return m_loading; }
    int rowsLoaded() const { return m_rows; }

    int batchSize = 500; // rows handed over at a time

Q_SIGNALS:
    // The target has the query's fields and no rows yet: the moment to set how columns show
    // (masked cost), before the first row is drawn.
    void fieldsReady();
    void progress(int rowsSoFar); // after each batch
    void finished(int rows);
    void failed(const QString &message);

private:
    struct Run;
    void stopWorker();
    void receiveFields(int generation, const QList<Field> &fields, const QList<int> &undeclared);
    void receiveRows(int generation, QList<QVector<QVariant>> rows);
    void receiveEnd(int generation, const QString &error);

    std::shared_ptr<Run> m_run;
    QThread *m_thread = nullptr;
    QPointer<DataSet> m_target;
    int m_generation = 0;
    int m_rows = 0;
    bool m_loading = false;
};

} // namespace vorta
