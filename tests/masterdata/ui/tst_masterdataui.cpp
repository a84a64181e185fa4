/*
 * Exercises the goods, type, organisation, partner and picker windows through their widgets and
 * hooks on the sqlite backend, against the demo account book. initTestCase registers the windows,
 * creates the demo account, connects the book and publishes module and session through
 * FormContext. init clears goods-related tables and resets the session to the administrator;
 * cleanup destroys the list in m_list. Tests install runEdit or runFilter callbacks that receive
 * the opened dialog, fill it and return its result. watch routes every message into m_messages.
 * After each step that reloads a list, SETTLE waits before rows are read.
 */
#include "core/dmfm.h"
#include "core/rights.h"
#include "core/session.h"
#include "forms/TfrmFilterCondition.h"
#include "forms/datagrid.h"
#include "forms/formcontext.h"
#include "forms/picker.h"
#include "forms/typetree.h"
#include "forms/windowregistry.h"
#include "masterdata/partners.h"
#include "masterdata/ui/goodsui.h"
#include "masterdata/ui/masterdatawindows.h"
#include "masterdata/ui/organui.h"
#include "masterdata/ui/partnersui.h"
#include "shell/accountbook.h"
#include "support/testenv.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vorta;

// A list loads its rows off the window's thread: the test waits for them as a person would.
#define SETTLE(list) QTRY_VERIFY(!(list)->isLoading())
using namespace vorta::test;

// The goods, brand, goods type and company windows as an operator uses them.
class TestMasterDataUi : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void addModifyAndGoOn();
    void treeSearchAndDelete();
    void partsPickerAndCost();
    void typeTreeAndOrgan();
    void clientListsFollowTheOperator();
    void everyPathAsksTheSameRight();
    void partnerListsFromTheMenu();
    void advancedSearchOfTheGoodsList();
    void pickersChoose();

private:
    // If the field is absent or not a line edit, QVERIFY2 fails the test naming the column. It
    // returns only from this helper, so the caller carries on.
    void type(TfrmRecordEdit &edit, const QString &column, const QString &text);
    void watch(MessageSink &sink);

    TestEnv m_env;
    ServerProfile m_profile;
    DMFM m_dmfm;
    Session m_session;
    QStringList m_messages;
    // Kept as a member so that cleanup destroys the window even when a check fails midway.
    std::unique_ptr<TfrmBaseList> m_list;
};

void TestMasterDataUi::initTestCase()
{
    // Window factories must be registered before FindWindowFactory can find lists by module name.
    RegisterMasterDataWindows();
    m_profile = m_env.profile("sqlite");
    QVERIFY(m_dmfm.connect(m_profile, "MSDB"));
    // The demo account is created through the registry, and its book is then opened by name.
    QVERIFY(CreateDemoAccount(m_dmfm.registry(), nullptr, "admin pw"));
    QVERIFY(ConnectServer(m_dmfm.PADOConnetion1(), m_profile, "Quob9"));
    FormContext::current() = {&m_dmfm, &m_session};
}

void TestMasterDataUi::init()
{
    Connection &book = m_dmfm.PADOConnetion1();
    // The book is shared by every function, so goods data is cleared here. Rows that hold goods
    // numbers go before the goods themselves. Clients, users and rights are removed by the tests
    // that add them.
    for (const char *table :
         {"JBGoodsCombine", "JBGoodsBarCode", "CKCurrStore", "JBGoods", "JBGoodsType", "JBBrand"})
        book.exec(QString("DELETE FROM %1").arg(table));
    m_session = Session();
    m_session.UserNo = "001";
    m_session.UserCode = "system";
    m_session.UserName = "Administrator";
    m_session.OrgDptNo = "1111";
    m_messages.clear();
}

void TestMasterDataUi::cleanup()
{
    // Each function then builds a fresh list with its own session.
    m_list.reset();
}

