/*
 * Imports base data (goods, clients, suppliers, employees, types) into an account book and checks
 * the result on each backend row from `addBackendRows`. `init` creates a fresh book `Import`
 * holding one brand, with a session whose organisation code is `1111`; `cleanup` closes the
 * connections and empties the server, so no slot sees another's rows. One goods sheet is written
 * as xlsx, csv, xls, ods or a database table, opened with `OpenImportFile` or `OpenDatabaseSource`
 * and read by `ReadSheetTable`. It is then mapped by `AutoMapColumns` and written by
 * `ImportBaseRows`. The private `import` helper runs the last two steps with a chosen mode, batch
 * size and target connection.
 */
#include "core/bookverify.h"
#include "core/dbroutines.h"
#include "core/dictionary.h"
#include "core/session.h"
#include "masterdata/baseimport.h"
#include "masterdata/importsources.h"
#include "platform/dataset.h"
#include "platform/sheetexport.h"
#include "shell/accountbook.h"
#include "support/testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <xlsxwriter.h>

using namespace vorta;
using namespace vorta::test;

namespace {

// The goods sheet every source carries: Chinese captions and names, a category new to the
// book shared by three goods, a known and an unknown brand, an empty price.
const QList<QVariantList> &goodsSheet()
{
    // The first row is the header; the rest are data rows. A002's invalid price and A003's invalid
    // brand become blank cells. Built once and returned by reference.
    static const QList<QVariantList> rows = {
        {"商品代码", "商品名称", "Goods Type", "Brand", "Standard selling price", "Basic Unit"},
        {"A001", "绿茶", "茶叶", "Lipton", 12.5, "盒"},
        {"A002", "红茶", "茶叶", "No such brand", QVariant(), "盒"},
        {"A003", "乌龙茶", "茶叶", QVariant(), 8.0, "包"},
    };
    return rows;
}

QJsonArray asJson(const QList<QVariantList> &rows)
{
    // Each row becomes one JSON array, the form in which the sheet-writing script receives the
    // rows.
    QJsonArray out;
    for (const QVariantList &row : rows)
        out.append(QJsonArray::fromVariantList(row));
    return out;
}

// Writes one worksheet named `Goods`. Doubles become numeric cells, any other valid value a UTF-8
// string cell, and invalid values leave the cell blank. The file is written when `workbook_close`
// runs.
void writeXlsx(const QString &path, const QList<QVariantList> &rows)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Goods");
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant &v = rows[r][c];
            if (v.typeId() == QMetaType::Double)
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), v.toDouble(), nullptr);
            else if (v.isValid())
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c),
                                       v.toString().toUtf8().constData(), nullptr);
        }
    workbook_close(book);
}

