/*
 * Drives the purchase and sales bill windows through Qt Test the way an operator would: keys sent
 * to the focused widget, toolbar actions triggered and mouse clicks. Each test checks both what
 * the window shows and the rows written to the SQLite demo account. initTestCase connects once and
 * seeds the shared master data. init empties CKJHCheck and CKJHCheckDetail and resets the session
 * before every test, and cleanup closes and deletes whatever window open() created. open()
 * replaces the window's message, question and picker hooks with lambdas, so no modal box blocks
 * the run and every shown message lands in m_messages. Tests compare that list to an empty one to
 * prove nothing was refused; tables other than the two receipt tables keep what earlier tests
 * wrote.
 */
#include "bills/purchase_sales/checkbill.h"
#include "bills/purchase_sales/moneybill.h"
#include "bills/purchase_sales/orderbill.h"
#include "bills/purchase_sales/takeover.h"
#include "bills/purchase_sales/ui/TfrmBuyOrder.h"
#include "bills/purchase_sales/ui/TfrmCKJHOrder.h"
#include "bills/purchase_sales/ui/TfrmCKXSOrder.h"
#include "bills/purchase_sales/ui/TfrmJHExpense.h"
#include "bills/purchase_sales/ui/TfrmJHPay.h"
#include "bills/ui/TfrmRootSelectOrder.h"
#include "core/dmfm.h"
#include "core/session.h"
#include "forms/datagrid.h"
#include "forms/datebox.h"
#include "forms/formcontext.h"
#include "reports/engine.h"
#include "reports/reportmodel.h"
#include "shell/accountbook.h"
#include "shell/template.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vorta;
using namespace vorta::test;
using namespace vorta::reports;

// The purchase receipt window as an operator at the keyboard uses it.
class TestBillWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void receiptByKeyboardAlone();
    void refusalsAreShownAndNothingIsLost();
    void exportedLinesImportAgain();
    void pickedGoodsNeverOverwriteLines();
    void salesWindowShowsTheClientsPosition();
    void orderSettledOnAuditFromTheWindow();
    void everyBillPrintsThroughItsShippedTemplate();
    void orderLinesTakenOverAndBillsSearched();
    void billListChoosesABill();
    void paymentSettlesFromTheWindow();
    void expenseFromTheWindow();
    void navigationStopsAtTheEnds();
    void enterWalksTheEditableCells();

private:
    void open(TfrmRootOrderBill *window = nullptr);
    // Keys to whatever has the focus, as a person types them.
    static void type(const QString &text);
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Ctrl+A, then Tea Farm and Main by their codes, as a clerk starts a bill.
    static void startBillByKeyboard();
    int count(const QString &sql) { return m_dmfm.PADOConnetion1().scalar(sql).toInt(); }
    // An audited purchase order of 3 teapots from Tea Farm into Main, without settlement.
    QString auditedOrder();

    TestEnv m_env;
    DMFM m_dmfm;
    Session m_session;
    QStringList m_messages;
    QPointer<TfrmRootOrderBill> m_window;
    QTemporaryDir m_dir;
};

void TestBillWindows::initTestCase()
{
    // Any failure among the three connection steps (registry, demo account, account connection)
    // fails the whole run, since every test needs this database.
    const ServerProfile profile = m_env.profile("sqlite");
    QVERIFY(m_dmfm.connect(profile, "MSDB"));
    QVERIFY(CreateDemoAccount(m_dmfm.registry(), nullptr, "admin pw"));
    QVERIFY(ConnectServer(m_dmfm.PADOConnetion1(), profile, "Quob9"));
    // Set before any window is built; the windows in this file are constructed without arguments
    // and are given no data module or session directly.
    FormContext::current() = {&m_dmfm, &m_session};
    // Seeds the codes the tests type. Supplier s01 and store w01. Goods tea in kg, with a case of
    // 12, reference price 10 and a case bar code 690012. Goods pot at 30. Expense fr, and account
    // a08 holding 800. The case bar code is what lets one scan add 12 kg of tea.
    m_dmfm.PADOConnetion1().execBatch(
        "INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName) VALUES('S1', 's01', "
        "'Tea Farm');"
        "INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', 'w01', 'Main');"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BarCode, BaseUnit, BigUnit, "
        "BigUnitQty, BRefPrice, StopFlag) VALUES('G1', 'tea', 'Green tea', '690001', 'kg', "
        "'case', 12, 10, 0);"
        "INSERT INTO JBGoodsBarCode(GoodsNo, BarCode, UnitType) VALUES('G1', '690012', 2);"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, BRefPrice, StopFlag) "
        "VALUES('G2', 'pot', 'Teapot', 'pc', 30, 0);"
        "INSERT INTO JBExpense(ExpenseNo, ExpenseCode, ExpenseName) VALUES('E1', 'fr', "
        "'Freight');"
        "INSERT INTO JBAccountDetail(AccSubjectNo, AccSubjectCode, AccSubjectName, BeginAmount, "
        "Amount) VALUES('A8', 'a08', 'Bank', 800, 800);");
}

void TestBillWindows::init()
{
    // Only receipts are removed between tests, so each test counts its own CKJHCheck rows from
    // zero while orders, payments, stock and accounts carry over.
    m_dmfm.PADOConnetion1().execBatch("DELETE FROM CKJHCheckDetail; DELETE FROM CKJHCheck;");
    // A fresh Session drops anything an earlier test set; the fixed user and department fields are
    // then filled in again.
    m_session = Session();
    m_session.UserNo = "001";
    m_session.UserCode = "system";
    m_session.UserName = "Administrator";
    m_session.OrgDptNo = "1111";
    m_session.GetBillType = 1;
    // Cleared so each test's comparison against an empty list sees only its own messages.
    m_messages.clear();
}

