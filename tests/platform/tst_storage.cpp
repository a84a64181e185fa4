/*
 * Exercises Connection, Query, Transaction, runCommand, Dialect and DbServer against a real book
 * named "Store". init() recreates it with a JBGoods table and opens m_conn, and cleanup() resets
 * m_conn before dropping the book. The tests treat runCommand as one transaction: it commits when
 * the callable returns, rolls back and rethrows on DbError, and calls the callable again for
 * Kind::Retryable. Extra Connection objects, some on std::thread, play other workstations, and a
 * connection may only be used on the thread that made it.
 */
#include "core/dbroutines.h"
#include "core/dmfm.h"
#include "platform/dbserver.h"
#include "support/testenv.h"

#include <QFile>
#include <QTest>
#include <thread>

using namespace vorta;
using namespace vorta::test;

// Storage on both backends: connections, transactions, retries, error mapping, dialect and
// database management. Every test runs once per backend row of initTestCase_data().
class TestStorage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void valuesRoundTrip();
    void datesAndExpressionColumns();
    void errorsAreMapped();
    void failedStatementSpoilsTheCommand();
    void foreignKeysAreEnforced();
    void statementsArePreparedOnce();
    void partReadQueryLetsGo();
    void preparedStatementsOutliveFailuresAndSchemaChanges();
    void rollbackLeavesNothing();
    void retriesWholeCommand();
    void concurrentCommandsLoseNothing();
    void deadlockIsRetried();
    void busyBookIsWaitedForAndSaid();
    void rowLockLeavesReferencesAlone();
    void readOnlyRefusesWrites();
    void dialect();
    void upsert();
    void databases();
    void invalidDatabaseNames_data();
    void invalidDatabaseNames();
    void missingBookIsNotCreated();
    void connectionsAreNamedAndOwned();
    void serverTime();
    void connectServer();

private:
    TestEnv m_env;
    ServerProfile m_profile;
    // Recreated in every init(), so each test starts with a fresh connection to a fresh book.
    std::unique_ptr<Connection> m_conn;
};

void TestStorage::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    TestEnv::recreateBook(m_profile, "Store");
    m_conn = std::make_unique<Connection>("Test");
    m_conn->open(m_profile, "Store");
    m_conn->execBatch("CREATE TABLE JBGoods(GoodsNo TEXT PRIMARY KEY, GoodsName TEXT, Qty INTEGER, "
                      "Price DOUBLE PRECISION, BuildDate TIMESTAMP)");
}

void TestStorage::cleanup()
{
    m_conn.reset();
    DbServer(m_profile).drop("Store");
}

void TestStorage::valuesRoundTrip()
{
    const QDateTime when(QDate(2024, 3, 5), QTime(10, 0, 7));
    // The name holds a quote, non-Latin letters, a comment marker, a semicolon and a backslash; as
    // bound values these must arrive unchanged. The key "NAME" must still fill the :name marker.
    m_conn->exec("INSERT INTO JBGoods VALUES(:no, :name, :qty, :price, :date)",
                 {{"no", "001"},
                  {"NAME", "O'Neil 绿茶 -- ; C:\\path"},
                  {"qty", 12},
                  {"price", 2.675},
                  {"date", when}});
    // Bound values in a condition, names matched regardless of case.
    DataSet ds;
    OpenDataSet(*m_conn, ds, "SELECT * FROM JBGoods WHERE GoodsName = :n AND BuildDate = :d",
                {{"N", "O'Neil 绿茶 -- ; C:\\path"}, {"d", when}});
    QCOMPARE(ds.rowCount(), 1);
    QCOMPARE(ds.value(0, "goodsname").toString(), QString("O'Neil 绿茶 -- ; C:\\path"));
    QCOMPARE(ds.field(ds.fieldIndex("Qty")).type, FieldType::Integer);
    QCOMPARE(ds.field(ds.fieldIndex("Price")).type, FieldType::Float);
    QCOMPARE(ds.field(ds.fieldIndex("BuildDate")).type, FieldType::DateTime);
    QCOMPARE(ds.value(0, "BuildDate").toDateTime(), when);
    // The price must come back exactly equal, so the double-precision column does not round it.
    QCOMPARE(ds.value(0, "Price").toDouble(), 2.675);
    // Date-times display as year-month-day with 24-hour time and seconds.
    QCOMPARE(ds.displayText(0, ds.fieldIndex("BuildDate")), QString("2024-03-05 10:00:07"));
    // A marker without a value is the program's mistake, not a NULL.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             m_conn->exec("SELECT * FROM JBGoods WHERE GoodsNo = :missing"));
}

