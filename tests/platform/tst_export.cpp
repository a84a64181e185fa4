/*
 * Checks the export of a DataSet to .xls, .xlsx and .csv, and the reading of sheets back through
 * OpenSheetSource and ReadSheetTable. The .xls output is checked byte for byte with the record and
 * le16 helpers. All three formats are read back by the program, and also by a Python script whose
 * JSON rows readWithPython returns, where the xlrd and openpyxl modules are present. fill provides
 * three rows with Chinese text, a quote, an integer too large for a signed 32-bit int, a negative
 * integer, an emoji and nulls. Exported files go to a temporary folder that lives as long as the
 * test object.
 */
#include "core/costview.h"
#include "platform/sheetexport.h"
#include "platform/sheetsource.h"
#include "support/testenv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace vorta;
using namespace vorta::test;

namespace {

void fill(DataSet &ds)
{
    // GoodsNo has a Chinese display label, and that label is what exports write as the header of
    // column 0.
    ds.setFields({{"GoodsNo", "编号", FieldType::String},
                  {"Qty", {}, FieldType::Integer},
                  {"Price", {}, FieldType::Float},
                  {"BuildDate", {}, FieldType::DateTime}});
    const QList<QVariantList> rows = {
        {"绿茶 O'Neil", 12, 2.675, QDateTime(QDate(2024, 3, 5), QTime(10, 0))},
        {"big", 3000000000LL, -0.5, QVariant()},
        {"emoji 😀", -536870912, QVariant(), QVariant()},
    };
    for (const QVariantList &r : rows) {
        ds.append();
        for (int f = 0; f < r.size(); ++f)
            ds.setValue(ds.currentRow(), f, r[f]);
    }
    ds.post();
}

// Builds a record as the file should hold it: the type, then the body length, each as two bytes
// low byte first, then the body; the length is right only for bodies under 65,536 bytes.
QByteArray record(quint16 type, const QByteArray &body)
{
    QByteArray out;
    out.append(char(type & 0xFF)).append(char(type >> 8));
    out.append(char(body.size() & 0xFF)).append(char(body.size() >> 8));
    return out + body;
}

// Writes each value as two bytes, low byte first, e.g. 0x0010 becomes 10 00.
QByteArray le16(std::initializer_list<quint16> values)
{
    QByteArray out;
    for (quint16 v : values)
        out.append(char(v & 0xFF)).append(char(v >> 8));
    return out;
}

QJsonArray readWithPython(const QString &file)
{
    bool ok = false;
    QString err;
    // The script prints the rows as JSON on standard output; when it fails, its error text goes to
    // the test log.
    const QByteArray json = runPython(VORTA_TEST_SUPPORT_DIR "/read_sheet.py", {file}, &ok, &err);
    if (!ok)
        qWarning("%s", qPrintable(err));
    // Output that is not a JSON array gives an empty array, so the callers' row counts fail.
    return QJsonDocument::fromJson(json).array();
}

bool readersAvailable()
{
    return pythonModuleAvailable("xlrd") && pythonModuleAvailable("openpyxl");
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void emptyWithHeaderIsExact();
    void recordsAsWritten();
    void tooManyRowsRefused();
    void unwritableFile();
    void xlsReadBack();
    void xlsxReadBack();
    void csvQuoting();
    void hiddenCostStaysHidden();
    void readsWhatItWrites_data();
    void readsWhatItWrites();
    void readsWorkbooksOfOtherPrograms();

private:
    QTemporaryDir m_dir;
    bool m_readers = false;
};

void TestExport::initTestCase()
{
    // Outside CI the read-back checks are skipped when the modules are missing; in CI a missing
    // module fails the run instead.
    m_readers = readersAvailable();
    if (!m_readers && qEnvironmentVariable("CI") == "true")
        QFAIL("python3-xlrd and python3-openpyxl are needed to check exported files");
}

void TestExport::emptyWithHeaderIsExact()
{
    DataSet ds;
    // A header with no rows; the expected bytes below fix the whole file, including the GBK bytes
    // for the label.
    ds.setFields({{"A"}, {"Qty", "数量", FieldType::Integer}});
    const QString file = m_dir.filePath("empty.xls");
    QVERIFY(ExportDataSetToXls(file, true, ds));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray expected = record(0x0809, le16({0, 0x10, 0, 0})) + record(0x0042, le16({936}))
        + record(0x0204, le16({0, 0, 0, 1}) + "A")
        + record(0x0204, le16({0, 1, 0, 4}) + QByteArray("\xca\xfd\xc1\xbf")) // 数量 in GBK
        + record(0x000A, {});
    // Comparing hex with spaces makes a mismatch readable byte by byte.
    QCOMPARE(f.readAll().toHex(' '), expected.toHex(' '));
}

void TestExport::recordsAsWritten()
{
    DataSet ds;
    fill(ds);
    // Starting on a middle row shows that exporting restores the current row.
    ds.setCurrentRow(1);
    const QString file = m_dir.filePath("rows.xls");
    QVERIFY(ExportDataSetToXls(file, false, ds));
    QCOMPARE(ds.currentRow(), 1);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // 12 as RK: value * 4 + 2.
    QVERIFY(bytes.contains(record(0x027E, le16({0, 1, 0}) + le16({50, 0}))));
    // The smallest RK integer stays RK; 3,000,000,000 does not fit and becomes a NUMBER.
    QVERIFY(bytes.contains(record(0x027E, le16({2, 1, 0}) + QByteArray::fromHex("02000080"))));
    QVERIFY(bytes.contains(QByteArray::fromHex("0302 0e00 0100 0100 0000")));
    // A character GBK lacks becomes "?".
    QVERIFY(bytes.contains("emoji ?"));
}

void TestExport::tooManyRowsRefused()
{
    DataSet ds;
    ds.setFields({{"No", {}, FieldType::Integer}});
    ds.disableControls();
    // <= makes one row more than MaxXlsDataRows, the first count the format refuses.
    for (int i = 0; i <= MaxXlsDataRows; ++i) {
        ds.append();
        ds.setValue(i, 0, i);
    }
    ds.post();
    ds.enableControls();
    QString error;
    QVERIFY(!ExportDataSetToXls(m_dir.filePath("big.xls"), true, ds, &error));
    // The message points the user to .xlsx.
    QVERIFY2(error.contains(".xlsx"), qPrintable(error));
    // A refused export leaves no partial file behind.
    QVERIFY(!QFile::exists(m_dir.filePath("big.xls")));
    ds.deleteRow(0);
    QVERIFY(ExportDataSetToXls(m_dir.filePath("fits.xls"), true, ds, &error)); // 65,535 rows
}

void TestExport::unwritableFile()
{
    DataSet ds;
    fill(ds);
    const QString bad = m_dir.filePath("no/such/folder/out");
    for (const QString &ext : {".xls", ".xlsx", ".csv"}) {
        QString error;
        // ExportDataSetToFile chooses the format by suffix, and each of the three fails on the
        // missing folder with a "Cannot write" message.
        QVERIFY(!ExportDataSetToFile(bad + ext, true, ds, &error));
        QVERIFY2(error.contains("Cannot write"), qPrintable(error));
    }
    QString error;
    // .txt is not one of the three suffixes, so the export is refused.
    QVERIFY(!ExportDataSetToFile(m_dir.filePath("out.txt"), true, ds, &error));
}

void TestExport::xlsReadBack()
{
    if (!m_readers)
        QSKIP("python3-xlrd is not installed");
    DataSet ds;
    fill(ds);
    const QString file = m_dir.filePath("read.xls");
    QVERIFY(ExportDataSetToXls(file, true, ds));
    const QJsonArray rows = readWithPython(file);
    // Four rows: the header, written because the second argument is true, then the three data
    // rows.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0].toArray()[0].toString(), QString("编号"));
    QCOMPARE(rows[1].toArray()[0].toString(), QString("绿茶 O'Neil"));
    QCOMPARE(rows[1].toArray()[1].toDouble(), 12.0);
    // 2.675 keeps its full value and is not rounded to a display format.
    QCOMPARE(rows[1].toArray()[2].toDouble(), 2.675);
    QCOMPARE(rows[1].toArray()[3].toString(), QString("2024-03-05 10:00:00"));
    QCOMPARE(rows[2].toArray()[1].toDouble(), 3000000000.0);
    QCOMPARE(rows[3].toArray()[1].toDouble(), -536870912.0);
    QCOMPARE(rows[3].toArray()[0].toString(), QString("emoji ?"));
}

void TestExport::xlsxReadBack()
{
    if (!m_readers)
        QSKIP("python3-openpyxl is not installed");
    DataSet ds;
    fill(ds);
    const QString file = m_dir.filePath("read.xlsx");
    QVERIFY(ExportDataSetToXlsx(file, true, ds));
    const QJsonArray rows = readWithPython(file);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0].toArray()[0].toString(), QString("编号"));
    QCOMPARE(rows[1].toArray()[1].toDouble(), 12.0);
    QCOMPARE(rows[1].toArray()[3].toString(), QString("2024-03-05 10:00:00"));
    QCOMPARE(rows[3].toArray()[0].toString(), QString("emoji 😀")); // .xlsx keeps every character
    // The null date of the row "big" comes back as an empty cell.
    QVERIFY(rows[2].toArray()[3].isNull());
}

