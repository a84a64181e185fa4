/*
 * Drives the form layer against a demo account book over sqlite. `initTestCase` connects the
 * `DMFM` and creates the book. It adds a clerk user and a dictionary entry `frmGoodsList` with
 * four columns, then points `FormContext::current()` at the test's `DMFM` and session so that
 * every window built later finds them. `init` restores the administrator session and clears the
 * collected messages before each slot. The database lives for the whole run, so log lines, saved
 * column layouts and rights rows written by one slot are still there in the slots after it. Each
 * slot then builds a `ListWindow`, a bare `DataGrid` or a dialog and checks logging, rights, keys,
 * dictionary columns, footers, saving and export.
 */
#include "core/costview.h"
#include "core/dbroutines.h"
#include "core/dictionary.h"
#include "core/dmfm.h"
#include "core/login.h"
#include "core/rights.h"
#include "forms/TfrmRoot.h"
#include "forms/TfrmRootDialog.h"
#include "forms/TfrmSetColumns.h"
#include "forms/datagrid.h"
#include "forms/formcontext.h"
#include "platform/dbserver.h"
#include "shell/accountbook.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace vorta;
using namespace vorta::test;

namespace {

// A list window as the families build them: edits, a memo and a grid.
class ListWindow : public TfrmRootMDI
{
public:
    // The edits are created before the memo and grid, and `last` after them, so Qt's default focus
    // chain, which follows construction order, runs `first`, `second`, memo, grid, `last`;
    // `enterAndArrows` relies on that order.
    explicit ListWindow(const QString &moduleNo)
        : TfrmRootMDI(moduleNo)
    {
        setWindowTitle("Goods List");
        auto *layout = new QVBoxLayout(this);
        first = new QLineEdit(this);
        second = new QLineEdit(this);
        memo = new QPlainTextEdit(this);
        grid = new DataGrid(this);
        for (QWidget *w : {static_cast<QWidget *>(first), static_cast<QWidget *>(second),
                           static_cast<QWidget *>(memo), static_cast<QWidget *>(grid)})
            layout->addWidget(w);
        last = new QLineEdit(this);
        layout->addWidget(last);
    }
    // Counts each call, so tests can check that showing loads the form exactly once and that a
    // refused window never loads it.
    void IniForm() override { ++loads; }
    // Keeps the base class's rights decision and only adds a refusal when `refuse` is set, which
    // lets a test deny a window without writing rights rows.
    void ApplyRights() override
    {
        TfrmRootMDI::ApplyRights();
        OpNoViewRight = OpNoViewRight || refuse;
    }

    QLineEdit *first, *second, *last;
    QPlainTextEdit *memo;
    DataGrid *grid;
    // Number of `IniForm` calls so far; starts at zero.
    int loads = 0;
    // Set before `show()` to force `OpNoViewRight` in `ApplyRights`.
    bool refuse = false;
};

// Defines four fields and appends `rows` rows: code `G` plus a six-digit zero-padded number, a
// name and quantity that cycle through three values, and price 0.5. With 6 rows the Qty sum is
// 0+1+2+0+1+2 = 6 and the Price sum is 3, the figures `gridSortFooterAndEntry` expects.
void fill(DataSet &ds, int rows)
{
    ds.setFields({{"GoodsNo"},
                  {"GoodsName"},
                  {"Qty", {}, FieldType::Integer},
                  {"Price", {}, FieldType::Float}});
    // Controls are disabled around the append loop and enabled only after `post`, so attached
    // grids see the finished rows once rather than one change per cell.
    ds.disableControls();
    for (int i = 0; i < rows; ++i) {
        ds.append();
        // For example, i = 3 gives `G000003`.
        ds.setValue(i, 0, QStringLiteral("G%1").arg(i, 6, 10, QLatin1Char('0')));
        ds.setValue(i, 1, QStringLiteral("goods %1").arg(i % 3));
        ds.setValue(i, 2, i % 3);
        ds.setValue(i, 3, 0.5);
    }
    ds.post();
    ds.enableControls();
}

} // namespace

class TestForms : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void showAndCloseAreLogged();
    void refusedWindowLoadsNothing();
    void enterAndArrows();
    void escapeCloses();
    void gridFromDictionary();
    void gridSortFooterAndEntry();
    void footerFiguresAndPlace();
    void saveInterface();
    void setColumnsWindow();
    void exportLargeGrid();
    void progressForm();
    void rightsDecideActions();