void TestStorage::datesAndExpressionColumns()
{
    // A date binds as midnight in the one stored form, so it meets timestamps on both backends.
    m_conn->exec("INSERT INTO JBGoods(GoodsNo, Price, BuildDate) VALUES('1', NULL, :d)",
                 {{"d", QDate(2024, 3, 5)}});
    m_conn->exec("INSERT INTO JBGoods(GoodsNo, Price, BuildDate) VALUES('2', 2.5, :d)",
                 {{"d", QDateTime(QDate(2024, 3, 5), QTime(0, 0))}});
    QCOMPARE(m_conn
                 ->scalar("SELECT COUNT(*) FROM JBGoods WHERE BuildDate = :d",
                          {{"d", QDate(2024, 3, 5)}})
                 .toInt(),
             2);
    // An expression column keeps its amounts even when the first row has none.
    DataSet ds;
    // Column P is NULL in the first row (GoodsNo '1'), so its type cannot be read from that row,
    // yet Float is required. Z, the COALESCE column, is index 2.
    OpenDataSet(*m_conn, ds,
                "SELECT GoodsNo, CASE WHEN Price IS NULL THEN NULL ELSE Price END AS P, "
                "COALESCE(Price, 0) AS Z FROM JBGoods ORDER BY GoodsNo");
    QCOMPARE(ds.field(1).type, FieldType::Float);
    QVERIFY(isNullValue(ds.value(0, 1)));
    QCOMPARE(ds.value(1, 1).toDouble(), 2.5);
    QCOMPARE(ds.value(1, 2).toDouble(), 2.5);
}

void TestStorage::failedStatementSpoilsTheCommand()
{
    // A command that swallows a failed statement must not report success for work the
    // server has thrown away (PostgreSQL aborts the whole transaction). The failed
    // statement's prepared form is freed after the rollback, not refused inside it.
    QTest::failOnWarning(QRegularExpression("Unable to free statement"));
    // committed only becomes true if runCommand returns normally.
    bool committed = false;
    try {
        m_conn->runCommand([](Connection &c) {
            c.exec("INSERT INTO JBGoods(GoodsNo) VALUES(:g)", {{"g", "1"}});
            try {
                c.exec("INSERT INTO JBGoods(GoodsNo) VALUES(:g)", {{"g", "1"}});
            } catch (const DbError &) { }
        });
        committed = true;
    } catch (const DbError &) { }
    const int rows = m_conn->scalar("SELECT COUNT(*) FROM JBGoods").toInt();
    // The rule holds both ways: a reported commit means the first row survived, and a reported
    // failure means it did not. The embedded backend may commit, but a server backend must report
    // the failure.
    QCOMPARE(committed, rows == 1);
    if (!m_profile.isEmbedded())
        QVERIFY(!committed);
}