void TestMasterDataUi::watch(MessageSink &sink)
{
    // Keeps the text only, in the order shown.
    sink.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    // Every confirmation is answered yes, so delete prompts go ahead.
    sink.ask = [](const QString &) {
        return true;
    };
}

void TestMasterDataUi::type(TfrmRecordEdit &edit, const QString &column, const QString &text)
{
    auto *box = qobject_cast<QLineEdit *>(edit.field(column));
    QVERIFY2(box, qPrintable(column));
    box->setText(text);
}

void TestMasterDataUi::addModifyAndGoOn()
{
    m_list.reset(NewGoodsInfo());
    watch(m_list->messages);
    m_list->show();
    SETTLE(m_list.get());
    QCOMPARE(m_list->rows().rowCount(), 0);
    // Receives the edit dialog that addRow opens; everything in it runs before addRow continues,
    // and the returned int is the dialog's result.
    m_list->runEdit = [this](TfrmRecordEdit &edit) {
        type(edit, "GoodsName", "Green tea");
        type(edit, "BaseUnit", "kg");
        type(edit, "SmallUnit", "bag"); // no quantity yet: refused
        // Refused: a small unit without its quantity produces the unit message, and nothing is
        // saved.
        edit.save();
        type(edit, "SmallUnitQty", "10");
        type(edit, "BarCode", "6901");
        // With go-on-adding checked, this successful save leaves the dialog open on a new row.
        edit.goOnAdding()->setChecked(true);
        edit.save();
        // The next row starts as a copy, without code and bar code.
        [&] {
            QCOMPARE(qobject_cast<QLineEdit *>(edit.field("GoodsCode"))->text(), QString());
            QCOMPARE(qobject_cast<QLineEdit *>(edit.field("BarCode"))->text(), QString());
            QCOMPARE(qobject_cast<QLineEdit *>(edit.field("BaseUnit"))->text(), QString("kg"));
        }();
        type(edit, "GoodsName", "Black tea");
        edit.goOnAdding()->setChecked(false);
        edit.save();
        return 1;
    };
    m_list->addRow();
    SETTLE(m_list.get());
    // In order: the refused first save, then the two that succeeded.
    QCOMPARE(m_messages,
             QStringList({"The unit related data can not be empty!",
                          "Saving the data has succeeded!", "Saving the data has succeeded!"}));
    QCOMPARE(m_list->rows().rowCount(), 2);
    // GoodsNo is the session's OrgDptNo 1111 followed by 000001, while GoodsCode is a separate
    // five-digit sequence.
    QCOMPARE(m_list->rows().value(0, "GoodsNo").toString(), QString("1111000001"));
    QCOMPARE(m_list->rows().value(0, "GoodsCode").toString(), QString("00001"));
    QCOMPARE(m_list->rows().value(1, "GoodsCode").toString(), QString("00002"));

    // Modify the second: the list keeps its place on it.
    m_list->grid()->setCurrentIndex(m_list->grid()->model()->index(1, 1));
    // The dialog opens on the current row, so the name read first is the second row's.
    m_list->runEdit = [this](TfrmRecordEdit &edit) {
        [&] {
            QCOMPARE(qobject_cast<QLineEdit *>(edit.field("GoodsName"))->text(),
                     QString("Black tea"));
        }();
        type(edit, "GoodsName", "Black tea 2");
        edit.save();
        return 1;
    };
    m_list->modifyRow();
    SETTLE(m_list.get());
    // After the reload the list is still on the modified row, found by its key.
    QCOMPARE(m_list->currentKey(), QString("1111000002"));
    QCOMPARE(m_list->rows().value(1, "GoodsName").toString(), QString("Black tea 2"));
    // View mode saves nothing.
    m_list->runEdit = [](TfrmRecordEdit &edit) {
        // In view mode the save button is disabled; returning 0 reports the dialog as not
        // accepted.
        [&] {
            QVERIFY(!edit.saveButton()->isEnabled());
        }();
        return 0;
    };
    m_list->viewRow();
}

