/*
 * Wraps one named Qt SQL connection to an SQLite file or a PostgreSQL database, and only the
 * thread that created it may use it. Each statement is sorted by its first word. SELECT-like texts
 * are prepared once and kept in a pool per text, lent to one Query at a time through a Lease that
 * the Query's shared pointer holds. Any other statement either runs once or, when it may change
 * tables, makes the connection forget its prepared statements and its cached columns. Flags for
 * the open transaction decide when kept queries are freed, when a PostgreSQL failure forces a
 * rollback at commit, and when a failed command is run again by runCommand through retryAfter.
 */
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
#include <limits>
#include <sqlite3.h>

namespace vorta {

// Makes each Connection's Qt name unique, so two objects with the same base name never share a
// registration. fetchAndAddRelaxed returns the old value, so the first "main" becomes "main#0" and
// the next "main#1".
static QAtomicInt connectionCounter;

// A function-local static, built on first use and shared by every connection and thread of the
// process.
static Connection::StatementObserver &statementObserver()
{
    static Connection::StatementObserver observer;
    return observer;
}

void Connection::setStatementObserver(StatementObserver observer)
{
    statementObserver() = std::move(observer);
}

// An empty std::function means no observer is set, and then nothing is called.
static void observe(const QString &sql)
{
    if (statementObserver())
        statementObserver()(sql);
}

// The Qt SQLite driver hands out its handle as a QVariant whose type name is "sqlite3*". Any other
// driver's handle does not match, so this returns nullptr there.
static sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant v = db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(v.constData());
    return nullptr;
}

// Records the creating thread, which checkUsable, open and the destructor compare against.
Connection::Connection(const QString &baseName)
    : m_baseName(baseName)
    , m_name(QStringLiteral("%1#%2").arg(baseName).arg(connectionCounter.fetchAndAddRelaxed(1)))
    , m_thread(QThread::currentThread())
{ }

// A destructor cannot throw, so use from another thread is only reported here, and the connection
// is closed anyway.
Connection::~Connection()
{
    if (QThread::currentThread() != m_thread)
        qWarning("connection %s destroyed outside its thread", qPrintable(m_name));
    close();
}

// Passing false fetches the registered connection without trying to open it.
QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

// Checks the registration first, so a never-opened or closed connection answers false without
// looking up an unknown name.
bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && database().isOpen();
}

