/*
 * Tests the shared database routines against a small JBGoods table, once for each backend row that
 * addBackendRows supplies. init recreates the book database, opens a connection to it and inserts
 * two goods rows: one with a quote in its name and one with non-ASCII text. cleanup releases the
 * connection before dropping the book. The tests cover lookups and existence checks, flag reads,
 * deletes, row copies within one backend and across backends, building insert SQL and filling in
 * its values, batch inserts under transactions, and running SQL script files split on GO lines.
 */
#include "core/dbroutines.h"
#include "platform/datasetroutines.h"
#include "platform/dbserver.h"
#include "support/testenv.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vorta;
using namespace vorta::test;

// The shared routines over a small book of goods, once per backend.
class TestDbRoutines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each test runs once per backend row; init reads the row with QFETCH_GLOBAL.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void lookupAndExistence();
    void objectAndTableExists();
    void goodsFlags_data();
    void goodsFlags();
    void deleteRows();
    void copyTableRows();
    void copyAcrossBackends();
    void buildInsertSql();
    void fillSqlValues_data();
    void fillSqlValues();
    void execBatchInsert();
    void runSqlScript_data();
    void runSqlScript();
    void runSqlScriptMissingFile();
    void runSqlScriptInsideCommand();

private:
    // Writes script.sql into the temporary directory, truncating whatever an earlier call left
    // there.
    void writeScript(const QString &text);

    TestEnv m_env;
    QTemporaryDir m_dir;
    QString m_backend;
    ServerProfile m_profile;
    // Recreated in init and reset in cleanup, so each test starts from exactly the two seeded
    // rows.
    std::unique_ptr<Connection> m_conn;
};

// Shared by init and copyAcrossBackends so both ends of a copy have identical columns; the flags
// default to 0, so inserts set only the ones they need.
static const char goodsTable[]
    = "CREATE TABLE JBGoods(GoodsNo TEXT PRIMARY KEY, GoodsCode TEXT, GoodsName TEXT, "
      "StopFlag INTEGER NOT NULL DEFAULT 0, DiscountFlag INTEGER NOT NULL DEFAULT 0, "
      "StoreFlag INTEGER NOT NULL DEFAULT 0, CombineFlag INTEGER NOT NULL DEFAULT 0, "
      "NewFlag INTEGER NOT NULL DEFAULT 0, Price DOUBLE PRECISION, BuildDate TIMESTAMP, Memo TEXT)";

void TestDbRoutines::init()
{
    QFETCH_GLOBAL(QString, backend);
    QString why;
    // An unusable backend fails the test with its reason rather than skipping it.
    if (!backendUsable(backend, &why))
        QFAIL(qPrintable(why));
    m_backend = backend;
    m_profile = m_env.profile(backend);
    TestEnv::recreateBook(m_profile, "Book");
    m_conn = std::make_unique<Connection>("PADOConnetion1");
    m_conn->open(m_profile, "Book");
    m_conn->execBatch(goodsTable);
    // First row: quote doubled in the literal, StopFlag and CombineFlag set, price and date for
    // the lookup and copy checks; the second row sets only NewFlag and has a Chinese name.
    m_conn->exec("INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, StopFlag, CombineFlag, Price, "
                 "BuildDate) "
                 "VALUES('1111001', '0001', 'O''Neil tea', 1, 1, 2.5, '2024-03-05 10:00:00')");
    m_conn->exec("INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, NewFlag) VALUES('1111002', "
                 "'0002', '绿茶', 1)");
}

void TestDbRoutines::cleanup()
{
    m_conn.reset();
    DbServer(m_profile).drop("Book");
}

