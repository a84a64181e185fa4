/*
 * Qt Test suite that drives the query windows end to end against an SQLite demo account.
 * initTestCase seeds suppliers, a store and one goods row, then imports two CKJHCheck bills: Tea
 * Farm with 4×10 + 1×12 = 52 and O'Brien with 2×11 = 22, for a total of 74 and a quantity of 7.
 * The tests' expected numbers come from that total and quantity. Each test opens windows through
 * open or openAsViewer, which both pass through waitFor. waitFor sends message boxes into
 * m_messages and blocks until the row loader has finished. cleanup deletes the named top-level
 * windows, and init and cleanup reset the server clock, so tests do not see each other's windows
 * or dates.
 */
#include "bills/purchase_sales/billfile.h"
#include "bills/purchase_sales/ui/TfrmCKJHOrder.h"
#include "bills/purchase_sales/ui/checkbillwindow.h"
#include "core/dbroutines.h"
#include "core/dmfm.h"
#include "core/session.h"
#include "forms/TfrmFilterCondition.h"
#include "forms/datagrid.h"
#include "forms/datebox.h"
#include "forms/formcontext.h"
#include "forms/picker.h"
#include "forms/printing.h"
#include "masterdata/goods.h"
#include "reports/ui/TfrmRootReport.h"
#include "reports/ui/reportwindows.h"
#include "shell/accountbook.h"
#include "support/testenv.h"

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPieSeries>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vorta;
using namespace vorta::test;

// The query windows as an operator uses them: a summary drills to its list and the list to
// the bill; the footer, the searches and the periods; the rows stream in while the window
// stays usable.
class TestQueryWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void summaryDrillsToListAndBill();
    void advancedSearchAndItsConditionLine();
    void emptyResultRefusesExportAndPrint();
    void exportWritesTheWindowsRows_data();
    void exportWritesTheWindowsRows();
    void periodGoesIntoTheDateBoxes();
    void rowsStreamWhileTheWindowWorks();
    void chartWindowDrawsBarAndPie();
    void costIsMaskedWithoutTheRight();
    void currentStockListShowsWhatIsOnHand();
    void printsWhatItShowsWithoutATemplate();

private:
    // Opens a query window as the menu does and waits for its rows.
    TfrmRootReport *open(const QString &module);
    // Opened by an operator who may only look at the module (no cost right).
    TfrmRootReport *openAsViewer(const QString &module, const QString &userNo);
    // Returns null when the widget is not a TfrmRootReport or when its rows do not finish loading
    // within 30 seconds; callers turn that into a failure with QVERIFY.
    TfrmRootReport *waitFor(QWidget *window);
    // Returns the first visible top-level widget with that object name that casts to T, or null;
    // hidden or closed windows with the same name are skipped.
    template<typename T> T *topLevel(const QString &name);

    // Supplies the server profiles that initTestCase connects with.
    TestEnv m_env;
    // Holds the registry connection and the book connection (PADOConnetion1) that both the windows
    // and the test's own SQL use.
    DMFM m_dmfm;
    // The signed-in user the windows read through FormContext; openAsViewer swaps it only while it
    // opens one window.
    Session m_session;
    // Texts the windows would have shown to the operator, collected by the hooks waitFor installs;
    // cleared before every test.
    QStringList m_messages;
};