void TestStorage::statementsArePreparedOnce()
{
    const QString insert = "INSERT INTO JBGoods(GoodsNo, Qty) VALUES(:g, :q)";
    // 200 separate commands run the same text. The server must hold a single prepared statement
    // for it, not one per command.
    for (int i = 0; i < 200; ++i)
        m_conn->runCommand([&](Connection &c) {
            c.exec(insert, {{"g", QString::number(i)}, {"q", i % 10}});
        });
    QCOMPARE(m_conn->serverStatements("INSERT INTO JBGoods"), 1);
    // A loop over a statement that runs the same text inside still reads its own rows: the
    // inner read gets a statement of its own.
    const QString read = "SELECT GoodsNo FROM JBGoods WHERE Qty < :q ORDER BY Qty, GoodsNo";
    QStringList expected;
    {
        // The first pass collects the rows for Qty 0, which are the 20 values of i with i % 10 ==
        // 0, in GoodsNo order.
        Query q = m_conn->exec(read, {{"q", 1}});
        while (q.next())
            expected << q.value(0).toString();
    }
    QCOMPARE(expected.size(), 20);
    int outer = 0, inner = 0;
    {
        Query q = m_conn->exec(read, {{"q", 1}});
        while (q.next()) {
            QCOMPARE(q.value(0).toString(), expected.value(outer));
            ++outer;
            // The same text runs again while the outer query is still open. Qty < 2 matches 40
            // rows, so 20 outer rows give 800 inner ones, and the outer rows must still match the
            // first pass.
            Query again = m_conn->exec(read, {{"q", 2}});
            while (again.next())
                ++inner;
        }
    }
    QCOMPARE(outer, 20);
    QCOMPARE(inner, 20 * 40);
    // The nested use needs a second statement, so exactly two exist for this text.
    QCOMPARE(m_conn->serverStatements("WHERE Qty < "), 2);
}

void TestStorage::partReadQueryLetsGo()
{
    for (const char *g : {"1", "2", "3"})
        m_conn->exec("INSERT INTO JBGoods(GoodsNo) VALUES(:g)", {{"g", g}});
    {
        // The Query goes out of scope after one row, with the rest unread.
        Query q = m_conn->exec("SELECT GoodsNo FROM JBGoods ORDER BY GoodsNo");
        QVERIFY(q.next());
    }
    // The statement kept for next time holds no read of its own: what another workstation
    // writes now is seen, and this one can still write.
    Connection other("Other");
    other.open(m_profile, "Store");
    other.exec("INSERT INTO JBGoods(GoodsNo) VALUES('4')");
    // m_conn sees the row the other connection added afterwards, so the half-read query left no
    // earlier view in force.
    QCOMPARE(m_conn->scalar("SELECT COUNT(*) FROM JBGoods").toInt(), 4);
    {
        Query q = m_conn->exec("SELECT GoodsNo FROM JBGoods ORDER BY GoodsNo");
        QVERIFY(q.next());
    }
    m_conn->runCommand([](Connection &c) { c.exec("INSERT INTO JBGoods(GoodsNo) VALUES('5')"); });
    // A write committed through m_conn's command is seen by the other connection.
    QCOMPARE(other.scalar("SELECT COUNT(*) FROM JBGoods").toInt(), 5);
}

void TestStorage::preparedStatementsOutliveFailuresAndSchemaChanges()
{
    // failOnWarning turns that Qt SQL warning into a failure of this test.
    QTest::failOnWarning(QRegularExpression("Unable to free statement"));
    const QString read = "SELECT * FROM JBGoods WHERE GoodsNo=:g";
    const Params one {{"g", "1"}};
    m_conn->exec("INSERT INTO JBGoods(GoodsNo) VALUES('1')");
    // JBGoods has five columns at this point.
    QCOMPARE(m_conn->exec(read, one).record().count(), 5);
    // A transaction the server has failed leaves the statement usable.
    QVERIFY_THROWS_EXCEPTION(DbError, m_conn->runCommand([&](Connection &c) {
        QVERIFY(c.exec(read, one).next());
        c.exec("INSERT INTO JBGoods(GoodsNo) VALUES('1')");
    }));
    QVERIFY(m_conn->exec(read, one).next());
    // An upgrade step here, or by another workstation, shows in the next read: outside a
    // transaction and inside one (where PostgreSQL runs the whole command again).
    m_conn->execBatch("ALTER TABLE JBGoods ADD COLUMN Extra TEXT");
    // A column added through m_conn itself shows at once, making six columns.
    QCOMPARE(m_conn->exec(read, one).record().count(), 6);
    Connection other("Other");
    other.open(m_profile, "Store");
    other.execBatch("ALTER TABLE JBGoods ADD COLUMN More TEXT");
    {
        // A column added by the other connection shows too, making seven, and existing values are
        // still read by name.
        Query q = m_conn->exec(read, one);
        QVERIFY(q.next());
        QCOMPARE(q.record().count(), 7);
        QCOMPARE(q.value("GoodsNo").toString(), QString("1"));
    }
    other.execBatch("ALTER TABLE JBGoods ADD COLUMN Most TEXT");
    other.exec("UPDATE JBGoods SET Most='m'");
    // runCommand returns what the callable returns. Inside this transaction the read must see the
    // column Most and the value the other connection wrote, eight columns in all.
    const QStringList seen = m_conn->runCommand([&](Connection &c) {
        Query q = c.exec(read, one);
        return q.next() ? QStringList {QString::number(q.record().count()),
                                       q.value("GoodsNo").toString(), q.value("Most").toString()}
                        : QStringList();
    });
    QCOMPARE(seen, QStringList({"8", "1", "m"}));
    // After every change, one server statement still serves the read.
    QCOMPARE(m_conn->serverStatements("FROM JBGoods WHERE GoodsNo"), 1);
}