void TestMasterDataUi::treeSearchAndDelete()
{
    Connection &book = m_dmfm.PADOConnetion1();
    QString message;
    // No parent makes Tea a top-level type under org 1111; its key becomes the parent of Green.
    const QString tea = AddTypeRow(book, "1111", GoodsTypeTable(), {}, "", "Tea", &message);
    const QString green = AddTypeRow(book, "1111", GoodsTypeTable(), tea, "", "Green", &message);
    // Longjing belongs to Green, a child of Tea; Cup has no type.
    QVERIFY(
        SaveGoods(book, m_session, {{"GoodsName", "Longjing"}, {"GoodsTypeNo", green}}, {}, {}, {})
            .ok);
    QVERIFY(SaveGoods(book, m_session, {{"GoodsName", "Cup"}}, {}, {}, {}).ok);
    m_list.reset(NewGoodsInfo());
    watch(m_list->messages);
    m_list->show();
    SETTLE(m_list.get());
    QCOMPARE(m_list->rows().rowCount(), 2);
    m_list->tree()->selectKey(tea); // a category holds its sub-categories' goods
    SETTLE(m_list.get());
    QCOMPARE(m_list->rows().rowCount(), 1);
    QCOMPARE(m_list->rows().value(0, "GoodsName").toString(), QString("Longjing"));
    // Selecting the top item lifts the category filter, so the name search runs over all goods.
    m_list->tree()->setCurrentItem(m_list->tree()->topLevelItem(0));
    SETTLE(m_list.get());
    // Lower-case cu is expected to find Cup, the only name with those letters.
    m_list->nameSearch()->setText("cu");
    m_list->query();
    SETTLE(m_list.get());
    QCOMPARE(m_list->rows().rowCount(), 1);
    // Both rows are back for the delete part.
    m_list->nameSearch()->clear();
    m_list->query();
    SETTLE(m_list.get());

    // A goods with stock is refused; one without goes.
    book.exec("INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('S9', '009', 'Main')");
    // Stock of 2 in store S9 for Longjing marks it as used.
    book.exec("INSERT INTO CKCurrStore(StoreNo, GoodsNo, Quantity) VALUES('S9', '1111000001', 2)");
    m_list->grid()->setCurrentIndex(m_list->grid()->model()->index(0, 1)); // Longjing
    QCOMPARE(m_list->currentKey(), QString("1111000001"));
    m_list->deleteRow();
    SETTLE(m_list.get());
    QCOMPARE(m_messages.last(),
             QString("The data has set up the business relation, it can not be deleted."));
    QCOMPARE(m_list->rows().rowCount(), 2);
    // Row 1 is Cup, which has no stock, so its delete goes through.
    m_list->grid()->setCurrentIndex(m_list->grid()->model()->index(1, 1));
    m_list->deleteRow();
    SETTLE(m_list.get());
    QCOMPARE(m_list->rows().rowCount(), 1);
    // init clears neither JBstore nor, after this test, the stock it added, so both are removed
    // here.
    book.exec("DELETE FROM CKCurrStore");
    book.exec("DELETE FROM JBstore");
}

