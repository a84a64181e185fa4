/*
 * Unit tests, run by Qt Test without a GUI, for the platform helpers: period boundaries of dates,
 * checks on number and date text, the local computer name, INI reading and writing, password
 * scrambling, moving a scrambled password out of the settings file, and number formatting by
 * picture. Each *_data slot fills a table of named rows, and its paired slot runs once per row,
 * pulling the columns with QFETCH by the names added. The INI and password tests work inside a
 * QTemporaryDir, so each starts from files it writes itself and leaves nothing behind.
 */
#include "platform/formatfloat.h"
#include "platform/helpers.h"
#include "platform/inifile.h"
#include "platform/scramble.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vorta;

class TestHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void periods_data();
    void periods();
    void isNumber_data();
    void isNumber();
    void isDate_data();
    void isDate();
    void computerName();
    void iniReadsAnyCase();
    void iniWritesOnlyChanges();
    void iniKeepsOtherLines();
    void scrambledPasswordRoundTrip_data();
    void scrambledPasswordRoundTrip();
    void legacyPasswordLeavesTheIniFile();
    void formatFloat_data();
    void formatFloat();
};

void TestHelpers::periods_data()
{
    // Before the start or end is taken, offset moves the date by whole periods. MonthStart with -1
    // from the end of March gives the first of February, and +2 from late November gives the first
    // of January of the next year.
    QTest::addColumn<QString>("routine");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("month end of 15 May")
        << "MonthEnd" << 0 << QDate(2024, 5, 15) << QDate(2024, 5, 31);
    QTest::newRow("month start back from 31 March")
        << "MonthStart" << -1 << QDate(2024, 3, 31) << QDate(2024, 2, 1);
    // One month back from the last day of March has to land on the 29th of February rather than an
    // invalid 31st, because the year is a leap year.
    QTest::newRow("month end back to February of a leap year")
        << "MonthEnd" << -1 << QDate(2024, 3, 31) << QDate(2024, 2, 29);
    QTest::newRow("month start across the year")
        << "MonthStart" << 2 << QDate(2023, 11, 30) << QDate(2024, 1, 1);
    QTest::newRow("year end") << "YearEnd" << 0 << QDate(2023, 6, 10) << QDate(2023, 12, 31);
    QTest::newRow("year start last year")
        << "YearStart" << -1 << QDate(2023, 6, 10) << QDate(2022, 1, 1);
    // Weeks start on Sunday. A Wednesday steps back three days, a Sunday is its own start, and
    // WeekEnd is the Saturday after.
    QTest::newRow("week start of a Wednesday")
        << "WeekStart" << 0 << QDate(2024, 3, 6) << QDate(2024, 3, 3);
    QTest::newRow("week start of a Sunday is itself")
        << "WeekStart" << 0 << QDate(2024, 3, 3) << QDate(2024, 3, 3);
    QTest::newRow("week end of a Wednesday")
        << "WeekEnd" << 0 << QDate(2024, 3, 6) << QDate(2024, 3, 9);
    QTest::newRow("week start a week back")
        << "WeekStart" << -1 << QDate(2024, 3, 9) << QDate(2024, 2, 25);
}

void TestHelpers::periods()
{
    QFETCH(QString, routine);
    QFETCH(int, offset);
    QFETCH(QDate, date);
    QFETCH(QDate, expected);
    QDate got;
    // Any routine name not matched here falls through to YearEnd, the only other name the data
    // rows use.
    if (routine == "MonthStart")
        got = MonthStart(offset, date);
    else if (routine == "MonthEnd")
        got = MonthEnd(offset, date);
    else if (routine == "WeekStart")
        got = WeekStart(offset, date);
    else if (routine == "WeekEnd")
        got = WeekEnd(offset, date);
    else if (routine == "YearStart")
        got = YearStart(offset, date);
    else
        got = YearEnd(offset, date);
    QCOMPARE(got, expected);
}

void TestHelpers::isNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    // Only plain decimal text counts: an optional minus, digits, and, when there is a point,
    // digits on both sides of it. Blanks around the point are tolerated, but an exponent, a
    // leading '$' or empty text are refused.
    QTest::newRow("negative whole") << "-5" << true;
    QTest::newRow("decimal") << "12.50" << true;
    QTest::newRow("point and nothing after") << "12." << false;
    QTest::newRow("nothing before the point") << ".5" << false;
    // The lower limit lies between these two rows. Large positive values and long fractions still
    // pass, so the check is not tied to 32-bit integers or to a fixed number of decimals.
    QTest::newRow("lowest allowed") << "-99999998" << true;
    QTest::newRow("below the lowest") << "-99999999" << false;
    QTest::newRow("larger than 32 bits") << "99999999999" << true;
    QTest::newRow("many decimals") << "0.12345678901" << true;
    QTest::newRow("exponent") << "1e3" << false;
    QTest::newRow("hexadecimal") << "$FF" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("text") << "abc" << false;
    QTest::newRow("blanks around the point") << "3 . 25" << true;
}

