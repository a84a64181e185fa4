#include "platform/connection.h"

#include "platform/privatefiles.h"

#include "platform/dbserver.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <atomic>
#include <sqlite3.h>

namespace vorta {

static QAtomicInt connectionCounter;

static sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant v = db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(v.constData());
    return nullptr;
}

Connection::Connection(const QString &baseName)
    : m_baseName(baseName)
    , m_name(QStringLiteral("%1#%2").arg(baseName).arg(connectionCounter.fetchAndAddRelaxed(1)))
    , m_thread(QThread::currentThread())
{ }

Connection::~Connection()
{
    if (QThread::currentThread() != m_thread)
        qWarning("connection %s destroyed outside its thread", qPrintable(m_name));
    close();
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && database().isOpen();
}

void Connection::close()
{
    m_keptQueries.clear();
    m_columns.clear();
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = database();
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_inTransaction = false;
    m_queryOnly = false;
}

void Connection::open(const ServerProfile &profile, const QString &dbName, bool readOnly)
{
    if (QThread::currentThread() != m_thread)
        throw DbError(DbError::Kind::Usage,
                      QStringLiteral("connection %1 used outside its thread").arg(m_name));
    close();
    m_profile = profile;
    m_dbName = dbName;
    const bool registry = dbName.isEmpty() || ServerProfile::isRegistryName(dbName);

    if (profile.isEmbedded()) {
        QString path;
        if (registry) {
            MakePrivateFolder(profile.dataFolder());
            path = profile.physicalName(QStringLiteral("MSDB"));
            if (!readOnly)
                CreatePrivateFile(path);
        } else {
            const QString stored = DbServer(profile).storedName(dbName);
            if (stored.isEmpty())
                throw DbError(DbError::Kind::Connection,
                              QStringLiteral("The database \"%1\" does not exist").arg(dbName));
            path = profile.physicalName(stored);
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
        if (readOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options);
        if (!db.open()) {
            const DbError e = DbError::fromSqlError(db.lastError());
            db = QSqlDatabase(); // let go of the handle so the name can be removed
            close();
            throw DbError(DbError::Kind::Connection, e.message(), e.nativeCode());
        }
        setupSqlite();
    } else {
        QString physical;
        if (dbName.isEmpty()) {
            physical = QStringLiteral("postgres");
        } else {
            if (registry)
                DbServer(profile).ensureRegistry();
            physical = profile.physicalName(dbName);
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(profile.host());
        db.setPort(profile.port());
        db.setDatabaseName(physical);
        db.setUserName(profile.login);
        if (!profile.password.isEmpty())
            db.setPassword(profile.password);
        db.setConnectOptions(
            QStringLiteral("connect_timeout=53;application_name=%1").arg(processTag()));
        if (!db.open()) {
            const DbError e = DbError::fromSqlError(db.lastError());
            db = QSqlDatabase(); // let go of the handle so the name can be removed
            close();
            throw DbError(DbError::Kind::Connection, e.message(), e.nativeCode());
        }
        execBatch(QStringLiteral("SET client_min_messages TO warning"));
        if (readOnly)
            execBatch(QStringLiteral("SET default_transaction_read_only = on"));
    }
}

void Connection::openFile(const QString &path, bool readOnly)
{
    ServerProfile file;
    file.serverName = QStringLiteral(".");
    close();
    m_profile = file;
    m_dbName.clear();
    if (!readOnly)
        CreatePrivateFile(path); // a snapshot or a package holds a book's rows
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(path);
    db.setConnectOptions(
        readOnly
            ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_READONLY").arg(busyTimeoutMs)
            : QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open()) {
        const DbError e = DbError::fromSqlError(db.lastError());
        db = QSqlDatabase();
        close();
        throw DbError(DbError::Kind::Connection, e.message(), e.nativeCode());
    }
    if (readOnly) {
        // Another program's file, or a snapshot: read as it is, its journal left alone.
        if (sqlite3 *h = sqliteHandle(database()))
            sqlite3_extended_result_codes(h, 1);
        return;
    }
    setupSqlite();
}

void Connection::setupSqlite()
{
    QSqlDatabase db = database();
    if (sqlite3 *h = sqliteHandle(db))
        sqlite3_extended_result_codes(h, 1);
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    // WAL lets readers on other workstations go on while one writes. A read-only opening
    // cannot change the journal mode; it reads whatever the file has.
    q.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
}

void Connection::checkUsable() const
{
    if (QThread::currentThread() != m_thread)
        throw DbError(DbError::Kind::Usage,
                      QStringLiteral("connection %1 used outside its thread").arg(m_name));
    if (!isOpen())
        throw DbError(DbError::Kind::Connection,
                      QStringLiteral("connection %1 is not open").arg(m_baseName));
}

QVariant Connection::toBindable(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? QVariant(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                            : QVariant(QMetaType(QMetaType::QString));
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        return d.isValid() ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd 00:00:00")))
                           : QVariant(QMetaType(QMetaType::QString));
    }
    case QMetaType::Bool:
        return value.isNull() ? QVariant(QMetaType(QMetaType::Int))
                              : QVariant(value.toBool() ? 1 : 0);
    default:
        return value;
    }
}

QSqlQuery Connection::exec(const QString &sql, const Params &params)
{
    checkUsable();
    QSqlQuery q(database());
    q.setForwardOnly(forwardOnly());
    const ParsedSql parsed = parseNamedParams(sql);
    if (parsed.names.isEmpty()) {
        if (!q.exec(sql)) {
            noteFailure();
            throw DbError::fromSqlError(q.lastError(), sql);
        }
        return q;
    }
    if (!q.prepare(parsed.sql)) {
        noteFailure();
        throw DbError::fromSqlError(q.lastError(), sql);
    }
    // A prepared statement is freed on the server when its query goes; inside a transaction
    // that may already have failed, it goes at the transaction's end instead. Kept only once
    // prepared: prepare() gives a shared query a result of its own.
    keepUntilTransactionEnds(q);
    for (const QString &name : parsed.names) {
        bool found = false;
        const QVariant v = paramValue(params, name, &found);
        if (!found)
            throw DbError(DbError::Kind::Usage,
                          QStringLiteral("no value for :%1 in %2").arg(name, sql), {}, sql);
        q.addBindValue(toBindable(v));
    }
    if (!q.exec()) {
        noteFailure();
        throw DbError::fromSqlError(q.lastError(), sql);
    }
    return q;
}

void Connection::keepUntilTransactionEnds(const QSqlQuery &query)
{
    if (m_inTransaction && backend() == Backend::Postgres)
        m_keptQueries << query;
}

bool Connection::forwardOnly() const
{
    // QPSQL streams forward-only results row by row, and the next statement on the same
    // connection would throw away the rows not yet read; take whole results there instead.
    return m_streams || backend() == Backend::Sqlite;
}

QVariant Connection::scalar(const QString &sql, const Params &params)
{
    QSqlQuery q = exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

int Connection::execAffected(const QString &sql, const Params &params)
{
    return exec(sql, params).numRowsAffected();
}

void Connection::execBatch(const QString &sql)
{
    checkUsable();
    m_columns.clear();
    QSqlDatabase db = database();
    if (backend() == Backend::Sqlite) {
        sqlite3 *h = sqliteHandle(db);
        char *err = nullptr;
        const int rc = sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            const QString text = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
            sqlite3_free(err);
            const QString code = QString::number(sqlite3_extended_errcode(h));
            noteFailure();
            throw DbError(DbError::classify(code), text, code, sql);
        }
        return;
    }
    // QPSQL sends a statement without markers through the simple query protocol, which
    // runs every statement of the text.
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        noteFailure();
        throw DbError::fromSqlError(q.lastError(), sql);
    }
}