void TestMasterDataUi::partsPickerAndCost()
{
    Connection &book = m_dmfm.PADOConnetion1();
    // Lid is flagged as a component with CombineFlag 1; Jar is not, so only Lid passes the
    // picker's condition.
    const SaveResult part
        = SaveGoods(book, m_session,
                    {{"GoodsName", "Lid"}, {"GoodsCode", "L1"}, {"CombineFlag", 1}}, {}, {}, {});
    QVERIFY(SaveGoods(book, m_session, {{"GoodsName", "Jar"}, {"GoodsCode", "J1"}}, {}, {}, {}).ok);
    // Every goods gets cost 3.5 for the cost check below.
    book.exec("UPDATE JBGoods SET CostPrice=3.5");

    TfrmSelect picker(GoodsTable(), "SQLGoodsSelect", "Choose Goods", true);
    // This extra WHERE text together with the L filter leaves only Lid.
    picker.strWhereSelect = "a.CombineFlag=1";
    picker.setFilter("L", "");
    picker.show();
    QCOMPARE(picker.grid()->dataSet()->rowCount(), 1);
    // Choosing takes the current row, sets blnSelect and returns its key in returnKeys.
    picker.choose();
    QVERIFY(picker.blnSelect);
    QCOMPARE(picker.returnKeys, QStringList {part.key});

    TfrmGoodsEdit edit;
    watch(edit.messages);
    edit.setMode(1, {});
    // The same part twice: one row is added and the duplicate is reported by name.
    edit.addParts({part.key, part.key});
    QCOMPARE(edit.parts()->rowCount(), 1);
    QCOMPARE(m_messages, QStringList {"Goods : Lid exist!"});

    // A clerk without the cost right sees ****** in the list.
    book.exec("INSERT INTO JBUser(UserNo, UserCode, UserName) VALUES('005', 'c5', 'Clerk5')");
    book.exec("INSERT INTO XTOPRight(UserNo, ModuleID, RightTypeNo) SELECT '005', ModuleId, "
              "'R00' FROM XTModule WHERE ModuleNo='frmGoodsInfo'");
    m_session.UserNo = "005";
    m_session.UserCode = "c5";
    m_list.reset(NewGoodsInfo());
    watch(m_list->messages);
    m_list->show();
    SETTLE(m_list.get());
    // On failure the joined messages show why the list did not open.
    QVERIFY2(m_list->isVisible(), qPrintable(m_messages.join('|')));
    QCOMPARE(m_list->rows().displayText(0, m_list->rows().fieldIndex("CostPrice")),
             QString("******"));
    // Back as administrator, a new query shows the cost again, so the mask follows the session at
    // query time.
    m_session.UserNo = "001";
    m_session.UserCode = "system";
    m_list->query();
    SETTLE(m_list.get());
    QCOMPARE(m_list->rows().displayText(0, m_list->rows().fieldIndex("CostPrice")), QString("3.5"));
    // init does not clear users or rights, so the test removes what it added.
    book.exec("DELETE FROM XTOPRight WHERE UserNo='005'");
    book.exec("DELETE FROM JBUser WHERE UserNo='005'");
}

void TestMasterDataUi::typeTreeAndOrgan()
{
    TfrmTypeBase types("frmGoodsType", "Goods Type", GoodsTypeTable(), false);
    watch(types.messages);
    types.show();
    // The type dialog only needs a name; returning 1 accepts it.
    types.runEdit = [](TfrmTypeEdit &e) {
        e.name->setText("Tea");
        return 1;
    };
    types.addType();
    // The first type under org 1111 gets 11110001: the org code followed by a four-digit sequence.
    QCOMPARE(types.tree()->currentKey(), QString("11110001"));
    // The new type is added as a child of the tree's top-level item, not beside it.
    QCOMPARE(types.tree()->topLevelItem(0)->child(0)->text(0), QString("Tea"));

    TfrmOrgan organ;
    watch(organ.messages);
    organ.show();
    organ.organNo->setText("01");
    organ.organName->setText("Vorta Trading");
    // A code starting with 0 is refused, with the message below compared verbatim.
    organ.organCode->setText("0999");
    organ.accept();
    QCOMPARE(m_messages.last(), QString("机构标志第一位数不能为0 ！"));
    organ.organCode->setText("1200");
    organ.accept();
    // Accepting a valid code changes the shared session itself; init resets it for the next
    // function.
    QCOMPARE(m_session.OrgDptNo, QString("1200"));
    organ.organCode->setText("12a4"); // the box takes digits only
    QCOMPARE(organ.organCode->hasAcceptableInput(), false);
}