void TestDbRoutines::lookupAndExistence()
{
    // Arguments are table, key column, result column and key value; the quote in the value must
    // reach the comparison intact.
    QCOMPARE(LookupValue(*m_conn, "JBGoods", "GoodsName", "GoodsNo", "O'Neil tea"),
             QString("1111001"));
    QCOMPARE(LookupValue(*m_conn, "JBGoods", "GoodsNo", "Price", "1111001"), QString("2.5"));
    // A NULL column and a missing row both give a null QString, so callers cannot tell them apart.
    QCOMPARE(LookupValue(*m_conn, "JBGoods", "GoodsNo", "Memo", "1111001"), QString()); // null
    QCOMPARE(LookupValue(*m_conn, "JBGoods", "GoodsNo", "GoodsName", "none"), QString());
    QVERIFY(RecordExists(*m_conn, "JBGoods", "GoodsName", "O'Neil tea"));
    // A value containing quotes and OR is matched as literal text and finds no row.
    QVERIFY(!RecordExists(*m_conn, "JBGoods", "GoodsName", "x' OR '1'='1"));
    // Names are never taken from values.
    QVERIFY_THROWS_EXCEPTION(
        DbError, LookupValue(*m_conn, "JBGoods; DROP TABLE JBGoods", "GoodsNo", "GoodsName", "1"));
    // The table survives the rejected table name.
    QVERIFY(TableExists(*m_conn, "JBGoods"));
}

void TestDbRoutines::objectAndTableExists()
{
    m_conn->execBatch("CREATE VIEW V_Goods AS SELECT GoodsNo FROM JBGoods");
    // Object names and the database name compare without regard to case; an empty database name
    // means the book itself.
    QVERIFY(ObjectExists(*m_conn, {}, "jbgoods"));
    QVERIFY(ObjectExists(*m_conn, "BOOK", "v_goods"));
    QVERIFY(!ObjectExists(*m_conn, {}, "AccountInfo"));
    QVERIFY(TableExists(*m_conn, "JBGOODS"));
    QVERIFY(!TableExists(*m_conn, "V_Goods")); // views are not tables
    // The registry is another database, reached from inside the book.
    Connection registry("Registry");
    registry.open(m_profile, "MSDB");
    // MSDB is not recreated per test, so the table may already exist.
    registry.execBatch("CREATE TABLE IF NOT EXISTS AccountInfo(AccountNo INTEGER)");
    QVERIFY(ObjectExists(*m_conn, "MSDB", "ACCountInfo"));
    QVERIFY(!ObjectExists(*m_conn, "MSDB", "JBGoods"));
}

void TestDbRoutines::goodsFlags_data()
{
    QTest::addColumn<QString>("goodsNo");
    // Going by the row names and seeded values, kind 1 reads StopFlag, 2 DiscountFlag, 4
    // CombineFlag and 5 NewFlag; kind 6 and a missing goods number both give false.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("expected");
    QTest::newRow("stopped") << "1111001" << 1 << true;
    QTest::newRow("no discount") << "1111001" << 2 << false;
    QTest::newRow("combined") << "1111001" << 4 << true;
    QTest::newRow("new") << "1111002" << 5 << true;
    QTest::newRow("not stopped") << "1111002" << 1 << false;
    QTest::newRow("missing goods") << "9999" << 1 << false;
    QTest::newRow("unknown kind") << "1111001" << 6 << false;
}

void TestDbRoutines::goodsFlags()
{
    QFETCH(QString, goodsNo);
    QFETCH(int, kind);
    QFETCH(bool, expected);
    QCOMPARE(GetGoodsFlag(*m_conn, goodsNo, kind), expected);
}

void TestDbRoutines::deleteRows()
{
    // A filter is SQL text plus named parameters; the result is the number of rows deleted.
    QCOMPARE(DeleteRows(*m_conn, "JBGoods", {"GoodsName = :n", {{"n", "O'Neil tea"}}}), 1);
    QCOMPARE(m_conn->scalar("SELECT COUNT(*) FROM JBGoods").toInt(), 1);
    // Without a filter every remaining row is deleted.
    QCOMPARE(DeleteRows(*m_conn, "JBGoods"), 1);
    QCOMPARE(m_conn->scalar("SELECT COUNT(*) FROM JBGoods").toInt(), 0);
}

