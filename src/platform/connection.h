#pragma once

#include "platform/dberror.h"
#include "platform/dialect.h"
#include "platform/serverprofile.h"
#include "platform/sqlparams.h"

#include <QDateTime>

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <functional>
#include <memory>
#include <type_traits>

struct sqlite3_stmt;

namespace vorta {

enum class TxMode {
    Write, // SQLite: BEGIN IMMEDIATE; PostgreSQL: READ COMMITTED
    Read, // a consistent read that may still write later on PostgreSQL
    ReadOnly, // refuses every write (SQLite query_only, PostgreSQL READ ONLY)
    Snapshot, // one consistent view for copying a whole book (REPEATABLE READ on PostgreSQL)
};

// A column of a table as the open database declares it.
struct ColumnInfo
{
    QString name;
    QString type; // the declared type in lower case: "integer", "text", "double precision"…
    bool notNull = false;
    QString defaultValue; // as the server writes it; null when the column has no default
};

// Whether a column holds numbers (integers or floating point), by its declared type.
bool IsNumericColumn(const ColumnInfo &column);

class Statement;
struct CachedStatement;

// The rows or the outcome of one statement. The connection keeps the statement prepared for
// the next call of the same text and lends it to one Query at a time: hold a Query only while
// its rows are read. A copy of raw() must not outlive the Query it came from.
class Query
{
public:
    Query() = default;
    bool next() { return m_query.next(); }
    bool first() { return m_query.first(); }
    bool seek(int index, bool relative = false) { return m_query.seek(index, relative); }
    int at() const { return m_query.at(); }
    bool isValid() const { return m_query.isValid(); }
    bool isActive() const { return m_query.isActive(); }
    bool isSelect() const { return m_query.isSelect(); }
    QVariant value(int index) const { return m_query.value(index); }
    QVariant value(const QString &name) const { return m_query.value(name); }
    bool isNull(int index) const { return m_query.isNull(index); }
    bool isNull(const QString &name) const { return m_query.isNull(name); }
    QSqlRecord record() const { return m_query.record(); }
    int size() const { return m_query.size(); }
    int numRowsAffected() const { return m_query.numRowsAffected(); }
    QVariant lastInsertId() const { return m_query.lastInsertId(); }
    void finish() { m_query.finish(); }
    QSqlQuery &raw() { return m_query; }
    const QSqlQuery &raw() const { return m_query; }

private:
    friend class Connection;
    QSqlQuery m_query;
    std::shared_ptr<void> m_lease; // gives the statement back when the last copy goes
};

// One named Qt SQL connection, used by the thread that created it only. The name carries a
// per-process counter so several workstations can be simulated in one process.

class Connection
{
    friend class Statement;

public:
    explicit Connection(const QString &baseName);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens a logical database of the profile's server: a book's DBName, "MSDB" for the
    // registry, or empty for the server itself (the registry on the embedded server, the
    // maintenance database on PostgreSQL). A book that does not exist is not created.
    // Throws DbError.
    void open(const ServerProfile &profile, const QString &dbName, bool readOnly = false);
    // Opens (and creates) an SQLite file outside the data folder: snapshots and packages.
    // Read-only opens an existing file and changes nothing in it, not even its journal.
    void openFile(const QString &path, bool readOnly = false);
    void close();
    bool isOpen() const;

    QString baseName() const { return m_baseName; }
    QString connectionName() const { return m_name; }
    const ServerProfile &profile() const { return m_profile; }
    QString databaseName() const { return m_dbName; } // logical name as opened
    Backend backend() const { return m_profile.backend(); }
    const Dialect &dialect() const { return Dialect::forBackend(backend()); }
    QSqlDatabase database() const;

    // Runs one statement with its ":name" values bound; the query is positioned before the
    // first row. Throws DbError with the server's own text. A SELECT, INSERT, UPDATE, DELETE,
    // WITH or VALUES is prepared once per connection (a server-side prepared statement on
    // PostgreSQL) and kept for the next call of the same text.
    Query exec(const QString &sql, const Params &params = {});
    // First column of the first row, an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const Params &params = {});
    // Rows changed by an INSERT, UPDATE or DELETE.
    int execAffected(const QString &sql, const Params &params = {});
    // Several statements as one batch, no markers (simple query protocol / sqlite3_exec).
    // Anything but transaction control forgets the prepared statements and table columns.
    void execBatch(const QString &sql);

    // Forgets the prepared statements, after the schema changed under them.
    void forgetStatements();
    // How many statements are kept prepared (for tests and benchmarks).
    int preparedStatements() const { return m_preparedCount; }
    // How many statements whose text holds `containing` the server keeps prepared for this
    // connection, as it tells: pg_prepared_statements, or SQLite's own list of statements.
    int serverStatements(const QString &containing);
    static constexpr int maxPrepared = 400;

    // User tables (and views when asked), as the server names them.
    QStringList tables(bool withViews = true) const;
    // The columns a table of the open database has, in order; empty when there is no such
    // table. Books of older versions lack newer columns, so code that writes whole rows asks
    // here. Remembered until the connection closes, runs a batch or rolls back.
    const QList<ColumnInfo> &tableColumns(const QString &table);
    const ColumnInfo *tableColumn(const QString &table, const QString &column);

    void begin(TxMode mode = TxMode::Write);
    // Throws when a statement of this transaction failed on PostgreSQL: the server has
    // aborted it, and a COMMIT would quietly roll everything back.
    void commit();
    void rollback();
    // A part of a transaction that can fail alone (scripts run inside a command).
    void savepoint(const QString &name);
    void rollbackToSavepoint(const QString &name);
    void releaseSavepoint(const QString &name);
    bool inTransaction() const { return m_inTransaction; }