void TestMasterDataUi::clientListsFollowTheOperator()
{
    // A client list built on the framework: each operator sees the clients granted to them
    // and the ones granted to nobody, in the list and in the picker alike.
    Connection &book = m_dmfm.PADOConnetion1();
    // The %s in DataSql is where the list and picker place their conditions.
    book.exec("INSERT INTO XTSqlData(DataNo, Name, DataType, DataSql, ClientUseFlag) VALUES("
              "'SQLClientTest', 'Clients', 'Basic Data', 'Select a.ClientNo, a.ClientCode, "
              "a.ClientName From JBClient a Where %s', 1)");
    // Declares ClientNo the key field of this list.
    book.exec("INSERT INTO XTSqlField(DataNo, SerialNo, SqFieldName, SqCFieldName, KeyFlag) "
              "VALUES('SQLClientTest', 1, 'ClientNo', 'Number', 1)");
    book.exec("INSERT INTO JBUser(UserNo, UserCode, UserName) VALUES('002', 'c2', 'Clerk2')");
    // Clerk 002 gets R00 on the client module, so the list opens for them.
    book.exec("INSERT INTO XTOPRight(UserNo, ModuleID, RightTypeNo) SELECT '002', ModuleId, "
              "'R00' FROM XTModule WHERE ModuleNo='frmClientInfo'");
    // C1 has no grant, C2 is granted to 002 and C3 to another operator, so 002 is expected to see
    // C1 and C2 only.
    for (const auto &[no, right] :
         {std::pair {"C1", QVariant()}, {"C2", QVariant("P002P")}, {"C3", QVariant("P012P")}})
        book.exec("INSERT INTO JBClient(ClientNo, ClientCode, ClientName, OperatorRight) "
                  "VALUES(:n, :n, :n, :r)",
                  {{"n", no}, {"r", right}});
    MasterTable clients;
    clients.moduleNo = "frmClientInfo";
    clients.displayName = "Client";
    clients.dataNo = "SQLClientTest";
    clients.table = "JBClient";
    clients.keyColumn = "ClientNo";
    clients.codeColumn = "ClientCode";
    clients.nameColumn = "ClientName";
    clients.clientRights = true;
    m_session.UserNo = "002";
    m_session.UserCode = "c2";
    // The condition built for 002 is stored in the session, where both the list and the picker are
    // expected to read it.
    const Condition visible = ClientRightCondition(book, "002", "c2");
    m_session.ClientRightFilter = visible.sql;
    m_session.ClientRightParams = visible.params;
    // The factory builds this table's add and modify dialog with two columns, captioned Code and
    // Name.
    TfrmBaseList list(clients, "Client", [&clients](QWidget *p) {
        return new TfrmRecordEdit(clients, {{"ClientCode", "Code"}, {"ClientName", "Name"}},
                                  "Client", p);
    });
    watch(list.messages);
    list.show();
    SETTLE(&list);
    QCOMPARE(list.rows().rowCount(), 2);
    TfrmSelect picker(clients, "SQLClientTest", "Choose Client", false);
    picker.show();
    QCOMPARE(picker.grid()->dataSet()->rowCount(), 2);
    // init leaves clients, rights and users, so they are removed here.
    book.exec("DELETE FROM JBClient");
    book.exec("DELETE FROM XTOPRight WHERE UserNo='002'");
    book.exec("DELETE FROM JBUser WHERE UserNo='002'");
}