void TestDbRoutines::copyTableRows()
{
    m_conn->execBatch(
        "CREATE TABLE GoodsCopy(GoodsName TEXT, GoodsNo TEXT, BuildDate TIMESTAMP, Extra TEXT)");
    QCOMPARE(CopyTableRows(*m_conn, *m_conn, "JBGoods", {"StopFlag = :s", {{"s", 1}}}, "GoodsCopy"),
             1);
    DataSet ds;
    OpenDataSet(*m_conn, ds, "SELECT * FROM GoodsCopy");
    QCOMPARE(ds.rowCount(), 1);
    QCOMPARE(ds.value(0, "GoodsName").toString(), QString("O'Neil tea"));
    QCOMPARE(ds.value(0, "BuildDate").toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    QVERIFY(isNullValue(ds.value(0, "Extra")));
    // A missing target table gives 0 rather than throwing.
    QCOMPARE(CopyTableRows(*m_conn, *m_conn, "JBGoods", {}, "NoSuchTable"), 0);
    // Every row arrives, also when the target is the table being read on one connection.
    m_conn->execBatch("CREATE TABLE Flags(StopFlag INTEGER)");
    // Only StopFlag is shared with JBGoods, so both goods rows arrive with just their flags.
    QCOMPARE(CopyTableRows(*m_conn, *m_conn, "JBGoods", {}, "Flags"), 2);
    QCOMPARE(CopyTableRows(*m_conn, *m_conn, "Flags", {}, "Flags"), 2);
    // Copying Flags into itself adds just the two existing rows, for four in all.
    QCOMPARE(m_conn->scalar("SELECT COUNT(*) FROM Flags").toInt(), 4);
}

void TestDbRoutines::copyAcrossBackends()
{
    if (m_backend != "postgres")
        QSKIP("runs once, with the PostgreSQL row");
    // From the embedded server to PostgreSQL and back, keeping text, numbers and dates.
    const ServerProfile local = m_env.profile("sqlite");
    // The embedded side uses the sqlite profile; the inner scope closes that connection before the
    // database is dropped.
    DbServer(local).create("Moved");
    {
        Connection embedded("Embedded");
        embedded.open(local, "Moved");
        embedded.execBatch(goodsTable);
        QCOMPARE(CopyTableRows(*m_conn, embedded, "JBGoods", {}, "JBGoods"), 2);
        // Emptying the PostgreSQL table makes the copy back the only source of the rows checked
        // below.
        m_conn->exec("DELETE FROM JBGoods");
        QCOMPARE(CopyTableRows(embedded, *m_conn, "JBGoods", {}, "JBGoods"), 2);
    }
    DbServer(local).drop("Moved");
    DataSet ds;
    OpenDataSet(*m_conn, ds, "SELECT * FROM JBGoods ORDER BY GoodsNo");
    QCOMPARE(ds.rowCount(), 2);
    QCOMPARE(ds.value(0, "BuildDate").toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    QCOMPARE(ds.value(0, "Price").toDouble(), 2.5);
    QCOMPARE(ds.value(1, "GoodsName").toString(), QString("绿茶"));
}

void TestDbRoutines::buildInsertSql()
{
    DataSet ds;
    // Fields match columns without regard to case and unknown fields are left out; the result is
    // lower-cased before comparing, and the column order follows the table, not the DataSet.
    ds.setFields({{"memo"}, {"GOODSNO"}, {"NotInTable"}, {"GoodsName"}});
    QCOMPARE(
        BuildInsertSql(*m_conn, "JBGoods", ds).toLower(),
        QString("insert into jbgoods(goodsno,goodsname,memo) values(:goodsno,:goodsname,:memo)"));
    DataSet none;
    none.setFields({{"Other"}});
    // A DataSet with no matching field gives an empty string.
    QCOMPARE(BuildInsertSql(*m_conn, "JBGoods", none), QString());
}

void TestDbRoutines::fillSqlValues_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");
    // Null is written as the bare word Null, text is quoted with inner quotes doubled, date-times
    // as quoted yyyy-MM-dd hh:mm:ss, and numbers unquoted.
    QTest::newRow("null text") << QVariant() << int(FieldType::String) << "Null";
    QTest::newRow("quote doubled") << QVariant("O'Neil") << int(FieldType::String) << "'O''Neil'";
    QTest::newRow("datetime as displayed") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(10, 0)))
                                           << int(FieldType::DateTime) << "'2024-03-05 10:00:00'";
    QTest::newRow("double unquoted") << QVariant(12.75) << int(FieldType::Float) << "12.75";
    QTest::newRow("integer unquoted") << QVariant(-3) << int(FieldType::Integer) << "-3";
    // Doubles keep enough digits to round-trip, 17 significant digits here.
    QTest::newRow("every digit of a double")
        << QVariant(0.1 + 0.2) << int(FieldType::Float) << "0.30000000000000004";
    // Text that looks like a marker is not substituted again once inserted.
    QTest::newRow("colon in text")
        << QVariant("10:30 :PriceX") << int(FieldType::String) << "'10:30 :PriceX'";
}