void TestQueryWindows::initTestCase()
{
    const ServerProfile profile = m_env.profile("sqlite");
    QVERIFY(m_dmfm.connect(profile, "MSDB"));
    QVERIFY(CreateDemoAccount(m_dmfm.registry(), nullptr, "admin pw"));
    QVERIFY(ConnectServer(m_dmfm.PADOConnetion1(), profile, "Quob9"));
    // Windows created later by the registry, and the goods picker, reach the shared connection and
    // user through this context, so it is set before anything is registered or opened.
    FormContext::current() = {&m_dmfm, &m_session};
    // The codes s01, s02, w01 and tea are the ones the imported bills refer to. The doubled quote
    // stores the name O'Brien Ltd, which later checks the quoting in searches, the condition line
    // and the PDF.
    m_dmfm.PADOConnetion1().execBatch(
        "INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName) VALUES('S1', 's01', "
        "'Tea Farm');"
        "INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName) VALUES('S2', 's02', "
        "'O''Brien Ltd');"
        "INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', 'w01', 'Main');"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, BRefPrice, StopFlag) "
        "VALUES('G1', 'tea', 'Green tea', 'kg', 10, 0);");
    // The administrator identity under which the bills are imported and windows are opened by
    // default.
    m_session.UserNo = "001";
    m_session.UserCode = "system";
    m_session.UserName = "Administrator";
    m_session.OrgDptNo = "1111";
    m_session.GetBillType = 1;
    // Windows are opened by module name, so both registries have to be filled before any test
    // calls OpenRegisteredWindow.
    RegisterPurchaseSalesWindows();
    RegisterReportsWindows(); // the query windows and the template designer
    // An empty string means the import succeeded, and anything else is the reason it failed. The
    // per-bill callback is ignored. Bill r1 has quantity 5 and amount 52, and r2 has quantity 2
    // and amount 22.
    const QString why = ImportBillFile(m_dmfm.PADOConnetion1(), m_dmfm.registry(), m_session,
                                       R"({"bills": [
          {"ref": "r1", "kind": "CKJHCheck", "header": {"SupplierNo": "s01", "StoreNo": "w01"},
           "lines": [{"GoodsCode": "tea", "Quantity": 4, "Price": 10},
                     {"GoodsCode": "tea", "Quantity": 1, "Price": 12}]},
          {"ref": "r2", "kind": "CKJHCheck", "header": {"SupplierNo": "s02", "StoreNo": "w01"},
           "lines": [{"GoodsCode": "tea", "Quantity": 2, "Price": 11}]}]})",
                                       true, [](const FileBillResult &) {});
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

void TestQueryWindows::init()
{
    // Each test compares only the messages its own windows produced.
    m_messages.clear();
    // An empty value undoes a server time fixed by a test such as periodGoesIntoTheDateBoxes.
    SetFixedServerTime({});
}

void TestQueryWindows::cleanup()
{
    // Windows are collected first and held by QPointer: if deleting one window already destroyed
    // another, that pointer becomes null, and deleting null does nothing. Unnamed top-levels and
    // widgets with a parent are left alone.
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!w->parentWidget() && !w->objectName().isEmpty())
            windows << w;
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
    SetFixedServerTime({});
}

template<typename T> T *TestQueryWindows::topLevel(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            if (auto *t = qobject_cast<T *>(w))
                return t;
    return nullptr;
}

TfrmRootReport *TestQueryWindows::waitFor(QWidget *window)
{
    auto *report = qobject_cast<TfrmRootReport *>(window);
    if (!report)
        return nullptr;
    // Replaces the message box with a recorder; the title argument is ignored and only the text is
    // kept.
    report->messages.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    // A small result can finish loading before this call, and waiting for a signal that has
    // already fired would only time out, so the wait happens only while loading.
    if (report->loader().isLoading()) {
        QSignalSpy loaded(report, &TfrmRootReport::loaded);
        if (!loaded.wait(30000))
            return nullptr;
    }
    return report;
}

TfrmRootReport *TestQueryWindows::open(const QString &module)
{
    // Opens the window the same way the menu does, by its registered module name.
    return waitFor(OpenRegisteredWindow(module));
}