void TestBillWindows::cleanup()
{
    // m_window is a QPointer, so it is null when no window was opened or a test cleared it.
    if (m_window) {
        // Answering yes first lets a window with unsaved edits close;
        // refusalsAreShownAndNothingIsLost leaves one whose ask hook answers no.
        m_window->messages.ask = [](const QString &) {
            return true;
        };
        m_window->close();
        // Deleted explicitly because close() only hides a widget that was not told to delete
        // itself on close.
        delete m_window;
    }
}

void TestBillWindows::open(TfrmRootOrderBill *window)
{
    // Without an argument a purchase receipt window (TfrmCKJHOrder) is built; either way m_window
    // now owns it until cleanup.
    m_window = window ? window : new TfrmCKJHOrder;
    // Messages are recorded instead of shown, so nothing waits for a click.
    m_window->messages.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    m_window->messages.ask = [](const QString &) {
        return true;
    };
    // Header and goods pickers return nothing by default, so an unknown code opens no dialog;
    // tests that need a pick replace pickGoods.
    m_window->pickHeader = [](int, const QString &) {
        return QString();
    };
    m_window->pickGoods = [](const QString &) {
        return QStringList();
    };
    m_window->resize(1000, 600);
    // Shown, made active and awaited so QApplication::focusWidget lies inside this window before
    // the first key is sent.
    m_window->show();
    QApplication::setActiveWindow(m_window);
    // A failed QVERIFY here returns only from open, not from the calling test, which then runs on
    // after the failure is recorded.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestBillWindows::type(const QString &text)
{
    // Each character goes to whatever has focus at that moment, so a focus move partway through
    // redirects the rest. toLatin1 limits this to Latin-1 text; every code typed here is ASCII.
    for (const QChar c : text) {
        QWidget *target = QApplication::focusWidget();
        QVERIFY(target);
        QTest::keyClick(target, c.toLatin1());
    }
}

void TestBillWindows::press(int key, Qt::KeyboardModifiers modifiers)
{
    // press fails the check if nothing has focus, for example when the window lost activation.
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key(key), modifiers);
    // Processing events after the key lets queued focus moves and lookups finish before the next
    // assertion. type does not do this, so a press usually follows it.
    QCoreApplication::processEvents();
}

void TestBillWindows::startBillByKeyboard()
{
    // Relies on Enter in the supplier box moving focus to the store box, which
    // receiptByKeyboardAlone checks step by step.
    press(Qt::Key_A, Qt::ControlModifier);
    type("s01");
    press(Qt::Key_Return);
    type("w01");
    press(Qt::Key_Return);
}

