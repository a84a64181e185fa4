/*
 * Tests the print engine from expression evaluation to the finished PDF. Expressions are evaluated
 * against a MapScope. Templates are parsed from JSON fixtures, rejected when malformed, and
 * serialized back. PrepareReport lays a template and a DataSet out into pages of positioned items,
 * and WritePdf writes those pages to a file that external poppler and zbar tools then read back.
 * Further tests cover hidden cost columns, multi-column label sheets, per-row template variables
 * and CSV type detection. fillGoods builds the detail rows that the goods-list fixture prints, and
 * output files go into a temporary directory owned by the test object.
 */
#include "core/costview.h"
#include "platform/dataset.h"
#include "reports/csvdata.h"
#include "reports/engine.h"
#include "reports/expression.h"
#include "reports/reportmodel.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vorta;
using namespace vorta::reports;

// The print engine: expressions, templates, layout and the PDF it writes.
class TestReports : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void expressions_data();
    void expressions();
    void badTemplates_data();
    void badTemplates();
    void templateRoundTrip();
    void pagination();
    void listToPdf();
    void hiddenCostPrintsHidden();
    void labelSheetColumns();
    void rowVariables();
    void csvColumnsKeepTheirValues();

private:
    // Lives as long as the test object, so every file written by the tests is removed with it.
    QTemporaryDir m_dir;
};

static QString fixture(const char *name)
{
    // VORTA_TEST_SUPPORT_DIR is a string-literal macro, joined to the path at compile time.
    return QStringLiteral(VORTA_TEST_SUPPORT_DIR "/reports/") + QLatin1String(name);
}

static ReportTemplate loadFixture(const char *name)
{
    QFile f(fixture(name));
    // qFatal stops the whole test run, not just the current test function.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return ParseTemplate(f.readAll());
}

// Goods rows for the list template: code, name, quantity, amount.
static void fillGoods(DataSet &ds, int rows)
{
    // The first two fields keep the default type; Qty and Amount are typed so that sums and
    // formats treat them as numbers.
    ds.setFields({{"GoodsCode"},
                  {"GoodsName"},
                  {"Qty", {}, FieldType::Integer},
                  {"Amount", {}, FieldType::Float}});
    for (int i = 1; i <= rows; ++i) {
        ds.append();
        // Codes are zero-padded to five digits ("00001" to "00500"); pagination finds code cells
        // by the "00" prefix and length 5.
        ds.setValue(ds.currentRow(), 0, QString("%1").arg(i, 5, 10, QChar('0')));
        // Every 50th name gets a long tail so that its cell has to wrap.
        ds.setValue(ds.currentRow(), 1,
                    QString("绿茶 Green tea %1").arg(i)
                        + (i % 50 == 0 ? " with a very long name that has to wrap onto a second "
                                         "line of its cell"
                                       : ""));
        // Qty cycles through 2 to 8 and Amount is i * 1.25, so 500 rows add up to 1997 pieces and
        // 156,562.50.
        ds.setValue(ds.currentRow(), 2, i % 7 + 1);
        ds.setValue(ds.currentRow(), 3, i * 1.25);
    }
    ds.post();
}