QStringList Connection::tables(bool withViews) const
{
    checkUsable();
    QSqlDatabase db = database();
    QStringList out = db.tables(QSql::Tables);
    if (withViews)
        out += db.tables(QSql::Views);
    return out;
}

const QList<ColumnInfo> &Connection::tableColumns(const QString &table)
{
    const QString key = table.toLower();
    auto it = m_columns.constFind(key);
    if (it != m_columns.cend())
        return *it;
    // Identifiers are never quoted, so PostgreSQL keeps them in lower case.
    const QString sql = backend() == Backend::Sqlite
        ? QStringLiteral("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(:t) "
                         "ORDER BY cid")
        : QStringLiteral("SELECT column_name, data_type, "
                         "CASE WHEN is_nullable='NO' THEN 1 ELSE 0 END, column_default "
                         "FROM information_schema.columns "
                         "WHERE table_schema=current_schema() AND table_name=:t "
                         "ORDER BY ordinal_position");
    QSqlQuery q = exec(
        sql, {{QStringLiteral("t"), backend() == Backend::Sqlite ? table : table.toLower()}});
    QList<ColumnInfo> columns;
    while (q.next())
        columns << ColumnInfo {q.value(0).toString(), q.value(1).toString().toLower(),
                               q.value(2).toInt() != 0,
                               q.value(3).isNull() ? QString() : q.value(3).toString()};
    return *m_columns.insert(key, columns);
}