void TestMasterDataUi::everyPathAsksTheSameRight()
{
    // View and Modify on goods, neither Export nor Print.
    Connection &book = m_dmfm.PADOConnetion1();
    book.exec("INSERT INTO JBUser(UserNo, UserCode, UserName) VALUES('002', 'c2', 'Clerk2')");
    // The cross join with a two-row derived table inserts two right rows for 002 on the goods
    // module, R00 and R02.
    book.exec("INSERT INTO XTOPRight(UserNo, ModuleID, RightTypeNo) SELECT '002', ModuleId, r "
              "FROM XTModule, (SELECT 'R00' AS r UNION SELECT 'R02') t "
              "WHERE ModuleNo='frmGoodsInfo'");
    // Inserted directly so the list has one row to select and copy.
    book.exec("INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName) VALUES('1', '1', 'Tea')");
    m_session.UserNo = "002";
    m_session.UserCode = "c2";
    m_session.UserName = "Clerk2";
    m_list.reset(NewGoodsInfo());
    watch(m_list->messages);
    m_list->show();
    SETTLE(m_list.get());
    QCOMPARE(m_list->rows().rowCount(), 1);
    QVERIFY(m_list->action("bEdit")->isEnabled());
    // Export is refused on every route: the toolbar action, the grid's export flag, Ctrl+C, the
    // context menu and the print button.
    QVERIFY(!m_list->action("bExcel")->isEnabled());
    auto *grid = m_list->findChild<DataGrid *>();
    QVERIFY(!grid->exportAllowed());
    // Cleared first, so that empty text below can only mean the copy did nothing.
    QApplication::clipboard()->clear();
    grid->setCurrentIndex(grid->model()->index(0, 1));
    grid->selectAll();
    QTest::keySequence(grid, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), QString()); // Ctrl+C copies nothing
    // Queued with a zero timer so the checks run inside the menu's own event loop once it is open.
    // Closing the menu lets the blocked sendEvent return.
    QTimer::singleShot(0, [] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction *a : menu->actions())
            if (a->text() == "Copy" || a->text() == "Export...")
                QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        menu->close();
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5),
                                grid->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(grid->viewport(), &menuEvent); // where a right click lands
    auto *print = m_list->findChild<QToolButton *>("printButton");
    QVERIFY(print && !print->isEnabled());
    // The refused paths stay silent rather than warning.
    QVERIFY(m_messages.isEmpty());
    book.exec("DELETE FROM XTOPRight WHERE UserNo='002'");
    book.exec("DELETE FROM JBUser WHERE UserNo='002'");
}

void TestMasterDataUi::partnerListsFromTheMenu()
{
    // Each list opens by its module, adds through its dialog with its own checks, finds,
    // exports its rows' right and deletes.
    struct Case
    {
        const char *module;
        QVariantMap values;
        const char *nameColumn;
        QString emptyNameMessage;
    };
    // Each case gives the module name known to the window registry, values for a valid save, the
    // column to blank and the message expected when it is blank.
    const QList<Case> cases = {
        {"frmClientInfo",
         {{"ClientName", "Tea House"}, {"PreAmount", "100"}},
         "ClientName",
         "The name of client can not be empty"},
        {"frmSupplierInfo",
         {{"SupplierName", "Longjing Farm"}},
         "SupplierName",
         "The name of supplier can not be empty"},
        {"frmEmployeeInfo",
         {{"EmployeeName", "Wang"}},
         "EmployeeName",
         "The name of employee can not be empty!"},
        {"frmStoreInfo", {{"StoreName", "Main"}}, "StoreName", "The name can not be  is empty!"},
        {"frmClientLevelInfo",
         {{"LevelCode", "01"}, {"LevelName", "Gold"}},
         "LevelName",
         "The level name can not be empty!"},
        {"frmInOutTypeInFo",
         {{"Name", "Gift"}, {"InOutFlag", "1"}},
         "Name",
         "The name can not be empty!"},
    };
    for (const Case &c : cases) {
        // Resolves the module name to the function that builds its window; an empty result fails
        // the case.
        const WindowFactory factory = FindWindowFactory(c.module);
        QVERIFY2(factory, c.module);
        std::unique_ptr<QWidget> window(factory(nullptr, {}));
        auto *list = qobject_cast<TfrmBaseList *>(window.get());
        QVERIFY2(list, c.module);
        watch(list->messages);
        list->show();
        SETTLE(list);
        const int before = list->rows().rowCount();
        int answered = -1;
        // The first save, with the name blanked, must be refused with the case's message. The
        // second, with the full values, must succeed.
        list->runEdit = [&](TfrmRecordEdit &edit) {
            watch(edit.messages);
            QVariantMap empty = c.values;
            empty.insert(c.nameColumn, "");
            edit.setValues(empty);
            edit.save();
            edit.setValues(c.values);
            edit.save();
            // Kept so the test can check that the dialog closed as accepted.
            answered = edit.result();
            return answered;
        };
        list->addRow();
        SETTLE(list);
        QVERIFY2(m_messages.contains(c.emptyNameMessage), c.module);
        // Every dialog closes on a save: a second Save never renames the row just added.
        QVERIFY2(answered == QDialog::Accepted, c.module);
        QCOMPARE(list->rows().rowCount(), before + 1);
        // Searching by the saved name must find exactly the new row, which is then deleted.
        list->nameSearch()->setText(c.values.value(c.nameColumn).toString());
        list->query();
        SETTLE(list);
        QCOMPARE(list->rows().rowCount(), 1);
        list->grid()->setCurrentIndex(list->grid()->model()->index(0, 1));
        list->deleteRow();
        SETTLE(list);
        // The name search still applies, so zero rows means the new row is gone.
        QCOMPARE(list->rows().rowCount(), 0);
        // Cleared so that a later case cannot match a message left by an earlier one.
        m_messages.clear();
    }
    // The category trees and the payment methods open by their modules too.
    for (const char *module :
         {"frmClientTpye", "frmSupplierType", "frmDepartMent", "frmExpenseType", "frmAccountObj",
          "frmBalanceType", "frmExpenseInfo", "frmRePayTypeInfo"}) {
        // Only opening is checked: each module must resolve to a factory that builds a window.
        std::unique_ptr<QWidget> window(FindWindowFactory(module)(nullptr, {}));
        QVERIFY2(window, module);
    }
}