void TestReports::expressions_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("value"); // or the start of the error after "!"
    // 1 + 6 - 2 gives 5, so * and / bind tighter than + and -.
    QTest::newRow("arithmetic") << "1 + 2 * 3 - 4 / 2"
                                << "5";
    QTest::newRow("parentheses and unary") << "-(1.5 + 2) * 2"
                                           << "-7";
    QTest::newRow("mod") << "17 mod 5"
                         << "2";
    // Text plus a number joins them as text.
    QTest::newRow("text joins") << "'A' + 'b' + 1"
                                << "Ab1";
    QTest::newRow("quotes doubled") << "'O''Neil'"
                                    << "O'Neil";
    QTest::newRow("comparison") << "(2 > 1) and not (3 <= 2) or false"
                                << "True";
    QTest::newRow("iif") << "IIF(Qty > 5, 'many', 'few')"
                         << "many";
    QTest::newRow("capitals") << "ChangeToCh(1234.5)"
                              << "壹仟贰佰叁拾肆元伍角";
    QTest::newRow("capitals of zero") << "ChangeToCh(0)"
                                      << "零元整";
    QTest::newRow("format") << "FormatFloat('#,##0.00', Price * Qty)"
                            << "1,234.50";
    QTest::newRow("variable with a Chinese name") << "操作员"
                                                  << "张三";
    QTest::newRow("name in brackets") << "[Unit Price] * 2"
                                      << "5";
    // Expects 2.68 even though the double nearest to 2.675 lies just below it.
    QTest::newRow("round half up") << "Round(2.675, 2)"
                                   << "2.68";
    QTest::newRow("copy is 1-based") << "Copy('ABCDEF', 2, 3)"
                                     << "BCD";
    // A null variable counts as 0 in arithmetic.
    QTest::newRow("empty field counts 0") << "Nothing + 1"
                                          << "1";
    QTest::newRow("division by zero") << "1 / 0"
                                      << "!division by zero";
    QTest::newRow("unknown name") << "Nope + 1"
                                  << "!unknown name Nope";
    QTest::newRow("unknown function") << "System('rm -rf /')"
                                      << "!unknown function system";
    QTest::newRow("wrong arity") << "ChangeToCh(1, 2)"
                                 << "!changetoch takes 1";
    QTest::newRow("unclosed text") << "'abc"
                                   << "!a text is not closed";
    QTest::newRow("trailing junk") << "1 2"
                                   << "!unexpected";
    // 20 nested levels must still work, while 100 are refused.
    QTest::newRow("nesting a template needs") << QString(20, '(') + "1" + QString(20, ')') << "1";
    QTest::newRow("too deep") << QString(100, '(') + "1" + QString(100, ')') << "!nested deeper";
    QTest::newRow("too long") << QString(5000, '1') << "!longer than";
    // "41" given as text is used as the number 41, but "007" stays text, so + joins it to "0071".
    QTest::newRow("a variable given as text is a number") << "[Given] + 1"
                                                          << "42";
    QTest::newRow("a code given as text stays text") << "[GivenCode] + 1"
                                                     << "0071";
    // Day numbers count from 1899-12-30, so 45000.5 is noon on 15 March 2023 and 0.75 is 18:00;
    // "mm" after an hour means minutes.
    QTest::newRow("day 0 has its date") << "FormatDateTime('yyyy-mm-dd', 0)"
                                        << "1899-12-30";
    QTest::newRow("dates and times as templates write them")
        << "FormatDateTime('dd/mm/yy hh:nn:ss \"h\"', 45000.5)"
        << "15/03/23 12:00:00 h";
    QTest::newRow("minutes right after the hour") << "FormatDateTime('h:mm', 0.75)"
                                                  << "18:00";
}

void TestReports::expressions()
{
    QFETCH(QString, expression);
    QFETCH(QString, value);
    // The scope gives Price * Qty = 1234.5, which formats as "1,234.50", and [Unit Price] * 2 = 5.
    const MapScope scope({{"Qty", 10},
                          {"Price", 123.45},
                          {"操作员", "张三"},
                          {"Unit Price", 2.5},
                          {"Nothing", QVariant()},
                          {"Given", "41"},
                          {"GivenCode", "007"}});
    try {
        const QString got = FormatValue(Expression::parse(expression).evaluate(scope));
        QCOMPARE(got, value);
    } catch (const ExpressionError &e) {
        // An expected value that starts with "!" holds the start of the error text; an error for
        // any other row fails.
        QVERIFY2(value.startsWith('!') && QString(e.what()).startsWith(value.mid(1)), e.what());
    }
}

void TestReports::badTemplates_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // The start of a valid template object; each row appends the rest, so only the part under test
    // is wrong.
    const QByteArray head = R"({"format":"vorta-report","version":1,)";
    QTest::newRow("not json") << QByteArray("<xml/>") << "not a template file";
    QTest::newRow("another format") << QByteArray(R"({"format":"frf"})") << "not a template file";
    QTest::newRow("newer version")
        << QByteArray(R"({"format":"vorta-report","version":7})") << "made by a newer version";
    QTest::newRow("unknown band") << head + R"("bands":[{"type":"script"}]})"
                                  << "unknown band type";
    QTest::newRow("band twice") << head + R"("bands":[{"type":"summary"},{"type":"summary"}]})"
                                << "a second summary";
    QTest::newRow("unknown object")
        << head + R"("bands":[{"type":"summary","objects":[{"type":"ole"}]}]})"
        << "unknown object type";
    QTest::newRow("huge size") << head
            + R"("bands":[{"type":"summary","objects":[{"type":"text","w":1e9}]}]})"
                               << "w must be a number";
    // Left and right margins of 150 each leave no printable width.
    QTest::newRow("margins eat the page")
        << head + R"("page":{"marginLeft":150,"marginRight":150}})"
        << "no room to print";
    QTest::newRow("bad colour") << head
            + R"("bands":[{"type":"summary","objects":[{"type":"rect","fill":"blurple"}]}]})"
                                << "is not a colour";
    // The size message, not "not a template file", shows that the size is checked before the
    // content is parsed.
    QTest::newRow("oversized") << QByteArray(MaxTemplateBytes + 1, ' ') << "larger than";
}