void TestBillWindows::receiptByKeyboardAlone()
{
    open();
    BillDocument &bill = m_window->bill();
    // The audit action is already visible before any bill exists.
    QVERIFY(m_window->action("bCheck")->isVisible());

    press(Qt::Key_A, Qt::ControlModifier);
    // intEdit 1 marks a bill being added. Elsewhere in this file 2 follows editBill and 0 follows
    // a save or a refusal.
    QCOMPARE(bill.intEdit, 1);
    QCOMPARE(QApplication::focusWidget(), m_window->headerBox("SupplierName"));
    // The supplier code goes into the supplier name box; Enter resolves it to S1 and moves focus
    // on to the store box.
    type("s01");
    press(Qt::Key_Return);
    QCOMPARE(bill.header("SupplierNo").toString(), QString("S1"));
    QCOMPARE(QApplication::focusWidget(), m_window->headerBox("StoreName"));
    type("w01");
    press(Qt::Key_Return);
    QCOMPARE(bill.header("StoreName").toString(), QString("Main"));

    // Goods by code: Enter fills the line and goes to its quantity, then on to its price.
    DataGrid *grid = m_window->grid();
    grid->setFocus();
    // The current cell is placed on row 0's goods code column so typing edits that cell.
    grid->setCurrentIndex(grid->dataModel()->index(0, bill.dtsDetail.fieldIndex("GoodsCode")));
    type("tea");
    press(Qt::Key_Return);
    // qWait processes events for 10 ms so work queued by Enter has run before the line is read.
    QTest::qWait(10);
    QCOMPARE(bill.dtsDetail.value(0, "GoodsName").toString(), QString("Green tea"));
    QCOMPARE(grid->currentIndex().column(), bill.dtsDetail.fieldIndex("Quantity"));
    type("3");
    press(Qt::Key_Return);
    QCOMPARE(grid->currentIndex().column(), bill.dtsDetail.fieldIndex("UnitPrice"));
    type("12");
    press(Qt::Key_Return);
    // Amount is quantity times price: 3 × 12 = 36.
    QCOMPARE(bill.dtsDetail.value(0, "Amount").toDouble(), 36.0);

    // A scan at the bar code panel adds the case line.
    press(Qt::Key_F7);
    // F7 moved the focus to the bar code box.
    QCOMPARE(QApplication::focusWidget(), m_window->barCodeBox());
    type("690012");
    press(Qt::Key_Return);
    QCOMPARE(m_messages, QStringList());
    // 690012 is tea's case bar code, so it adds 12 kg to the existing tea line: 3 + 12 = 15, with
    // no new line and no message.
    QCOMPARE(bill.dtsDetail.value(0, "Quantity").toDouble(), 15.0); // same goods, one line
    // Focus stays in the bar code box, and a goods code typed there adds a second line.
    type("pot");
    press(Qt::Key_Return);
    QCOMPARE(bill.dtsDetail.value(1, "GoodsCode").toString(), QString("pot"));

    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(m_messages, QStringList());
    // A save that succeeds returns the bill to viewing, with intEdit 0.
    QCOMPARE(bill.intEdit, 0);
    const QString number = bill.strMTableIDValue;
    QVERIFY(m_window->stateLabel()->text().startsWith("Saved"));
    QCOMPARE(count("SELECT COUNT(*) FROM CKJHCheckDetail"), 2);
    // The tea line is 15 × 12 = 180; the pot line, with no price typed, adds 30, giving 210.
    QCOMPARE(count("SELECT Amount FROM CKJHCheck"), 15 * 12 + 30);

    // Reopened, copied into a new bill and saved, then that copy deleted.
    m_window->showBill(number);
    QCOMPARE(bill.dtsDetail.rowCount(), 2);
    QCOMPARE(qobject_cast<QLineEdit *>(m_window->headerBox("SupplierName"))->text(),
             QString("Tea Farm"));
    // bCopy starts a new bill filled from the shown one. Saved, it gets its own number, so two
    // receipts exist.
    m_window->action("bCopy")->trigger();
    QCOMPARE(bill.intEdit, 1);
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(count("SELECT COUNT(*) FROM CKJHCheck"), 2);
    QVERIFY(bill.strMTableIDValue != number);
    // Ctrl+Delete removes the shown copy only, and the window then shows no bill.
    press(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(count("SELECT COUNT(*) FROM CKJHCheck"), 1);
    QVERIFY(m_window->stateLabel()->text().startsWith("No bill"));
    QCOMPARE(m_messages, QStringList());

    // Audited from the window, the goods arrive in the store.
    m_window->showBill(number);
    m_window->action("bCheck")->trigger();
    QCOMPARE(m_messages, QStringList());
    QVERIFY(bill.isAudited());
    // Stock in base units is the 15 kg of tea plus the 1 pot.
    QCOMPARE(count("SELECT SUM(Quantity) FROM CKCurrStore"), 16);
}

void TestBillWindows::refusalsAreShownAndNothingIsLost()
{
    open();
    BillDocument &bill = m_window->bill();
    // A save with no supplier is refused with NoSupplierMessage, and the bill stays in adding
    // mode.
    m_window->addBill();
    m_window->saveBill();
    QCOMPARE(m_messages, QStringList {NoSupplierMessage});
    QCOMPARE(bill.intEdit, 1);
    // A stale window: the bill was changed elsewhere since it was opened.
    m_messages.clear();
    // In these calls field 1 takes a supplier code and field 3 a store code, as the header checks
    // elsewhere show.
    bill.lookupCode(1, "s01");
    bill.lookupCode(3, "w01");
    QVERIFY(bill.enterGoodsText(0, "pot"));
    m_window->saveBill();
    QCOMPARE(m_messages, QStringList());
    // EditCount is raised outside the window, so the window's copy is stale. editBill then refuses
    // with BillChangedMessage and leaves the bill in viewing mode.
    m_dmfm.PADOConnetion1().exec("UPDATE CKJHCheck SET EditCount=EditCount+1");
    m_window->editBill();
    QCOMPARE(m_messages, QStringList {BillChangedMessage});
    QCOMPARE(bill.intEdit, 0);
    // Closing with unsaved edits asks; No keeps the window and the edits.
    m_window->editBill();
    QCOMPARE(bill.intEdit, 2);
    m_window->messages.ask = [](const QString &) {
        return false;
    };
    // With ask answering no, close() returns false and the edits stay; cleanup later answers yes
    // so the window can close.
    QVERIFY(!m_window->close());
    QCOMPARE(bill.intEdit, 2);
}

void TestBillWindows::exportedLinesImportAgain()
{
    open();
    BillDocument &bill = m_window->bill();
    m_window->addBill();
    bill.lookupCode(1, "s01");
    bill.lookupCode(3, "w01");
    QVERIFY(bill.enterGoodsText(0, "tea"));
    // An 80 discount on tea's reference price of 10 gives a price of 8, which the import must
    // bring back.
    bill.editLine(0, "Quantity", 4);
    bill.editLine(0, "Discount", 80);
    // appendLine returns the new row's index, which receives the pot.
    QVERIFY(bill.enterGoodsText(bill.appendLine(), "pot"));
    m_window->saveBill();
    const QString file = m_dir.filePath("lines.xls");
    // The export path comes from the hook instead of a file dialog. The lambda captures the path
    // by reference, and the path outlives every call in this test.
    m_window->chooseExportFile = [&file](const QString &) {
        return file;
    };
    m_window->exportLines();
    QVERIFY(QFile::exists(file));

    m_window->addBill();
    m_window->chooseImportFile = [&file](const QString &) {
        return file;
    };
    int shown = 0;
    // The plan's line count is recorded and the import confirmed, so the check below sees how many
    // lines the sheet offered.
    m_window->confirmImport = [&shown](const ImportPlan &plan, const QStringList &) {
        shown = int(plan.lines.size());
        return true;
    };
    m_window->importSheet();
    QCOMPARE(m_messages, QStringList());
    QCOMPARE(shown, 2);
    QCOMPARE(bill.dtsDetail.rowCount(), 2);
    QCOMPARE(bill.dtsDetail.value(0, "GoodsCode").toString(), QString("tea"));
    QCOMPARE(bill.dtsDetail.value(0, "Quantity").toDouble(), 4.0);
    QCOMPARE(bill.dtsDetail.value(0, "Price").toDouble(), 8.0);
    // The pot line comes back as one at its reference price of 30.
    QCOMPARE(bill.dtsDetail.value(1, "Amount").toDouble(), 30.0);
}

void TestBillWindows::pickedGoodsNeverOverwriteLines()
{
    open();
    BillDocument &bill = m_window->bill();
    press(Qt::Key_A, Qt::ControlModifier);
    // A code typed and not confirmed with Enter still counts when the bill is saved.
    type("s01");
    // Ctrl+S with s01 typed but not confirmed still resolves the supplier to S1, and the save is
    // then refused only for the missing store.
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(bill.header("SupplierNo").toString(), QString("S1"));
    QCOMPARE(m_messages, QStringList {NoWarehouseMessage});
    m_messages.clear();

    QVERIFY(bill.enterGoodsText(0, "tea"));
    bill.editLine(0, "Quantity", 40);
    const int second = bill.appendLine();
    QVERIFY(bill.enterGoodsText(second, "pot"));
    bill.editLine(second, "Quantity", 12);
    // For the unknown code zz the picker returns two goods. They are placed while row 0 holds tea
    // with quantity 40 and row 1 holds pot with quantity 12.
    m_window->pickGoods = [](const QString &) {
        return QStringList {"G2", "G1"};
    };
    DataGrid *grid = m_window->grid();
    grid->setFocus();
    grid->setCurrentIndex(grid->dataModel()->index(0, bill.dtsDetail.fieldIndex("GoodsCode")));
    type("zz");
    press(Qt::Key_Return);
    QTest::qWait(10);
    // The first pick replaces the line typed into, and later picks go to a new line after the
    // existing ones. The pot line at row 1 is left intact, and the cursor ends on row 2.
    QCOMPARE(bill.dtsDetail.value(0, "GoodsCode").toString(), QString("pot"));
    QCOMPARE(bill.dtsDetail.value(1, "Quantity").toDouble(), 12.0); // the line below stays
    QCOMPARE(bill.dtsDetail.value(2, "GoodsCode").toString(), QString("tea"));
    QCOMPARE(grid->currentIndex().row(), 2);
    QCOMPARE(m_messages, QStringList());
}

void TestBillWindows::salesWindowShowsTheClientsPosition()
{
    // The client owes 120 and has paid 20 in advance, so the window should show a debt of 120 − 20
    // = 100.00 beside the day and amount limits.
    m_dmfm.PADOConnetion1().exec(
        "INSERT INTO JBClient(ClientNo, ClientCode, ClientName, NeedRecive, AdvanceAmount, "
        "SDayMax, SAmountMax) VALUES('C1', 'c01', 'Tea House', 120, 20, 30, 5000)");
    open(new TfrmCKXSOrder);
    press(Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), m_window->headerBox("ClientName"));
    type("c01");
    press(Qt::Key_Return);
    QCOMPARE(m_window->bill().header("ClientNo").toString(), QString("C1"));
    const auto shown = [&](const char *column) {
        return qobject_cast<QLineEdit *>(m_window->headerBox(column))->text();
    };
    QCOMPARE(shown("ClientDebt"), QString("100.00"));
    QCOMPARE(shown("SDayMax"), QString("30"));
    QCOMPARE(shown("SAmountMax"), QString("5000.00"));
    QCOMPARE(m_messages, QStringList());
}