void TestExport::csvQuoting()
{
    DataSet ds;
    ds.setFields({{"A"}, {"B", {}, FieldType::Float}});
    ds.append();
    // The value holds a quote, a comma and a line break, which force quoting in CSV; the inner
    // quotes are doubled and the line break stays inside the quotes.
    ds.setValue(0, 0, "say \"hi\", 你好\nnext");
    ds.setValue(0, 1, 1.5);
    ds.post();
    const QString file = m_dir.filePath("out.csv");
    QVERIFY(ExportDataSetToFile(file, true, ds));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file is UTF-8 and every row ends in CRLF.
    QCOMPARE(QString::fromUtf8(f.readAll()),
             QString("A,B\r\n\"say \"\"hi\"\", 你好\nnext\",1.5\r\n"));

    // Text a spreadsheet would run as a formula goes as text; numbers, negative ones too, stay.
    DataSet formulas;
    formulas.setFields({{"Name"}, {"Qty", {}, FieldType::Float}});
    const QStringList texts
        = {"=HYPERLINK(\"http://x\",\"y\")", "+1+2", "-2+3", "@SUM(A1)", "\tcmd", "plain"};
    for (const QString &t : texts) {
        formulas.append();
        formulas.setValue(formulas.rowCount() - 1, 0, t);
        formulas.setValue(formulas.rowCount() - 1, 1, -4.5);
        formulas.post();
    }
    const QString risky = m_dir.filePath("formulas.csv");
    // No header here, so the file starts with the first text.
    QVERIFY(ExportDataSetToFile(risky, false, formulas));
    QFile g(risky);
    QVERIFY(g.open(QIODevice::ReadOnly));
    // Each text starting with =, +, -, @ or a tab gets a leading apostrophe, and the first is also
    // quoted for its quotes and comma; the Float column's -4.5 is written unchanged.
    QCOMPARE(QString::fromUtf8(g.readAll()),
             QString("\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",-4.5\r\n'+1+2,-4.5\r\n"
                     "'-2+3,-4.5\r\n'@SUM(A1),-4.5\r\n'\tcmd,-4.5\r\nplain,-4.5\r\n"));
}