void TestReports::badTemplates()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    try {
        ParseTemplate(bytes);
        QFAIL("accepted");
    } catch (const TemplateError &e) {
        QVERIFY2(QString(e.what()).contains(message), e.what());
    }
}

void TestReports::templateRoundTrip()
{
    ReportTemplate a = loadFixture("goods-list.json");
    ReportObject pic;
    pic.type = ObjectType::Picture;
    pic.rect = QRectF(1, 2, 3, 4);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    pic.picture = png;
    a.band(BandType::Summary)->objects << pic;
    // A second serialization of the parsed output must match byte for byte, and the picture's PNG
    // bytes must come back unchanged.
    const QByteArray once = SerializeTemplate(a);
    const QByteArray twice = SerializeTemplate(ParseTemplate(once));
    QCOMPARE(twice, once);
    QCOMPARE(ParseTemplate(once).band(BandType::Summary)->objects.last().picture, png);
}

void TestReports::pagination()
{
    const ReportTemplate report = loadFixture("goods-list.json");
    DataSet goods;
    fillGoods(goods, 500);
    ReportData data;
    data.detail = &goods;
    const PreparedReport out = PrepareReport(report, data);
    QVERIFY(out.pages.size() > 10);
    // Anything starting above the footer must end above it; 0.01 allows for floating-point
    // rounding.
    const double footerTop = report.page.printableHeight() - 8;
    QSet<QString> codes;
    for (int p = 0; p < out.pages.size(); ++p) {
        bool header = false, footer = false;
        for (const PreparedItem &item : out.pages[p].items) {
            const QString &text = item.object.text;
            header = header || text == "编号 Code";
            if (text == QString("第 %1 页 / 共 %2 页").arg(p + 1).arg(out.pages.size()))
                footer = true;
            // No row crosses into the footer or off the page.
            if (item.object.rect.top() < footerTop - 0.01)
                QVERIFY2(item.object.rect.bottom() <= footerTop + 0.01,
                         qPrintable(QString("page %1: %2").arg(p + 1).arg(text)));
            // Each five-character code may be printed once, and all 500 must appear, so no row is
            // lost or repeated across a page break.
            if (text.startsWith("00") && text.size() == 5) {
                QVERIFY2(!codes.contains(text), qPrintable(text)); // printed once
                codes << text;
            }
            if (text.contains("wrap onto")) // the long name's cell grew
                QVERIFY(item.object.rect.height() > 7.5);
        }
        QVERIFY2(header, qPrintable(QString("no column titles on page %1").arg(p + 1)));
        QVERIFY2(footer, qPrintable(QString("no page number on page %1").arg(p + 1)));
    }
    QCOMPARE(codes.size(), 500);
    QCOMPARE(TemplateVariable(report, data, "StortStr"), QString("GoodsCode"));
}