// Joins cells with commas and ends rows with CRLF, without quoting. An invalid `QVariant` gives an
// empty field and 8.0 prints as `8`. Cells must contain no commas, which the goods sheet keeps.
QString csvText(const QList<QVariantList> &rows)
{
    QString text;
    for (const QVariantList &row : rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << v.toString();
        text += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return text;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Rows into a table of a Qt SQL database, as another program would have left them.
void fillTable(Connection &c, const QList<QVariantList> &rows)
{
    c.execBatch(QStringLiteral("CREATE TABLE goods_list (code text, name text, kind text, "
                               "brand text, price double precision, unit text)"));
    for (int r = 1; r < rows.size(); ++r) {
        Params p;
        for (int i = 0; i < 6; ++i)
            p.insert(QStringLiteral("v%1").arg(i), rows[r][i]);
        c.exec(QStringLiteral("INSERT INTO goods_list VALUES(:v0,:v1,:v2,:v3,:v4,:v5)"), p);
    }
}

// The first row gives the column titles and the rest become data rows, so `rows` must not be
// empty.
SheetTable table(const QList<QVariantList> &rows)
{
    SheetTable t;
    for (const QVariant &v : rows.first())
        t.columns << v.toString();
    t.rows = rows.mid(1);
    return t;
}

} // namespace

// Base data imported into a book from every kind of source, on both backends.
class TestBaseImport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every slot below runs once for each backend row this adds.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void sources_data();
    void sources();
    void missingCodeOrNameStopsBeforeWriting_data();
    void missingCodeOrNameStopsBeforeWriting();
    void rowsFailAlone();
    void filesThatWouldMisleadAreRefused_data();
    void filesThatWouldMisleadAreRefused();
    void wholeFileModes_data();
    void wholeFileModes();
    void otherLists_data();
    void otherLists();
    void exportedGoodsListImportsAgain();
    void repeatedTitlesKeepTheirColumns();

private:
    // Maps the source's columns automatically and imports into `m_book`, or into `into` when
    // given. `target` must name a known import target, since its pointer is dereferenced
    // unchecked.
    ImportReport import(const QString &target, const SheetTable &source,
                        ImportMode mode = ImportMode::RowByRow, int batchRows = 500,
                        Connection *into = nullptr)
    {
        Connection &book = into ? *into : *m_book;
        const ImportTarget *t = FindImportTarget(target);
        return ImportBaseRows(book, m_session, *t, source,
                              AutoMapColumns(source.columns, ImportFields(book, *t), *t), mode, {},
                              batchRows);
    }
    int count(const QString &sql, const Params &p = {}) { return m_book->scalar(sql, p).toInt(); }
    void checkGoodsSheetImported();

    TestEnv m_env;
    ServerProfile m_profile;
    // Held by pointer so `init` and `cleanup` can open and drop them for each slot; the book is
    // dropped before the registry.
    std::unique_ptr<Connection> m_registry, m_book;
    Session m_session;
};

void TestBaseImport::init()
{
    // Picks the server profile for the current backend row.
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    m_registry = std::make_unique<Connection>("Registry");
    m_registry->open(m_profile, "MSDB");
    QVERIFY(CreateAccountBook(*m_registry, "Import", "Import", "admin pw"));
    m_book = std::make_unique<Connection>("Book");
    m_book->open(m_profile, "Import");
    // The one known brand: A001's `Lipton` resolves to key `11110001`, and A002's unknown brand is
    // left empty.
    m_book->exec("INSERT INTO JBBrand(BrandNo, BrandCode, BrandName) VALUES('11110001', '01', "
                 "'Lipton')");
    m_session = Session();
    m_session.UserNo = "001";
    m_session.UserName = "Administrator";
    // Keys of imported rows start with this code, as the `LIKE '1111______'` checks show: four
    // digits of organisation, then six of serial.
    m_session.OrgDptNo = "1111";
}

void TestBaseImport::cleanup()
{
    // Connections close before `emptyServer` so the server can drop the databases.
    m_book.reset();
    m_registry.reset();
    emptyServer(m_profile);
}

void TestBaseImport::checkGoodsSheetImported()
{
    // Shared by `sources` for every kind of file, so every source must yield the same three goods.
    QCOMPARE(count("SELECT COUNT(*) FROM JBGoods"), 3);
    // The new category is made once and the three goods share it.
    QCOMPARE(count("SELECT COUNT(*) FROM JBGoodsType WHERE GoodsTypeName='茶叶' AND "
                   "GoodsTypeCode=GoodsTypeNo AND AutoCode=GoodsTypeNo AND ParentNo='0'"),
             1);
    QCOMPARE(count("SELECT COUNT(DISTINCT GoodsTypeNo) FROM JBGoods g JOIN JBGoodsType t "
                   "USING (GoodsTypeNo) WHERE t.GoodsTypeName='茶叶'"),
             1);
    QCOMPARE(m_book->scalar("SELECT GoodsName FROM JBGoods WHERE GoodsCode='A003'").toString(),
             QString("乌龙茶"));
    QCOMPARE(m_book->scalar("SELECT BaseUnit FROM JBGoods WHERE GoodsCode='A003'").toString(),
             QString("包"));
    QCOMPARE(m_book->scalar("SELECT BrandNo FROM JBGoods WHERE GoodsCode='A001'").toString(),
             QString("11110001"));
    // The unknown brand gives `NULL`, not an error, and the empty price gives 0.
    QVERIFY(m_book->scalar("SELECT BrandNo FROM JBGoods WHERE GoodsCode='A002'").isNull());
    QCOMPARE(m_book->scalar("SELECT SRefPrice FROM JBGoods WHERE GoodsCode='A001'").toDouble(),
             12.5);
    QCOMPARE(m_book->scalar("SELECT SRefPrice FROM JBGoods WHERE GoodsCode='A002'").toDouble(),
             0.0);
    // Keys from the organisation code, as the goods dialog makes them.
    QCOMPARE(count("SELECT COUNT(*) FROM JBGoods WHERE GoodsNo LIKE '1111______' "
                   "AND DownLogNo IS NOT NULL"),
             3);
}