void TestStorage::errorsAreMapped()
{
    m_conn->exec("INSERT INTO JBGoods(GoodsNo) VALUES(:no)", {{"no", "001"}});
    try {
        m_conn->exec("INSERT INTO JBGoods(GoodsNo) VALUES(:no)", {{"no", "001"}});
        QFAIL("duplicate accepted");
    } catch (const DbError &e) {
        // The native code and the message go into the failure text, so a mismatch shows what the
        // backend reported.
        QVERIFY2(e.isUniqueViolation(), qPrintable(e.nativeCode() + " " + e.message()));
        QVERIFY(!e.message().isEmpty());
    }
    try {
        m_conn->exec("SELECT NoSuchColumn FROM JBGoods");
        QFAIL("bad column accepted");
    } catch (const DbError &e) {
        // An unknown column maps to none of the specific kinds, and the message must name the
        // column.
        QCOMPARE(e.kind(), DbError::Kind::Other);
        QVERIFY2(e.message().contains("nosuchcolumn", Qt::CaseInsensitive),
                 qPrintable(e.message()));
    }
}

void TestStorage::foreignKeysAreEnforced()
{
    // SQLite leaves foreign-key checks off unless a connection turns them on, so on the embedded
    // backend this shows the connection does.
    m_conn->execBatch(
        "CREATE TABLE JBGoodsBarCode(GoodsNo TEXT REFERENCES JBGoods(GoodsNo), BarCode TEXT)");
    m_conn->exec("INSERT INTO JBGoods(GoodsNo) VALUES('001')");
    m_conn->exec("INSERT INTO JBGoodsBarCode VALUES('001', '690')");
    try {
        m_conn->exec("DELETE FROM JBGoods WHERE GoodsNo = '001'");
        QFAIL("a referenced row was deleted");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbError::Kind::ForeignKeyViolation);
    }
}

void TestStorage::rollbackLeavesNothing()
{
    {
        // Transaction is scoped: leaving the block without commit() rolls the insert back.
        Transaction t(*m_conn);
        m_conn->exec("INSERT INTO JBGoods(GoodsNo) VALUES('001')");
    } // not committed
    QCOMPARE(m_conn->scalar("SELECT COUNT(*) FROM JBGoods").toInt(), 0);
    QVERIFY_THROWS_EXCEPTION(DbError, m_conn->runCommand([](Connection &c) {
        c.exec("INSERT INTO JBGoods(GoodsNo) VALUES('002')");
        c.exec("INSERT INTO JBGoods(GoodsNo) VALUES('002')"); // duplicate: the whole command goes
    }));
    QCOMPARE(m_conn->scalar("SELECT COUNT(*) FROM JBGoods").toInt(), 0);
    // After the failed command, no transaction is left open on the connection.
    QVERIFY(!m_conn->inTransaction());
}

