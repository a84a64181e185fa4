/*
 * Tests three core routines: reading the auto-balance times from an ini file and deciding on each
 * timer tick whether a balance is due, spelling amounts in capital numerals, and checking that the
 * registered bill kinds agree with docs/posting.md and with the generated views. The schedule and
 * capitals tests are data-driven: each _data slot adds rows of inputs and expectations, and the
 * matching slot fetches one row and compares. The kinds test reads the documentation from the
 * source tree through VORTA_SOURCE_DIR, so it needs that macro defined at build time.
 */
#include "core/autobalance.h"
#include "core/billkinds.h"
#include "core/capitals.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vorta;

// Amounts in capitals and the unattended daily balance's schedule.
class TestCoreFormats : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void autoBalanceTimesInOrder();
    void autoBalanceSchedule_data();
    void autoBalanceSchedule();
    void capitals_data();
    void capitals();
    void everyKindIsDescribedAndDocumented();
};

void TestCoreFormats::autoBalanceTimesInOrder()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Auto.ini");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Keys are out of order, one value is empty and lines end in CRLF; the expected list is in
    // time-of-day order, not key or file order, the empty AutoTime3 is dropped, and times stay as
    // written without zero padding.
    f.write("[SysSet]\r\nAutoTime1=23:5:0\r\nAutoTime=9:5:0\r\nAutoTime3=\r\nAutoTime2=12:0:0\r\n");
    f.close();
    QCOMPARE(AutoBalanceTimes(file), QStringList({"9:5:0", "12:0:0", "23:5:0"}));
    // A missing file gives an empty list rather than failing.
    QCOMPARE(AutoBalanceTimes(dir.filePath("none.ini")), QStringList());
}

void TestCoreFormats::autoBalanceSchedule_data()
{
    // Ticks of the timer and, for each, whether the balance runs.
    QTest::addColumn<QStringList>("ticks");
    QTest::addColumn<QStringList>("times");
    // One character per tick, '1' where due() should return true, so its length must equal the
    // number of ticks.
    QTest::addColumn<QString>("fires");
    const QStringList late = {"23:5:0"};
    QTest::newRow("exact second") << QStringList {"23:04:59", "23:05:00", "23:05:01"} << late
                                  << "010";
    // Configured times are compared in their unpadded form, so a zero-padded time never fires.
    QTest::newRow("leading zeros never match")
        << QStringList {"23:04:59", "23:05:00", "23:05:01"} << QStringList {"23:05:00"} << "000";
    // A one-second gap before the configured second is caught up on the next tick, while the
    // ninety-minute pause below is not, so catching up is bounded.
    QTest::newRow("a late tick catches the skipped second")
        << QStringList {"23:04:59", "23:05:01", "23:05:02"} << late << "010";
    QTest::newRow("two ticks in one second run it once")
        << QStringList {"23:05:00.100", "23:05:00.900", "23:05:01"} << late << "100";
    QTest::newRow("several times a day") << QStringList {"09:05:00", "12:00:00", "12:00:01"}
                                         << QStringList {"9:5:0", "12:0:0"} << "110";
    QTest::newRow("a long pause does not replay the hours")
        << QStringList {"22:00:00", "23:30:00"} << late << "00";
    // Going from 23:30 back to 23:05 fires on the 23:05 tick.
    QTest::newRow("clock set back still runs")
        << QStringList {"23:30:00", "23:05:00"} << late << "01";
}

void TestCoreFormats::autoBalanceSchedule()
{
    QFETCH(QStringList, ticks);
    QFETCH(QStringList, times);
    QFETCH(QString, fires);
    // A fresh clock per row, since due() keeps state between ticks, as the two-ticks-in-one-second
    // row shows.
    AutoBalanceClock clock;
    QString got;
    for (const QString &tick : ticks) {
        // Ticks longer than eight characters carry milliseconds; the date is fixed, so only the
        // time of day varies.
        const QTime t = QTime::fromString(tick, tick.size() > 8 ? "HH:mm:ss.zzz" : "HH:mm:ss");
        QVERIFY(t.isValid());
        got += clock.due(QDateTime(QDate(2026, 12, 13), t), times) ? '1' : '0';
    }
    QCOMPARE(got, fires);
}

