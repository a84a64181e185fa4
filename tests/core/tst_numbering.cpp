/*
 * Checks bill numbers, next codes and table keys on a template book that is rebuilt for every test
 * on each backend. The server clock is pinned to a fixed day at 10:30, so date-stamped numbers are
 * predictable. GetBillNo has two styles, chosen by Session.GetBillType. Style 1 gives the
 * department code, letters for the kind and a zero-padded counter held in JBBill.OrderNo. Style 0
 * gives the kind's prefix, the date and a counter after a dash, held in JBBill.BillLine and
 * BillDate. Its fourth argument 0 only shows the next number and 1 takes it. The workstation tests
 * run several connections at once through RunWorkstations and check that taken numbers and keys
 * never repeat.
 */
#include "core/dbroutines.h"
#include "core/numbering.h"
#include "core/session.h"
#include "shell/template.h"
#include "support/testenv.h"

#include <QMutex>
#include <QTest>

using namespace vorta;
using namespace vorta::test;

// Bill numbers, keys and codes over a template book, once per backend.
class TestNumbering : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void serialNumbers_data();
    void serialNumbers();
    void dateNumbers_data();
    void dateNumbers();
    void missingKind();
    void prefixAndDateFaults();
    void takenNumbersAreDistinctAcrossWorkstations();
    void codes_data();
    void codes();
    void tableSerials_data();
    void tableSerials();
    void keysUnderLockAcrossWorkstations();

private:
    // Seeds the JBBill row of one kind with a counter, a date counter and a date; a null QVariant
    // leaves the column NULL.
    void setRow(const QString &kind, const QVariant &orderNo, const QVariant &billLine,
                const QVariant &billDate);

    TestEnv m_env;
    ServerProfile m_profile;
    std::unique_ptr<Connection> m_conn;
    // Reset by each init to department 1111 and width 6; the tests then change GetBillType and
    // OrderNoLength.
    Session m_session;
};

// The pinned server day behind every date-stamped expectation.
static const QDate today(2026, 12, 13);

void TestNumbering::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    TestEnv::recreateBook(m_profile, "Numbers");
    m_conn = std::make_unique<Connection>("PADOConnetion1");
    m_conn->open(m_profile, "Numbers");
    // Template rows are applied, so JBBill already holds the rows of the kinds updated below.
    m_conn->runCommand([](Connection &c) { ApplySchema(c, BookSchema(), BookRows()); });
    m_session = Session();
    m_session.OrgDptNo = "1111";
    m_session.OrderNoLength = 6;
    // Date-style numbers take their day from this pinned time, as the dateNumbers rows show.
    SetFixedServerTime(QDateTime(today, QTime(10, 30)));
}

void TestNumbering::cleanup()
{
    // Unpinned so the fixed time does not carry past this test.
    SetFixedServerTime({});
    m_conn.reset();
}

void TestNumbering::setRow(const QString &kind, const QVariant &orderNo, const QVariant &billLine,
                           const QVariant &billDate)
{
    m_conn->exec("UPDATE JBBill SET OrderNo=:o, BillLine=:l, BillDate=:d WHERE BillName=:k",
                 {{"o", orderNo}, {"l", billLine}, {"d", billDate}, {"k", kind}});
}

void TestNumbering::serialNumbers_data()
{
    QTest::addColumn<QVariant>("orderNo");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("number");
    // The number is 1111, then CG, then OrderNo + 1 padded to the width. 41 gives 000042, and a
    // null counter counts as 0. 999999 + 1 needs seven digits, which are kept whole rather than
    // cut to six.
    QTest::newRow("first") << QVariant(0) << 6 << "1111CG000001";
    QTest::newRow("never used") << QVariant() << 6 << "1111CG000001";
    QTest::newRow("continues") << QVariant(41) << 6 << "1111CG000042";
    QTest::newRow("longer than the width") << QVariant(999999) << 6 << "1111CG1000000";
    QTest::newRow("width 1") << QVariant(0) << 1 << "1111CG1";
    QTest::newRow("width 12") << QVariant(7) << 12 << "1111CG000000000008";
}