private:
    // Counts log rows whose `ActionContent` equals `text` exactly, so a leading space in the
    // searched text matters.
    int logLines(const QString &text);

    TestEnv m_env;
    ServerProfile m_profile;
    DMFM m_dmfm;
    Session m_session;
    // Texts caught from the message sinks that tests replace; cleared before each slot.
    QStringList m_messages;
};

void TestForms::initTestCase()
{
    // The sqlite profile is used for every slot of this suite.
    m_profile = m_env.profile("sqlite");
    QVERIFY(m_dmfm.connect(m_profile, "MSDB"));
    QVERIFY(CreateDemoAccount(m_dmfm.registry(), nullptr, "admin pw"));
    QVERIFY(ConnectServer(m_dmfm.PADOConnetion1(), m_profile, "Quob9"));
    Connection &book = m_dmfm.PADOConnetion1();
    // Second user `002` (`clerk`) has no rights until `rightsDecideActions` grants some.
    book.exec("INSERT INTO JBUser(UserNo, UserCode, UserName, Password) VALUES('002', 'clerk', "
              "'Clerk', 'x')");
    book.runCommand([](Connection &c) {
        // The group "Basic Data" ships with the book.
        c.exec("INSERT INTO XTSqlData(DataNo, Name, DataType, DataSql, ClientUseFlag) "
               "VALUES('frmGoodsList', "
               "'Goods list', 'Basic Data', 'Select * From T Where %s', 1)");
        // `:c` fills both `SqCFieldName` and `CClientName`, so each client caption starts equal to
        // its default caption, which `restoreDefault` in `setColumnsWindow` is checked against.
        const char *insert
            = "INSERT INTO XTSqlField(DataNo, SerialNo, SqFieldName, SqCFieldName, FieldWidth, "
              "KeyFlag, CClientName, ClientWidth, ClientVisibleFlag, ReadFlag) "
              "VALUES('frmGoodsList', :s, :f, :c, :w, :k, :c, :cw, :v, :r)";
        // `GoodsName` takes `SerialNo` 1, so a grid built from the dictionary shows it first even
        // though the dataset holds `GoodsNo` first.
        c.exec(insert,
               {{"s", 1},
                {"f", "GoodsName"},
                {"c", "名称"},
                {"w", 150},
                {"k", 0},
                {"cw", 150},
                {"v", 1},
                {"r", 0}});
        // `GoodsNo` is the key, read-only, with `ClientWidth` 0; `gridFromDictionary` expects
        // width 90 and a non-editable cell from this row.
        c.exec(insert,
               {{"s", 2},
                {"f", "GoodsNo"},
                {"c", "Number"},
                {"w", 80},
                {"k", 1},
                {"cw", 0},
                {"v", 1},
                {"r", 1}});
        c.exec(insert,
               {{"s", 3},
                {"f", "Qty"},
                {"c", "Quantity"},
                {"w", 60},
                {"k", 0},
                {"cw", 60},
                {"v", 1},
                {"r", 0}});
        // `Price` has `ClientVisibleFlag` 0, so grids hide the column but `saveInterface` must
        // still keep it.
        c.exec(insert,
               {{"s", 4},
                {"f", "Price"},
                {"c", "Price"},
                {"w", 60},
                {"k", 0},
                {"cw", 60},
                {"v", 0},
                {"r", 0}});
    });
    // Every form built afterwards takes its data module and session from this context;
    // `cleanupTestCase` clears it.
    FormContext::current() = {&m_dmfm, &m_session};
}

void TestForms::init()
{
    // `rightsDecideActions` switches to the clerk, so each slot starts again as the administrator.
    m_session.UserNo = "001";
    m_session.UserCode = "system";
    m_session.UserName = "Administrator";
    m_messages.clear();
}

void TestForms::cleanupTestCase()
{
    FormContext::current() = {};
}

int TestForms::logLines(const QString &text)
{
    return m_dmfm.PADOConnetion1()
        .scalar("SELECT COUNT(*) FROM XTUserLog WHERE ActionContent = :t", {{"t", text}})
        .toInt();
}