void TestCoreFormats::capitals_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Rows cover zeros inside and between four-digit groups, amounts above 1e8, negatives,
    // rounding to the cent with a carry (9.995 becomes ten), tiny amounts that round to zero and
    // lose their sign, and 1e15, where an empty string is expected.
    const struct
    {
        double value;
        const char *text;
    } money[] = {
        {0, "零元整"},
        {0.05, "伍分"},
        {0.5, "伍角"},
        {1.05, "壹元零伍分"},
        {3.07, "叁元零柒分"},
        {12.5, "拾贰元伍角"},
        {15, "拾伍元整"},
        {105, "壹佰零伍元整"},
        {1010, "壹仟零壹拾元整"},
        {1100, "壹仟壹佰元整"},
        {1005, "壹仟零伍元整"},
        {11000, "壹万壹仟元整"},
        {10999, "壹万零玖佰玖拾玖元整"},
        {100015, "拾万零拾伍元整"},
        {150000, "拾伍万元整"},
        {1000500, "壹佰万零伍佰元整"},
        {100001000, "壹亿零壹仟元整"},
        {100000005, "壹亿零伍元整"},
        {110000000, "壹亿壹仟万元整"},
        {1234567890.12, "拾贰亿叁仟肆佰伍拾陆万柒仟捌佰玖拾元壹角贰分"},
        {123456789012345, "壹佰贰拾叁万肆仟伍佰陆拾柒亿捌仟玖佰零壹万贰仟叁佰肆拾伍元整"},
        {-36.8, "负叁拾陆元捌角"},
        {-0.5, "负伍角"},
        {5.00, "伍元整"},
        {1.005, "壹元零壹分"}, // half-up on the decimal value, though 1.005 is stored below it
        {9.995, "拾元整"},
        {0.004, "零元整"},
        {-0.001, "零元整"},
        {1e15, ""},
    };
    // Row names print the value with 15 significant digits, so rows such as 1.005 and
    // 1234567890.12 get distinct, readable names.
    for (const auto &row : money)
        QTest::addRow("money %s", QByteArray::number(row.value, 'g', 15).constData())
            << 0 << row.value << QString::fromUtf8(row.text);
    QTest::newRow("plain integer") << 1 << 1010.0 << "壹仟零壹拾";
    // Plain mode keeps all three decimals of 12.305, where money mode rounds to cents.
    QTest::newRow("plain fraction") << 1 << 12.305 << "拾贰点叁零伍";
    // All six fractional digits are expected, so plain mode does not fall back to exponent
    // notation.
    QTest::newRow("plain tiny") << 1 << 0.000001 << "零点零零零零零壹";
    QTest::newRow("plain negative") << 1 << -7.5 << "负柒点伍";
}

void TestCoreFormats::capitals()
{
    QFETCH(int, mode);
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(NumberToCapitals(mode, value), text);
}

// The shipped kinds as data/kinds describes them, and as docs/posting.md lists them: the same
// kinds with the same captions, each with its lines, and the views name every pending one.
void TestCoreFormats::everyKindIsDescribedAndDocumented()
{
    QFile doc(QStringLiteral(VORTA_SOURCE_DIR "/docs/posting.md"));
    QVERIFY(doc.open(QIODevice::ReadOnly));
    QMap<QString, QString> documented;
    // Captures the backtick-quoted kind name and the trimmed caption cell of one table row.
    static const QRegularExpression row(QStringLiteral("^\\| `(\\w+)` \\| ([^|]+) \\|"));
    // The rows of the table of kinds, up to the blank line after it.
    bool inTable = false;
    for (const QString &line : QString::fromUtf8(doc.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("| Kind | Caption |")))
            inTable = true;
        else if (inTable && line.trimmed().isEmpty())
            break;
        // Matches are taken only once the header has been seen; the header itself has no
        // backticks, so it is never taken as a kind.
        if (const QRegularExpressionMatch m = row.match(line); inTable && m.hasMatch())
            documented.insert(m.captured(1), m.captured(2).trimmed());
    }
    QMap<QString, QString> registered;
    QStringList headerTables;
    for (const BillKindInfo &k : BillKindInfos()) {
        registered.insert(k.name, k.caption);
        QVERIFY2(!k.lines.isEmpty(), qPrintable(k.name));
        // Each kind must own a distinct header table.
        QVERIFY2(!headerTables.contains(k.headerTable), qPrintable(k.headerTable));
        headerTables << k.headerTable;
        for (const BillBalanceTerm &t : k.balances)
            QVERIFY2(BalanceTermsSql(t.table, t.column).contains(k.headerTable + " b"),
                     qPrintable(k.name));
    }
    // Comparing QMaps checks both the set of names and each caption, regardless of order.
    QCOMPARE(documented, registered);
    const QList<ViewDef> views = BillKindViews([](const QString &) { return true; });
    QCOMPARE(views.size(), 2);
    for (const BillKindInfo &k : BillKindInfos())
        QVERIFY2(views[1].sql.contains(QStringLiteral("'%1'").arg(k.name)) == k.has("pending"),
                 qPrintable(k.name));
}

QTEST_GUILESS_MAIN(TestCoreFormats)
#include "tst_coreformats.moc"
