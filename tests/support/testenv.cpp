/*
 * Sets up and tears down a per-process test world and offers backend helpers for suites. The
 * constructor publishes a temporary home and a process-specific database prefix through
 * environment variables, and profile() turns the backend name plus VORTA_TEST_PG into a
 * ServerProfile. The destructor drops the PostgreSQL databases the process made. Free functions
 * add backend data rows, reset a server, run system Python, and run concurrent workers.
 */
#include "testenv.h"

#include "platform/connection.h"
#include "platform/dbserver.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <atomic>
#include <thread>

namespace vorta::test {

// Splits VORTA_TEST_PG on spaces into key=value pairs with lowercased, trimmed keys; pieces
// without '=' or starting with it are skipped, e.g. "Host=db port=5433" gives {host: db, port:
// 5433}.
static QMap<QString, QString> pgSettings()
{
    QMap<QString, QString> out;
    const QString conn = qEnvironmentVariable("VORTA_TEST_PG");
    for (const QString &part : conn.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq > 0)
            out.insert(part.left(eq).trimmed().toLower(), part.mid(eq + 1).trimmed());
    }
    return out;
}

bool TestEnv::postgresAvailable()
{
    return !qEnvironmentVariable("VORTA_TEST_PG").trimmed().isEmpty();
}

TestEnv::TestEnv()
{
    // With pid 4242 the prefix is "t4242_", so parallel test processes on one server get distinct
    // database names.
    m_prefix = QStringLiteral("t%1_").arg(QCoreApplication::applicationPid());
    qputenv("VORTA_HOME", m_home.path().toUtf8());
    qputenv("VORTA_DB_PREFIX", m_prefix.toUtf8());
}

TestEnv::~TestEnv()
{
    if (!postgresAvailable())
        return;
    // Errors are only logged, so a failing cleanup cannot throw out of the destructor.
    try {
        const ServerProfile p = profile(QStringLiteral("postgres"));
        DbServer server(p);
        for (const QString &db : server.listDatabases())
            server.drop(db);
        // The registry is not listed among the books; drop it through the maintenance base.
        Connection c(QStringLiteral("TestCleanup"));
        c.open(p, QString());
        c.execBatch(QStringLiteral("DROP DATABASE IF EXISTS %1")
                        .arg(p.physicalName(QStringLiteral("MSDB"))));
    } catch (const std::exception &e) {
        qWarning("test cleanup: %s", e.what());
    }
}

ServerProfile TestEnv::profile(const QString &backend) const
{
    ServerProfile p;
    p.home = m_home.path();
    p.dbPrefix = m_prefix;
    if (backend == QLatin1String("postgres")) {
        const auto s = pgSettings();
        const QString host = s.value(QStringLiteral("host"), QStringLiteral("127.0.0.1"));
        const QString port = s.value(QStringLiteral("port"), QStringLiteral("5432"));
        p.serverName = host + QLatin1Char(':') + port;
        p.login = s.value(QStringLiteral("user"), QStringLiteral("postgres"));
        p.password = s.value(QStringLiteral("password"));
    } else {
        // Every backend other than "postgres" gets the server name ".".
        p.serverName = QStringLiteral(".");
    }
    return p;
}

void TestEnv::recreateBook(const ServerProfile &profile, const QString &dbName)
{
    DbServer server(profile);
    // Checks existence first, so drop is only called for a book that a former test left behind.
    if (server.exists(dbName))
        server.drop(dbName);
    server.create(dbName);
}

void emptyServer(const ServerProfile &profile)
{
    DbServer server(profile);
    for (const QString &db : server.listDatabases())
        server.drop(db);
    Connection registry(QStringLiteral("Registry"));
    registry.open(profile, QStringLiteral("MSDB"));
    // The registry database itself stays; only these two tables are removed from it.
    registry.execBatch(QStringLiteral("DROP TABLE IF EXISTS AccountInfo"));
    registry.execBatch(QStringLiteral("DROP TABLE IF EXISTS XTPasswordThrottle"));
}

void addBackendRows()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    // Under CI=true the row is added even without VORTA_TEST_PG, so backendUsable fails the suite
    // instead of silently skipping it.
    if (TestEnv::postgresAvailable() || qEnvironmentVariable("CI") == QLatin1String("true"))
        QTest::newRow("postgres") << QStringLiteral("postgres");
}

bool backendUsable(const QString &backend, QString *why)
{
    // PostgreSQL without VORTA_TEST_PG is the only unusable case; why must be non-null.
    if (backend == QLatin1String("postgres") && !TestEnv::postgresAvailable()) {
        *why = QStringLiteral(
            "CI=true but VORTA_TEST_PG is not set: the PostgreSQL suites must run");
        return false;
    }
    return true;
}

QByteArray runPython(const QString &script, const QStringList &args, bool *ok, QString *err)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList {script} + args);
    p.waitForFinished(60000);
    *ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.readAllStandardOutput();
}

bool pythonModuleAvailable(const QString &module)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QStringLiteral("import ") + module});
    // True only when the module imports within 30 seconds.
    p.waitForFinished(30000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

int RunWorkstations(const ServerProfile &profile, const QString &dbName, int workers,
                    const std::function<void(Connection &, int worker)> &work)
{
    // Atomic because workers may count failures at the same moment.
    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            try {
                Connection c(QStringLiteral("Workstation"));
                c.open(profile, dbName);
                work(c, w);
            } catch (const std::exception &e) {
                qWarning("workstation %d: %s", w, e.what());
                ++failures;
            }
        });
    for (auto &t : threads)
        t.join();
    return failures.load();
}

} // namespace vorta::test