void TestMasterDataUi::advancedSearchOfTheGoodsList()
{
    Connection &book = m_dmfm.PADOConnetion1();
    // Goods 10 is Green tea at 5, goods 20 is Cup 20 at 25, and goods T30 is Cup T30 at 5.
    for (const char *code : {"10", "20", "T30"})
        QVERIFY(
            SaveGoods(book, m_session,
                      {{"GoodsCode", code},
                       {"GoodsName", QString(code) == "10" ? "Green tea" : "Cup " + QString(code)},
                       {"SRefPrice", QString(code) == "20" ? 25 : 5}},
                      {}, {}, {})
                .ok);
    m_list.reset(NewGoodsInfo());
    watch(m_list->messages);
    m_list->show();
    SETTLE(m_list.get());
    QCOMPARE(m_list->rows().rowCount(), 3);
    // "Goods Name" containing "green", Or the price greater than 20, Or "Code" equal to "T30":
    // a price is a number, a code is text.
    QString preselected;
    // Four addRow calls, one of them refused: 2x is not a number for the price field, so only
    // three conditions reach the explanation below.
    m_list->runFilter = [this, &preselected](TfrmFilterCondition &d) {
        watch(d.messages);
        d.show();
        d.fieldBox()->setCurrentText("Goods Name");
        // Read before anything else is set, to capture the operator that the field preselects.
        preselected = d.operatorBox()->currentText();
        d.valueBox()->setText("green");
        d.addRow();
        d.fieldBox()->setCurrentText("Standard selling price");
        d.operatorBox()->setCurrentText("greater than");
        d.valueBox()->setText("2x");
        d.jointBox()->setCurrentText("Or");
        d.addRow(); // not a number
        // Only the value is corrected; the price field, greater than and the Or joint stay as
        // chosen.
        d.valueBox()->setText("20");
        d.addRow();
        d.fieldBox()->setCurrentText("Code");
        d.operatorBox()->setCurrentText("egual to");
        d.valueBox()->setText("T30");
        d.jointBox()->setCurrentText("Or");
        d.addRow();
        return d.confirm() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    m_list->advancedSearch();
    SETTLE(m_list.get());
    QCOMPARE(preselected, QString("containing")); // text fields start with "containing"
    QCOMPARE(m_messages, QStringList {"You did not input figure! Please input figure! "});
    QStringList names;
    for (int r = 0; r < m_list->rows().rowCount(); ++r)
        names << m_list->rows().value(r, "GoodsName").toString();
    // Green tea matches the name, Cup 20 the price (25 > 20) and Cup T30 the code, all joined by
    // Or.
    QCOMPARE(names, QStringList({"Green tea", "Cup 20", "Cup T30"}));
    QCOMPARE(m_list->filter().explain,
             QString(" [Goods Name containing green] Or [Standard selling price greater than 20] "
                     "Or [Code egual to T30] "));
    // Cleared, every row is back.
    m_list->runFilter = [](TfrmFilterCondition &d) {
        d.show();
        // With no conditions left, confirming lifts the filter.
        d.clearRows();
        return d.confirm() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    m_list->advancedSearch();
    SETTLE(m_list.get());
    QCOMPARE(m_list->rows().rowCount(), 3);
}

void TestMasterDataUi::pickersChoose()
{
    Connection &book = m_dmfm.PADOConnetion1();
    // Seller Li is a salesman with CountermanFlag 1; Clerk Zhao is not.
    QVERIFY(SaveMasterRow(book, m_session, EmployeeTable(),
                          {{"EmployeeName", "Seller Li"}, {"CountermanFlag", 1}}, {})
                .ok);
    QVERIFY(SaveMasterRow(book, m_session, EmployeeTable(),
                          {{"EmployeeName", "Clerk Zhao"}, {"CountermanFlag", 0}}, {})
                .ok);
    // With true the picker lists salesmen only, so one row; with false it lists both.
    std::unique_ptr<TfrmSelect> salesmen(NewEmployeePicker(true));
    salesmen->show();
    QCOMPARE(salesmen->grid()->dataSet()->rowCount(), 1);
    salesmen->grid()->setCurrentIndex(salesmen->grid()->model()->index(0, 1));
    salesmen->choose();
    QVERIFY(salesmen->blnSelect);
    QCOMPARE(salesmen->returnNameValue, QString("Seller Li"));
    std::unique_ptr<TfrmSelect> all(NewEmployeePicker(false));
    all->show();
    QCOMPARE(all->grid()->dataSet()->rowCount(), 2);
    // By keyboard: typed text is searched by Enter, arrows move the highlight from the box,
    // and Enter on what is shown takes the highlighted row.
    QLineEdit *box = all->searchBox();
    box->setFocus();
    QTest::keyClicks(box, "e");
    // The letter e is in both names, so Enter searches again and, with two rows shown, chooses
    // nothing.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(all->grid()->dataSet()->rowCount(), 2);
    QVERIFY(!all->blnSelect);
    // Down moves the grid's current row while focus stays in the box, here to row 1.
    QTest::keyClick(box, Qt::Key_Down);
    const QString second = all->grid()
                               ->dataSet()
                               ->value(all->grid()->currentIndex().row(), "EmployeeName")
                               .toString();
    QCOMPARE(all->grid()->currentIndex().row(), 1);
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(all->blnSelect);
    QCOMPARE(all->returnNameValue, second);
    // One row found is taken at once.
    std::unique_ptr<TfrmSelect> one(NewEmployeePicker(false));
    one->show();
    QTest::keyClicks(one->searchBox(), "Zhao");
    // Zhao leaves a single row, so this one Enter both searches and chooses.
    QTest::keyClick(one->searchBox(), Qt::Key_Return);
    QVERIFY(one->blnSelect);
    QCOMPARE(one->returnNameValue, QString("Clerk Zhao"));
    // init does not clear JBEmployee, so the test removes its employees.
    book.exec("DELETE FROM JBEmployee");
}

// A full application, since the tests use widgets and the clipboard.
QTEST_MAIN(TestMasterDataUi)
#include "tst_masterdataui.moc"
