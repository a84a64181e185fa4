#pragma once

#include "platform/serverprofile.h"

#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace vorta {
class Connection;
}

namespace vorta::test {

// The per-process test world: a temporary VORTA_HOME and a database prefix unique to this
// process, so suites can run side by side (ctest -j) on one PostgreSQL server.
class TestEnv
{
public:
    TestEnv();
    ~TestEnv(); // drops every PostgreSQL database this process made

    QString home() const { return m_home.path(); }
    QString prefix() const { return m_prefix; }

    // Profile of a backend row: "sqlite" or "postgres".
    ServerProfile profile(const QString &backend) const;
    // Drops the book when a former test left it, and creates it empty.
    static void recreateBook(const ServerProfile &profile, const QString &dbName);
    static bool postgresAvailable();

private:
    QTemporaryDir m_home;
    QString m_prefix;
};

// For initTestCase_data(): a "backend" column with a row per backend. PostgreSQL runs when
// VORTA_TEST_PG holds a libpq key=value connection string; under CI=true without it the
// row is still added and fails.
void addBackendRows();
// In init(): the current backend's profile, or a QFAIL/QSKIP reason in *why.
bool backendUsable(const QString &backend, QString *why);

// In init(): the profile of the current backend row into profile; fails the test when that
// backend cannot run.
#define VORTA_BACKEND_PROFILE(testEnv, target)                                                     \
    do {                                                                                           \
        QFETCH_GLOBAL(QString, backend);                                                           \
        QString why_;                                                                              \
        if (!vorta::test::backendUsable(backend, &why_))                                           \
            QFAIL(qPrintable(why_));                                                               \
        target = (testEnv).profile(backend);                                                       \
    } while (false)

// Drops every book of the profile's server and the registry's AccountInfo: a fresh server.
void emptyServer(const ServerProfile &profile);

// Several workstations at once: each worker runs on its own thread with its own connection
// to the book. Returns how many workers failed (their errors are printed).
int RunWorkstations(const ServerProfile &profile, const QString &dbName, int workers,
                    const std::function<void(vorta::Connection &, int worker)> &work);

// Runs a helper script with the system Python (its modules come from Debian packages).
// Returns its standard output; *ok false when it failed.
QByteArray runPython(const QString &script, const QStringList &args, bool *ok, QString *err);
bool pythonModuleAvailable(const QString &module);

} // namespace vorta::test