// The part of the tag before `-` is the file suffix, so `xlsx-openpyxl` writes an `.xlsx` through
// the script and `csv-gbk` a `.csv`.
void TestBaseImport::sources_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind :
         {"xlsx", "xlsx-openpyxl", "xls", "ods", "csv", "csv-gbk", "sqlite", "postgres"})
        QTest::newRow(kind) << kind;
}

void TestBaseImport::sources()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QList<QVariantList> &rows = goodsSheet();
    std::unique_ptr<SheetSource> source;
    QString error;
    if (kind.startsWith("xls") || kind == "ods" || kind.startsWith("csv")) {
        const QString path = dir.filePath("goods." + kind.section('-', 0, 0));
        if (kind == "xlsx") {
            writeXlsx(path, rows);
        } else if (kind == "csv") {
            // UTF-8 text behind a fixed prefix; the `csv-gbk` row writes the same text through
            // `toGbk`, so the reader must tell the two encodings apart.
            writeBytes(path, "\xEF\xBB\xBF" + csvText(rows).toUtf8());
        } else if (kind == "csv-gbk") {
            writeBytes(path, toGbk(csvText(rows)));
        } else {
            // The script writes `xls`, `ods` and `xlsx-openpyxl`, taking the path, sheet name and
            // rows as JSON.
            bool ok = false;
            const QString json = QString::fromUtf8(QJsonDocument(asJson(rows)).toJson());
            runPython(VORTA_TEST_SUPPORT_DIR "/write_sheet.py", {path, "Goods", json}, &ok, &error);
            QVERIFY2(ok, qPrintable(error));
        }
        source = OpenImportFile(path, &error);
    } else if (kind == "sqlite") {
        const QString path = dir.filePath("other.sqlite");
        {
            Connection other("OtherProgram");
            other.openFile(path);
            fillTable(other, rows);
        }
        source = OpenImportFile(path, &error);
    } else {
        // The PostgreSQL source needs a server, so it is skipped on the embedded profile.
        if (m_profile.isEmbedded())
            QSKIP("the PostgreSQL source runs on the PostgreSQL row");
        TestEnv::recreateBook(m_profile, "OtherProgram");
        {
            Connection other("OtherProgram");
            other.open(m_profile, "OtherProgram");
            fillTable(other, rows);
        }
        // Connects with driver, host:port, login, password and the physical database name of
        // `OtherProgram`.
        source = OpenDatabaseSource(
            {"QPSQL", QString("%1:%2").arg(m_profile.host()).arg(m_profile.port()), m_profile.login,
             m_profile.password, m_profile.physicalName("OtherProgram")},
            &error);
    }
    QVERIFY2(source, qPrintable(error));
    // Database sources are read from the table `goods_list`; files from their first sheet,
    // whatever its name.
    const int sheet = source->sheetNames().indexOf(
        kind == "sqlite" || kind == "postgres" ? "goods_list" : source->sheetNames().value(0));
    QVERIFY(sheet >= 0);
    SheetTable t = ReadSheetTable(*source, sheet);
    QCOMPARE(t.rows.size(), 3);
    const ImportTarget &goods = *FindImportTarget("goods");
    QList<ImportMapping> mapping = AutoMapColumns(t.columns, ImportFields(*m_book, goods), goods);
    if (kind == "sqlite" || kind == "postgres") {
        // A database's own column names are mapped by hand.
        const QStringList fields
            = {"GoodsCode", "GoodsName", "GoodsTypeName", "BrandName", "SRefPrice", "BaseUnit"};
        // Each mapping's source column is found in the table's columns, and the field at that
        // position is taken; the field list follows `fillTable`'s column order.
        for (int i = 0; i < mapping.size(); ++i)
            mapping[i].target = fields.value(t.columns.indexOf(mapping[i].source));
    } else {
        // Automatic mapping: the Chinese captions of code and name, the dictionary's
        // captions of the rest.
        QCOMPARE(mapping.value(0).target, QString("GoodsCode"));
        QCOMPARE(mapping.value(1).target, QString("GoodsName"));
        QCOMPARE(mapping.value(2).target, QString("GoodsTypeName"));
        QCOMPARE(mapping.value(3).target, QString("BrandName"));
        QCOMPARE(mapping.value(4).target, QString("SRefPrice"));
    }
    const ImportReport report = ImportBaseRows(*m_book, m_session, goods, t, mapping);
    // On failure, the report's lines are printed to show which rows failed and why.
    QVERIFY2(report.failed == 0, qPrintable(report.lines.join('\n')));
    QCOMPARE(report.added, 3);
    QVERIFY(report.lines.contains("[绿茶] has imported succeed !"));
    // The new category is reported once, though three rows use it.
    QCOMPARE(report.createdNames, QStringList {"茶叶"});
    checkGoodsSheetImported();
}