void TestStorage::retriesWholeCommand()
{
    int calls = 0;
    // The first attempt inserts '1' and throws a Retryable error. runCommand rolls back and calls
    // again, which inserts '2', so calls ends at 2 with one row.
    m_conn->runCommand([&](Connection &c) {
        ++calls;
        c.exec("INSERT INTO JBGoods(GoodsNo) VALUES(:n)", {{"n", QString::number(calls)}});
        if (calls == 1)
            throw DbError(DbError::Kind::Retryable, "deadlock detected", "40P01");
    });
    QCOMPARE(calls, 2);
    // The first attempt's row was rolled back with it.
    QCOMPARE(m_conn->scalar("SELECT COUNT(*) FROM JBGoods").toInt(), 1);
    calls = 0;
    // An error of Kind::Other is not retried: one call, then the error is rethrown.
    QVERIFY_THROWS_EXCEPTION(DbError, m_conn->runCommand([&](Connection &) {
        ++calls;
        throw DbError(DbError::Kind::Other, "refused");
    }));
    QCOMPARE(calls, 1);
}

void TestStorage::concurrentCommandsLoseNothing()
{
    // Two workstations, each with its own connection and thread, add to one stock row.
    m_conn->exec("INSERT INTO JBGoods(GoodsNo, Qty) VALUES('001', 0)");
    constexpr int perThread = 60;
    std::atomic<int> failures = 0;
    const auto work = [&] {
        try {
            Connection c("Workstation");
            c.open(m_profile, "Store");
            for (int i = 0; i < perThread; ++i) {
                // Each command reads the quantity under the dialect's row lock and writes it back
                // plus one. The lock makes the other thread's read wait, so no increment is lost
                // and the total is 2 × 60 = 120.
                c.runCommand([](Connection &t) {
                    const int qty = t.scalar("SELECT Qty FROM JBGoods WHERE GoodsNo='001'"
                                             + t.dialect().forUpdate())
                                        .toInt();
                    t.exec("UPDATE JBGoods SET Qty = :q WHERE GoodsNo='001'", {{"q", qty + 1}});
                });
            }
        } catch (const std::exception &e) {
            // An exception is counted here rather than left to escape the thread, where
            // std::terminate would end the whole test run.
            qWarning("%s", e.what());
            ++failures;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    QCOMPARE(failures.load(), 0);
    QCOMPARE(m_conn->scalar("SELECT Qty FROM JBGoods WHERE GoodsNo='001'").toInt(), 2 * perThread);
}

void TestStorage::deadlockIsRetried()
{
    // Two commands lock the same two rows in opposite order; the server breaks the deadlock
    // by failing one, which runs again as a whole. Both changes arrive exactly once.
    m_conn->exec("INSERT INTO JBGoods(GoodsNo, Qty) VALUES('A', 0)");
    m_conn->exec("INSERT INTO JBGoods(GoodsNo, Qty) VALUES('B', 0)");
    std::atomic<int> attempts = 0, failures = 0;
    const auto work = [&](const QString &first, const QString &second) {
        try {
            Connection c("Workstation");
            c.open(m_profile, "Store");
            c.runCommand([&](Connection &t) {
                ++attempts;
                t.exec("UPDATE JBGoods SET Qty = Qty + 1 WHERE GoodsNo = :g", {{"g", first}});
                // The pause lets each thread lock its first row before it reaches for its second,
                // so the two commands really cross.
                QThread::msleep(300);
                t.exec("UPDATE JBGoods SET Qty = Qty + 1 WHERE GoodsNo = :g", {{"g", second}});
            });
        } catch (const std::exception &e) {
            qWarning("%s", e.what());
            ++failures;
        }
    };
    std::thread a(work, QString("A"), QString("B")), b(work, QString("B"), QString("A"));
    a.join();
    b.join();
    QCOMPARE(failures.load(), 0);
    // Each command adds 1 to both rows, so the sum is 4 only if every change landed exactly once.
    QCOMPARE(m_conn->scalar("SELECT SUM(Qty) FROM JBGoods").toInt(), 4);
    // A server backend must have failed one command and run it again; on SQLite this check is
    // skipped.
    if (!m_profile.isEmbedded())
        QVERIFY(attempts.load() > 2); // one of them really ran twice
}

void TestStorage::rowLockLeavesReferencesAlone()
{
    // One workstation saves a line that refers to a goods (the server takes a key-share lock
    // on the goods for the reference); another, posting, locks that goods' row to change its
    // cost. The lock must not wait for the first: waits like this one were the deadlocks of
    // a stress run.
    if (m_profile.isEmbedded())
        QSKIP("SQLite locks the whole book instead of rows");
    m_conn->execBatch(
        "CREATE TABLE JBGoodsBarCode(GoodsNo TEXT REFERENCES JBGoods(GoodsNo), BarCode TEXT)");
    m_conn->exec("INSERT INTO JBGoods(GoodsNo, Qty) VALUES('A', 0)");
    Connection lines("Lines");
    lines.open(m_profile, "Store");
    // The reference insert stays uncommitted in this open transaction while m_conn locks the same
    // goods row.
    Transaction saving(lines);
    lines.exec("INSERT INTO JBGoodsBarCode(GoodsNo, BarCode) VALUES('A', '690')");
    m_conn->runCommand([](Connection &c) {
        // SET LOCAL limits the 2-second lock timeout to this transaction, so a conflicting lock
        // fails the test quickly instead of hanging. forUpdate() must therefore give a row lock
        // that the key-share lock does not block.
        c.execBatch("SET LOCAL lock_timeout = '2s'");
        c.exec("SELECT Qty FROM JBGoods WHERE GoodsNo='A'" + c.dialect().forUpdate());
        c.exec("UPDATE JBGoods SET Qty = Qty + 1 WHERE GoodsNo='A'");
    });
    // The saving transaction commits only after m_conn's command has finished.
    saving.commit();
    QCOMPARE(m_conn->scalar("SELECT Qty FROM JBGoods").toInt(), 1);
}

void TestStorage::busyBookIsWaitedForAndSaid()
{
    if (!m_profile.isEmbedded())
        QSKIP("the write lock of one book file is SQLite's");
    // Another workstation holds the book's write lock longer than one busy wait: the command
    // says it waits, waits again, and then goes through; the operator never sees "locked".
    QList<int> said;
    // The hook records each busy wait the connection reports, in milliseconds.
    Connection::setBusyWaitHook([&said](int waitedMs) { said << waitedMs; });
    std::atomic<bool> holding = false;
    std::thread other([&] {
        Connection c("Other");
        c.open(m_profile, "Store");
        c.runCommand([&](Connection &t) {
            t.exec("INSERT INTO JBGoods(GoodsNo, Qty) VALUES('other', 1)");
            holding = true;
            // The lock is held 1.5 s longer than one busy timeout, so m_conn's insert outlasts
            // exactly one wait.
            QThread::msleep(Connection::busyTimeoutMs + 1500);
        });
    });
    // Spinning until the other insert is in makes sure m_conn really meets the lock.
    while (!holding)
        QThread::msleep(10);
    m_conn->runCommand(
        [](Connection &c) { c.exec("INSERT INTO JBGoods(GoodsNo, Qty) VALUES('mine', 1)"); });
    other.join();
    // The hook is set on the class, not on one connection, so it is cleared before the test ends.
    Connection::setBusyWaitHook({});
    // One report of exactly busyTimeoutMs is expected, and both inserts must have gone through.
    QCOMPARE(said, QList<int>({Connection::busyTimeoutMs}));
    QCOMPARE(m_conn->scalar("SELECT COUNT(*) FROM JBGoods").toInt(), 2);
}

void TestStorage::readOnlyRefusesWrites()
{
    // A write in a ReadOnly command must throw.
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        m_conn->runCommand(
            [](Connection &c) { c.exec("INSERT INTO JBGoods(GoodsNo) VALUES('001')"); },
            TxMode::ReadOnly));
    // The connection writes again afterwards.
    m_conn->runCommand([](Connection &c) { c.exec("INSERT INTO JBGoods(GoodsNo) VALUES('001')"); });
    QCOMPARE(m_conn->scalar("SELECT COUNT(*) FROM JBGoods").toInt(), 1);
}

void TestStorage::dialect()
{
    const Dialect &d = m_conn->dialect();
    m_conn->exec(
        "INSERT INTO JBGoods(GoodsNo, GoodsName, BuildDate) VALUES('1', 'Rate 50% off', :d)",
        {{"d", QDateTime(QDate(2024, 2, 28), QTime(23, 30))}});
    m_conn->exec(
        "INSERT INTO JBGoods(GoodsNo, GoodsName, BuildDate) VALUES('2', 'RATE 500 OFF', :d)",
        {{"d", QDateTime(QDate(2024, 3, 1), QTime(1, 0))}});
    // 28 February plus two days lands on 1 March because the year is a leap year; dateText renders
    // the date part only.
    QCOMPARE(m_conn
                 ->scalar("SELECT " + d.dateText(d.addDays("BuildDate", ":n"))
                              + " FROM JBGoods WHERE GoodsNo='1'",
                          {{"n", 2}})
                 .toString(),
             QString("2024-03-01"));
    // From 28 February to 1 March at 01:00 in that leap year counts 2 days.
    QCOMPARE(m_conn
                 ->scalar("SELECT " + d.daysBetween("BuildDate", ":d")
                              + " FROM JBGoods WHERE GoodsNo='2'",
                          {{"d", QDate(2024, 2, 28)}})
                 .toInt(),
             2);
    // "50%" typed by an operator matches only the literal text, in any case.
    QCOMPARE(m_conn
                 ->scalar("SELECT COUNT(*) FROM JBGoods WHERE " + d.likeCi("GoodsName", ":p"),
                          {{"p", "%" + Dialect::escapeLike("rate 50%") + "%"}})
                 .toInt(),
             1);
    QCOMPARE(m_conn
                 ->scalar("SELECT GoodsNo FROM JBGoods WHERE " + d.equalsCi("GoodsName", ":v"),
                          {{"v", "rate 500 off"}})
                 .toString(),
             QString("2"));
    m_conn->runCommand([&](Connection &c) {
        // keyLockSql may be empty for a backend. When present it takes a :lockName value and runs
        // inside the same command before the locking read.
        if (!d.keyLockSql().isEmpty())
            c.exec(d.keyLockSql(), {{"lockName", "JBGoods"}});
        QCOMPARE(
            c.scalar("SELECT GoodsName FROM JBGoods WHERE GoodsNo='2'" + d.forUpdate()).toString(),
            QString("RATE 500 OFF"));
    });
}

void TestStorage::upsert()
{
    // The SQL takes values by the column names given, with GoodsNo as the key, so the second run
    // updates the name instead of adding a row.
    const QString sql
        = m_conn->dialect().upsertSql("JBGoods", {"GoodsNo", "GoodsName"}, {"GoodsNo"});
    m_conn->exec(sql, {{"GoodsNo", "001"}, {"GoodsName", "first"}});
    m_conn->exec(sql, {{"GoodsNo", "001"}, {"GoodsName", "second"}});
    QCOMPARE(m_conn->scalar("SELECT COUNT(*) FROM JBGoods").toInt(), 1);
    QCOMPARE(LookupValue(*m_conn, "JBGoods", "GoodsNo", "GoodsName", "001"), QString("second"));
}

void TestStorage::databases()
{
    DbServer server(m_profile);
    // Created as Quob9 and found as quob9: book names compare regardless of case.
    server.create("Quob9");
    QVERIFY(server.exists("quob9"));
    QVERIFY(server.listDatabases().contains("Quob9", Qt::CaseInsensitive));
    QVERIFY(!server.listDatabases().contains("MSDB", Qt::CaseInsensitive));
    try {
        server.create("QUOB9");
        QFAIL("a second book of the same name regardless of case");
    } catch (const DbError &e) {
        QVERIFY(e.isUniqueViolation());
    }
    Connection c("Book");
    // Opening by the name in another case reaches the same book.
    c.open(m_profile, "QUOB9"); // found regardless of case
    c.execBatch("CREATE TABLE t(x INTEGER)");
    c.close();
    server.drop("quob9");
    QVERIFY(!server.exists("Quob9"));
}

void TestStorage::invalidDatabaseNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("quote") << "a'b";
    QTest::newRow("starts with a digit") << "9abc";
    QTest::newRow("path") << "../x";
    QTest::newRow("reserved registry") << "MsDb";
    QTest::newRow("reserved server") << "Postgres";
    QTest::newRow("statement") << "x; DROP DATABASE y";
    QTest::newRow("too long") << QString(32, 'a');
}