const ColumnInfo *Connection::tableColumn(const QString &table, const QString &column)
{
    for (const ColumnInfo &c : tableColumns(table))
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

Statement::Statement(Connection &connection, const QString &sql)
    : m_connection(connection)
    , m_sql(sql)
    , m_parsed(parseNamedParams(sql))
    , m_query(connection.database())
{
    if (!connection.isOpen())
        throw DbError(DbError::Kind::Connection, QStringLiteral("connection is not open"));
    m_query.setForwardOnly(connection.forwardOnly());
    if (!m_query.prepare(m_parsed.sql))
        throw DbError::fromSqlError(m_query.lastError(), sql);
}

Statement::~Statement()
{
    m_connection.keepUntilTransactionEnds(m_query);
}

void Statement::exec(const Params &params)
{
    QVariantList values;
    values.reserve(m_parsed.names.size());
    for (const QString &name : std::as_const(m_parsed.names)) {
        bool found = false;
        values << paramValue(params, name, &found);
        if (!found)
            throw DbError(DbError::Kind::Usage,
                          QStringLiteral("no value for :%1 in %2").arg(name, m_sql), {}, m_sql);
    }
    execValues(values);
}

void Statement::execValues(const QVariantList &values)
{
    if (values.size() != m_parsed.names.size())
        throw DbError(DbError::Kind::Usage,
                      QStringLiteral("%1 values for %2 markers in %3")
                          .arg(values.size())
                          .arg(m_parsed.names.size())
                          .arg(m_sql));
    for (int i = 0; i < values.size(); ++i)
        m_query.bindValue(i, Connection::toBindable(values[i]));
    if (!m_query.exec()) {
        m_connection.noteFailure();
        throw DbError::fromSqlError(m_query.lastError(), m_sql);
    }
}

void Connection::begin(TxMode mode)
{
    checkUsable();
    if (m_inTransaction)
        throw DbError(DbError::Kind::Usage, QStringLiteral("a transaction is already open"));
    QString sql;
    if (backend() == Backend::Sqlite) {
        if (mode == TxMode::ReadOnly) {
            execBatch(QStringLiteral("PRAGMA query_only = 1"));
            m_queryOnly = true;
        }
        sql = mode == TxMode::Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
    } else {
        switch (mode) {
        case TxMode::Write:
        case TxMode::Read:
            sql = QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED");
            break;
        case TxMode::ReadOnly:
            sql = QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED READ ONLY");
            break;
        case TxMode::Snapshot:
            sql = QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
            break;
        }
    }
    try {
        execBatch(sql);
    } catch (...) {
        if (m_queryOnly) {
            m_queryOnly = false;
            execBatch(QStringLiteral("PRAGMA query_only = 0"));
        }
        throw;
    }
    m_inTransaction = true;
    m_aborted = false;
}

void Connection::noteFailure()
{
    if (m_inTransaction && backend() == Backend::Postgres)
        m_aborted = true;
}

void Connection::savepoint(const QString &name)
{
    requireIdentifier(name);
    execBatch(QStringLiteral("SAVEPOINT ") + name);
}

void Connection::rollbackToSavepoint(const QString &name)
{
    requireIdentifier(name);
    execBatch(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
    m_aborted = false; // the failed part is undone; the transaction goes on
}

void Connection::releaseSavepoint(const QString &name)
{
    requireIdentifier(name);
    execBatch(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

void Connection::commit()
{
    if (!m_inTransaction)
        throw DbError(DbError::Kind::Usage, QStringLiteral("no transaction to commit"));
    if (m_aborted) {
        rollback();
        throw DbError(DbError::Kind::Other,
                      QStringLiteral("The transaction was rolled back after an earlier error"));
    }
    execBatch(QStringLiteral("COMMIT"));
    m_inTransaction = false;
    m_keptQueries.clear();
    if (m_queryOnly) {
        m_queryOnly = false;
        execBatch(QStringLiteral("PRAGMA query_only = 0"));
    }
}

void Connection::rollback()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    m_aborted = false;
    execBatch(QStringLiteral("ROLLBACK"));
    m_keptQueries.clear();
    if (m_queryOnly) {
        m_queryOnly = false;
        execBatch(QStringLiteral("PRAGMA query_only = 0"));
    }
}

void Connection::rollbackQuietly()
{
    try {
        rollback();
    } catch (const DbError &) {
        // The server has already ended the transaction (lost connection, failed COMMIT).
        m_inTransaction = false;
        m_keptQueries.clear();
    }
}

static std::atomic<int> retries {0};

int Connection::retriesSoFar()
{
    return retries.load();
}

static Connection::BusyWaitHook &busyHook()
{
    static Connection::BusyWaitHook hook;
    return hook;
}

void Connection::setBusyWaitHook(BusyWaitHook hook)
{
    busyHook() = std::move(hook);
}

bool Connection::retryAfter(const DbError &e, int attempt, int &busyWaits)
{
    if (e.kind() != DbError::Kind::Retryable)
        return false;
    static const QStringList busyCodes
        = {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("261"), QStringLiteral("262"),
           QStringLiteral("517")};
    if (backend() == Backend::Sqlite && busyCodes.contains(e.nativeCode())) {
        // SQLite has waited its busy timeout already: say so, and wait again, bounded.
        if (++busyWaits > maxBusyWaits)
            return false;
        ++retries;
        if (busyHook())
            busyHook()(busyWaits * busyTimeoutMs);
        return true;
    }
    if (attempt - busyWaits >= maxAttempts)
        return false;
    waitBeforeRetry(attempt - busyWaits);
    return true;
}

void Connection::waitBeforeRetry(int attempt)
{
    ++retries;
    QThread::msleep(20 * attempt
                    + (QThread::currentThreadId() ? quintptr(QThread::currentThreadId()) % 17 : 0));
}

QString Connection::processTag()
{
    return QStringLiteral("vorta-%1").arg(QCoreApplication::applicationPid());
}

QDateTime Connection::serverClock()
{
    if (backend() == Backend::Sqlite)
        return QDateTime::currentDateTime();
    return scalar(QStringLiteral("SELECT LOCALTIMESTAMP AS ServerTime")).toDateTime();
}

Transaction::Transaction(Connection &c, TxMode mode)
    : m_connection(c)
{
    m_connection.begin(mode);
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            m_connection.rollback();
        } catch (const DbError &) { }
    }
}

void Transaction::commit()
{
    m_connection.commit();
    m_done = true;
}

bool IsNumericColumn(const ColumnInfo &column)
{
    for (const char *word : {"int", "double", "real", "numeric", "decimal", "float", "money"})
        if (column.type.contains(QLatin1String(word)))
            return true;
    return false;
}

} // namespace vorta