void TestBaseImport::missingCodeOrNameStopsBeforeWriting_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("message");
    // Each refusal names the code or name field that no column maps to.
    QTest::newRow("goods without code") << "goods" << QStringList {"商品名称", "Goods Type"}
                                        << "导入初始化失败！原因：在目的字段中没有商品代码字段。";
    QTest::newRow("goods without name") << "goods" << QStringList {"商品代码", "Goods Type"}
                                        << "导入初始化失败！原因：在目的字段中没有商品名称字段。";
    QTest::newRow("client without code") << "clients" << QStringList {"客户名称", "Client Type"}
                                         << "导入初始化失败！原因：在目的字段中没有客户代码字段。";
}

void TestBaseImport::missingCodeOrNameStopsBeforeWriting()
{
    QFETCH(QString, target);
    QFETCH(QStringList, columns);
    QFETCH(QString, message);
    SheetTable t;
    t.columns = columns;
    // Two rows are given, so the test shows that nothing is written even though data rows exist.
    t.rows = {{"X1", "New kind"}, {"X2", "New kind"}};
    const ImportReport report = import(target, t);
    QCOMPARE(report.refusal, message);
    QVERIFY(!report.written);
    // Refused before writing: no goods, clients or types, and no log line.
    QCOMPARE(count("SELECT COUNT(*) FROM JBGoods") + count("SELECT COUNT(*) FROM JBClient"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM JBGoodsType") + count("SELECT COUNT(*) FROM JBClientType"),
             0);
    QCOMPARE(count("SELECT COUNT(*) FROM XTUserLog"), 0);
}

void TestBaseImport::rowsFailAlone()
{
    // A001 to A003 are already in the book, so the first row below collides with an existing code.
    QVERIFY(import("goods", table(goodsSheet())).added == 3);
    const SheetTable t = table({
        {"商品代码", "商品名称", "Goods Type", "Standard selling price", "Not used",
         "Our own note"},
        {"A001", "Code of an earlier row", "Other kind", 1.0},
        {"", "Without a code", "Kind of a refused row", QVariant()},
        {"B001", "Good one", "New kind", 1.0, 1.0},
        {"B002", "Another good one", "New kind", "2,000.5"},
        {"B002", "Same code twice in the file", "", QVariant()},
        {"B006", "Decimal comma", "Kind of a refused row", "12,5"},
        {"B003", "", "Kind of a refused row", QVariant()},
        {"B004", "Price in words", "Kind of a refused row", "twelve"},
        {"B005", "Half a flag", "Kind of a refused row", QVariant(), 0.5},
        {1005.0, "A number as code", "New kind", QVariant()},
        {"B007", "Not a number", "Kind of a refused row", "NaN"},
        {"B008", "Infinite", "Kind of a refused row", "inf"},
        {"B009", "Beyond the bound", "Kind of a refused row", 1e12},
    });
    // Batches of two rows: keys and the category go on across transactions.
    const ImportReport report = import("goods", t, ImportMode::RowByRow, 2);
    QCOMPARE(report.added, 3);
    QCOMPARE(report.failed, 10);
    QVERIFY(report.written);
    const QString text = report.lines.join('\n');
    QVERIFY2(text.contains("[Code of an earlier row]has imported failed!\n      Reason:The same "
                           "code exists!"),
             qPrintable(text));
    QVERIFY(text.contains("[Same code twice in the file]has imported failed!"));
    QVERIFY(text.contains("[Without a code]has imported failed!\n      Reason:The code (商品代码) "
                          "is empty."));
    QVERIFY(
        text.contains("[B003]has imported failed!\n      Reason:The name (商品名称) is empty."));
    QVERIFY(text.contains("\"twelve\" is not a number"));
    QVERIFY(text.contains("\"12,5\" is not a number"));
    // The fifth column's cells are expected in `StopFlag`: 0.5 is refused there, and B001's 1.0
    // gives `StopFlag=1` below.
    QVERIFY(text.contains("\"0.5\" is not a whole number for StopFlag."));
    for (const char *figure : {"\"NaN\" is not a number", "\"inf\" is not a number",
                               "\"1000000000000\" is not a number"})
        QVERIFY2(text.contains(figure), figure);
    // Only an unmapped column is reported; the fifth column is mapped, so it is not named.
    QVERIFY(text.contains("The column \"Our own note\" is not imported: it maps to no field."));
    QVERIFY(!text.contains("The column \"Not used\" is not imported"));
    // A row the book refused took no key: the keys run on without a gap.
    Query keys = m_book->exec("SELECT GoodsNo FROM JBGoods ORDER BY GoodsNo");
    QList<qlonglong> serials;
    while (keys.next())
        serials << keys.value(0).toString().mid(m_session.OrgDptNo.size()).toLongLong();
    for (int i = 1; i < serials.size(); ++i)
        QCOMPARE(serials[i], serials[i - 1] + 1);
    QCOMPARE(count("SELECT COUNT(*) FROM JBGoods WHERE GoodsCode='B001' AND StopFlag=1"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM JBGoods"), 6);
    QCOMPARE(count("SELECT COUNT(DISTINCT GoodsNo) FROM JBGoods"), 6);
    // A numeric code cell 1005.0 is stored as the text `1005`, and `2,000.5` is read with its
    // thousands separator as 2000.5.
    QCOMPARE(count("SELECT COUNT(*) FROM JBGoods WHERE GoodsCode='1005'"), 1);
    QCOMPARE(m_book->scalar("SELECT SRefPrice FROM JBGoods WHERE GoodsCode='B002'").toDouble(),
             2000.5);
    // A category is made once for its rows; a row refused by its own cells makes none. The
    // category of a row the database refused stays, as each row stands alone.
    QCOMPARE(count("SELECT COUNT(*) FROM JBGoodsType WHERE GoodsTypeName='New kind'"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM JBGoodsType WHERE GoodsTypeName='Kind of a refused row'"),
             0);
    QCOMPARE(count("SELECT COUNT(*) FROM JBGoodsType WHERE GoodsTypeName='Other kind'"), 1);
    // Each of the six goods carries its own `DownLogNo`.
    QCOMPARE(count("SELECT COUNT(DISTINCT DownLogNo) FROM JBGoods"), 6);
    // The first batch of two rows failed whole; the rows after it still carry the log line.
    QCOMPARE(count("SELECT COUNT(*) FROM XTUserLog WHERE ActionContent LIKE 'Import Base Data%'"),
             2);
}

void TestBaseImport::filesThatWouldMisleadAreRefused_data()
{
    QTest::addColumn<QString>("file"); // its name: the suffix tells the kind
    QTest::addColumn<QByteArray>("content"); // empty: made by the mixed-workbook script
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("error"); // empty: read, and its two rows are whole
    // The accented bytes sit in row 2, counting the header as row 1, which is the row each refusal
    // below names.
    const QByteArray latin1 = "GoodsCode,GoodsName\r\nA1,Caf\xE9 cr\xE8me\r\nA2,Tea\r\n";
    QTest::newRow("Latin-1 not named") << "a.csv" << latin1 << ""
                                       << "Row 2 is neither UTF-8 nor GBK: name the file's "
                                          "encoding (latin1, cp1252, gb18030 …).";
    QTest::newRow("Latin-1 named") << "a.csv" << latin1 << "latin1"
                                   << "";
    QTest::newRow("UTF-8 named but not") << "a.csv" << latin1 << "UTF-8"
                                         << "Row 2 holds bytes that are not UTF-8";
    QTest::newRow("unknown encoding") << "a.csv" << latin1 << "klingon"
                                      << "The encoding \"klingon\" is unknown.";
    // The quote opened in row 2 swallows the rest of the file, so the file is refused instead of
    // being read as fewer rows.
    QTest::newRow("quote never closed")
        << "a.csv" << QByteArray("GoodsCode,GoodsName\r\nA1,\"Open\r\nA2,Tea\r\nA3,Cup\r\n") << ""
        << "Row 2: a quote opened there is never closed";
    // A quoted field may hold a line break and doubled quotes; the test expects them read as one
    // cell.
    QTest::newRow("quoted line break") << "a.csv"
                                       << QByteArray("GoodsCode,GoodsName\r\nA1,\"Two\r\n"
                                                     "lines, \"\"quoted\"\"\"\r\nA2,Tea\r\n")
                                       << ""
                                       << "";
    QTest::newRow("workbook with inline text") << "mixed.xlsx" << QByteArray() << ""
                                               << "";
}

void TestBaseImport::filesThatWouldMisleadAreRefused()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, encoding);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    // Empty content means the mixed workbook, which only the script writes.
    if (content.isEmpty()) {
        bool ok = false;
        QString why;
        runPython(VORTA_TEST_SUPPORT_DIR "/sheets/write_mixed_xlsx.py", {path}, &ok, &why);
        QVERIFY2(ok, qPrintable(why));
    } else {
        writeBytes(path, content);
    }
    QString why;
    const std::unique_ptr<SheetSource> source = OpenImportFile(path, &why, encoding);
    // Where an error is expected, no source is returned and the message holds the expected text.
    if (!error.isEmpty()) {
        QVERIFY(!source);
        QVERIFY2(why.contains(error), qPrintable(why));
        return;
    }
    QVERIFY2(source, qPrintable(why));
    const SheetTable t = ReadSheetTable(*source, 0);
    // Every accepted file gives exactly two rows, each with a non-blank code and name.
    QCOMPARE(t.rows.size(), 2);
    for (const QVariantList &row : t.rows)
        for (int c : {0, 1})
            QVERIFY2(!row.value(c).toString().trimmed().isEmpty(), qPrintable(t.columns.value(c)));
    if (encoding == "latin1")
        QCOMPARE(t.rows[0][1].toString().trimmed(), QString::fromUtf8("Café crème"));
    if (file.endsWith("xlsx"))
        QCOMPARE(t.rows[1][1].toString(), QString("Black tea"));
    if (QTest::currentDataTag() == QLatin1String("quoted line break"))
        QCOMPARE(t.rows[0][1].toString(), QString("Two\r\nlines, \"quoted\""));
}

void TestBaseImport::wholeFileModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("withBadRow");
    QTest::addColumn<int>("goods");
    QTest::addColumn<QString>("summary");
    QTest::newRow("all or nothing, one bad row")
        << int(ImportMode::AllOrNothing) << true << 0
        << "Nothing was imported: 1 rows can not be imported.";
    QTest::newRow("all or nothing, all good") << int(ImportMode::AllOrNothing) << false << 3 << "";
    // Nothing is written, but the report counts the rows that would and would not go in.
    QTest::newRow("dry run") << int(ImportMode::DryRun) << true << 0
                             << "Dry run, nothing was written: 3 rows can be imported, 1 can not.";
}

void TestBaseImport::wholeFileModes()
{
    QFETCH(int, mode);
    QFETCH(bool, withBadRow);
    QFETCH(int, goods);
    QFETCH(QString, summary);
    QList<QVariantList> rows = goodsSheet();
    if (withBadRow)
        rows << QVariantList {"A001", "Same code", "Another kind", QVariant()};
    // Batches of two with four rows, so an all-or-nothing import spans more than one batch.
    const ImportReport report = import("goods", table(rows), ImportMode(mode), 2);
    QCOMPARE(count("SELECT COUNT(*) FROM JBGoods"), goods);
    QCOMPARE(report.written, goods > 0);
    // When written, only the one category `茶叶` is made; a dry run makes none.
    QCOMPARE(count("SELECT COUNT(*) FROM JBGoodsType"), goods > 0 ? 1 : 0);
    QCOMPARE(count("SELECT COUNT(*) FROM XTUserLog WHERE ActionContent LIKE 'Import Base Data%'"),
             goods > 0 ? 1 : 0);
    if (!summary.isEmpty())
        QVERIFY2(report.lines.contains(summary), qPrintable(report.lines.join('\n')));
    if (mode == int(ImportMode::DryRun)) {
        // A dry run still lists every category it would create, including the bad row's `Another
        // kind`.
        QCOMPARE(report.createdNames, (QStringList {"茶叶", "Another kind"}));
        QVERIFY(report.lines.contains("[绿茶] can be imported."));
    }
}

void TestBaseImport::otherLists_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QVariantList>("header");
    QTest::addColumn<QVariantList>("row");
    // Each check is a `COUNT` query that must return exactly 1 after the import.
    QTest::addColumn<QStringList>("checks"); // each counts 1 row
    QTest::newRow("clients") << "clients"
                             << QVariantList {"客户代码", "客户名称", "Client Type",
                                              "Initial Receivable", "Tel"}
                             << QVariantList {"C01", "华联超市", "超市", 150.0, 88001234.0}
                             << QStringList {
                                    "SELECT COUNT(*) FROM JBClient c JOIN JBClientType t USING "
                                    "(TypeNo) WHERE t.TypeName='超市' AND c.PreAmount=150 AND "
                                    "c.NeedRecive=150 AND c.TelePhone='88001234'",
                                    "SELECT COUNT(*) FROM JBClientType WHERE AutoCode=TypeNo"};
    QTest::newRow("suppliers")
        << "suppliers"
        << QVariantList {"供应商代码", "供应商名称", "Supplier Type", "Initial Payable"}
        << QVariantList {"S01", "龙井茶场", "茶场", 300.0}
        << QStringList {"SELECT COUNT(*) FROM JBSupplier s JOIN JBSupplierType t USING "
                        "(SupplierTypeNo) WHERE t.SupplierTypeName='茶场' AND s.NeedPay=300"};
    QTest::newRow("employees") << "employees"
                               << QVariantList {"员工代码", "员工名称", "Department", "Seller"}
                               << QVariantList {"E01", "王小明", "销售部", 1.0}
                               << QStringList {
                                      "SELECT COUNT(*) FROM JBEmployee e JOIN JBDepartMent d "
                                      "USING (DepartmentNo) WHERE d.DepartmentName='销售部' AND "
                                      "e.CountermanFlag=1 AND e.StopFlag=0"};
    QTest::newRow("goods types")
        << "goods-types" << QVariantList {"类别代码", "类别名称"} << QVariantList {"T01", "花茶"}
        << QStringList {"SELECT COUNT(*) FROM JBGoodsType WHERE GoodsTypeCode='T01' AND "
                        "AutoCode=GoodsTypeNo AND ParentNo='0' AND GoodsTypeNo LIKE '1111____'"};
    QTest::newRow("client types")
        << "Client Type" << QVariantList {"类别代码", "类别名称"} << QVariantList {"K1", "批发"}
        << QStringList {"SELECT COUNT(*) FROM JBClientType WHERE TypeName='批发' AND "
                        "AutoCode=TypeNo"};
}