void TestStorage::invalidDatabaseNames()
{
    QFETCH(QString, name);
    // Each name must be refused with DbError, and the refusal must not leave a book behind.
    QVERIFY_THROWS_EXCEPTION(DbError, DbServer(m_profile).create(name));
    QVERIFY(!DbServer(m_profile).exists(name));
}

void TestStorage::missingBookIsNotCreated()
{
    Connection c("Missing");
    // Opening a missing book throws and leaves the connection closed. For SQLite, the book's file
    // must not have been created along the way.
    QVERIFY_THROWS_EXCEPTION(DbError, c.open(m_profile, "NoSuchBook"));
    QVERIFY(!c.isOpen());
    QVERIFY(!DbServer(m_profile).exists("NoSuchBook"));
    if (m_profile.isEmbedded())
        QVERIFY(!QFile::exists(m_profile.physicalName("NoSuchBook")));
}

void TestStorage::connectionsAreNamedAndOwned()
{
    // Two DMFM objects open the same book, each with its own connection under the same base name
    // but with distinct connection names.
    DMFM first, second;
    QVERIFY(first.connect(m_profile, "Store"));
    QVERIFY(second.connect(m_profile, "Store"));
    QCOMPARE(first.PADOConnetion1().baseName(), QString("PADOConnetion1"));
    QVERIFY(first.PADOConnetion1().connectionName() != second.PADOConnetion1().connectionName());
    first.PADOConnetion1().exec("INSERT INTO JBGoods(GoodsNo) VALUES('001')");
    QVERIFY(RecordExists(second.PADOConnetion1(), "JBGoods", "GoodsNo", "001"));
    // The registry connection reaches the registry database from inside a book.
    QVERIFY(second.registry().isOpen());
    // The registry connection's database name is one that ServerProfile recognises as the
    // registry.
    QVERIFY(ServerProfile::isRegistryName(second.registry().databaseName()));
    // A connection belongs to the thread that made it.
    bool refused = false;
    // Use from another thread must throw a Usage error; refused stays false if no error, or
    // another kind, arrives.
    std::thread other([&] {
        try {
            first.PADOConnetion1().exec("SELECT 1");
        } catch (const DbError &e) {
            refused = e.kind() == DbError::Kind::Usage;
        }
    });
    other.join();
    QVERIFY(refused);
}