    // One command, one transaction: runs fn in a transaction and commits. A deadlock,
    // serialization failure or busy database rolls back and runs the whole command again.
    // Inside an open transaction fn simply takes part in it.
    template<typename F>
    auto runCommand(F &&fn, TxMode mode = TxMode::Write) -> std::invoke_result_t<F, Connection &>
    {
        using R = std::invoke_result_t<F, Connection &>;
        if (m_inTransaction)
            return fn(*this);
        int busyWaits = 0;
        for (int attempt = 1;; ++attempt) {
            try {
                begin(mode); // a busy database can refuse the start as well

                if constexpr (std::is_void_v<R>) {
                    fn(*this);
                    commit();
                    return;
                } else {
                    R result = fn(*this);
                    commit();
                    return result;
                }
            } catch (const DbError &e) {
                rollbackQuietly();
                if (!retryAfter(e, attempt, busyWaits))
                    throw;
            } catch (...) {
                rollbackQuietly();
                throw;
            }
        }
    }
    static constexpr int maxAttempts = 6;
    // SQLite: a write waits this long for another workstation's write to end, then tells the
    // window and waits again, up to maxBusyWaits times, before it gives up.
    static constexpr int busyTimeoutMs = 3000;
    static constexpr int maxBusyWaits = 10;
    // Called on the thread of the waiting command, with how long it has waited so far.
    using BusyWaitHook = std::function<void(int waitedMs)>;
    static void setBusyWaitHook(BusyWaitHook hook);
    // Whole commands run again in this process after a deadlock, serialization failure or
    // busy database (the stress harness reports them).
    static int retriesSoFar();

    // Sees the text of every statement this process runs (benchmarks count them per bill);
    // none by default.
    using StatementObserver = std::function<void(const QString &sql)>;
    static void setStatementObserver(StatementObserver observer);

    // What this process's PostgreSQL sessions call themselves (application_name), so that
    // maintenance that ends the other workstations' sessions spares its own process.
    static QString processTag();

    // The server clock: LOCALTIMESTAMP on PostgreSQL, this machine's clock for SQLite.
    QDateTime serverClock();

    // Whether queries may stream their rows (see exec()).
    bool forwardOnly() const;
    // A connection that runs one read at a time (a loader's) streams its rows on PostgreSQL
    // too: the first rows arrive while the server still sends the rest.
    void setStreamsRows(bool on);
    // Keeps a query until the transaction ends: PostgreSQL cannot free a prepared statement
    // inside a failed transaction, so it is freed after the rollback instead.
    void keepUntilTransactionEnds(const QSqlQuery &query);

    // Values as both backends store them: timestamps as "YYYY-MM-DD HH:MM:SS" text.
    static QVariant toBindable(const QVariant &value);

private:
    void checkUsable() const;
    void rollbackQuietly();
    static void waitBeforeRetry(int attempt);
    // Whether a failed command runs again (after waiting as its error asks).
    bool retryAfter(const DbError &e, int attempt, int &busyWaits);
    void setupSqlite();
    // A prepared statement of that text that no Query holds, prepared now if there is none.
    std::shared_ptr<CachedStatement> lend(const QString &sql);
    // Binds values in marker order and runs a lent statement; a plan the schema made stale
    // on PostgreSQL is prepared again once outside a transaction and retried as a whole
    // command inside one.
    void run(std::shared_ptr<CachedStatement> &statement, const QVariantList &values,
             const QString &sql);
    Query lease(const std::shared_ptr<CachedStatement> &statement);
    void evictOne();
    void checkSchema();

    QString m_baseName;
    QString m_name;
    QThread *m_thread;
    ServerProfile m_profile;
    QString m_dbName;
    void noteFailure();

    bool m_inTransaction = false;
    bool m_aborted = false;
    bool m_queryOnly = false;
    bool m_streams = false;
    QList<QSqlQuery> m_keptQueries;
    QHash<QString, QList<ColumnInfo>> m_columns; // by table name in lower case
    // Prepared statements by text; a text read while it is already being read (a nested
    // loop) gets a second one.
    QHash<QString, QList<std::shared_ptr<CachedStatement>>> m_prepared;
    int m_preparedCount = 0;
    quint64 m_uses = 0;
    sqlite3_stmt *m_schemaProbe = nullptr; // SQLite: tells a schema changed elsewhere
    bool m_schemaChecked = false; // in this transaction
};

// One statement prepared once and run for many rows with different values.
class Statement
{
public:
    Statement(Connection &connection, const QString &sql);
    ~Statement();
    const QStringList &names() const;
    // Binds every marker from params (regardless of case) and runs the statement.
    void exec(const Params &params);
    // Binds the markers in order from values and runs the statement.
    void execValues(const QVariantList &values);
    QSqlQuery &query() { return m_held.raw(); }

private:
    Connection &m_connection;
    QString m_sql;
    std::shared_ptr<CachedStatement> m_statement;
    Query m_held; // keeps the statement lent to this object while it lives
};

// A transaction held across several calls; rolls back unless committed.
class Transaction
{
public:
    explicit Transaction(Connection &c, TxMode mode = TxMode::Write);
    ~Transaction();
    void commit();

private:
    Connection &m_connection;
    bool m_done = false;
};

} // namespace vorta