void TestNumbering::serialNumbers()
{
    QFETCH(QVariant, orderNo);
    QFETCH(int, width);
    QFETCH(QString, number);
    m_session.GetBillType = 1;
    m_session.OrderNoLength = width;
    // Only OrderNo matters for this style, so BillLine and BillDate are cleared.
    setRow("JHOrder", orderNo, 0, QVariant());
    const auto counter = [this] {
        return m_conn->scalar("SELECT OrderNo FROM JBBill WHERE BillName='JHOrder'");
    };
    // Looking twice shows the same number and moves nothing.
    QCOMPARE(GetBillNo(*m_conn, m_session, "JHOrder", 0), number);
    QCOMPARE(GetBillNo(*m_conn, m_session, "JHOrder", 0), number);
    // Peeking leaves a NULL counter NULL instead of writing 0.
    QCOMPARE(counter().isNull(), orderNo.isNull());
    QCOMPARE(counter().toLongLong(), orderNo.toLongLong());
    // Taking returns the very number that was shown and stores OrderNo + 1, so the next peek moves
    // on.
    QCOMPARE(GetBillNo(*m_conn, m_session, "JHOrder", 1), number);
    QCOMPARE(counter().toLongLong(), orderNo.toLongLong() + 1);
    QVERIFY(GetBillNo(*m_conn, m_session, "JHOrder", 0) != number);
}

void TestNumbering::dateNumbers_data()
{
    QTest::addColumn<int>("billLine");
    QTest::addColumn<QDateTime>("billDate");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QDate>("dateAfter");
    const QDateTime yesterday(today.addDays(-1), QTime(17, 0));
    // The counter restarts at 0001 when the stored day is missing or before the pinned day, and
    // continues on the same day (6 gives 0007). It also continues on a stored day later than the
    // pinned one; that later date then goes into the number and stays stored.
    QTest::newRow("new day starts again") << 57 << yesterday << "JH20261213-0001" << today;
    QTest::newRow("never used") << 0 << QDateTime() << "JH20261213-0001" << today;
    QTest::newRow("same day continues")
        << 6 << QDateTime(today, QTime(8, 0)) << "JH20261213-0007" << today;
    QTest::newRow("a later date is kept")
        << 3 << QDateTime(today.addDays(2), QTime(0, 0)) << "JH20261215-0004" << today.addDays(2);
    // Counters past four digits are kept whole: 9999 gives 10000. With 999999 the next serial has
    // seven digits, and the eight-digit date would make the number 18 characters, so the expected
    // number writes the year with two digits and has 16.
    QTest::newRow("five digits") << 9999 << QDateTime(today, QTime()) << "JH20261213-10000"
                                 << today;
    QTest::newRow("seventeen characters at most")
        << 999999 << QDateTime(today, QTime()) << "JH261213-1000000" << today;
}

void TestNumbering::dateNumbers()
{
    QFETCH(int, billLine);
    QFETCH(QDateTime, billDate);
    QFETCH(QString, number);
    QFETCH(QDate, dateAfter);
    m_session.GetBillType = 0;
    // An invalid QDateTime is stored as NULL, for a kind that has never been used.
    setRow("CKJHCheck", 0, billLine, billDate.isValid() ? QVariant(billDate) : QVariant());
    QCOMPARE(GetBillNo(*m_conn, m_session, "CKJHCheck", 0), number);
    // A peek leaves BillLine alone; the take below sets it to the serial after the last dash of
    // the number.
    QCOMPARE(m_conn->scalar("SELECT BillLine FROM JBBill WHERE BillName='CKJHCheck'").toInt(),
             billLine);
    QCOMPARE(GetBillNo(*m_conn, m_session, "CKJHCheck", 1), number);
    QCOMPARE(m_conn->scalar("SELECT BillLine FROM JBBill WHERE BillName='CKJHCheck'").toInt(),
             number.section('-', -1).toInt());
    const QDateTime stored
        = m_conn->scalar("SELECT BillDate FROM JBBill WHERE BillName='CKJHCheck'").toDateTime();
    // After the take, the stored date is the pinned day, or the later day when one was stored.
    QCOMPARE(stored.date(), dateAfter);
}