TfrmRootReport *TestQueryWindows::openAsViewer(const QString &module, const QString &userNo)
{
    Connection &book = m_dmfm.PADOConnetion1();
    // Creates the user with code and name "viewer"+userNo and grants the R00 right on the module
    // found by ModuleNo. Each caller uses a different number so the user row is never inserted
    // twice.
    book.exec("INSERT INTO JBUser(UserNo, UserCode, UserName) VALUES(:n, :c, :c)",
              {{"n", userNo}, {"c", "viewer" + userNo}});
    book.exec("INSERT INTO XTOPRight(UserNo, ModuleID, RightTypeNo) SELECT :n, ModuleId, 'R00' "
              "FROM XTModule WHERE ModuleNo=:m",
              {{"n", userNo}, {"m", module}});
    // The session is copied and restored as soon as the window is open, so only this window's
    // setup runs as the viewer, and later opens in the same test run as the administrator.
    const Session admin = m_session;
    m_session.UserNo = userNo;
    m_session.UserCode = m_session.UserName = "viewer" + userNo;
    TfrmRootReport *window = open(module);
    m_session = admin;
    return window;
}

void TestQueryWindows::summaryDrillsToListAndBill()
{
    TfrmRootReport *summary = open("frmQryCKJHCheckTotal");
    QVERIFY(summary);
    QCOMPARE(summary->windowTitle(), QString("Purchase bill  summary"));
    // One summary row per imported bill.
    QCOMPARE(summary->rows().rowCount(), 2);
    QVERIFY(summary->conditionLine()->text().startsWith("Condition of query:[ Time:This month ]"));
    QCOMPARE(summary->statusLine()->text(), QString("2 rows"));
    // The footer: "Total" first, the sums under their columns.
    DataGrid *grid = summary->grid();
    const int amount = summary->rows().fieldIndex("Amount");
    // Polled because the footer can fill in after the rows. 74 = 52 + 22 and the quantity 7 = 5 +
    // 2; the OrderNo column carries the "Total" caption.
    QTRY_COMPARE(grid->footerText(amount), QString("74"));
    QCOMPARE(grid->footerText(summary->rows().fieldIndex("Quantity")), QString("7"));
    QCOMPARE(grid->footerText(summary->rows().fieldIndex("OrderNo")), QString("Total"));
    QVERIFY(summary->findChild<QToolButton *>("drill"));
    QCOMPARE(summary->findChild<QToolButton *>("drill")->text(), QString("List"));

    // Double click on Tea Farm's bill: its list, narrowed to that bill.
    int teaFarm = summary->rows().value(0, "SupplierName") == "Tea Farm" ? 0 : 1;
    const QString number = summary->rows().value(teaFarm, "OrderNo").toString();
    summary->drill(teaFarm);
    TfrmRootReport *list = waitFor(topLevel<TfrmRootReport>("frmQryCKJHCheckDetail"));
    QVERIFY(list);
    QCOMPARE(list->rows().rowCount(), 2);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(list->rows().value(i, "OrderNo").toString(), number);
    // Only Tea Farm's two lines are listed: 4×10 + 1×12 = 52.
    QTRY_COMPARE(list->grid()->footerText(list->rows().fieldIndex("Amount")), QString("52"));
    // The list says what it was narrowed to besides the summary's condition.
    QCOMPARE(list->conditionLine()->text(),
             summary->conditionLine()->text() + "And [Bill No.: " + number + "] ");
    // The list keeps the summary's dates.
    QCOMPARE(list->findChild<DateBox *>("a.OrderDate#31")->text(),
             summary->findChild<DateBox *>("a.OrderDate#31")->text());
    // Drilling again replaces the list instead of stacking another.
    summary->drill(1 - teaFarm);
    list = waitFor(topLevel<TfrmRootReport>("frmQryCKJHCheckDetail"));
    QVERIFY(list);
    QCOMPARE(list->rows().rowCount(), 1);
    // Counts the visible detail lists to prove the first one was replaced rather than joined by a
    // second.
    int lists = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        lists += w->objectName() == "frmQryCKJHCheckDetail" && w->isVisible();
    QCOMPARE(lists, 1);

    // And the list's row opens its bill.
    const QString other = list->rows().value(0, "OrderNo").toString();
    // Drilling a list row opens the bill window; its header is polled until the bill has loaded.
    list->drill(0);
    auto *bill = topLevel<TfrmCKJHOrder>("frmCKJHOrder");
    QVERIFY(bill);
    QTRY_COMPARE(bill->bill().header("OrderNo").toString(), other);
}