// Expected log text is a space, `Enter` or `Exit`, the window title and ` Module`, with no space
// between the word and the title.
void TestForms::showAndCloseAreLogged()
{
    auto *w = new ListWindow("frmGoodsList");
    QCOMPARE(w->strMDataSQL, QString("frmGoodsList"));
    // Default actions and their shortcuts and captions come from `TfrmRootMDI` itself, not from
    // `ListWindow`.
    QCOMPARE(w->action("bAdd")->shortcut(), QKeySequence("Ctrl+A"));
    QCOMPARE(w->action("bUnCheck")->text(), QString("反审核"));
    w->show();
    QCOMPARE(w->loads, 1);
    QCOMPARE(logLines(" EnterGoods List Module"), 1);
    // The window was created with `new` and is not deleted here; the test expects closing to
    // dispose of it.
    w->close(); // an MDI window goes when closed
    QCOMPARE(logLines(" ExitGoods List Module"), 1);
    // The account dialog and its kind log nothing.
    {
        // This window has the same title, so the `LIKE` count below can only stay at 2 if this
        // module writes no Enter or Exit line.
        ListWindow quiet("frmUseAccount");
        quiet.show();
        quiet.close();
    }
    QCOMPARE(m_dmfm.PADOConnetion1()
                 .scalar("SELECT COUNT(*) FROM XTUserLog WHERE ActionContent LIKE '%Goods List%'")
                 .toInt(),
             2);
}

void TestForms::refusedWindowLoadsNothing()
{
    // A `QPointer` turns null when the window deletes itself, which is how the test sees the
    // refusal close it.
    QPointer<ListWindow> w = new ListWindow("frmSecret");
    // The title is set before `show()` because the refusal log line is `Refused ` followed by the
    // title.
    w->setWindowTitle("Secret");
    w->refuse = true;
    QStringList shown;
    // Replaces the message box with a capture, so the refusal text can be compared and no box
    // blocks the test.
    w->messages.show = [&shown](const QString &, const QString &text) {
        shown << text;
    };
    w->show();
    // Polled, because the refused window closes after `show()` returns.
    QTRY_VERIFY(w.isNull()); // closed, and gone
    QCOMPARE(shown, QStringList {NotAuthorizedMessage});
    QCOMPARE(logLines("Refused Secret"), 1);
    // A refused window writes neither an Exit nor an Enter line, only the refusal line.
    QCOMPARE(logLines(" ExitSecret Module"), 0);
    QCOMPARE(logLines(" EnterSecret Module"), 0);
}

void TestForms::enterAndArrows()
{
    ListWindow w("frmKeys");
    DataSet ds;
    fill(ds, 3);
    w.grid->setDataSet(&ds);
    w.show();
    // Keys go to the focused widget, so the window must be exposed before focus and key clicks
    // mean anything.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.first->setFocus();
    QTest::keyClick(w.first, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w.second); // Enter in an edit moves on
    int entered = 0;
    connect(w.last, &QLineEdit::returnPressed, [&entered] { ++entered; });
    // With this property set, Enter reaches the widget's own `returnPressed` once and focus stays
    // put, instead of moving on as it does in `first`.
    w.last->setProperty(EnterKeyHandled, true); // a password box that logs in keeps its Enter
    w.last->setFocus();
    QTest::keyClick(w.last, Qt::Key_Return);
    QCOMPARE(entered, 1);
    QCOMPARE(QApplication::focusWidget(), w.last);
    w.first->setFocus();
    QTest::keyClick(w.first, Qt::Key_Return);
    QTest::keyClick(w.second, Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), w.first);
    // `UpKey` records that the last move was made with Up.
    QVERIFY(w.UpKey);
    w.memo->setFocus();
    QTest::keyClick(w.memo, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w.memo); // a memo keeps its Enter
    // The memo receives Enter as text: a single newline.
    QCOMPARE(w.memo->toPlainText(), QString("\n"));
    w.grid->setFocus();
    // Row 2 is the last of the three filled rows.
    w.grid->setCurrentIndex(w.grid->model()->index(2, 1));
    QTest::keyClick(w.grid, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), w.grid); // Down on the last row stays
    w.grid->setCurrentIndex(w.grid->model()->index(0, 1));
    QTest::keyClick(w.grid, Qt::Key_Up);
    // Up on row 0 moves focus to the previous widget in the focus chain, which is the memo.
    QCOMPARE(QApplication::focusWidget(), w.memo); // Up on the first row leaves the grid
    w.close();
}