void TestNumbering::prefixAndDateFaults()
{
    m_session.GetBillType = 0;
    // A prefix that would have to be cut: two kinds could issue the same number.
    m_conn->exec("UPDATE JBBill SET PreNo='ABCDEFGH' WHERE BillName='CKJHCheck'");
    setRow("CKJHCheck", 0, 5, QDateTime(today, QTime()));
    QString error;
    // With the eight-letter prefix no number is given, the error names both the prefix and the
    // kind, and BillLine stays at 5.
    QCOMPARE(GetBillNo(*m_conn, m_session, "CKJHCheck", 1, &error), QString());
    QVERIFY2(error.contains("ABCDEFGH") && error.contains("CKJHCheck"), qPrintable(error));
    QCOMPARE(m_conn->scalar("SELECT BillLine FROM JBBill WHERE BillName='CKJHCheck'").toInt(), 5);
    if (!m_profile.isEmbedded())
        return; // a PostgreSQL timestamp cannot hold an unreadable date
    // An unreadable date is another day: the serial starts again.
    m_conn->exec("UPDATE JBBill SET PreNo='JH', BillLine=57, BillDate='2026-13-45 spoilt' "
                 "WHERE BillName='CKJHCheck'");
    // With the prefix back to JH and the date unreadable, 57 is dropped, the serial restarts at
    // 0001 and the spoilt date is replaced by the pinned day.
    QCOMPARE(GetBillNo(*m_conn, m_session, "CKJHCheck", 1), QString("JH20261213-0001"));
    QCOMPARE(m_conn->scalar("SELECT BillDate FROM JBBill WHERE BillName='CKJHCheck'")
                 .toDateTime()
                 .date(),
             today);
}

void TestNumbering::missingKind()
{
    // Both styles fail the same way for a kind that has no JBBill row, even when asked to take a
    // number.
    for (int style : {0, 1}) {
        m_session.GetBillType = style;
        QString error;
        QCOMPARE(GetBillNo(*m_conn, m_session, "NoSuchBill", 1, &error), QString());
        QCOMPARE(error, QString("Can not find the bill type!"));
    }
    // A failed take must not create a row for the missing kind.
    QCOMPARE(m_conn->scalar("SELECT COUNT(*) FROM JBBill WHERE BillName='NoSuchBill'").toInt(), 0);
}

void TestNumbering::takenNumbersAreDistinctAcrossWorkstations()
{
    // Four workstations take numbers of both styles at once, inside their own saves.
    constexpr int workers = 4, perWorker = 15;
    // Guards the two shared lists, which the workers fill at the same time.
    QMutex mutex;
    QStringList serial, dated;
    const int failures = RunWorkstations(m_profile, "Numbers", workers, [&](Connection &c, int) {
        // Each worker works on its own copy of the session, so setting GetBillType here never
        // touches the session the other workers copy.
        Session s = m_session;
        for (int i = 0; i < perWorker; ++i) {
            s.GetBillType = 1;
            // The serial number is taken inside runCommand, while the dated one is taken on the
            // bare connection.
            const QString a
                = c.runCommand([&](Connection &t) { return GetBillNo(t, s, "XSOrder", 1); });
            s.GetBillType = 0;
            const QString b = GetBillNo(c, s, "CKXSCheck", 1);
            QMutexLocker lock(&mutex);
            serial << a;
            dated << b;
        }
    });
    QCOMPARE(failures, 0);
    QStringList expectSerial, expectDated;
    // 60 takes per style must give exactly the serials 1 to 60, so no number repeats and none is
    // skipped. Fixed-width padding makes the sorted text order match the numeric order.
    for (int n = 1; n <= workers * perWorker; ++n) {
        expectSerial << QString("1111XD%1").arg(n, 6, 10, QChar('0'));
        expectDated << QString("XS20261213-%1").arg(n, 4, 10, QChar('0'));
    }
    serial.sort();
    dated.sort();
    QCOMPARE(serial, expectSerial);
    QCOMPARE(dated, expectDated);
}

void TestNumbering::codes_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("next");
    // The next code is the largest all-digit code of exactly the width, plus one, padded. 0041
    // gives 0042, while A12, 1e30, -999, " 123" and 12.5 are not counted.
    QTest::newRow("empty table") << QStringList() << 5 << "00001";
    QTest::newRow("other shapes ignored") << QStringList {"A12", "0007"} << 4 << "0008";
    QTest::newRow("numeric-looking text ignored")
        << QStringList {"1e30", "-999", " 123", "12.5", "0041"} << 4 << "0042";
    // When 9999 fills the width, the next code is one digit wider, and that wider code then counts
    // too, so 9999 and 10000 give 10001. A wider 99999 beside 012 at width 3 does not count, and
    // 013 follows.
    QTest::newRow("width used up goes one wider") << QStringList {"9999"} << 4 << "10000";
    QTest::newRow("and on from there") << QStringList {"9999", "10000"} << 4 << "10001";
    QTest::newRow("other widths ignored") << QStringList {"99999", "012"} << 3 << "013";
}