void TestExport::hiddenCostStaysHidden()
{
    // An operator who may not see cost exports "******" in every format, and the data set
    // keeps its values.
    DataSet ds;
    fill(ds);
    // Naming a column the data set lacks does not stop Price from being masked.
    ApplyCostPriceView(ds, false, "Price", "", "NoSuchColumn");
    QCOMPARE(ds.displayText(0, ds.fieldIndex("Price")), QString("******"));
    QCOMPARE(ds.value(0, "Price").toDouble(), 2.675);
    const QString csv = m_dir.filePath("cost.csv");
    QVERIFY(ExportDataSetToFile(csv, false, ds));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // CSV gets the masked text, so the value 2.675 never reaches the file.
    QVERIFY(!f.readAll().contains("2.675"));
    if (!m_readers)
        QSKIP("python3-xlrd and python3-openpyxl are not installed");
    for (const char *name : {"cost.xls", "cost.xlsx"}) {
        const QString file = m_dir.filePath(name);
        QVERIFY(ExportDataSetToFile(file, false, ds));
        const QJsonArray rows = readWithPython(file);
        // Three rows because no header is written; column 2 is Price.
        QCOMPARE(rows.size(), 3);
        for (const QJsonValue &row : rows)
            QCOMPARE(row.toArray()[2].toString(), QString("******"));
    }
    // Allowed: "0.###" on screen.
    ApplyCostPriceView(ds, true, "Price");
    // With cost allowed, 2.675 shows as stored, and -0.5 keeps its sign with no trailing zeros.
    QCOMPARE(ds.displayText(0, ds.fieldIndex("Price")), QString("2.675"));
    QCOMPARE(ds.displayText(1, ds.fieldIndex("Price")), QString("-0.5"));
}