void TestHelpers::isNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(IsNumber(text), expected);
}

void TestHelpers::isDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    // Only year-month-day order is accepted, with one- or two-digit month and day, and that day
    // must exist in that month.
    QTest::newRow("iso") << "2024-03-05" << true;
    QTest::newRow("one-digit parts") << "2024-3-5" << true;
    QTest::newRow("no 30 February") << "2024-02-30" << false;
    QTest::newRow("other order") << "05/03/2024" << false;
    QTest::newRow("empty") << "" << false;
}

void TestHelpers::isDate()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(IsDate(text), expected);
}

void TestHelpers::computerName()
{
    // The value depends on the machine, so the test only requires a non-empty name of at most 15
    // characters.
    const QString name = GetLocalComputerName();
    QVERIFY(!name.isEmpty());
    QVERIFY(name.size() <= 15);
}

void TestHelpers::iniReadsAnyCase()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("ConfigServer.ini");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file mixes a comment line, CRLF endings, a trailing blank after a value, and a value
    // that holds both ';' and '='. The reads below show that section and key match regardless of
    // case, values are trimmed, and everything after the first '=' is kept.
    f.write("; written by hand\r\n[SysSet]\r\nServerName = db.example:5433 \r\nadm=sa\r\n"
            "path=C:\\Vorta\\Data;x=1\r\n[Select]\r\nStoreNo=001\r\n");
    f.close();
    QCOMPARE(ReadIniString(file, "sysset", "servername"), QString("db.example:5433"));
    QCOMPARE(ReadIniString(file, "SYSSET", "PATH"), QString("C:\\Vorta\\Data;x=1"));
    QCOMPARE(ReadIniString(file, "Select", "StoreNo"), QString("001"));
    // A missing key and a missing file both give a null QString, not an error.
    QCOMPARE(ReadIniString(file, "Select", "Missing"), QString());
    QCOMPARE(ReadIniString(dir.filePath("none.ini"), "SysSet", "adm"), QString());
}

void TestHelpers::iniWritesOnlyChanges()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("ConfigServer.ini");
    // This first write creates the file, since the temporary directory starts empty.
    QVERIFY(WriteIniString(file, "SysSet", "DBName", "Quob9"));
    const QDateTime old(QDate(2020, 1, 1), QTime(12, 0));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // The same value is written with section and key in another case. The stamp must stay at the
    // old time, so WriteIniString leaves an unchanged value unwritten.
    QVERIFY(WriteIniString(file, "sysset", "dbname", "Quob9"));
    QCOMPARE(QFileInfo(file).lastModified(), old);
    // A different value does rewrite the file, which moves the stamp, and it reads back.
    QVERIFY(WriteIniString(file, "SysSet", "DBName", "Other"));
    QVERIFY(QFileInfo(file).lastModified() != old);
    QCOMPARE(ReadIniString(file, "SysSet", "DBName"), QString("Other"));
}

void TestHelpers::iniKeepsOtherLines()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.ini");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("; keep me\n[SysSet]\nservername=.\n\n[MainForm]\nMainShowFlag=True\n");
    f.close();
    // Traced against the expected text: a new key in an existing section goes after that section's
    // last entry, before the blank line. An existing key is replaced in place and takes the case
    // of the name passed in. A new section is appended at the end after a blank line, and the
    // comment line survives.
    QVERIFY(WriteIniString(file, "SYSSET", "adm", "postgres"));
    QVERIFY(WriteIniString(file, "Select", "StoreNo", "002"));
    QVERIFY(WriteIniString(file, "MainForm", "mainshowflag", "False"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()),
             QString("; keep me\n[SysSet]\nservername=.\nadm=postgres\n\n[MainForm]\n"
                     "mainshowflag=False\n\n[Select]\nStoreNo=002\n"));
}

void TestHelpers::scrambledPasswordRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("letters and digits") << "Secret2024";
    QTest::newRow("signs of the tables") << "a!b@c#d$";
    QTest::newRow("characters outside the tables") << "密码 %^&*()";
    QTest::newRow("empty") << "";
}

void TestHelpers::scrambledPasswordRoundTrip()
{
    QFETCH(QString, text);
    // Scrambling keeps the length, and unscrambling must give back the exact text, the empty
    // string included.
    const QString scrambled = ScrambleText(text);
    QCOMPARE(scrambled.size(), text.size());
    QCOMPARE(UnscrambleText(scrambled), text);
    // Only this row requires scrambling to change the text; the other rows do not check that.
    if (text == "Secret2024")
        QVERIFY(scrambled != text);
    // Only the row that starts with this character runs the check, comparing from the third
    // character onward.
    if (text.startsWith(QChar(0x5BC6)))
        QCOMPARE(scrambled.mid(2), text.mid(2)); // untouched outside the tables
}