void TestBillWindows::orderSettledOnAuditFromTheWindow()
{
    m_dmfm.PADOConnetion1().exec(
        "INSERT INTO JBAccountDetail(AccSubjectNo, AccSubjectCode, AccSubjectName, BeginAmount, "
        "Amount) VALUES('A9', 'a09', 'Till', 500, 500)");
    open(new TfrmBuyOrder);
    BillDocument &bill = m_window->bill();
    startBillByKeyboard();
    DataGrid *grid = m_window->grid();
    grid->setFocus();
    grid->setCurrentIndex(grid->dataModel()->index(0, bill.dtsDetail.fieldIndex("GoodsCode")));
    // Two pots at 25 each make an order worth 50.
    type("pot");
    press(Qt::Key_Return);
    QTest::qWait(10);
    type("2");
    press(Qt::Key_Return);
    type("25");
    press(Qt::Key_Return);
    // "Stock-in  and Paid": the account box appears; its code is typed.
    auto *both = qobject_cast<QCheckBox *>(m_window->headerBox("Settle3"));
    QVERIFY(both);
    both->setChecked(true);
    // Checking Settle3 sets SettleTypeFlag to 3 and reveals the account box RePayName.
    QCOMPARE(bill.header("SettleTypeFlag").toInt(), 3);
    QVERIFY(m_window->headerBox("RePayName")->isVisibleTo(m_window));
    m_window->headerBox("RePayName")->setFocus();
    type("a09");
    press(Qt::Key_Return);
    QCOMPARE(bill.header("RePayType").toString(), QString("A9"));
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(m_messages, QStringList());
    m_window->action("bCheck")->trigger();
    QCOMPARE(m_messages, QStringList());
    QVERIFY(bill.isAudited());
    const QString receipt = bill.header("CKJHCheckOrderNO").toString();
    QVERIFY(!receipt.isEmpty());
    // Auditing this order also creates a receipt and an audited payment. The payment draws 2 × 25
    // = 50 from the till: 500 − 50 = 450.
    QCOMPARE(count("SELECT COUNT(*) FROM JHPay WHERE CheckFlag=1"), 1);
    QCOMPARE(count("SELECT Amount FROM JBAccountDetail WHERE AccSubjectNo='A9'"), 450);
    // After the audit the checkboxes show the stored flag again: Settle1 off and Settle3 on.
    QVERIFY(!qobject_cast<QCheckBox *>(m_window->headerBox("Settle1"))->isChecked());
    QVERIFY(both->isChecked());
    // Anti-audited from the window, the receipt and the payment are gone again.
    m_window->action("bUnCheck")->trigger();
    QCOMPARE(m_messages, QStringList());
    // Un-auditing removes the payment and returns the till to 500.
    QCOMPARE(count("SELECT COUNT(*) FROM JHPay"), 0);
    QCOMPARE(count("SELECT Amount FROM JBAccountDetail WHERE AccSubjectNo='A9'"), 500);
}