void TestForms::escapeCloses()
{
    QPointer<ListWindow> w = new ListWindow("frmEsc");
    w->show();
    w->first->setFocus();
    QTest::keyClick(w->first, Qt::Key_Escape);
    // Escape in an edit closes the window, and the window deletes itself.
    QTRY_VERIFY(w.isNull());
}

void TestForms::gridFromDictionary()
{
    DataGrid grid;
    DataSet ds;
    fill(ds, 3);
    grid.setDataSet(&ds);
    // The upper-case name still finds `frmGoodsList`, so the `DataNo` lookup does not depend on
    // letter case.
    QVERIFY(grid.applyDictionary(m_dmfm.PADOConnetion1(), "FRMGOODSLIST"));
    QHeaderView *h = grid.horizontalHeader();
    // Visual position 0 holds `GoodsName`, the field with `SerialNo` 1.
    QCOMPARE(h->logicalIndex(0), ds.fieldIndex("GoodsName")); // SerialNo order
    QCOMPARE(grid.model()->headerData(ds.fieldIndex("GoodsName"), Qt::Horizontal).toString(),
             QString("名称"));
    QCOMPARE(grid.columnWidth(ds.fieldIndex("GoodsNo")), 90); // no width in force shows 90
    QVERIFY(grid.isColumnHidden(ds.fieldIndex("Price")));
    QVERIFY(!(grid.model()->flags(grid.model()->index(0, ds.fieldIndex("GoodsNo")))
              & Qt::ItemIsEditable));
    grid.messages.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    // An unknown entry returns false and reports `NoSqlMessage`; the header check after it shows
    // the earlier layout is left as it was.
    QVERIFY(!grid.applyDictionary(m_dmfm.PADOConnetion1(), "frmNothing"));
    QCOMPARE(m_messages, QStringList {NoSqlMessage});
    QCOMPARE(h->logicalIndex(0), ds.fieldIndex("GoodsName")); // the grid keeps its columns
}

