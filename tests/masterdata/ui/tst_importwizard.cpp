/*
 * Drives the import wizard through its widgets and public hooks on the sqlite backend, as an
 * operator would. initTestCase connects the shared data module to a new Import book and publishes
 * it, with the session, through FormContext. init empties the goods, goods type and user log
 * tables and resets the session. The wizard helper routes the wizard's messages into m_messages
 * and answers yes to every question, so tests check text instead of blocking on boxes. Tests wait
 * for isBusy to turn false before reading results.
 */
#include "core/dmfm.h"
#include "core/session.h"
#include "forms/formcontext.h"
#include "masterdata/ui/TfrmImportBaseInfo.h"
#include "shell/accountbook.h"
#include "support/testenv.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace vorta;
using namespace vorta::test;

namespace {

// A generated sheet of goods: code, name, category (one of ten), price.
class GeneratedSheet : public SheetSource
{
public:
    // Produces goods rows in memory without any file. The sheet index passed to rows is ignored,
    // so the single sheet, Goods, is always returned.
    explicit GeneratedSheet(int rows)
        : m_rows(rows)
    { }
    QStringList sheetNames() const override { return {"Goods"}; }
    QList<QVariantList> rows(int) const override
    {
        // Row 0 holds the captions, and the wizard builds one mapping row per caption, four here.
        // For i = 42 the data row is G000042, Goods 42, Kind 2, 21.0, so codes stay unique while
        // the type cycles through ten names.
        QList<QVariantList> out {{"商品代码", "商品名称", "Goods Type", "Standard selling price"}};
        for (int i = 0; i < m_rows; ++i)
            out << QVariantList {QString("G%1").arg(i, 6, 10, QLatin1Char('0')),
                                 QString("Goods %1").arg(i), QString("Kind %1").arg(i % 10),
                                 i * 0.5};
        return out;
    }

private:
    int m_rows;
};

} // namespace

// The import wizard as an operator drives it, on the embedded backend.
class TestImportWizard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void sourcePageChecks_data();
    void sourcePageChecks();
    void importsASpreadsheet();
    void staysResponsiveWhileImporting();
    void stopKeepsTheRowsWritten();

private:
    std::unique_ptr<TfrmImportBaseInfo> wizard();
    // Polls the event loop for up to two minutes, long enough for the 20000- and 100000-row
    // imports to finish.
    void waitIdle(TfrmImportBaseInfo &w) { QTRY_VERIFY_WITH_TIMEOUT(!w.isBusy(), 120000); }
    // Counts goods straight from the book, independent of what the wizard reports.
    int goods() { return m_dmfm.PADOConnetion1().scalar("SELECT COUNT(*) FROM JBGoods").toInt(); }

    TestEnv m_env;
    DMFM m_dmfm;
    Session m_session;
    QStringList m_messages;
};

void TestImportWizard::initTestCase()
{
    const ServerProfile profile = m_env.profile("sqlite");
    // The registry connection is needed first to create the book; PADOConnetion1 is then pointed
    // at the new Import book.
    QVERIFY(m_dmfm.connect(profile, "MSDB"));
    QVERIFY(CreateAccountBook(m_dmfm.registry(), "Import", "Import", "admin pw"));
    QVERIFY(ConnectServer(m_dmfm.PADOConnetion1(), profile, "Import"));
    // Forms reach the data module and session through FormContext. init reassigns m_session in
    // place, so the stored pointer stays valid for every test.
    FormContext::current() = {&m_dmfm, &m_session};
}

void TestImportWizard::init()
{
    // Tables are emptied rather than the book recreated, so each test starts with no goods, types
    // or log rows over the same connection.
    for (const char *table : {"JBGoods", "JBGoodsType", "XTUserLog"})
        m_dmfm.PADOConnetion1().exec(QString("DELETE FROM %1").arg(table));
    m_session = Session();
    m_session.UserNo = "001";
    m_session.UserName = "Administrator";
    m_session.OrgDptNo = "1111";
    m_messages.clear();
}

std::unique_ptr<TfrmImportBaseInfo> TestImportWizard::wizard()
{
    auto w = std::make_unique<TfrmImportBaseInfo>(m_dmfm.PADOConnetion1(), m_session);
    // Keeps only the text of each message; the title is dropped.
    w->messages.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    // Every yes/no question is answered yes, so no prompt waits for input.
    w->messages.ask = [](const QString &) {
        return true;
    };
    w->show();
    return w;
}

void TestImportWizard::sourcePageChecks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    QTest::newRow("no workbook") << "excel"
                                 << ""
                                 << "Please choose the Excel file!！";
    QTest::newRow("no Access file") << "access"
                                    << ""
                                    << "Please choose the Access file!";
    QTest::newRow("missing file") << "excel"
                                  << "/nowhere/goods.xlsx"
                                  << "File '/nowhere/goods.xlsx'not exist.Please check it!";
    QTest::newRow("not a workbook") << "excel"
                                    << "self"
                                    << "is not a spreadsheet";
    QTest::newRow("not an Access file") << "access"
                                        << "text.mdb"
                                        << "is not an Access file";
    QTest::newRow("no database name") << "database"
                                      << ""
                                      << "Please input the database name!";
}