void TestNumbering::codes()
{
    QFETCH(QStringList, existing);
    QFETCH(int, width);
    QFETCH(QString, next);
    int n = 0;
    // GoodsNo is set to 1, 2 and so on only to give each row a distinct key.
    for (const QString &code : existing)
        m_conn->exec("INSERT INTO JBGoods(GoodsNo, GoodsCode) VALUES(:n, :c)",
                     {{"n", QString::number(++n)}, {"c", code}});
    QCOMPARE(GetNextCode(*m_conn, "JBGoods", "GoodsCode", width), next);
}

void TestNumbering::tableSerials_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("next");
    // Keys are 1111 followed by a serial of the width. Of 1111000005, 1111000002 and X9, the
    // highest key in that form gives 1111000006.
    QTest::newRow("first key") << QStringList() << 6 << "1111000001";
    QTest::newRow("next key") << QStringList {"1111000005", "1111000002", "X9"} << 6
                              << "1111000006";
    // Keys such as 77, 99999999999 or 1200000003 do not have the form 1111 plus six digits, so
    // they are not counted; alone, they leave the serial starting at 1.
    QTest::newRow("other shapes start afresh") << QStringList {"77"} << 6 << "1111000001";
    QTest::newRow("another code's longer key does not restart ours")
        << QStringList {"1111000005", "99999999999"} << 6 << "1111000006";
    QTest::newRow("another code's keys do not count")
        << QStringList {"1200000003"} << 6 << "1111000001";
    // When no higher serial fits the width, the result is empty and the error says the key is
    // taken. A width above 6 is refused with the fixed error text checked below.
    QTest::newRow("used up") << QStringList {"1111999999"} << 6 << "";
    QTest::newRow("width 4") << QStringList {"11110012"} << 4 << "11110013";
    QTest::newRow("width 7 refused") << QStringList() << 7 << "";
}

void TestNumbering::tableSerials()
{
    QFETCH(QStringList, existing);
    QFETCH(int, width);
    QFETCH(QString, next);
    for (const QString &key : existing)
        m_conn->exec("INSERT INTO JBGoods(GoodsNo) VALUES(:n)", {{"n", key}});
    QString error;
    QCOMPARE(GetTableSerial(*m_conn, "1111", "JBGoods", "GoodsNo", width, &error), next);
    if (width > 6)
        QCOMPARE(error, QString("表序号超过6位"));
    else if (next.isEmpty())
        QVERIFY(error.contains("is taken"));
    QCOMPARE(GetMaxValue(*m_conn, "JBBill", "BillCount"), qint64(0));
}

void TestNumbering::keysUnderLockAcrossWorkstations()
{
    // Each save takes the next key and code under the table's lock and inserts them before
    // the lock goes, so no two workstations ever read the same maximum.
    constexpr int workers = 3, perWorker = 10;
    const int failures = RunWorkstations(m_profile, "Numbers", workers, [](Connection &c, int) {
        for (int i = 0; i < perWorker; ++i)
            c.runCommand([](Connection &t) {
                // The key and code are read and then inserted within the same runCommand, so the
                // next reader already sees them.
                const QString key = GetTableSerial(t, "1111", "JBGoods", "GoodsNo", 6);
                const QString code = GetNextCode(t, "JBGoods", "GoodsCode", 5);
                t.exec("INSERT INTO JBGoods(GoodsNo, GoodsCode) VALUES(:n, :c)",
                       {{"n", key}, {"c", code}});
            });
    });
    QCOMPARE(failures, 0);
    // 30 inserts must give 30 distinct codes and keys up to 1111000030, with no gap or repeat.
    QCOMPARE(m_conn->scalar("SELECT COUNT(DISTINCT GoodsCode) FROM JBGoods").toInt(),
             workers * perWorker);
    QCOMPARE(m_conn->scalar("SELECT MAX(GoodsNo) FROM JBGoods").toString(), QString("1111000030"));
    // GetMaxValue reads the text codes 00001 to 00030 as numbers, which gives 30.
    QCOMPARE(GetMaxValue(*m_conn, "JBGoods", "GoodsCode"), qint64(30));
}

QTEST_GUILESS_MAIN(TestNumbering)
#include "tst_numbering.moc"