static bool haveTool(const char *name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

static QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // Waits up to 60 seconds, then reads whatever the tool wrote to standard output.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

void TestReports::listToPdf()
{
    // The whole way a list prints: a title, column titles on every page, 500 rows, a
    // summary with sums and capitals, and a bar code a reader decodes.
    if (!haveTool("pdftotext") || !haveTool("pdftoppm") || !haveTool("zbarimg")) {
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL("poppler-utils and zbar-tools must be installed");
        QSKIP("poppler-utils or zbar-tools are not installed");
    }
    DataSet goods, header;
    fillGoods(goods, 500);
    header.setFields({{"OrderNo"}});
    header.append();
    // The order number is also the text that the bar code must decode to.
    header.setValue(0, 0, "XS20261213-0001");
    header.post();
    ReportData data;
    data.detail = &goods;
    data.header = &header;
    data.variables.insert("操作员", "张三");
    const PreparedReport out = PrepareReport(loadFixture("goods-list.json"), data);
    const QString pdf = m_dir.filePath("list.pdf");
    QString error;
    QVERIFY2(WritePdf(out, pdf, &error), qPrintable(error));

    const QString text = runTool("pdftotext", {pdf, "-"});
    QVERIFY(text.contains("商品清单 Goods list"));
    QVERIFY(text.contains("操作员: 张三"));
    QVERIFY(text.contains(QString("第 1 页 / 共 %1 页").arg(out.pages.size())));
    // The sums are the ones traced in fillGoods: 1997 pieces and 156,562.50, with the amount also
    // written in capitals.
    QVERIFY(text.contains("合计 Total: 1997"));
    QVERIFY(text.contains("156,562.50"));
    QVERIFY(text.contains("大写 In capitals: 拾伍万陆仟伍佰陆拾贰元伍角"));
    QVERIFY(text.contains("绿茶 Green tea 500"));

    // Renders only page 1, at 200 dpi, as a PNG for zbarimg to read.
    runTool("pdftoppm", {"-r", "200", "-f", "1", "-l", "1", "-png", pdf, m_dir.filePath("page")});
    const QString decoded = runTool("zbarimg", {"-q", m_dir.filePath("page-01.png")});
    // zbarimg prints the symbology and the data as "type:data".
    QCOMPARE(decoded.trimmed(), QString("CODE-128:XS20261213-0001"));
}

void TestReports::hiddenCostPrintsHidden()
{
    DataSet goods;
    fillGoods(goods, 3);
    // Hides the Amount column, so its cells and the capitals of its sum print as "******", and the
    // first row's 1.25 never appears.
    ApplyCostPriceView(goods, false, "Amount");
    ReportData data;
    data.detail = &goods;
    const PreparedReport out = PrepareReport(loadFixture("goods-list.json"), data);
    QStringList texts;
    for (const PreparedItem &item : out.pages[0].items)
        texts << item.object.text;
    QVERIFY(texts.contains("******"));
    QVERIFY(!texts.contains("1.25"));
    QVERIFY(texts.contains("大写 In capitals: ******")); // no total leaks through the sum
}

void TestReports::labelSheetColumns()
{
    // Labels three across: seven goods fill two rows and one label of a third.
    ReportTemplate labels;
    labels.page.columns = 3;
    labels.page.columnGap = 5;
    ReportObject code;
    code.type = ObjectType::Barcode;
    code.rect = QRectF(0, 0, 50, 20);
    code.text = "[GoodsCode]";
    labels.bands << Band {BandType::DetailData, 25, {code}};
    DataSet goods;
    fillGoods(goods, 7);
    ReportData data;
    data.detail = &goods;
    const PreparedReport out = PrepareReport(labels, data);
    QCOMPARE(out.pages.size(), 1);
    QList<QPointF> at;
    for (const PreparedItem &item : out.pages[0].items)
        at << item.object.rect.topLeft();
    // With three columns and a gap of 5, the step is 60 + 5 = 65; rows sit 25 apart, the height of
    // the band, and seven labels fill 3, 3 and 1.
    const double step = (190 - 10) / 3.0 + 5;
    QCOMPARE(at,
             QList<QPointF>(
                 {{0, 0}, {step, 0}, {2 * step, 0}, {0, 25}, {step, 25}, {2 * step, 25}, {0, 50}}));
}

void TestReports::rowVariables()
{
    // A template variable that reads the row it is printed on, and a sum over it.
    ReportTemplate t;
    // Evaluated on each detail row: 2 * 1.25, 3 * 2.5 and 4 * 3.75 give 2.5, 7.5 and 15, and the
    // summary's SUM gives 25.
    t.variables.insert("LineTotal", "Qty * Amount");
    ReportObject line;
    line.rect = QRectF(0, 0, 40, 6);
    line.text = "[LineTotal]";
    ReportObject total = line;
    total.text = "[SUM(LineTotal)]";
    t.bands << Band {BandType::DetailData, 6, {line}} << Band {BandType::Summary, 6, {total}};
    DataSet goods;
    fillGoods(goods, 3);
    ReportData data;
    data.detail = &goods;
    QStringList texts;
    const PreparedReport out = PrepareReport(t, data);
    for (const PreparedItem &item : out.pages[0].items)
        texts << item.object.text;
    QCOMPARE(texts, QStringList({"2.5", "7.5", "15", "25"}));
}

void TestReports::csvColumnsKeepTheirValues()
{
    QFile f(m_dir.filePath("values.csv"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Qty,Amount,Odd,Big,Code\n"
            "2,1e3,nan,12345678901234567890,007\n"
            "3,2,1,1,008\n");
    f.close();
    DataSet data;
    QString error;
    QVERIFY2(ReadCsvDataSet(f.fileName(), data, &error), qPrintable(error));
    // Qty holds only whole numbers and becomes Integer; "1e3" and "2" make Amount Float, with 1e3
    // read as 1000.
    QCOMPARE(data.field(0).type, FieldType::Integer);
    QCOMPARE(data.field(1).type, FieldType::Float);
    QCOMPARE(data.value(0, 1).toDouble(), 1000.0);
    // What no number can hold exactly stays as written, never 0.
    for (int c : {2, 3, 4})
        QCOMPARE(data.field(c).type, FieldType::String);
    QCOMPARE(data.value(0, 2).toString(), QString("nan"));
    QCOMPARE(data.value(0, 3).toString(), QString("12345678901234567890"));
    QCOMPARE(data.value(0, 4).toString(), QString("007"));
}

QTEST_MAIN(TestReports)
#include "tst_reports.moc"