void TestDbRoutines::fillSqlValues()
{
    QFETCH(QVariant, value);
    QFETCH(int, type);
    QFETCH(QString, expected);
    DataSet ds;
    // PriceX shares the Price prefix and holds the integer 7 in every row.
    ds.setFields({{"Price", {}, FieldType(type)}, {"PriceX", {}, FieldType::Integer}});
    ds.append();
    // append, setValue and post commit the single row that FillSqlValues reads.
    ds.setValue(0, 0, value);
    ds.setValue(0, 1, 7);
    ds.post();
    // ":Price" must not eat the start of ":PriceX", and markers match regardless of case.
    QCOMPARE(FillSqlValues("insert into T(Price,PriceX) values(:price,:PriceX)", ds),
             "insert into T(Price,PriceX) values(" + expected + ",7)");
}

void TestDbRoutines::execBatchInsert()
{
    m_conn->exec("DELETE FROM JBGoods");
    DataSet ds;
    ds.setFields({{"GoodsNo"},
                  {"GoodsName"},
                  {"Price", {}, FieldType::Float},
                  {"BuildDate", {}, FieldType::DateTime},
                  {"Skip", {}, FieldType::Integer}});
    // Three rows: row 1 has a null name, row 2 has Skip = 1; JBGoods has no Skip column, so
    // BuildInsertSql leaves it out.
    for (int i = 0; i < 3; ++i) {
        ds.append();
        ds.setFieldValue("GoodsNo", QString::number(i));
        ds.setFieldValue("GoodsName",
                         i == 1 ? QVariant() : QVariant("O'Neil " + QString::number(i)));
        ds.setFieldValue("Price", i * 1.5);
        ds.setFieldValue("BuildDate", QDateTime(QDate(2024, 1, 1 + i), QTime(8, 0)));
        ds.setFieldValue("Skip", i == 2 ? 1 : 0);
        ds.post();
    }
    const QString sql = BuildInsertSql(*m_conn, "JBGoods", ds);
    // A rolled-back command leaves nothing.
    {
        Transaction t(*m_conn);
        // All three rows are reported inside the transaction; the scope ends with no commit, and
        // the zero count below shows they were rolled back.
        QCOMPARE(ExecBatchInsert(*m_conn, sql, ds), 3);
    }
    QCOMPARE(m_conn->scalar("SELECT COUNT(*) FROM JBGoods").toInt(), 0);
    SetDataSetFilter(ds, "Skip = 0"); // only the visible rows are written
    // Unlike the bare Transaction above, the writes made through runCommand are kept.
    m_conn->runCommand([&](Connection &c) { QCOMPARE(ExecBatchInsert(c, sql, ds), 2); });
    DataSet back;
    OpenDataSet(*m_conn, back,
                "SELECT GoodsNo, GoodsName, Price, BuildDate FROM JBGoods ORDER BY GoodsNo");
    QCOMPARE(back.rowCount(), 2);
    QCOMPARE(back.value(0, "GoodsName").toString(), QString("O'Neil 0"));
    // Back row 1 is source row 1, whose null name stays null rather than becoming empty text.
    QVERIFY(isNullValue(back.value(1, "GoodsName")));
    QCOMPARE(back.value(1, "Price").toDouble(), 1.5);
    QCOMPARE(back.value(1, "BuildDate").toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(8, 0)));
    DataSet empty;
    empty.setFields(ds.fields());
    // Same fields but no rows: zero, and no error.
    QCOMPARE(ExecBatchInsert(*m_conn, sql, empty), 0);
}