void TestHelpers::legacyPasswordLeavesTheIniFile()
{
    QTemporaryDir dir;
    // PGPASSFILE is the variable libpq reads for the path of its password file. Pointing it into
    // the temporary directory keeps what is written here out of the user's own file.
    qputenv("PGPASSFILE", dir.filePath("pgpass").toUtf8());
    const QString config = dir.filePath("ConfigServer.ini");
    WriteIniString(config, "SysSet", "servername", "db.example:5433");
    WriteIniString(config, "SysSet", "adm", "clerk");
    WriteIniString(config, "SysSet", "admpsw", ScrambleText("pa:ss"));
    // fromConfig takes the directory holding ConfigServer.ini, not the file path.
    ServerProfile profile = ServerProfile::fromConfig(dir.path());
    // Not asked to remember: used for this start only, and gone from the settings file.
    int asked = 0;
    // The callback answers whether to remember the password. The comma operator counts the call
    // and then returns false.
    QVERIFY(TakeLegacyServerPassword(profile, [&asked] { return ++asked, false; }));
    QCOMPARE(asked, 1);
    QCOMPARE(profile.password, QString("pa:ss"));
    QCOMPARE(ReadIniString(config, "SysSet", "admpsw"), QString());
    // With the answer no, no password file is created at all.
    QVERIFY(!QFile::exists(dir.filePath("pgpass")));
    // Asked to remember: the password file has it.
    WriteIniString(config, "SysSet", "admpsw", ScrambleText("pa:ss"));
    QVERIFY(TakeLegacyServerPassword(profile, [] { return true; }));
    QCOMPARE(ReadIniString(config, "SysSet", "admpsw"), QString());
    QCOMPARE(ReadIniString(config, "SysSet", "adm"), QString("clerk"));
    QFile pgpass(dir.filePath("pgpass"));
    QVERIFY(pgpass.open(QIODevice::ReadOnly));
    // The line follows libpq's host:port:database:user:password layout, with '*' for any database.
    // The colon inside the password is escaped with a backslash so it is not read as a field
    // separator.
    QCOMPARE(QString::fromUtf8(pgpass.readAll()), QString("db.example:5433:*:clerk:pa\\:ss\n"));
    // Neither group nor others may read the file; on Unix-like systems libpq ignores a password
    // file with looser permissions.
    QCOMPARE(pgpass.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    ServerProfile again = ServerProfile::fromConfig(dir.path());
    // The fresh profile finds no admpsw left, so the move happens only once. This call passes no
    // callback.
    QVERIFY(!TakeLegacyServerPassword(again)); // moved once
    qunsetenv("PGPASSFILE");
}

void TestHelpers::formatFloat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // 0.### rounds to at most three decimals and drops trailing zeros, so 1.23456 gives 1.235, 3.0
    // gives 3, and 0.0004 gives 0.
    QTest::newRow("cost: a half") << "0.###" << 12.5 << "12.5";
    QTest::newRow("cost: whole") << "0.###" << 3.0 << "3";
    QTest::newRow("cost: rounded") << "0.###" << 1.23456 << "1.235";
    QTest::newRow("cost: tiny") << "0.###" << 0.0004 << "0";
    // ',' in the integer part groups thousands and .00 forces two decimals, so 1234567.891 rounds
    // to .89 and gets two separators.
    QTest::newRow("grouped") << "#,##0.00" << 1234.5 << "1,234.50";
    QTest::newRow("grouped millions") << "#,##0.00" << 1234567.891 << "1,234,567.89";
    QTest::newRow("grouped negative") << "#,##0.00" << -1234.5 << "-1,234.50";
    QTest::newRow("zero") << "#,##0.00" << 0.0 << "0.00";
    // A negative value that rounds to zero prints without a minus sign.
    QTest::newRow("negative rounding to zero") << "0.00" << -0.001 << "0.00";
    // '#' in the integer part drops the leading zero, so 0.5 prints as .5, while '000' pads 7 to
    // three digits.
    QTest::newRow("optional integer") << "#.##" << 0.5 << ".5";
    QTest::newRow("leading zeros") << "000" << 7.0 << "007";
    // Sections split by ';' are the positive, negative and zero formats. The negative section
    // brings its own parentheses in place of a minus, and a quoted zero section prints its literal
    // text.
    QTest::newRow("negative section") << "0.00;(0.00);'zero'" << -3.0 << "(3.00)";
    QTest::newRow("zero section") << "0.00;(0.00);'zero'" << 0.0 << "zero";
    // Quoted text, and characters that are not picture symbols, pass through as literals before or
    // after the number.
    QTest::newRow("quoted prefix") << "'¥'#,##0.00" << 1000.0 << "¥1,000.00";
    QTest::newRow("suffix") << "0.00元" << 12.0 << "12.00元";
    // An empty picture falls back to a plain rendering of the value.
    QTest::newRow("no picture") << "" << 12.5 << "12.5";
}

void TestHelpers::formatFloat()
{
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(FormatFloat(format, value), text);
}

QTEST_GUILESS_MAIN(TestHelpers)
#include "tst_helpers.moc"