void TestQueryWindows::advancedSearchAndItsConditionLine()
{
    TfrmRootReport *summary = open("frmQryCKJHCheckTotal");
    QVERIFY(summary);
    auto *supplierName = summary->findChild<QLineEdit *>("b.SupplierName#23");
    QVERIFY(supplierName);
    // Filled so the test can show that switching to advanced search empties the quick fields.
    supplierName->setText("Tea");
    // Stands in for running the filter dialog modally. It adds one row, Supplier Name equal to
    // O'Brien Ltd, and reports Accepted only if confirm succeeds; the operator text must match the
    // dialog's own item.
    summary->runFilter = [this](TfrmFilterCondition &dialog) {
        dialog.messages.show = [this](const QString &, const QString &text) {
            m_messages << text;
        };
        dialog.show();
        dialog.fieldBox()->setCurrentText("Supplier Name");
        dialog.operatorBox()->setCurrentText("egual to");
        dialog.valueBox()->setText("O'Brien Ltd");
        dialog.addRow();
        return dialog.confirm() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    // Created before the search starts so the loaded signal cannot be missed.
    QSignalSpy loaded(summary, &TfrmRootReport::loaded);
    summary->advancedSearch();
    QVERIFY(loaded.wait(30000));
    // The quick panel gives way, emptied; the condition line says what was asked.
    QVERIFY(!summary->quickPanel()->isVisible());
    QCOMPARE(supplierName->text(), QString());
    QCOMPARE(summary->searchModeButton()->text(), QString("Quik Search"));
    QCOMPARE(summary->rows().rowCount(), 1);
    QCOMPARE(summary->rows().value(0, "SupplierName").toString(), QString("O'Brien Ltd"));
    QCOMPARE(summary->conditionLine()->text(),
             QString("Condition of query: [Supplier Name egual to O'Brien Ltd] "));
    // Back to the quick panel: its search replaces the advanced condition.
    summary->searchModeButton()->click();
    QVERIFY(summary->quickPanel()->isVisible());
    // The field was emptied by the advanced search, so it is filled again. "Tea" is only part of
    // "Tea Farm", so the quick field matches part of a name.
    supplierName->setText("Tea");
    summary->quickSearch();
    QVERIFY(loaded.wait(30000));
    QCOMPARE(summary->rows().rowCount(), 1);
    QCOMPARE(summary->rows().value(0, "SupplierName").toString(), QString("Tea Farm"));
}

void TestQueryWindows::exportWritesTheWindowsRows_data()
{
    QTest::addColumn<QString>("suffix");
    // Both spreadsheet formats the export offers are read back.
    QTest::newRow("xls") << "xls";
    QTest::newRow("xlsx") << "xlsx";
}

// Every query window exports what it shows: the file it writes, read back by another reader,
// holds the window's rows.
void TestQueryWindows::exportWritesTheWindowsRows()
{
    QFETCH(QString, suffix);
    // The exported files are checked by Python readers, so the test is skipped where those modules
    // are absent.
    if (!pythonModuleAvailable("xlrd") || !pythonModuleAvailable("openpyxl"))
        QSKIP("python3-xlrd and python3-openpyxl read the exported files");
    TfrmRootReport *summary = open("frmQryCKJHCheckTotal");
    QVERIFY(summary);
    // Replaced so that no file dialog appears; the export writes straight into the temporary
    // directory.
    QVERIFY(summary->chooseExportFile); // the window asks for a file of its own
    QTemporaryDir dir;
    const QString file = dir.filePath("summary." + suffix);
    summary->chooseExportFile = [&](const QString &) {
        return file;
    };
    summary->exportRows();
    bool ok = false;
    QString err;
    const QJsonArray rows
        = QJsonDocument::fromJson(
              runPython(VORTA_TEST_SUPPORT_DIR "/read_sheet.py", {file}, &ok, &err))
              .array();
    QVERIFY2(ok, qPrintable(err));
    // read_sheet.py returns the sheet as a JSON array of rows; the first row holds the column
    // captions.
    QCOMPARE(rows.size(), summary->rows().rowCount() + 1); // the captions, then the rows
    QStringList suppliers;
    // Every cell of every data row is collected, so the supplier names are found whichever column
    // they were written to.
    for (int r = 1; r < rows.size(); ++r)
        for (const QJsonValue &cell : rows[r].toArray())
            suppliers << cell.toVariant().toString();
    for (int r = 0; r < summary->rows().rowCount(); ++r)
        QVERIFY(suppliers.contains(summary->rows().value(r, "SupplierName").toString()));
}

void TestQueryWindows::emptyResultRefusesExportAndPrint()
{
    TfrmRootReport *list = open("frmQryCKJHCheckDetail");
    QVERIFY(list);
    // A bill number that matches nothing, which gives an empty list.
    list->findChild<QLineEdit *>("a.OrderNo#23")->setText("no such bill");
    QSignalSpy loaded(list, &TfrmRootReport::loaded);
    list->quickSearch();
    QVERIFY(loaded.wait(30000));
    QCOMPARE(list->rows().rowCount(), 0);
    // If exportRows asked for a file despite having no rows, the whole test run would abort here.
    list->chooseExportFile = [](const QString &) -> QString {
        qFatal("an empty list asks for no file");
    };
    list->exportRows();
    QVERIFY(!list->CanPrint());
    // Export refuses first and printing second, each with its own message in that order.
    QCOMPARE(m_messages, QStringList({"No data can be export", "No data can be printed!"}));
    // The payable summary has no footer row of an empty list either: it has its own search,
    // which wants both dates.
    TfrmRootReport *payable = open("frmQryPayTotal");
    QVERIFY(payable);
    // This window runs its own search, so the quick/advanced toggle is hidden.
    QVERIFY(!payable->searchModeButton()->isVisible());
    // Clearing the beginning date is enough to make the search refuse.
    payable->findChild<DateBox *>("OrderDate#31")->setText("");
    payable->quickSearch();
    QCOMPARE(m_messages.last(), QString("Please choose the beginning date and ending date!"));
}

void TestQueryWindows::periodGoesIntoTheDateBoxes()
{
    // With the clock fixed on Wednesday 2026-12-16, the default start date is the first of the
    // month.
    SetFixedServerTime(QDateTime(QDate(2026, 12, 16), QTime(10, 0))); // a Wednesday
    TfrmRootReport *summary = open("frmQryCKJHCheckTotal");
    QVERIFY(summary);
    QCOMPARE(summary->findChild<DateBox *>("a.OrderDate#31")->date(), QDate(2026, 12, 1));
    QSignalSpy loaded(summary, &TfrmRootReport::loaded);
    summary->applyPeriod(Period::LastWeek);
    QVERIFY(loaded.wait(30000));
    // Last week runs from Sunday 12-06 to Saturday 12-12, ten and four days before the fixed
    // Wednesday.
    QCOMPARE(summary->findChild<DateBox *>("a.OrderDate#31")->date(), QDate(2026, 12, 6));
    QCOMPARE(summary->findChild<DateBox *>("a.OrderDate#32")->date(), QDate(2026, 12, 12));
    QVERIFY(summary->conditionLine()->text().contains("2026-12-06 To 2026-12-12"));
    // One end alone is a range open on the other side, and says so.
    auto *from = summary->findChild<DateBox *>("a.OrderDate#31");
    auto *to = summary->findChild<DateBox *>("a.OrderDate#32");
    // Bills with CheckFlag=1 are counted so the result of an open-ended range can be checked
    // against them.
    const int bills = m_dmfm.PADOConnetion1()
                          .scalar("SELECT COUNT(*) FROM CKJHCheck WHERE CheckFlag=1")
                          .toInt();
    from->setDate(QDate(2000, 1, 1));
    // An empty end date leaves the range open upward, so every counted bill from 2000 onward
    // shows.
    to->clear();
    summary->quickSearch();
    QVERIFY(loaded.wait(30000));
    QVERIFY2(summary->conditionLine()->text().contains("From 2000-01-01"),
             qPrintable(summary->conditionLine()->text()));
    QCOMPARE(summary->rows().rowCount(), bills);
    from->clear();
    // With only an end date of 2000-01-01, no bill falls on or before it, so the list is empty.
    to->setDate(QDate(2000, 1, 1));
    summary->quickSearch();
    QVERIFY(loaded.wait(30000));
    QVERIFY(summary->conditionLine()->text().contains("To 2000-01-01"));
    QCOMPARE(summary->rows().rowCount(), 0);
    // A member that takes its dates as parameters still wants both, and keeps its rows.
    TfrmRootReport *payable = open("frmQryPayTotal");
    QVERIFY(payable);
    // Kept so the test can show that the refused search left the rows as they were.
    const int shown = payable->rows().rowCount();
    payable->findChild<DateBox *>("OrderDate#31")->setDate(QDate(2000, 1, 1));
    payable->findChild<DateBox *>("OrderDate#32")->clear();
    m_messages.clear();
    payable->quickSearch();
    QCOMPARE(m_messages, QStringList {"Please choose the beginning date and ending date!"});
    QCOMPARE(payable->rows().rowCount(), shown);
    // Without the panel the period goes on the date fields, explained by its name.
    summary->runFilter = [](TfrmFilterCondition &d) {
        d.show();
        return int(QDialog::Rejected);
    };
    summary->advancedSearch();
    summary->applyPeriod(Period::ThisYear);
    QVERIFY(loaded.wait(30000));
    QCOMPARE(summary->conditionLine()->text(), QString("Condition of query:[Time: Thie year]"));
}

void TestQueryWindows::rowsStreamWhileTheWindowWorks()
{
    Connection &book = m_dmfm.PADOConnetion1();
    const int before = book.scalar("SELECT COUNT(*) FROM V_JXCAllOrder").toInt();
    // 20000 unchecked orders numbered LOAD000000 to LOAD019999 and tagged with the operator 'load'
    // so they can be removed afterwards.
    book.runCommand([](Connection &c) {
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < 20000; ++i)
            c.exec("INSERT INTO JHOrder(OrderNo, OrderDate, SupplierNo, CheckFlag, Operator) "
                   "VALUES(:n, :d, 'S1', 0, 'load')",
                   {{"n", QString("LOAD%1").arg(i, 6, 10, QChar('0'))}, {"d", now}});
    });
    auto *window = new TfrmRootReport(*FindQueryDescriptor("frmQryAllOrderMsg"));
    // 20000 rows in batches of 100 give 200 batches, hence at least 200 progress reports, the
    // first of them 100.
    window->loader().batchSize = 100;
    QList<int> arrived;
    connect(&window->loader(), &RowLoader::progress, this, [&](int n) { arrived << n; });
    int ticks = 0;
    // A zero-interval timer fires on every turn of the event loop; counting the turns during
    // loading proves the window stayed responsive between batches.
    QTimer beat;
    connect(&beat, &QTimer::timeout, this, [&] { ticks += window->loader().isLoading(); });
    beat.start(0);
    window->show();
    QVERIFY(waitFor(window));
    beat.stop();
    // The load rows are deleted before the assertions, so a failing comparison does not leave them
    // behind for other tests.
    book.execBatch("DELETE FROM JHOrder WHERE Operator='load'");
    // The first hundred showed long before the last: the loop ran in between.
    QCOMPARE(window->rows().rowCount(), before + 20000);
    QVERIFY(arrived.size() >= 200);
    QCOMPARE(arrived.first(), 100);
    QVERIFY(ticks > 10);
    QCOMPARE(window->statusLine()->text(), QString("%1 rows").arg(before + 20000));
}