void TestDbRoutines::writeScript(const QString &text)
{
    QFile f(m_dir.filePath("script.sql"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

void TestDbRoutines::runSqlScript_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("rows"); // rows of T afterwards, -1: no table
    // GO alone on a line ends a batch, in any case and with CRLF or LF line ends.
    QTest::newRow("go in any case splits") << "CREATE TABLE T(x INTEGER);\r\ngo\r\nINSERT INTO T "
                                              "VALUES(1);\nGo\nINSERT INTO T VALUES(2);\n"
                                           << true << 2;
    QTest::newRow("no go: one batch of several statements")
        << "CREATE TABLE T(x INTEGER);\nINSERT INTO T VALUES(1);\nINSERT INTO T VALUES(2);" << true
        << 2;
    // A GO padded with blanks stays inside the SQL, so the single batch fails and not even the
    // CREATE is kept, hence -1.
    QTest::newRow("go with blanks does not split")
        << "CREATE TABLE T(x INTEGER);\n GO \nINSERT INTO T VALUES(1);" << false << -1;
    // The first batch stays (the table exists with 0 rows); the failing second batch stops the run
    // before the third one.
    QTest::newRow("first error stops the script")
        << "CREATE TABLE T(x INTEGER);\nGO\nINSERT INTO Nowhere VALUES(1);\nGO\nINSERT INTO T "
           "VALUES(1);\n"
        << false << 0;
}

void TestDbRoutines::runSqlScript()
{
    QFETCH(QString, script);
    QFETCH(bool, ok);
    QFETCH(int, rows);
    writeScript(script);
    Notice notice;
    QCOMPARE(RunSqlScript(*m_conn, m_dir.filePath("script.sql"), &notice), ok);
    if (!ok) {
        // On failure the text is a fixed prefix followed by the server's reason, with an empty
        // caption, unlike the missing-file case.
        QVERIFY2(notice.text.startsWith("The SQL sentence has solecism! Reason: "),
                 qPrintable(notice.text));
        QVERIFY(notice.text.size() > 40); // the server's reason follows
        QCOMPARE(notice.caption, QString());
    }
    // A row count of -1 requires the table to be absent.
    QCOMPARE(TableExists(*m_conn, "T"), rows >= 0);
    if (rows >= 0)
        QCOMPARE(m_conn->scalar("SELECT COUNT(*) FROM T").toInt(), rows);
}

void TestDbRoutines::runSqlScriptInsideCommand()
{
    // A failing batch inside the caller's transaction leaves the earlier batches and the
    // transaction itself usable, on both backends.
    writeScript("CREATE TABLE T(x INTEGER);\nINSERT INTO T VALUES(1);\nGO\nINSERT INTO Nowhere "
                "VALUES(1);\n");
    // The first batch creates T and inserts 1 and the second fails; the lambda can still insert 2,
    // and the command keeps both rows.
    m_conn->runCommand([&](Connection &c) {
        QVERIFY(!RunSqlScript(c, m_dir.filePath("script.sql")));
        c.exec("INSERT INTO T VALUES(2)");
    });
    QCOMPARE(m_conn->scalar("SELECT COUNT(*) FROM T").toInt(), 2);
}

void TestDbRoutines::runSqlScriptMissingFile()
{
    Notice notice;
    // A missing file returns false without throwing and reports the full path under the caption
    // Hint.
    QVERIFY(!RunSqlScript(*m_conn, m_dir.filePath("none.mis"), &notice));
    QCOMPARE(notice.caption, QString("Hint"));
    QCOMPARE(notice.text, QString("The File%1 not exist!").arg(m_dir.filePath("none.mis")));
}

QTEST_GUILESS_MAIN(TestDbRoutines)
#include "tst_dbroutines.moc"
