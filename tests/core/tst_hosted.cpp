/*
 * Checks ResolveHostedServer, which turns a server name carrying a hosted marker into a server, a
 * database and a hosted book name. initTestCase runs once for the whole class on the sqlite
 * profile. It builds a Directory database with a two-row JBUser table, an XML file naming that
 * database, and a ConfigServer.ini holding the marker and the XML's file URL. resolve then runs
 * one lookup per data row. The last two tests rewrite the endpoint in the shared ini, so they rely
 * on QtTest running test functions in declaration order, after resolve.
 */
#include "core/hosted.h"
#include "platform/connection.h"
#include "platform/dbserver.h"
#include "platform/inifile.h"
#include "support/testenv.h"

#include <QFile>
#include <QTest>
#include <QUrl>

using namespace vorta;
using namespace vorta::test;

// Hosted server names resolved through a directory that names servers and books only.
class TestHosted : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void resolve_data();
    void resolve();
    void unreadableDirectory();
    void plainHttpIsRefused();

private:
    TestEnv m_env;
    ServerProfile m_profile;
};

void TestHosted::initTestCase()
{
    m_profile = m_env.profile("sqlite");
    m_profile.login = "operator";
    DbServer(m_profile).create("Directory");
    Connection c("Setup");
    c.open(m_profile, "Directory");
    // Two rows: shopa. matches shopa.vorta1. once its marker is cut off and yields the ShopA book,
    // while vorta1.plain is stored with its marker, has an IP of . and no DBName.
    c.execBatch("CREATE TABLE JBUser(IP TEXT, DBName TEXT, DBPSW TEXT, DnsName TEXT)");
    c.exec("INSERT INTO JBUser VALUES('', 'ShopA', 'not used', 'shopa.')"); // the marker alone is
                                                                            // cut off
    c.exec("INSERT INTO JBUser VALUES('.', '', 'not used', 'vorta1.plain')");
    QFile xml(m_env.home() + "/directory.xml");
    QVERIFY(xml.open(QIODevice::WriteOnly));
    // Names server . and the Directory database as the place where the lookup table lives.
    xml.write("<directory><ip>.</ip><ip2>.</ip2><dbname>Directory</dbname>"
              "<sa>someone</sa><password>their secret</password></directory>");
    xml.close();
    const QString config = m_env.home() + "/ConfigServer.ini";
    WriteIniString(config, "Hosted", "Marker1", "vorta1.");
    // A file URL, so the directory is read from disk.
    WriteIniString(config, "Hosted", "Endpoint1", QUrl::fromLocalFile(xml.fileName()).toString());
}

void TestHosted::resolve_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("resolved");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("hosted");
    // With no marker, the name and the default database MSDB pass through unchanged and no hosted
    // book is set.
    QTest::newRow("no marker: unchanged") << "." << true << "."
                                          << "MSDB"
                                          << "";
    // The trailing marker is cut off to leave shopa., whose row supplies ShopA as both the
    // database and the hosted book name.
    QTest::newRow("trailing marker fixes the book") << "shopa.vorta1." << true << "."
                                                    << "ShopA"
                                                    << "ShopA";
    // A marker at the front cuts nothing: the whole name vorta1.plain matches its own row, and the
    // row's empty DBName leaves the default MSDB.
    QTest::newRow("leading marker names a server") << "vorta1.plain" << true << "."
                                                   << "MSDB"
                                                   << "";
    QTest::newRow("unknown hosted name") << "nobody.vorta1." << false << ""
                                         << ""
                                         << "";
    // The quote is kept in the looked-up name, so the OR text matches no row and the lookup fails
    // like any unknown name.
    QTest::newRow("a quote cannot widen the look-up") << "x' OR '1'='1.vorta1." << false << ""
                                                      << ""
                                                      << "";
}

void TestHosted::resolve()
{
    QFETCH(QString, server);
    QFETCH(bool, ok);
    QFETCH(QString, resolved);
    QFETCH(QString, database);
    QFETCH(QString, hosted);
    ServerProfile p = m_profile;
    p.serverName = server;
    HostedTarget target;
    QString error;
    // MSDB is the database used when the directory names none.
    QCOMPARE(ResolveHostedServer(p, "MSDB", &target, &error), ok);
    // On failure only a non-empty error is required; the target fields are not compared.
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(target.serverName, resolved);
    QCOMPARE(target.database, database);
    QCOMPARE(target.hostedDbName, hosted);
}

void TestHosted::unreadableDirectory()
{
    WriteIniString(m_env.home() + "/ConfigServer.ini", "Hosted", "Endpoint1",
                   "file:///nonexistent/dir.xml");
    ServerProfile p = m_profile;
    p.serverName = "shopa.vorta1.";
    HostedTarget target;
    QString error;
    // The endpoint file does not exist, so resolution fails with an error that mentions the
    // directory.
    QVERIFY(!ResolveHostedServer(p, "MSDB", &target, &error));
    QVERIFY2(error.contains("directory"), qPrintable(error));
}

void TestHosted::plainHttpIsRefused()
{
    // A spoofed reply over plain http would choose the server that receives the password.
    WriteIniString(m_env.home() + "/ConfigServer.ini", "Hosted", "Endpoint1",
                   "http://127.0.0.1:9/dir.xml");
    ServerProfile p = m_profile;
    p.serverName = "shopa.vorta1.";
    HostedTarget target;
    QString error;
    QVERIFY(!ResolveHostedServer(p, "MSDB", &target, &error));
    QVERIFY2(error.contains("https://"), qPrintable(error));
    // On refusal the target still carries the name as given, not a resolved server.
    QCOMPARE(target.serverName, p.serverName);
}

QTEST_GUILESS_MAIN(TestHosted)
#include "tst_hosted.moc"