void TestBillWindows::everyBillPrintsThroughItsShippedTemplate()
{
    // Finds a module's shipped template and parses it. An unknown module gives an empty
    // ReportTemplate, whose missing band fails the QVERIFY2 below with the module name as the
    // message.
    const auto shipped = [](const QString &module) {
        for (const ShippedTemplate &t : ShippedTemplates())
            if (t.moduleNo == module)
                return ParseTemplate(t.bytes);
        return ReportTemplate();
    };
    for (const char *module :
         {"frmBuyOrder", "frmBuyReturnOrder", "frmCKJHOrder", "frmSaleOrder", "frmSaleReturnOrder",
          "frmCKXSOrder", "frmJHPay", "frmXSPay", "frmJHExpense", "frmXSExpense"})
        QVERIFY2(shipped(module).band(BandType::DetailData), module);

    // A saved receipt, as its window hands it to the print engine.
    open();
    BillDocument &bill = m_window->bill();
    // NewBill, SaveBill and AuditBill report failure as message text; an empty string means
    // success.
    QCOMPARE(bill.NewBill(), QString());
    QVERIFY(bill.lookupCode(1, "s01"));
    QVERIFY(bill.lookupCode(3, "w01"));
    for (const auto &[code, quantity] : {std::pair {"tea", 3.0}, std::pair {"pot", 2.0}}) {
        // emptyLine yields a row to fill, so each goods goes on its own line.
        const int row = bill.emptyLine();
        QVERIFY(bill.enterGoodsText(row, code));
        bill.editLine(row, "Quantity", quantity);
    }
    QCOMPARE(bill.SaveBill(), QString());
    ReportData data;
    // The report reads the bill's own datasets through pointers, as the window would hand them
    // over.
    data.master = &bill.dtsMain;
    data.detail = &bill.dtsDetail;
    QStringList texts;
    // Every text from every prepared item of every page is gathered, so the checks do not depend
    // on page layout.
    for (const PreparedPage &page : PrepareReport(shipped("frmCKJHOrder"), data).pages)
        for (const PreparedItem &item : page.items)
            texts << item.object.text;
    QVERIFY(texts.contains("供应商 Supplier: Tea Farm"));
    QVERIFY(texts.contains("Green tea"));
    QVERIFY(texts.contains("Teapot"));
    QVERIFY2(texts.contains("90.00"), qPrintable(texts.join('|'))); // 3 @ 10 + 2 @ 30
}

QString TestBillWindows::auditedOrder()
{
    // Built on BillDocument directly, with no window: 3 pots at 25. Any save or audit error gives
    // an empty number, which callers check.
    BillDocument order(m_dmfm.PADOConnetion1(), m_dmfm.registry(), m_session, PurchaseOrderKind());
    order.OpenBill();
    order.NewBill();
    order.lookupCode(1, "s01");
    order.lookupCode(3, "w01");
    const int row = order.emptyLine();
    order.enterGoodsText(row, "pot");
    order.editLine(row, "Quantity", 3);
    order.editLine(row, "Price", 25);
    if (!order.SaveBill().isEmpty() || !order.AuditBill().isEmpty())
        return {};
    return order.strMTableIDValue;
}