void TestForms::gridSortFooterAndEntry()
{
    DataGrid grid;
    DataSet ds;
    fill(ds, 6);
    grid.setDataSet(&ds);
    // The second argument adds a sort key to the keys already in force. Qty ascending puts
    // `G000000` and `G000003` first, then `GoodsNo` is added ascending, and a second click on the
    // same column turns it descending, so `G000003` leads.
    grid.sortByColumn(ds.fieldIndex("Qty"), false);
    grid.sortByColumn(ds.fieldIndex("GoodsNo"), true);
    grid.sortByColumn(ds.fieldIndex("GoodsNo"), true); // a second Ctrl+click turns it
    QCOMPARE(ds.value(0, "GoodsNo").toString(), QString("G000003"));
    QCOMPARE(grid.model()->headerData(ds.fieldIndex("GoodsNo"), Qt::Horizontal).toString(),
             QString("GoodsNo \u25BC2"));
    grid.setFooterSums({"Qty", "Price"});
    // Polled, because the footer settles after the sums are set; the first column, which has no
    // sum, shows `Total`.
    QTRY_COMPARE(grid.footerText(ds.fieldIndex("Qty")), QString("6"));
    QCOMPARE(grid.footerText(ds.fieldIndex("Price")), QString("3"));
    QCOMPARE(grid.footerText(ds.fieldIndex("GoodsNo")), QString("Total"));
    // Row 0 is `G000003` after the sort: 3 - 0.5 + 10.25 = 12.75.
    ds.setValue(0, "Price", 10.25);
    QTRY_COMPARE(grid.footerText(ds.fieldIndex("Price")), QString("12.75"));
    // A hidden cost hides its total too, and gives no order away.
    ApplyCostPriceView(ds, false, "Price");
    QCOMPARE(grid.footerText(ds.fieldIndex("Price")), QString("******"));
    QCOMPARE(grid.model()->data(grid.model()->index(0, ds.fieldIndex("Price"))).toString(),
             QString("******"));
    const QList<SortKey> sortBefore = ds.sort();
    // Sorting on the masked column adds no key, so the row order cannot reveal the hidden prices.
    grid.sortByColumn(ds.fieldIndex("Price"), false);
    QCOMPARE(ds.sort().size(), sortBefore.size());
    ApplyCostPriceView(ds, true, "Price");
    // Enter moves to the next cell, then to the next row.
    grid.setCurrentIndex(grid.model()->index(0, 3));
    QTest::keyClick(&grid, Qt::Key_Return);
    QCOMPARE(grid.currentIndex().row(), 1);
    QCOMPARE(grid.currentIndex().column(), 0);
    grid.selectionModel()->select(grid.model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    grid.selectionModel()->select(grid.model()->index(1, 1), QItemSelectionModel::Select);
    // Row 1 after the sort is `G000000`; the selected cells of a row are joined with a tab.
    QCOMPARE(grid.selectionAsText(), QString("G000000\tgoods 0"));
}

// A footer shows its sums as the column shows figures, whatever residue a thousand binary
// fractions leave, and stays under the rows when its window is hidden, resized and shown.
void TestForms::footerFiguresAndPlace()
{
    // The grid sits in a plain window with a layout so that hiding, resizing and showing move the
    // footer the way a real window does.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new DataGrid(&window);
    layout->addWidget(grid);
    DataSet ds;
    fill(ds, 1000);
    // All 1000 prices change behind disabled controls and one `post`, so the footer recalculates
    // once.
    ds.disableControls();
    for (int i = 0; i < ds.rowCount(); ++i)
        ds.setValue(i, "Price", 0.07);
    ds.post();
    ds.enableControls();
    grid->setDataSet(&ds);
    grid->setFooterSums({"Qty", "Price"});
    // 1000 × 0.07 is expected to show exactly `70`, not the binary sum's residue.
    QTRY_COMPARE(grid->footerText(ds.fieldIndex("Price")), QString("70"));
    // With the column's display format, the footer follows it: `70.00`.
    ds.setFieldDisplay(ds.fieldIndex("Price"), "#,##0.00", false);
    QCOMPARE(grid->footerText(ds.fieldIndex("Price")), QString("70.00"));
    // A figure of its own (a closing balance) stands in for the column's sum.
    grid->setFooterValue("Qty", -12.5);
    QTRY_COMPARE(grid->footerText(ds.fieldIndex("Qty")), QString("-12.5"));

    const auto footer = [grid] {
        // The footer is looked up as a direct child named `gridFooter`, so the geometry checks
        // measure that widget and nothing deeper.
        return grid->findChild<QWidget *>("gridFooter", Qt::FindDirectChildrenOnly);
    };
    QVERIFY(footer());
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto underTheRows = [&] {
        const QRect rows = grid->viewport()->geometry();
        return footer()->isVisible() && footer()->height() > 0
            && footer()->geometry().top() == rows.bottom() + 1
            && footer()->geometry().bottom() < grid->height();
    };
    QVERIFY(underTheRows());
    // Another tab comes forward: the window is hidden, resized meanwhile, then shown again.
    window.hide();
    window.resize(800, 250);
    // Events are processed while the window is hidden so the resize reaches the grid before it is
    // shown again.
    QCoreApplication::processEvents();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(underTheRows());
    window.resize(500, 600);
    QTRY_VERIFY(underTheRows());
}

void TestForms::saveInterface()
{
    DataGrid grid;
    DataSet ds;
    fill(ds, 2);
    grid.setDataSet(&ds);
    QVERIFY(grid.applyDictionary(m_dmfm.PADOConnetion1(), "frmGoodsList"));
    grid.messages.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    QHeaderView *h = grid.horizontalHeader();
    // After the dictionary, visual 0 is `GoodsName` and visual 1 is `GoodsNo`; this moves
    // `GoodsNo` to the front.
    h->moveSection(1, 0); // GoodsNo first
    grid.setColumnWidth(ds.fieldIndex("Qty"), 111);
    // Without the administrator flag the save is refused with `AdminOnlyMessage` and writes
    // nothing, not even a log line.
    QVERIFY(!grid.saveInterface(m_dmfm.PADOConnetion1(), false));
    QCOMPARE(m_messages, QStringList {AdminOnlyMessage});
    QVERIFY(grid.saveInterface(m_dmfm.PADOConnetion1(), true));
    const QList<DictColumn> stored = OpenDataFields(m_dmfm.PADOConnetion1(), "frmGoodsList");
    // Stored columns follow visual order, with the widths the grid shows.
    QCOMPARE(stored[0].SqFieldName, QString("GoodsNo"));
    QCOMPARE(stored[1].SqFieldName, QString("GoodsName"));
    QCOMPARE(stored[2].ClientWidth, 111);
    QCOMPARE(stored[3].SqFieldName, QString("Price")); // hidden, still kept
    // A second save from the same grid, after another change, still goes by column.
    grid.setColumnWidth(ds.fieldIndex("GoodsName"), 133);
    QVERIFY(grid.saveInterface(m_dmfm.PADOConnetion1(), true));
    const QList<DictColumn> again = OpenDataFields(m_dmfm.PADOConnetion1(), "frmGoodsList");
    QCOMPARE(again[1].SqFieldName, QString("GoodsName"));
    QCOMPARE(again[1].ClientWidth, 133);
    QCOMPARE(again[2].ClientWidth, 111);
    // Two lines: one for each accepted save, none for the refused one.
    QCOMPARE(logLines("Save interface frmGoodsList"), 2);
    // The next grid of that entry opens in the saved order.
    DataGrid next;
    next.setDataSet(&ds);
    QVERIFY(next.applyDictionary(m_dmfm.PADOConnetion1(), "frmGoodsList"));
    QCOMPARE(next.horizontalHeader()->logicalIndex(0), ds.fieldIndex("GoodsNo"));
}

void TestForms::setColumnsWindow()
{
    MessageSink sink;
    // One sink serves both the static `open` and the window; `ask` answers yes to every question.
    sink.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    sink.ask = [](const QString &) {
        return true;
    };
    // `open` refuses anyone who is not an administrator before building the window.
    QVERIFY(!TfrmSetColumns::open(m_dmfm.PADOConnetion1(), false, "frmGoodsList", nullptr, sink));
    QCOMPARE(m_messages, QStringList {AdminOnlyMessage});

    // The lower-case `goodslist` is expected to resolve to the `frmGoodsList` entry.
    TfrmSetColumns w(m_dmfm.PADOConnetion1(), "goodslist");
    w.messages = sink;
    QCOMPARE(w.currentDataNo(), QString("frmGoodsList")); // found by its data number
    QTableWidget *grid = w.columnsGrid();
    QCOMPARE(grid->rowCount(), 4); // no column of this entry is fixed
    // Column 1 is the caption and column 2 the width of the first listed field; the loop below
    // checks that exactly one stored column took both.
    grid->item(0, 1)->setText("Goods name");
    grid->item(0, 2)->setData(Qt::EditRole, 222);
    QVERIFY(w.save());
    QList<DictColumn> stored = OpenDataFields(m_dmfm.PADOConnetion1(), "frmGoodsList");
    int found = 0;
    for (const DictColumn &d : stored) {
        if (d.CClientName == "Goods name" && d.ClientWidth == 222)
            ++found;
    }
    QCOMPARE(found, 1);
    // `restoreDefault` writes every caption back to its default, `SqCFieldName`.
    w.restoreDefault();
    stored = OpenDataFields(m_dmfm.PADOConnetion1(), "frmGoodsList");
    for (const DictColumn &d : stored)
        QCOMPARE(d.CClientName, d.SqCFieldName);
}

void TestForms::exportLargeGrid()
{
    DataGrid grid;
    DataSet ds;
    // 100000 rows: the Qty sum is 33333 full cycles of 0+1+2 = 99999, since row 99999 adds 0.
    fill(ds, 100000);
    grid.setDataSet(&ds);
    grid.setFooterSums({"Qty"});
    // Column 1 (`GoodsName`) sorts first and column 0 is added, so `goods 0` rows lead and
    // `G000000` is the first of them.
    grid.sortByColumn(1, false);
    grid.sortByColumn(0, true);
    QCOMPARE(ds.value(0, "GoodsNo").toString(), QString("G000000"));
    QTRY_COMPARE(grid.footerText(2), QString("99999"));
    const QString file = m_env.home() + "/big.xlsx";
    QString error;
    // `exportTo` fills `error` on failure, and the message is shown if the check fails.
    QVERIFY2(grid.exportTo(file, &error), qPrintable(error));
    QVERIFY(QFileInfo(file).size() > 100000);
    grid.messages.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    // A grid over an empty dataset refuses to export and reports the message instead of writing a
    // file.
    DataSet empty;
    grid.setDataSet(&empty);
    QVERIFY(!ExportGridToExcel(&grid, m_env.home() + "/none.xls"));
    QCOMPARE(m_messages, QStringList {"No data can be export"});
}

void TestForms::progressForm()
{
    TfrmProgressForm p;
    p.intProgressMax = 50;
    // A long interval keeps the form's timer from firing while the test runs.
    p.intTimerIntervel = 10000;
    p.show();
    p.advance(20);
    QCOMPARE(p.position(), 20);
    // The position stops at `intProgressMax`: 20 plus 100 shows 50.
    p.advance(100);
    QCOMPARE(p.position(), 50);
    p.close();
}

void TestForms::rightsDecideActions()
{
    Connection &book = m_dmfm.PADOConnetion1();
    book.runCommand([](Connection &c) {
        // Module `M1` registers `frmGoodsList`. The clerk is granted `R0` (`bView`) and `R2`
        // (`bDelete`) on it, but not `R1` (`bAdd`). These rows stay for the rest of the run.
        c.exec("INSERT INTO XTModule(ModuleId, ModuleNo, ModuleName, IsMain) VALUES('M1', "
               "'frmGoodsList', 'Goods', 1)");
        c.exec(
            "INSERT INTO XTSysRight(RightTypeNo, AsRightName, SysFlag) VALUES('R0', 'bView', 1)");
        c.exec("INSERT INTO XTSysRight(RightTypeNo, AsRightName) VALUES('R1', 'bAdd')");
        c.exec("INSERT INTO XTSysRight(RightTypeNo, AsRightName) VALUES('R2', 'bDelete')");
        c.exec("INSERT INTO XTOPRight(UserNo, ModuleID, RightTypeNo) VALUES('002', 'M1', 'R0')");
        c.exec("INSERT INTO XTOPRight(UserNo, ModuleID, RightTypeNo) VALUES('002', 'M1', 'R2')");
    });
    // Only this slot runs as the clerk; `init` restores the administrator afterwards.
    m_session.UserNo = "002";
    m_session.UserCode = "clerk";
    m_session.UserName = "Clerk";
    {
        ListWindow w("frmGoodsList");
        w.messages.show = [this](const QString &, const QString &text) {
            m_messages << text;
        };
        w.show();
        QCOMPARE(w.loads, 1);
        QVERIFY(!w.action("bAdd")->isEnabled());
        // The `bDelete` right enables the `bDeleteOrder` action. `bEdit` and `bCheck` have no
        // rights rows and stay disabled.
        QVERIFY(w.action("bDeleteOrder")->isEnabled()); // "bDelete" is the delete action
        QVERIFY(!w.action("bEdit")->isEnabled());
        QVERIFY(!w.action("bCheck")->isEnabled());
        // A dialog opened from the window acts under its module.
        TfrmRootDialog dialog("frmGoodsPicker", &w);
        QCOMPARE(dialog.rightsModule(), QString("frmGoodsList"));
        w.close();
    }
    // A window whose module is not registered is closed to a clerk, with the message.
    QPointer<ListWindow> closed = new ListWindow("frmUnregistered");
    closed->setWindowTitle("Unregistered");
    closed->messages.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    closed->show();
    QTRY_VERIFY(closed.isNull());
    QCOMPARE(m_messages, QStringList {"You are not authorized to use this function!"});
    QCOMPARE(logLines("Refused Unregistered"), 1);
    QCOMPARE(logLines(" EnterUnregistered Module"), 0);
    // The developer keys are for administrators only.
    ListWindow keys("frmGoodsList");
    keys.messages.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    keys.show();
    keys.first->setFocus();
    // Ctrl+Shift+Alt+A is refused for the clerk with the administrator-only message.
    QTest::keyClick(keys.first, Qt::Key_A,
                    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    QCOMPARE(m_messages.last(), QString("Only system administrator can use this function!"));
    keys.close();
}

// Builds the `QApplication` and runs every slot in declaration order, so the database changes made
// by earlier slots are seen by later ones.
QTEST_MAIN(TestForms)
#include "tst_forms.moc"