void TestExport::readsWhatItWrites_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("emoji"); // what the format keeps of it
    QTest::newRow("plain BIFF") << "xls"
                                << "emoji ?";
    QTest::newRow("xlsx") << "xlsx"
                          << "emoji 😀";
    QTest::newRow("csv") << "csv"
                         << "emoji 😀";
}

// The program's own exports come back as they were written: the lines of a bill are
// imported from a grid it exported.
void TestExport::readsWhatItWrites()
{
    QFETCH(QString, suffix);
    QFETCH(QString, emoji);
    DataSet ds;
    fill(ds);
    const QString file = m_dir.filePath("back." + suffix);
    QVERIFY(ExportDataSetToFile(file, true, ds));
    QString error;
    const auto source = OpenSheetSource(file, &error);
    QVERIFY2(source, qPrintable(error));
    const SheetTable table = ReadSheetTable(*source);
    QCOMPARE(table.columns.value(0), QString("编号"));
    // column finds the header regardless of case, so "qty" matches the header Qty; column 0's
    // header is its label, not GoodsNo.
    QCOMPARE(table.column({"qty"}), 1);
    // The header line is not counted among the rows.
    QCOMPARE(table.rows.size(), 3);
    QCOMPARE(table.value(0, 0).toString(), QString("绿茶 O'Neil"));
    QCOMPARE(table.value(0, 1).toDouble(), 12.0);
    QCOMPARE(table.value(0, 2).toDouble(), 2.675);
    QCOMPARE(table.value(1, 1).toDouble(), 3000000000.0);
    QCOMPARE(table.value(2, 1).toDouble(), -536870912.0);
    QCOMPARE(table.value(2, 0).toString(), emoji);
    // A null comes back as an absent cell or as empty text, depending on the format, and both are
    // accepted.
    QVERIFY(!table.value(2, 2).isValid() || table.value(2, 2).toString().isEmpty());
}

void TestExport::readsWorkbooksOfOtherPrograms()
{
    QString error;
    // A workbook written by another program; its sheet name and header come from the file itself.
    const auto source = OpenSheetSource(VORTA_TEST_SUPPORT_DIR "/sheets/lines-biff8.xls", &error);
    QVERIFY2(source, qPrintable(error));
    QCOMPARE(source->sheetNames(), QStringList {"Lines"});
    const SheetTable table = ReadSheetTable(*source);
    QCOMPARE(table.columns, (QStringList {"Code", "Name", "Quantity", "Price", "Memo"}));
    QCOMPARE(table.rows.size(), 2);
    QCOMPARE(table.value(0, table.column({"Name"})).toString(), QString("绿茶"));
    // The lookup ignores case, so "price" finds the column Price.
    QCOMPARE(table.value(1, table.column({"price"})).toDouble(), 30.0);
    // A file that is not a workbook is refused, and an error text is set.
    QVERIFY(!OpenSheetSource(VORTA_TEST_SUPPORT_DIR "/sheets/make_biff8.py", &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