void TestQueryWindows::chartWindowDrawsBarAndPie()
{
    // A copy of the summary's descriptor, given a label column and a value column so that the
    // window draws a chart.
    QueryDescriptor q = *FindQueryDescriptor("frmQryCKJHCheckTotal");
    q.chartLabel = "SupplierName";
    q.chartValue = "Amount";
    auto *window = new TfrmRootReport(q);
    window->show();
    QVERIFY(waitFor(window));
    QChart *chart = window->chartView()->chart();
    QCOMPARE(chart->title(), QString("Purchase bill  summary"));
    auto *bars = qobject_cast<QBarSeries *>(chart->series().value(0));
    QVERIFY(bars);
    QCOMPARE(bars->barSets().first()->count(), 2);
    // One bar per bill, adding up to 52 + 22 = 74.
    QCOMPARE(bars->barSets().first()->sum(), 74.0);
    // Switching the kind rebuilds the chart, so the series is fetched again from the view.
    window->chartKind()->setCurrentText("Pie ");
    auto *pie = qobject_cast<QPieSeries *>(window->chartView()->chart()->series().value(0));
    QVERIFY(pie);
    QCOMPARE(pie->count(), 2);
    QCOMPARE(pie->sum(), 74.0);
    QTemporaryDir dir;
    // The chart is saved as an image, and the file must not be empty.
    QVERIFY(window->saveChart(dir.filePath("chart.bmp")));
    QVERIFY(QFileInfo(dir.filePath("chart.bmp")).size() > 0);
    // "Hide Condition" gives the chart the whole window.
    window->findChild<QToolButton *>("hideCondition")->click();
    QVERIFY(!window->grid()->isVisible());
    QCOMPARE(window->findChild<QToolButton *>("hideCondition")->text(), QString("Show Condition"));
}