void TestStorage::serverTime()
{
    const QDateTime now = GetServerTime(*m_conn);
    // Up to 120 seconds is allowed between the server clock and the local one.
    QVERIFY(qAbs(now.secsTo(QDateTime::currentDateTime())) < 120);
    const QDateTime fixed(QDate(2024, 12, 31), QTime(23, 59, 59));
    // SetFixedServerTime overrides what GetServerTime returns, and passing an empty value goes
    // back to the real clock.
    SetFixedServerTime(fixed);
    QCOMPARE(GetServerTime(*m_conn), fixed);
    SetFixedServerTime({});
    QVERIFY(GetServerTime(*m_conn) != fixed);
}

void TestStorage::connectServer()
{
    ServerProfile p = m_profile;
    if (p.isEmbedded())
        p.serverName.clear(); // empty means the embedded server "."
    Connection c("Probe");
    QVERIFY(ConnectServer(c, p, "Store"));
    QVERIFY(TestServerConnection(p));
    // TestAccountBook requires a JBUser table in the book, so it fails until one is created.
    QVERIFY(!TestAccountBook(c)); // no JBUser yet
    c.execBatch("CREATE TABLE JBUser(UserNo TEXT)");
    QVERIFY(TestAccountBook(c));
    QString error;
    // A missing book makes ConnectServer return false and fill the error text.
    QVERIFY(!ConnectServer(c, p, "NoSuchBook", &error));
    QVERIFY(!error.isEmpty());
    if (!p.isEmbedded()) {
        // Port 1 is not expected to answer, so the server test fails. The embedded backend has no
        // address and skips this.
        p.serverName = "127.0.0.1:1";
        QVERIFY(!TestServerConnection(p, {}, &error));
    }
}

QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