void TestBillWindows::orderLinesTakenOverAndBillsSearched()
{
    const QString order = auditedOrder();
    QVERIFY(!order.isEmpty());
    open();
    BillDocument &bill = m_window->bill();
    QStringList asked;
    BuiltCondition given;
    QString answer = order;
    // The hook records which picker class was asked and the condition it was given. It answers
    // with answer, which the test changes later; everything is captured by reference.
    m_window->pickSource = [&](const QString &pickerClass, const BuiltCondition &where) {
        asked << pickerClass;
        given = where;
        return answer;
    };
    auto *takeButton = m_window->findChild<QWidget *>("BillOrderNoButton");
    QVERIFY(takeButton);
    QVERIFY(!takeButton->isEnabled()); // only a bill being entered takes lines over
    press(Qt::Key_A, Qt::ControlModifier);
    type("s01");
    press(Qt::Key_Return);
    // With supplier S1 chosen, the take button asks TfrmSelectBOrder with takePartner S1. The
    // answered order fills one line, BillOrderNo and the order's store.
    QTest::mouseClick(takeButton, Qt::LeftButton);
    QCOMPARE(m_messages, QStringList());
    QCOMPARE(asked, QStringList {"TfrmSelectBOrder"});
    QCOMPARE(given.params.value("takePartner").toString(), QString("S1"));
    QCOMPARE(bill.dtsDetail.rowCount(), 1);
    QCOMPARE(qobject_cast<QLineEdit *>(m_window->headerBox("BillOrderNo"))->text(), order);
    QCOMPARE(qobject_cast<QLineEdit *>(m_window->headerBox("StoreName"))->text(), QString("Main"));
    press(Qt::Key_S, Qt::ControlModifier);
    m_window->action("bCheck")->trigger();
    QCOMPARE(m_messages, QStringList());
    // Auditing the receipt raises the order's InStoreQty by 3. With all 3 delivered, FinishFlag
    // becomes 1.
    QCOMPARE(count("SELECT InStoreQty FROM JHOrderDetail WHERE OrderNo='" + order + "'"), 3);
    QCOMPARE(count("SELECT FinishFlag FROM JHOrder WHERE OrderNo='" + order + "'"), 1);
    const QString receipt = bill.strMTableIDValue;

    // Search shows the chosen bill; choosing none leaves the window as it is.
    m_window->action("bAdd")->trigger();
    // Adding and then cancelling leaves the window viewing no bill, so the query afterwards has a
    // visible effect.
    m_window->action("bCancel")->trigger();
    asked.clear();
    answer = receipt;
    QVERIFY(m_window->action("bQuery")->isEnabled());
    m_window->action("bQuery")->trigger();
    QCOMPARE(asked, QStringList {"TfrmSelectCKJHOrder"});
    QCOMPARE(bill.strMTableIDValue, receipt);
    // An empty answer stands for choosing nothing, and the shown bill is kept.
    answer.clear();
    m_window->action("bQuery")->trigger();
    QCOMPARE(bill.strMTableIDValue, receipt);
    m_window->bill().UnAuditBill();
}

void TestBillWindows::billListChoosesABill()
{
    const QString order = auditedOrder();
    QVERIFY(!order.isEmpty());
    // The list is built from the registered picker for TfrmSelectBOrder; the lookup result is
    // dereferenced, so that picker must exist.
    TfrmRootSelectOrder list(*FindSourcePicker("TfrmSelectBOrder"));
    QStringList shown;
    list.messages.show = [&](const QString &, const QString &text) {
        shown << text;
    };
    // A CheckFlag=1 condition locks the state box on its audited entry and disables it.
    list.strWhere = {"a.CheckFlag=1", {}, {}};
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Audited bills only: the state is held.
    QCOMPARE(list.stateBox()->currentIndex(), 1);
    QVERIFY(!list.stateBox()->isEnabled());
    // The count includes audited orders left by earlier tests, since JHOrder is never emptied.
    QCOMPARE(list.rows().rowCount(), count("SELECT COUNT(*) FROM JHOrder WHERE CheckFlag=1"));
    list.numberBox()->setText(order);
    list.search();
    QCOMPARE(list.rows().rowCount(), 1);
    QCOMPARE(list.lines().rowCount(), 1);
    QCOMPARE(list.lines().value(0, "GoodsCode").toString(), QString("pot"));
    // With the begin date cleared, search is refused with PickerNoDateMessage instead of running.
    list.beginBox()->clear();
    list.search();
    QCOMPARE(shown, QStringList {PickerNoDateMessage});
    QCOMPARE(list.rows().rowCount(), 1); // the list stays as it was
    list.grid()->setFocus();
    // Enter on the grid chooses the current bill, sets strOrderNo and accepts the dialog.
    QTest::keyClick(list.grid(), Qt::Key_Return);
    QCOMPARE(list.strOrderNo, order);
    QCOMPARE(list.result(), int(QDialog::Accepted));
}