void TestQueryWindows::costIsMaskedWithoutTheRight()
{
    // A clerk who may look at the sales list and nothing else.
    TfrmRootReport *list = openAsViewer("frmQryCKXSCheckDetail", "099");
    QVERIFY(list);
    // The viewer lacks the cost right, so the cost fields are masked while the sale amount stays
    // visible.
    for (const char *cost : {"CKAmount", "CKPrice"})
        QVERIFY(list->rows().field(list->rows().fieldIndex(cost)).masked);
    QVERIFY(!list->rows().field(list->rows().fieldIndex("Amount")).masked);
    // Opened as the administrator again, since openAsViewer restored the session, and the cost is
    // visible.
    TfrmRootReport *seen = open("frmQryCKXSCheckDetail");
    QVERIFY(!seen->rows().field(seen->rows().fieldIndex("CKAmount")).masked);
}

// The receipts of the fixture put 7 kg of tea into Main: the stock list, the goods picker and
// a clerk without the cost right see it.
void TestQueryWindows::currentStockListShowsWhatIsOnHand()
{
    TfrmRootReport *list = open("frmQryCKCurrStoreDetail");
    QVERIFY(list);
    QCOMPARE(list->windowTitle(), QString("Current stock list"));
    QCOMPARE(list->rows().rowCount(), 1);
    QCOMPARE(list->rows().value(0, "GoodsCode").toString(), QString("tea"));
    QCOMPARE(list->rows().value(0, "StoreName").toString(), QString("Main"));
    QCOMPARE(list->rows().value(0, "BaseUnit").toString(), QString("kg"));
    // 7 = 4 + 1 + 2, the quantities of the two imported bills.
    QCOMPARE(list->rows().value(0, "Quantity").toDouble(), 7.0);
    const double cost = m_dmfm.PADOConnetion1()
                            .scalar("SELECT CostPrice FROM JBGoods WHERE GoodsNo='G1'")
                            .toDouble();
    // A positive cost ensures that the amount check below cannot pass as 0 = 0.
    QVERIFY(cost > 0);
    QCOMPARE(list->rows().value(0, "Amount").toDouble(), 7 * cost);
    QTRY_COMPARE(list->grid()->footerText(list->rows().fieldIndex("Quantity")), QString("7"));

    // The goods picker shows the on-hand quantity for the same goods row.
    TfrmSelect picker(GoodsTable(), "SQLGoodsSelect", "Choose Goods", true);
    picker.show();
    QTRY_COMPARE(picker.grid()->dataSet()->rowCount(), 1);
    QCOMPARE(picker.grid()->dataSet()->value(0, "StockQty").toDouble(), 7.0);

    TfrmRootReport *seen = openAsViewer("frmQryCKCurrStoreDetail", "098");
    QVERIFY(seen);
    for (const char *masked : {"CostPrice", "Amount"})
        QVERIFY(seen->rows().field(seen->rows().fieldIndex(masked)).masked);
    QVERIFY(!seen->rows().field(seen->rows().fieldIndex("Quantity")).masked);
}