void TestBaseImport::otherLists()
{
    QFETCH(QString, target);
    QFETCH(QVariantList, header);
    QFETCH(QVariantList, row);
    QFETCH(QStringList, checks);
    const ImportReport report = import(target, table({header, row}));
    QVERIFY2(report.added == 1, qPrintable(report.lines.join('\n')));
    for (const QString &check : checks)
        QVERIFY2(count(check) == 1, qPrintable(check));
    // Opening balances start the running ones, so the book's figures still agree.
    QCOMPARE(VerifyBook(*m_book), QStringList());
}

void TestBaseImport::exportedGoodsListImportsAgain()
{
    QVERIFY(import("goods", table(goodsSheet())).added == 3);
    // The goods list as its window exports it: the dictionary's columns under their captions,
    // in the program's own .xls.
    DataSet list;
    // The filter `1=1` fills the dictionary SQL's placeholder, so every goods row is read.
    OpenDataSet(*m_book, list, FillDataSql(GetDataSql(*m_book, "SQLGoods"), "1=1"));
    // Fields take the dictionary captions, as the goods window labels them, so the export carries
    // the captions the importer maps.
    for (const DictColumn &c : OpenDataFields(*m_book, "SQLGoods")) {
        const int field = list.fieldIndex(c.SqFieldName);
        if (field >= 0)
            list.setFieldLabel(field, c.caption());
    }
    QTemporaryDir dir;
    const QString file = dir.filePath("goods.xls");
    QVERIFY(ExportDataSetToXls(file, true, list));

    // A second book receives the export, so the round trip is compared between two books rather
    // than against itself.
    QVERIFY(CreateAccountBook(*m_registry, "Second", "Second", "admin pw"));
    Connection second("Second");
    second.open(m_profile, "Second");
    QString error;
    const auto source = OpenImportFile(file, &error);
    QVERIFY2(source, qPrintable(error));
    const ImportReport report
        = import("goods", ReadSheetTable(*source), ImportMode::RowByRow, 500, &second);
    QVERIFY2(report.added == 3 && report.failed == 0, qPrintable(report.lines.join('\n')));
    // One text per good: code, name, category, unit (empty for `NULL`) and price cast to text.
    // `||` concatenates on both SQLite and PostgreSQL, so the rows of both books compare as
    // strings.
    const QString sql = "SELECT g.GoodsCode || '|' || g.GoodsName || '|' || t.GoodsTypeName || '|' "
                        "|| COALESCE(g.BaseUnit,'') || '|' || CAST(g.SRefPrice AS text) FROM "
                        "JBGoods g JOIN JBGoodsType t USING (GoodsTypeNo) ORDER BY g.GoodsCode";
    QStringList before, after;
    for (Query q = m_book->exec(sql); q.next();)
        before << q.value(0).toString();
    for (Query q = second.exec(sql); q.next();)
        after << q.value(0).toString();
    QCOMPARE(after, before);
}

void TestBaseImport::repeatedTitlesKeepTheirColumns()
{
    // Two columns without a title: the second is mapped, and its own cells go in.
    SheetTable t;
    // Two empty titles cannot be told apart by name, so the third member of each mapping, the
    // column index, decides which column feeds which field.
    t.columns = {"商品代码", "商品名称", "", ""};
    t.rows = {{"M1", "Tea", "left alone", "GT-1"}};
    const ImportTarget &goods = *FindImportTarget("goods");
    const QList<ImportMapping> mapping = {
        {"商品代码", "GoodsCode", 0}, {"商品名称", "GoodsName", 1}, {"", "", 2}, {"", "Model", 3}};
    QCOMPARE(ImportBaseRows(*m_book, m_session, goods, t, mapping).added, 1);
    QCOMPARE(m_book->scalar("SELECT Model FROM JBGoods WHERE GoodsCode='M1'").toString(),
             QString("GT-1"));
}

// Builds the application and runs every slot once for each backend row.
QTEST_MAIN(TestBaseImport)
#include "tst_baseimport.moc"