void TestBillWindows::paymentSettlesFromTheWindow()
{
    // Two audited receipts of the supplier: 3 teapots (90) and 1 (30).
    QStringList receipts;
    // Two audited receipts of pots at 30: 3 × 30 = 90 and 1 × 30 = 30.
    for (double quantity : {3.0, 1.0}) {
        BillDocument receipt(m_dmfm.PADOConnetion1(), m_dmfm.registry(), m_session,
                             PurchaseReceiptKind());
        receipt.OpenBill();
        receipt.NewBill();
        receipt.lookupCode(1, "s01");
        receipt.lookupCode(3, "w01");
        const int row = receipt.emptyLine();
        receipt.enterGoodsText(row, "pot");
        receipt.editLine(row, "Quantity", quantity);
        receipt.editLine(row, "Price", 30);
        QCOMPARE(receipt.SaveBill(), QString());
        QCOMPARE(receipt.AuditBill(), QString());
        receipts << receipt.strMTableIDValue;
    }
    auto *window = new TfrmJHPay;
    // Cleared so cleanup has nothing to close; this window is closed and deleted at the end of the
    // test through guard.
    m_window = nullptr;
    QPointer<TfrmJHPay> guard(window);
    window->messages.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    window->messages.ask = [](const QString &) {
        return true;
    };
    window->pickHeader = [](int, const QString &) {
        return QString();
    };
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    BillDocument &bill = window->bill();
    QAction *import = window->findChild<QAction *>("btBB");
    // The import action btBB stays disabled until a bill is being added.
    QVERIFY(import && !import->isEnabled());
    window->action("bAdd")->trigger();
    QVERIFY(import->isEnabled());
    window->importOpenBills();
    // Importing before a supplier is chosen is refused with the purchase-side text.
    QCOMPARE(m_messages, QStringList {MoneyBillTextsOf(PurchaseSide()).importNoPartner});
    m_messages.clear();
    QVERIFY(bill.lookupCode(1, "s01"));
    // Field 4 takes the account code, here a08, the bank account with 800.
    QVERIFY(bill.lookupCode(4, "a08"));
    // The hook stands in for the operator: it shows the list, selects every row and accepts, so
    // both open receipts are imported.
    window->chooseOpenBills = [&](TfrmRootSelectOrder &list) {
        list.show();
        list.grid()->selectAll();
        list.select();
        return true;
    };
    window->importOpenBills();
    QCOMPARE(m_messages, QStringList());
    QCOMPARE(bill.dtsDetail.rowCount(), 2);
    qobject_cast<QLineEdit *>(window->headerBox("Amount"))->setText("100");
    // setText does not emit textEdited, so the signal is emitted by hand to make the window react
    // as it does to typing.
    qobject_cast<QLineEdit *>(window->headerBox("Amount"))->textEdited("100");
    // Auto pay spreads the 100 over the lines in order: 90 settles the first receipt, leaving 10
    // for the second.
    window->findChild<QAction *>("spbtAutoPay")->trigger();
    QCOMPARE(LineNumber(bill.line(1), "NowCollated"), 10.0);
    window->action("bSave")->trigger();
    window->action("bCheck")->trigger();
    QCOMPARE(m_messages, QStringList());
    QVERIFY(bill.isAudited());
    // The bank account loses the 100 paid: 800 − 100 = 700.
    QCOMPARE(count("SELECT Amount FROM JBAccountDetail WHERE AccSubjectNo='A8'"), 700);
    QCOMPARE(count("SELECT PayAmount FROM CKJHCheck WHERE OrderNo='" + receipts[1] + "'"), 10);
    // Choosing type 2 while editing empties the lines and keeps the account.
    window->action("bAdd")->trigger();
    QVERIFY(bill.lookupCode(1, "s01"));
    window->importOpenBills();
    // Only the second receipt is still open, with 30 − 10 = 20 left.
    QCOMPARE(bill.dtsDetail.rowCount(), 1); // the receipt still open
    qobject_cast<QComboBox *>(window->headerBox("PayType"))->setCurrentIndex(1);
    QCOMPARE(bill.header("PayType").toInt(), 2);
    // Switching to pay type 2 empties the lines and disables import.
    QCOMPARE(bill.dtsDetail.rowCount(), 0);
    QVERIFY(!window->findChild<QAction *>("btBB")->isEnabled());
    window->action("bCancel")->trigger();
    // Questions are answered yes so close() does not stop on unsaved state.
    window->messages.ask = [](const QString &) {
        return true;
    };
    window->close();
    delete guard;
}

void TestBillWindows::expenseFromTheWindow()
{
    auto *window = new TfrmJHExpense;
    QPointer<TfrmJHExpense> guard(window);
    window->messages.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    window->messages.ask = [](const QString &) {
        return true;
    };
    // The expense picker returns fr for any text, so an unmatched entry resolves to Freight.
    window->pickItem = [](const QString &) {
        return QString("fr");
    };
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    BillDocument &bill = window->bill();
    window->action("bAdd")->trigger();
    // The header stores the combo box's text, not its index; a new bill starts on the first
    // entry's text.
    QCOMPARE(bill.header("ExpenseType").toString(), QString("supplier pay on behalf of us"));
    auto *type = qobject_cast<QComboBox *>(window->headerBox("ExpenseType"));
    type->setCurrentIndex(1);
    QCOMPARE(bill.header("ExpenseType").toString(), QString("we pay on behalf of supplier"));
    QVERIFY(bill.lookupCode(1, "s01"));
    DataGrid *grid = window->grid();
    const int code = bill.dtsDetail.fieldIndex("ExpenseCode");
    const int amount = bill.dtsDetail.fieldIndex("Amount");
    bill.emptyLine();
    // Editing through the grid's model behaves like editing the cell: the name is looked up at
    // once.
    QVERIFY(grid->dataModel()->setData(grid->dataModel()->index(0, code), "freight?"));
    QCOMPARE(bill.dtsDetail.value(0, "ExpenseName").toString(), QString("Freight"));
    QVERIFY(grid->dataModel()->setData(grid->dataModel()->index(0, amount), "12.5"));
    window->action("bSave")->trigger();
    QCOMPARE(m_messages, QStringList());
    // The saved header total is the sum of the lines, here the single 12.5.
    QCOMPARE(bill.header("Amount").toDouble(), 12.5);
    window->action("bCheck")->trigger();
    QCOMPARE(m_messages, QStringList());
    QCOMPARE(count("SELECT COUNT(*) FROM JHExpense WHERE CheckFlag=1"), 1);
    QCOMPARE(type->currentIndex(), 1); // shown again from the stored text
    window->close();
    delete guard;
}

// QTEST_MAIN supplies main(), and the moc include is needed because this Q_OBJECT class is
// declared in this source file.
QTEST_MAIN(TestBillWindows)
#include "tst_billwindows.moc"

