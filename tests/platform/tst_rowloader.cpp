/*
 * Drives RowLoader through start(), which takes a profile, a book, SQL, bound values and the
 * target DataSet, and watches its progress, finished and failed signals with QSignalSpy waits that
 * run the event loop. Before every test, init() fills the book "Rows" with 20000 numbered lines,
 * and cleanup() empties the server afterwards.
 */
#include "platform/connection.h"
#include "platform/datasetmodel.h"
#include "platform/rowloader.h"
#include "support/testenv.h"

#include <QSignalSpy>
#include <QTest>

using namespace vorta;
using namespace vorta::test;

// Rows read on a worker thread arrive in batches while the event loop runs; a new start or a
// cancel drops what the old read still had; errors arrive as messages. Both backends.
class TestRowLoader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void rowsArriveWhileTheLoopRuns();
    void aNewStartDropsTheOldRead();
    void errorsArriveAsMessages();

private:
    TestEnv m_env;
    ServerProfile m_profile;
};

void TestRowLoader::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    TestEnv::recreateBook(m_profile, "Rows");
    Connection c("Setup");
    c.open(m_profile, "Rows");
    c.execBatch("CREATE TABLE Lines(No INTEGER PRIMARY KEY, Name TEXT, Amount DOUBLE PRECISION)");
    // All inserts run inside one command, so the 20000 rows go in as one unit of work rather than
    // one per row.
    c.runCommand([](Connection &t) {
        for (int i = 1; i <= 20000; ++i)
            t.exec("INSERT INTO Lines VALUES(:n, :t, :a)",
                   {{"n", i}, {"t", QString("line %1").arg(i)}, {"a", i * 0.5}});
    });
}

void TestRowLoader::cleanup()
{
    emptyServer(m_profile);
}

void TestRowLoader::rowsArriveWhileTheLoopRuns()
{
    DataSet rows;
    DataSetModel model(&rows);
    RowLoader loader;
    // With 100 rows per batch, 20000 rows give at least 200 progress signals, which the check
    // below counts.
    loader.batchSize = 100;
    QList<int> seen;
    QList<int> modelRows;
    // The model's row count is recorded inside the handler. This shows rows are already in the
    // DataSet, and visible through the model, when progress fires; the first batch shows 100 in
    // both.
    connect(&loader, &RowLoader::progress, this, [&](int n) {
        seen << n;
        modelRows << model.rowCount();
    });
    QSignalSpy done(&loader, &RowLoader::finished);
    loader.start(m_profile, "Rows", "SELECT No, Name, Amount FROM Lines WHERE No>:from ORDER BY No",
                 {{"from", 0}}, &rows);
    QVERIFY(loader.isLoading());
    // The argument of finished is the total row count.
    QVERIFY(done.wait(60000));
    QCOMPARE(done.first().first().toInt(), 20000);
    QVERIFY(!loader.isLoading());
    // The grid had rows long before the end, and saw every batch as it came.
    QVERIFY(seen.size() >= 200);
    QCOMPARE(seen.first(), 100);
    QCOMPARE(modelRows.first(), 100);
    QCOMPARE(rows.rowCount(), 20000);
    QCOMPARE(model.rowCount(), 20000);
    QCOMPARE(rows.value(19999, "Name").toString(), QString("line 20000"));
    // Row index 1 is No 2, whose Amount was 2 × 0.5 = 1.0.
    QCOMPARE(rows.value(1, "Amount").toDouble(), 1.0);
    QCOMPARE(rows.field(rows.fieldIndex("Amount")).type, FieldType::Float);
}

void TestRowLoader::aNewStartDropsTheOldRead()
{
    DataSet rows;
    RowLoader loader;
    loader.batchSize = 50;
    QSignalSpy done(&loader, &RowLoader::finished);
    loader.start(m_profile, "Rows", "SELECT No, Name FROM Lines ORDER BY No", {}, &rows);
    // The second start comes before any event is handled, so no row from the first read may
    // arrive. Only one finished is seen, and the DataSet holds just the 10 newer rows, highest No
    // first.
    loader.start(m_profile, "Rows", "SELECT No, Name FROM Lines WHERE No<=10 ORDER BY No DESC", {},
                 &rows);
    QVERIFY(done.wait(60000));
    QCOMPARE(done.size(), 1);
    QCOMPARE(rows.rowCount(), 10);
    QCOMPARE(rows.value(0, "No").toInt(), 10);
    // Cancelled: nothing more arrives; the loader may go while a read runs.
    loader.start(m_profile, "Rows", "SELECT No, Name FROM Lines", {}, &rows);
    loader.cancel();
    QVERIFY(!loader.isLoading());
    // Running the event loop gives any queued batch or finished from the cancelled read the chance
    // to reach the spy.
    QTest::qWait(50);
    QCOMPARE(done.size(), 1);
    // Deleting a loader while its read is still running must return normally; nothing else is
    // checked.
    auto *gone = new RowLoader;
    DataSet other;
    gone->start(m_profile, "Rows", "SELECT No FROM Lines", {}, &other);
    delete gone;
}

void TestRowLoader::errorsArriveAsMessages()
{
    DataSet rows;
    RowLoader loader;
    QSignalSpy failed(&loader, &RowLoader::failed);
    // The table does not exist, so the server's error comes back through failed as a non-empty
    // message, and loading stops.
    loader.start(m_profile, "Rows", "SELECT Nothing FROM Nowhere", {}, &rows);
    QVERIFY(failed.wait(60000));
    QVERIFY(!failed.first().first().toString().isEmpty());
    QVERIFY(!loader.isLoading());
}

QTEST_GUILESS_MAIN(TestRowLoader)
#include "tst_rowloader.moc"