void TestImportWizard::sourcePageChecks()
{
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // The running test executable is a file that exists but is not a spreadsheet.
    if (path == "self")
        path = QCoreApplication::applicationFilePath();
    // A file with an .mdb name but plain-text contents, written into the temporary directory, so
    // the Access check must reject it by its contents.
    if (path == "text.mdb") {
        path = dir.filePath(path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Not a Jet file at all.\n");
    }
    auto w = wizard();
    (kind == "excel" ? w->excel : kind == "access" ? w->access : w->database)->setChecked(true);
    // Each page has its own Next button, so the lookup searches whichever page is current and
    // returns null if none is found.
    const auto next = [&w] {
        for (auto *b : w->pages->currentWidget()->findChildren<QPushButton *>())
            if (b->text() == "Next")
                return b;
        return static_cast<QPushButton *>(nullptr);
    };
    QTest::mouseClick(next(), Qt::LeftButton);
    // Both path boxes get the same text, so whichever box the chosen source reads holds it.
    w->excelPath->setText(path);
    w->accessPath->setText(path);
    QTest::mouseClick(next(), Qt::LeftButton);
    waitIdle(*w);
    // Exactly one message, and the wizard stays off the field page: a failed check stops there.
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().contains(message), qPrintable(m_messages.first()));
    QVERIFY(w->pages->currentIndex() != TfrmImportBaseInfo::FieldPage);
}

void TestImportWizard::importsASpreadsheet()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("goods.csv");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A header and three rows. A1 appears twice, so the third row, Again, is expected to fail
    // while the first two import.
    f.write("商品代码,商品名称,Goods Type,Note\nA1,绿茶,茶,x\nA2,红茶,茶,y\nA1,Again,茶,z\n");
    f.close();
    auto w = wizard();
    w->excel->setChecked(true);
    // Jumps straight to the Excel page instead of clicking through the source choice.
    w->pages->setCurrentIndex(TfrmImportBaseInfo::ExcelPage);
    w->excelPath->setText(path);
    for (auto *b : w->pages->currentWidget()->findChildren<QPushButton *>())
        if (b->text() == "Next")
            QTest::mouseClick(b, Qt::LeftButton);
    QTRY_COMPARE(w->pages->currentIndex(), int(TfrmImportBaseInfo::FieldPage));
    waitIdle(*w);
    QCOMPARE(w->tables->count(), 1);
    QCOMPARE(w->targets->currentText(), QString("Goods"));
    // Mapped by caption; a column no field has stays unmapped.
    QCOMPARE(w->mapping->rowCount(), 4);
    const auto target = [&w](int row) {
        // Reads the field key held as item data of the combo box in column 1 of a mapping row; an
        // unmapped caption gives an empty string.
        return qobject_cast<QComboBox *>(w->mapping->cellWidget(row, 1))->currentData().toString();
    };
    QCOMPARE(target(0), QString("GoodsCode"));
    QCOMPARE(target(1), QString("GoodsName"));
    QCOMPARE(target(2), QString("GoodsTypeName"));
    QCOMPARE(target(3), QString());
    QTest::mouseClick(w->importButton, Qt::LeftButton);
    waitIdle(*w);
    // Two goods, not three: the repeated code A1 is not imported again.
    QCOMPARE(goods(), 2);
    const QString text = w->result->toPlainText();
    QVERIFY2(text.contains("[绿茶] has imported succeed !"), qPrintable(text));
    QVERIFY(text.contains("[Again]has imported failed!"));
    // Another list from the same table: its own fields, mapped again.
    w->targets->setCurrentText("Client");
    QCOMPARE(target(0), QString());
    QCOMPARE(target(1), QString());
}

void TestImportWizard::staysResponsiveWhileImporting()
{
    auto w = wizard();
    // With 100 rows per batch, the 20000 rows go in as 200 batches.
    w->batchRows = 100;
    // Hands the sheet to the wizard directly, skipping the file pages; the wait lets the mapping
    // settle.
    w->useSource(std::make_unique<GeneratedSheet>(20000));
    waitIdle(*w);
    QCOMPARE(w->mapping->rowCount(), 4);
    int ticks = 0;
    QSet<int> seen;
    QTimer timer;
    // Fires every 5 ms on the window's thread and records the progress value each time, so ticks
    // only accrue while that thread is free.
    connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        seen.insert(w->progress->value());
    });
    timer.start(5);
    w->startImport();
    // startImport returns at once with the wizard still busy instead of blocking until the import
    // ends.
    QVERIFY(w->isBusy());
    waitIdle(*w);
    timer.stop();
    // The window's thread kept turning while the rows went in, and the bar moved on its way.
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    // At least three distinct values means the bar was updated during the import, not only at its
    // start and end.
    QVERIFY2(seen.size() >= 3, qPrintable(QString::number(seen.size())));
    // Progress counts rows, so it ends at the total.
    QCOMPARE(w->progress->value(), 20000);
    QCOMPARE(goods(), 20000);
    QVERIFY(w->result->toPlainText().endsWith(
        "--------------The data has completely imported!------------"));
}

void TestImportWizard::stopKeepsTheRowsWritten()
{
    auto w = wizard();
    // 50 rows per batch over 100000 rows leaves many batches for the stop to land between.
    w->batchRows = 50;
    w->useSource(std::make_unique<GeneratedSheet>(100000));
    waitIdle(*w);
    w->startImport();
    // Waits until some rows are in, so the stop comes after writing has begun.
    QTRY_VERIFY(w->progress->value() > 0);
    QTest::mouseClick(w->stopButton, Qt::LeftButton);
    waitIdle(*w);
    const int written = goods();
    QVERIFY(written > 0 && written < 100000);
    // The summary must quote exactly the count found in JBGoods, so the wizard's count has to
    // match what stayed in the book.
    QVERIFY(w->result->toPlainText().contains(
        QString("The import was stopped after %1 of 100000 rows.").arg(written)));
}

// A full application, since the tests show widgets.
QTEST_MAIN(TestImportWizard)
#include "tst_importwizard.moc"