// Front and Next are disabled at the ends navigation reached, and enabled again away from them.
void TestBillWindows::navigationStopsAtTheEnds()
{
    open();
    BillDocument &bill = m_window->bill();
    QStringList numbers;
    // Three receipts are saved in order, and their numbers are kept for the navigation checks.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(bill.NewBill(), QString());
        QVERIFY(bill.lookupCode(1, "s01") && bill.lookupCode(3, "w01"));
        QVERIFY(bill.enterGoodsText(bill.emptyLine(), "pot"));
        QCOMPARE(bill.SaveBill(), QString());
        numbers << bill.strMTableIDValue;
    }
    // From the middle bill, both Front and Next are enabled.
    m_window->showBill(numbers[1]);
    const auto enabled = [this](const char *name) {
        return m_window->action(name)->isEnabled();
    };
    QVERIFY(enabled("bPreOrder") && enabled("bNextOrder"));
    m_window->action("bFirOrder")->trigger();
    QCOMPARE(bill.strMTableIDValue, numbers[0]);
    QVERIFY(!enabled("bPreOrder") && enabled("bNextOrder"));
    m_window->action("bNextOrder")->trigger();
    QCOMPARE(bill.strMTableIDValue, numbers[1]);
    QVERIFY(enabled("bPreOrder") && enabled("bNextOrder"));
    m_window->action("bNextOrder")->trigger();
    QCOMPARE(bill.strMTableIDValue, numbers[2]);
    m_window->action("bNextOrder")->trigger(); // nothing after the last: it stays, Next stops
    QCOMPARE(bill.strMTableIDValue, numbers[2]);
    QVERIFY(enabled("bPreOrder") && !enabled("bNextOrder"));
    m_window->action("bPreOrder")->trigger();
    QVERIFY(enabled("bPreOrder") && enabled("bNextOrder"));
    m_window->action("bLastOrder")->trigger();
    // bLastOrder reaches the last bill, and Next is disabled there.
    QVERIFY(!enabled("bNextOrder"));
    // Another bill shown by other means is no longer at the end navigation found.
    m_window->showBill(numbers[1]);
    QVERIFY(enabled("bPreOrder") && enabled("bNextOrder"));
    QCOMPARE(m_messages, QStringList());
}

// From a goods code, Enter goes through the line's editable, visible cells only, then starts
// the next line in its goods code cell; Ctrl+S saves right after a picker closed.
void TestBillWindows::enterWalksTheEditableCells()
{
    open();
    BillDocument &bill = m_window->bill();
    startBillByKeyboard();
    DataGrid *grid = m_window->grid();
    QHeaderView *header = grid->horizontalHeader();
    const int code = bill.dtsDetail.fieldIndex("GoodsCode");
    // A click on the goods code cell, and the code typed at once.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->dataModel()->index(0, code)).center());
    type("tea");
    press(Qt::Key_Return);
    QTest::qWait(10);
    QCOMPARE(bill.dtsDetail.value(0, "GoodsName").toString(), QString("Green tea"));
    // A goods entered goes on to its quantity; from there Enter takes the line's editable,
    // visible cells in order, and the one after the last is the next line's goods code.
    QCOMPARE(grid->currentIndex().column(), bill.dtsDetail.fieldIndex("Quantity"));
    // The expected walk uses visual column order starting at Quantity and keeps only visible cells
    // that are editable in row 0.
    QStringList expected;
    for (int v = header->visualIndex(grid->currentIndex().column()); v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!header->isSectionHidden(c)
            && (grid->dataModel()->flags(grid->dataModel()->index(0, c)) & Qt::ItemIsEditable))
            expected << bill.dtsDetail.field(c).name;
    }
    // At least three cells are required so the walk checks real movement, not a single step.
    QVERIFY(expected.size() >= 3);
    QStringList walked {bill.dtsDetail.field(grid->currentIndex().column()).name};
    // Bounded by the column count so a walk that never leaves row 0 ends. The last entry walked is
    // the next line's goods code cell, which the comparison drops.
    while (grid->currentIndex().row() == 0 && walked.size() <= header->count()) {
        press(Qt::Key_Return);
        QTest::qWait(5);
        walked << bill.dtsDetail.field(grid->currentIndex().column()).name;
    }
    QCOMPARE(walked.mid(0, walked.size() - 1), expected);
    QCOMPARE(grid->currentIndex().row(), 1);
    QCOMPARE(grid->currentIndex().column(), code);
    // A code typed at once into the new line is taken.
    type("pot");
    press(Qt::Key_Return);
    QTest::qWait(10);
    QCOMPARE(bill.dtsDetail.value(1, "GoodsCode").toString(), QString("pot"));

    // A picker that closes gives the focus back: Ctrl+S saves without a click.
    m_window->pickGoods = [this](const QString &) {
        QDialog picker(m_window);
        auto *box = new QLineEdit(&picker);
        QTimer::singleShot(0, &picker, [&picker, box] {
            box->setFocus();
            picker.accept();
        });
        picker.exec();
        return QStringList {"G1"};
    };
    // Enter is pressed until the cursor leaves row 1, at most once per column.
    for (int i = 0; i < header->count() && grid->currentIndex().row() == 1; ++i)
        press(Qt::Key_Return);
    QCOMPARE(grid->currentIndex().row(), 2);
    QCOMPARE(grid->currentIndex().column(), code);
    type("zz");
    press(Qt::Key_Return);
    QTest::qWait(20);
    QCOMPARE(bill.dtsDetail.value(2, "GoodsCode").toString(), QString("tea"));
    // QTRY_VERIFY keeps processing events and retries until its timeout, since focus may come back
    // only after the dialog is gone.
    QTRY_VERIFY(QApplication::focusWidget() && m_window->isAncestorOf(QApplication::focusWidget()));
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(bill.intEdit, 0);
    QCOMPARE(m_messages, QStringList());
    // Looking at the saved bill from a header box, Ctrl+A starts the next bill.
    auto *supplier = qobject_cast<QLineEdit *>(m_window->headerBox("SupplierName"));
    // After the save the header box is read-only, yet Ctrl+A typed there still starts a bill.
    QVERIFY(supplier && supplier->isReadOnly());
    supplier->setFocus();
    press(Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(bill.intEdit, 1);
}