// Releases everything that refers to the driver's handle (pooled statements, the probe, kept
// queries) before the database itself is closed and unregistered.
void Connection::close()
{
    forgetStatements();
    if (m_schemaProbe) {
        sqlite3_finalize(m_schemaProbe); // before the driver closes the file
        m_schemaProbe = nullptr;
    }
    m_keptQueries.clear();
    m_columns.clear();
    // A connection that was never opened, or is already closed, has nothing more to release.
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        // The scoped copy of QSqlDatabase must be gone before removeDatabase, which expects no
        // copies of the connection to remain in use.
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
    // Closing first frees m_name, so addDatabase below can register it again.
    close();
    m_profile = profile;
    m_dbName = dbName;
    // An empty name counts as the registry, so on the embedded server an empty name opens the MSDB
    // file.
    const bool registry = dbName.isEmpty() || ServerProfile::isRegistryName(dbName);

    if (profile.isEmbedded()) {
        QString path;
        if (registry) {
            // The registry file is created when missing, unless opened read-only. A book, by
            // contrast, must already have a stored name or the open fails without creating
            // anything.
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
        // On failure the local handle is dropped first, so close() can remove the name. The
        // driver's error is then rethrown as a connection error that keeps its native code.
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
            // With no name, PostgreSQL connects to its maintenance database, so the server can be
            // reached before any book exists.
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
        // connect_timeout is in seconds. The application_name lets maintenance recognise this
        // process's own sessions.
        db.setConnectOptions(
            QStringLiteral("connect_timeout=53;application_name=%1").arg(processTag()));
        if (!db.open()) {
            const DbError e = DbError::fromSqlError(db.lastError());
            db = QSqlDatabase(); // let go of the handle so the name can be removed
            close();
            throw DbError(DbError::Kind::Connection, e.message(), e.nativeCode());
        }
        execBatch(QStringLiteral("SET client_min_messages TO warning"));
        // A session default, so every transaction opened later on this connection is read-only
        // too.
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
    // Cleared so databaseName() reports no logical name for a file opened by path.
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

// Extended result codes give the finer busy and locked codes that retryAfter looks for. Foreign
// keys are a per-connection setting in SQLite, so they are turned on at each open.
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

// The thread is checked before openness, so use from the wrong thread is reported as a usage error
// even on a closed connection.
void Connection::checkUsable() const
{
    if (QThread::currentThread() != m_thread)
        throw DbError(DbError::Kind::Usage,
                      QStringLiteral("connection %1 used outside its thread").arg(m_name));
    if (!isOpen())
        throw DbError(DbError::Kind::Connection,
                      QStringLiteral("connection %1 is not open").arg(m_baseName));
}

// Turns values into what both backends store alike. An invalid date or time becomes a null string.
// A date gets a midnight time part. A null bool becomes a null int, and true or false become 1 or
// 0. Every other type passes through unchanged.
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

// busy is true while a Query or Statement holds it, pooled while it sits in m_prepared, and
// lastUse is a tick of m_uses that evictOne uses to find the least recently lent statement.
struct CachedStatement
{
    ParsedSql parsed;
    QSqlQuery query;
    bool busy = false;
    bool pooled = false;
    quint64 lastUse = 0;
};

namespace {

// Decides how exec and execBatch treat a text and whether cached state must be dropped.
enum class StatementKind {
    Prepared, // kept prepared for the next call
    Schema, // changes tables: what was prepared or remembered may no longer fit
    Plain,
};

// The first word of the text, past blanks and comments.
QString firstWord(const QString &sql)
{
    // Skips blanks, opening parentheses, line comments and block comments in any order. For
    // example, "  (-- x\n select 1)" yields "SELECT". An unclosed block comment jumps to the end
    // and yields an empty word.
    qsizetype i = 0;
    const qsizetype n = sql.size();
    for (;;) {
        while (i < n && (sql[i].isSpace() || sql[i] == QLatin1Char('(')))
            ++i;
        if (sql.mid(i, 2) == QLatin1String("--")) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    qsizetype j = i;
    // Only letters are taken, so "SELECT*" still yields "SELECT".
    while (j < n && sql[j].isLetter())
        ++j;
    return sql.mid(i, j - i).toUpper();
}

// Any word not listed, including CREATE, ALTER, DROP or an empty word, is treated as Schema, so
// unknown statements always clear the cached statements and columns.
StatementKind kindOf(const QString &sql)
{
    static const QStringList prepared
        = {QStringLiteral("SELECT"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
           QStringLiteral("DELETE"), QStringLiteral("WITH"),   QStringLiteral("VALUES")};
    static const QStringList plain
        = {QStringLiteral("BEGIN"),   QStringLiteral("COMMIT"),    QStringLiteral("ROLLBACK"),
           QStringLiteral("END"),     QStringLiteral("SAVEPOINT"), QStringLiteral("RELEASE"),
           QStringLiteral("SET"),     QStringLiteral("LOCK"),      QStringLiteral("PRAGMA"),
           QStringLiteral("ANALYZE"), QStringLiteral("SHOW"),      QStringLiteral("EXPLAIN"),
           QStringLiteral("DECLARE"), QStringLiteral("FETCH"),     QStringLiteral("CLOSE"),
           QStringLiteral("MOVE")};
    const QString word = firstWord(sql);
    if (prepared.contains(word))
        return StatementKind::Prepared;
    return plain.contains(word) ? StatementKind::Plain : StatementKind::Schema;
}

// PostgreSQL refuses a kept plan whose tables changed their columns, or a statement that
// was deallocated behind the driver's back: both are cured by preparing it again.
bool isStalePlan(const DbError &e)
{
    // Compares the SQLSTATE as text. For 0A000 the message must also mention a cached plan, since
    // that code alone is not specific to plans.
    return e.nativeCode() == QLatin1String("26000")
        || (e.nativeCode() == QLatin1String("0A000")
            && e.message().contains(QLatin1String("cached plan")));
}

// Held through Query's shared_ptr<void>, so the statement goes back only when the last copy of the
// Query is destroyed. Copying is deleted so that release happens once.
struct Lease
{
    explicit Lease(std::shared_ptr<CachedStatement> s)
        : statement(std::move(s))
    { }
    Lease(const Lease &) = delete;
    Lease &operator=(const Lease &) = delete;
    std::shared_ptr<CachedStatement> statement;
    ~Lease()
    {
        statement->busy = false;
        // An SQLite statement left part-read holds its read transaction open.
        statement->query.finish();
    }
};

} // namespace

void Connection::checkSchema()
{
    // Skipped on PostgreSQL. Inside a transaction the check runs only once, because the read
    // transaction keeps the schema fixed.
    if (backend() != Backend::Sqlite || (m_inTransaction && m_schemaChecked))
        return;
    // The driver shapes a statement's rows by what its tables were when it was prepared;
    // should another workstation change a table meanwhile, SQLite prepares the statement
    // again underneath and the rows no longer fit. So before kept statements are used (at each
    // statement outside a transaction, once inside one) a probe reads the schema: SQLite
    // prepares the probe again when the schema changed, which loads the new one, and then
    // every kept statement is prepared afresh.
    sqlite3 *h = sqliteHandle(database());
    // The probe is made by the first lend after opening, before any statement is kept, so a
    // reprepare seen on that first run has nothing to forget.
    const bool first = !m_schemaProbe;
    if (first
        && sqlite3_prepare_v3(h, "SELECT 1 FROM sqlite_master LIMIT 1", -1,
                              SQLITE_PREPARE_PERSISTENT, &m_schemaProbe, nullptr)
            != SQLITE_OK)
        throw DbError(DbError::Kind::Other, QString::fromUtf8(sqlite3_errmsg(h)));
    const int rc = sqlite3_step(m_schemaProbe);
    // Reset at once so the probe does not hold a read transaction open.
    sqlite3_reset(m_schemaProbe);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        const QString code = QString::number(sqlite3_extended_errcode(h));
        throw DbError(DbError::classify(code), QString::fromUtf8(sqlite3_errmsg(h)), code);
    }
    // Passing 1 reads the reprepare counter and resets it, so each schema change causes only one
    // forgetStatements.
    if (sqlite3_stmt_status(m_schemaProbe, SQLITE_STMTSTATUS_REPREPARE, 1) > 0 && !first)
        forgetStatements();
    // Stays false outside a transaction, so every lend there checks again.
    m_schemaChecked = m_inTransaction;
}

// Returns the first free pooled statement of this text, marked busy. Otherwise it prepares one.
// For example, a loop nested five deep over one text gets four pooled statements and a fifth that
// is freed when its holder goes.
std::shared_ptr<CachedStatement> Connection::lend(const QString &sql)
{
    checkSchema();
    auto pool = m_prepared.find(sql);
    if (pool != m_prepared.end()) {
        for (const auto &s : std::as_const(*pool))
            if (!s->busy) {
                s->busy = true;
                s->lastUse = ++m_uses;
                return s;
            }
    }
    auto s = std::make_shared<CachedStatement>();
    s->parsed = parseNamedParams(sql);
    s->query = QSqlQuery(database());
    s->query.setForwardOnly(forwardOnly());
    // The failure is noted first, so an aborted PostgreSQL transaction is known before the error
    // leaves.
    if (!s->query.prepare(s->parsed.sql)) {
        noteFailure();
        throw DbError::fromSqlError(s->query.lastError(), sql);
    }
    s->busy = true;
    s->lastUse = ++m_uses;
    // A few of one text cover loops nested over the same statement; deeper ones are freed
    // when done.
    constexpr int perText = 4;
    if (pool == m_prepared.end())
        pool = m_prepared.insert(sql, {});
    if (pool->size() < perText) {
        s->pooled = true;
        pool->append(s);
        // The count covers every text. Past maxPrepared the least recently used free statement is
        // dropped. If all statements are lent, nothing is dropped and the count stays above the
        // limit until later lends.
        if (++m_preparedCount > maxPrepared)
            evictOne();
    } else {
        // Not pooled, so it lives only as long as its lease, or on PostgreSQL until the
        // transaction ends.
        keepUntilTransactionEnds(s->query);
    }
    return s;
}

// Scans every pool for the free statement with the smallest lastUse. Lent statements are never
// chosen.
void Connection::evictOne()
{
    QString oldestText;
    qsizetype oldestIndex = -1;
    quint64 oldest = std::numeric_limits<quint64>::max();
    for (auto it = m_prepared.cbegin(); it != m_prepared.cend(); ++it)
        for (qsizetype i = 0; i < it->size(); ++i) {
            const auto &s = it->at(i);
            if (!s->busy && s->lastUse < oldest) {
                oldest = s->lastUse;
                oldestText = it.key();
                oldestIndex = i;
            }
        }
    if (oldestIndex < 0)
        return;
    auto pool = m_prepared.find(oldestText);
    // On PostgreSQL inside a transaction the query is kept, so its server statement is not freed
    // while the transaction may already have failed.
    keepUntilTransactionEnds(pool->at(oldestIndex)->query);
    pool->at(oldestIndex)->pooled = false;
    pool->removeAt(oldestIndex);
    if (pool->isEmpty())
        m_prepared.erase(pool);
    --m_preparedCount;
}

// Statements still lent stay alive through their leases but are no longer pooled, so giving them
// back does not return them to any pool.
void Connection::forgetStatements()
{
    for (const auto &pool : std::as_const(m_prepared))
        for (const auto &s : pool) {
            s->pooled = false;
            keepUntilTransactionEnds(s->query);
        }
    m_prepared.clear();
    m_preparedCount = 0;
}

// On SQLite this walks every statement open on the handle, including the schema probe and Qt's
// own, and matches by substring.
int Connection::serverStatements(const QString &containing)
{
    checkUsable();
    if (backend() == Backend::Postgres)
        return scalar(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements WHERE "
                                     "strpos(statement, :s) > 0"),
                      {{QStringLiteral("s"), containing}})
            .toInt();
    sqlite3 *h = sqliteHandle(database());
    int n = 0;
    for (sqlite3_stmt *st = sqlite3_next_stmt(h, nullptr); st; st = sqlite3_next_stmt(h, st))
        if (QString::fromUtf8(sqlite3_sql(st)).contains(containing))
            ++n;
    return n;
}

void Connection::setStreamsRows(bool on)
{
    // Statements were prepared for the old forward-only setting, so they are dropped only when the
    // setting actually changes.
    if (on != m_streams)
        forgetStatements(); // prepared for the other way of fetching
    m_streams = on;
}

// QSqlQuery is implicitly shared, so the Query and the cache point at the same statement. The
// lease ties its release to the Query.
Query Connection::lease(const std::shared_ptr<CachedStatement> &statement)
{
    Query q;
    q.m_query = statement->query;
    q.m_lease = std::make_shared<Lease>(statement);
    return q;
}

// Runs at most twice. After a stale plan everything is forgotten, and outside a transaction the
// text is prepared again and rerun once. Inside a transaction, or on a second failure, it throws
// Retryable so runCommand repeats the whole command.
void Connection::run(std::shared_ptr<CachedStatement> &statement, const QVariantList &values,
                     const QString &sql)
{
    observe(sql);
    for (bool again = true;; again = false) {
        QSqlQuery &q = statement->query;
        // Binds by position because parsed.sql holds its markers in the order of parsed.names.
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, toBindable(values[i]));
        if (q.exec())
            return;
        noteFailure();
        const DbError e = DbError::fromSqlError(q.lastError(), sql);
        if (!isStalePlan(e))
            throw e;
        forgetStatements();
        if (m_inTransaction || !again)
            throw DbError(DbError::Kind::Retryable, e.message(), e.nativeCode(), sql);
        // The stale statement is still leased by the caller's Query and goes back when that lease
        // is replaced.
        statement = lend(sql); // the caller's lease gives the stale one back
    }
}

// Texts that are not kept prepared run in a one-off QSqlQuery, and Schema texts drop the cached
// statements and columns first. Kept texts are leased before binding, so a missing value or a
// failed run still gives the statement back.
Query Connection::exec(const QString &sql, const Params &params)
{
    checkUsable();
    const StatementKind kind = kindOf(sql);
    if (kind != StatementKind::Prepared) {
        if (kind == StatementKind::Schema) {
            forgetStatements();
            m_columns.clear();
        }
        observe(sql);
        const ParsedSql parsed = parseNamedParams(sql);
        QSqlQuery q(database());
        q.setForwardOnly(forwardOnly());
        // Without markers the text goes straight to exec, with nothing to prepare or bind.
        if (parsed.names.isEmpty()) {
            if (!q.exec(sql)) {
                noteFailure();
                throw DbError::fromSqlError(q.lastError(), sql);
            }
        } else {
            if (!q.prepare(parsed.sql)) {
                noteFailure();
                throw DbError::fromSqlError(q.lastError(), sql);
            }
            // A prepared statement is freed on the server when its query goes; inside a
            // transaction that may already have failed, it goes at the transaction's end.
            keepUntilTransactionEnds(q);
            for (const QString &name : parsed.names) {
                bool found = false;
                const QVariant v = paramValue(params, name, &found);
                if (!found)
                    throw DbError(DbError::Kind::Usage,
                                  QStringLiteral("no value for :%1 in %2").arg(name, sql), {}, sql);
                // addBindValue follows parsed.names, which is the marker order of parsed.sql.
                q.addBindValue(toBindable(v));
            }
            if (!q.exec()) {
                noteFailure();
                throw DbError::fromSqlError(q.lastError(), sql);
            }
        }
        Query out;
        out.m_query = q;
        return out;
    }
    std::shared_ptr<CachedStatement> statement = lend(sql);
    Query out = lease(statement); // gives it back however this ends
    QVariantList values;
    values.reserve(statement->parsed.names.size());
    for (const QString &name : std::as_const(statement->parsed.names)) {
        bool found = false;
        values << paramValue(params, name, &found);
        if (!found)
            throw DbError(DbError::Kind::Usage,
                          QStringLiteral("no value for :%1 in %2").arg(name, sql), {}, sql);
    }
    // If run prepared a new statement, the Query must hold that one. Reassigning out also drops
    // the lease on the old statement.
    const auto before = statement;
    run(statement, values, sql);
    if (statement != before)
        out = lease(statement);
    return out;
}

void Connection::keepUntilTransactionEnds(const QSqlQuery &query)
{
    // Only PostgreSQL inside a transaction needs this. Elsewhere the query is freed as soon as its
    // last copy goes.
    if (m_inTransaction && backend() == Backend::Postgres)
        m_keptQueries << query;
}

bool Connection::forwardOnly() const
{
    // QPSQL streams forward-only results row by row, and the next statement on the same
    // connection would throw away the rows not yet read; take whole results there instead.
    return m_streams || backend() == Backend::Sqlite;
}

// The Query, and with it the lease, ends when this returns, so the value is copied out first.
QVariant Connection::scalar(const QString &sql, const Params &params)
{
    Query q = exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

int Connection::execAffected(const QString &sql, const Params &params)
{
    return exec(sql, params).numRowsAffected();
}

// Unlike exec, anything but Plain clears the cache here, even a SELECT, because a batch may hold
// several statements. SQLite runs the text through sqlite3_exec, which executes every statement in
// it.
void Connection::execBatch(const QString &sql)
{
    checkUsable();
    observe(sql);
    if (kindOf(sql) != StatementKind::Plain) {
        forgetStatements();
        m_columns.clear();
    }
    QSqlDatabase db = database();
    if (backend() == Backend::Sqlite) {
        sqlite3 *h = sqliteHandle(db);
        char *err = nullptr;
        const int rc = sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            // Uses SQLite's message when there is one, otherwise the generic text for the code.
            // The message is freed before the throw.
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

// Views are appended after the tables, not sorted among them.
QStringList Connection::tables(bool withViews) const
{
    checkUsable();
    QSqlDatabase db = database();
    QStringList out = db.tables(QSql::Tables);
    if (withViews)
        out += db.tables(QSql::Views);
    return out;
}

// Cached by lower-cased name, so "Accounts" and "accounts" share one entry, and a missing table is
// cached as an empty list. The reference points into m_columns, so it lasts only until the cache
// is cleared or another table is added.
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
    Query q = exec(sql,
                   {{QStringLiteral("t"), backend() == Backend::Sqlite ? table : table.toLower()}});
    QList<ColumnInfo> columns;
    while (q.next())
        columns << ColumnInfo {q.value(0).toString(), q.value(1).toString().toLower(),
                               q.value(2).toInt() != 0,
                               q.value(3).isNull() ? QString() : q.value(3).toString()};
    return *m_columns.insert(key, columns);
}

// Matches names regardless of case. The pointer is into the cached list, with the same lifetime as
// tableColumns' reference.
const ColumnInfo *Connection::tableColumn(const QString &table, const QString &column)
{
    for (const ColumnInfo &c : tableColumns(table))
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Only kept-prepared kinds are accepted. The statement stays lent for the object's whole life, so
// exec of the same text meanwhile gets another one.
Statement::Statement(Connection &connection, const QString &sql)
    : m_connection(connection)
    , m_sql(sql)
{
    m_connection.checkUsable();
    if (kindOf(sql) != StatementKind::Prepared)
        throw DbError(DbError::Kind::Usage,
                      QStringLiteral("not a statement to prepare: %1").arg(sql), {}, sql);
    m_statement = m_connection.lend(sql);
    m_held = m_connection.lease(m_statement);
}

Statement::~Statement() = default;

const QStringList &Statement::names() const
{
    return m_statement->parsed.names;
}

// Any marker without a value throws before anything is bound or run.
void Statement::exec(const Params &params)
{
    QVariantList values;
    values.reserve(names().size());
    for (const QString &name : names()) {
        bool found = false;
        values << paramValue(params, name, &found);
        if (!found)
            throw DbError(DbError::Kind::Usage,
                          QStringLiteral("no value for :%1 in %2").arg(name, m_sql), {}, m_sql);
    }
    execValues(values);
}

// A count mismatch throws before binding. For example, two values for three markers fail here.
void Statement::execValues(const QVariantList &values)
{
    if (values.size() != names().size())
        throw DbError(DbError::Kind::Usage,
                      QStringLiteral("%1 values for %2 markers in %3")
                          .arg(values.size())
                          .arg(names().size())
                          .arg(m_sql));
    const auto before = m_statement;
    m_connection.run(m_statement, values, m_sql);
    if (m_statement != before)
        m_held = m_connection.lease(m_statement);
}

// On SQLite, ReadOnly sets query_only before BEGIN. Write uses BEGIN IMMEDIATE, so the write lock,
// and any busy wait, come at the start rather than partway through. On PostgreSQL, Write and Read
// both open READ COMMITTED.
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
        // If BEGIN fails, query_only is turned off again so later statements on the connection can
        // write.
        if (m_queryOnly) {
            m_queryOnly = false;
            execBatch(QStringLiteral("PRAGMA query_only = 0"));
        }
        throw;
    }
    // Set only after BEGIN succeeds. m_schemaChecked is cleared so the first lend of the
    // transaction checks the schema once.
    m_inTransaction = true;
    m_schemaChecked = false;
    m_aborted = false;
}

void Connection::noteFailure()
{
    // On PostgreSQL any failed statement aborts the whole transaction. SQLite carries on after
    // one, so only PostgreSQL is marked.
    if (m_inTransaction && backend() == Backend::Postgres)
        m_aborted = true;
}

void Connection::savepoint(const QString &name)
{
    // The name is pasted into the text, so it must be a plain identifier.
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
    // An aborted PostgreSQL transaction would only roll back at COMMIT, so this rolls back openly
    // and reports it.
    if (m_aborted) {
        rollback();
        throw DbError(DbError::Kind::Other,
                      QStringLiteral("The transaction was rolled back after an earlier error"));
    }
    execBatch(QStringLiteral("COMMIT"));
    // Reached only if COMMIT succeeded. If COMMIT throws, the flag stays set and rollbackQuietly
    // clears it.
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
    // Flags are cleared before ROLLBACK, so a failing ROLLBACK still leaves the connection outside
    // a transaction.
    m_inTransaction = false;
    m_aborted = false;
    m_columns.clear(); // a table changed in the transaction is as it was
    execBatch(QStringLiteral("ROLLBACK"));
    // Cleared after the rollback, when PostgreSQL can free the kept statements again.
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

// Counts retries across every connection and thread of the process.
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
    // Only Retryable errors are run again; every other error goes straight back to the caller.
    if (e.kind() != DbError::Kind::Retryable)
        return false;
    static const QStringList busyCodes
        = {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("261"), QStringLiteral("262"),
           QStringLiteral("517")};
    // For SQLite's busy and locked codes, SQLite has already slept its timeout, so no extra sleep
    // is added. The hook gets the total so far: the third wait reports 9000 ms.
    if (backend() == Backend::Sqlite && busyCodes.contains(e.nativeCode())) {
        // SQLite has waited its busy timeout already: say so, and wait again, bounded.
        if (++busyWaits > maxBusyWaits)
            return false;
        ++retries;
        if (busyHook())
            busyHook()(busyWaits * busyTimeoutMs);
        return true;
    }
    // Busy waits are not counted as attempts. For example, attempt 5 after 2 busy waits counts as
    // 3 of maxAttempts.
    if (attempt - busyWaits >= maxAttempts)
        return false;
    waitBeforeRetry(attempt - busyWaits);
    return true;
}

void Connection::waitBeforeRetry(int attempt)
{
    ++retries;
    // Sleeps 20 ms per attempt, plus 0 to 16 ms taken from the thread id, so threads that failed
    // together retry at different times. Attempt 3 sleeps 60 to 76 ms.
    QThread::msleep(20 * attempt
                    + (QThread::currentThreadId() ? quintptr(QThread::currentThreadId()) % 17 : 0));
}

QString Connection::processTag()
{
    // For example, "vorta-" followed by this process's id, the same for every connection in the
    // process.
    return QStringLiteral("vorta-%1").arg(QCoreApplication::applicationPid());
}

QDateTime Connection::serverClock()
{
    if (backend() == Backend::Sqlite)
        return QDateTime::currentDateTime();
    // Named column aside, only the first value of the first row is used.
    return scalar(QStringLiteral("SELECT LOCALTIMESTAMP AS ServerTime")).toDateTime();
}

Transaction::Transaction(Connection &c, TxMode mode)
    : m_connection(c)
{
    // Throws when a transaction is already open, and the object then never exists.
    m_connection.begin(mode);
}

Transaction::~Transaction()
{
    // Also runs when commit() threw, since m_done is still false. rollback() returns at once if
    // the transaction is already over.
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
    // Plain substring tests on the lower-cased declared type, so "bigint" and "double precision"
    // count as numeric.
    for (const char *word : {"int", "double", "real", "numeric", "decimal", "float", "money"})
        if (column.type.contains(QLatin1String(word)))
            return true;
    return false;
}

} // namespace vorta