// A query window with no template designed for it prints what it shows: its captions, its
// rows, the condition and the footer, to a PDF a reader finds them in.
void TestQueryWindows::printsWhatItShowsWithoutATemplate()
{
    // Fails on CI, where the tool is required, and skips locally when it is missing.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) {
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL("poppler-utils must be installed");
        QSKIP("pdftotext (poppler-utils) is not installed");
    }
    TfrmRootReport *summary = open("frmQryCKJHCheckTotal");
    QVERIFY(summary);
    QTRY_COMPARE(summary->grid()->footerText(summary->rows().fieldIndex("Amount")), QString("74"));
    auto *menu = summary->findChild<QMenu *>("printMenu");
    QVERIFY(menu);
    QStringList entries;
    for (QAction *a : menu->actions())
        entries << (a->isSeparator() ? QString("-") : a->objectName());
    // The grid-print entry comes first, and a separator divides it from the designer entries.
    QCOMPARE(entries.value(0), QString(GridPrintEntry));
    QCOMPARE(entries.value(1), QString("-")); // the designer stands apart
    QTemporaryDir dir;
    // VORTA_KEEP_PDF, when set, gives a path that outlives the temporary directory so the PDF can
    // be inspected.
    const QString pdf = qEnvironmentVariable("VORTA_KEEP_PDF", dir.filePath("summary.pdf"));
    QString error;
    bool printed = false;
    // Routes the prepared report into WritePdf. It is reset right after the trigger so that later
    // printing goes to the default output.
    CurrentPrintOutput() = [&](QWidget *, const reports::PreparedReport &report, bool) {
        printed = reports::WritePdf(report, pdf, &error);
    };
    menu->findChild<QAction *>(GridPrintEntry)->trigger();
    CurrentPrintOutput() = {};
    QVERIFY2(printed, qPrintable(error));
    QProcess text;
    // -layout keeps the columns on their lines, and "-" sends the text to standard output.
    text.start("pdftotext", {"-layout", pdf, "-"});
    QVERIFY(text.waitForFinished(60000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    for (const char *seen : {"Purchase bill summary", "Condition of query:", "Supplier", "Tea Farm",
                             "O'Brien Ltd", "Total", "74"})
        QVERIFY2(out.contains(seen), qPrintable(QString(seen) + " not in:\n" + out));
    // Printing a non-empty window raises no message.
    QVERIFY(m_messages.isEmpty());
}

// Creates the QApplication that the widgets need and runs every slot.
QTEST_MAIN(TestQueryWindows)
#include "tst_querywindows.moc"
