#include "app/assembly.h"
#include "core/dbroutines.h"
#include "core/dmfm.h"
#include "core/procedures.h"
#include "core/session.h"
#include "forms/TfrmRootDialog.h"
#include "forms/formcontext.h"
#include "forms/icons.h"
#include "platform/inifile.h"
#include "reports/ui/TfrmRootReport.h"
#include "shell/accountbook.h"
#include "shell/ui/TfrmGuidForm.h"
#include "shell/ui/TfrmMain.h"
#include "shell/ui/TfrmMainDock.h"
#include "support/testenv.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QGroupBox>
#include <QLineSeries>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QValueAxis>

using namespace vorta;
using namespace vorta::test;

// The operator's first screen: the navigation window drawn from the menus, the desktop's
// panels, and the icons.
class TestHome : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addBackendRows(); }
    void initTestCase() { RegisterProgramWindows(); }
    void init();
    void cleanup();

    void iconsComeFromOneSet();
    void tilesAreTheMenuEntries();
    void desktopCountsAndFigures();
    void desktopFollowsTheTakingsRights();
    void desktopStaysResponsiveWhileLoading();
    void aWorkstationThatMustEndEnds();

private:
    QWidget *subWindow(TfrmMain &main, const QString &module)
    {
        for (QMdiSubWindow *sub : main.mdiArea()->subWindowList())
            if (sub->widget() && sub->widget()->objectName() == module)
                return sub->widget();
        return nullptr;
    }
    // A sales or purchase bill header of the kind's table, dated days before today.
    void bill(const QString &table, const QString &no, int daysAgo, double amount, bool audited)
    {
        book().exec(QString("INSERT INTO %1(OrderNo, OrderDate, Amount, CheckFlag, Operator) "
                            "VALUES(:n, :d, :a, :c, 'Administrator')")
                        .arg(table),
                    {{"n", no},
                     {"d", QDateTime(m_today.addDays(-daysAgo), QTime(10, 0))},
                     {"a", amount},
                     {"c", audited ? 1 : 0}});
    }
    Connection &book() { return m_dmfm.PADOConnetion1(); }

    TestEnv m_env;
    ServerProfile m_profile;
    DMFM m_dmfm;
    Session m_session;
    QDate m_today;
};

void TestHome::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    QVERIFY(m_dmfm.connect(m_profile, "MSDB"));
    QVERIFY(CreateAccountBook(m_dmfm.registry(), "Home", "Home", "admin pw"));
    QVERIFY(ConnectServer(book(), m_profile, "Home"));
    m_session = Session();
    m_session.UserNo = "001";
    m_session.UserCode = "system";
    m_session.UserName = "Administrator";
    m_session.OrgDptNo = "1111";
    m_session.DBName = "Home";
    m_session.ConfigFile = m_env.home() + "/ConfigServer.ini";
    FormContext::current() = {&m_dmfm, &m_session};
    m_today = GetServerTime(book()).date();
}

void TestHome::cleanup()
{
    FormContext::current() = {};
    m_dmfm.PADOConnetion1().close();
    m_dmfm.registry().close();
    emptyServer(m_profile);
}

// Closed for a restore, an upgrade or by Exit System, the program ends: it asks nothing more,
// and no office pop-up keeps it running or stays for the next operator.
void TestHome::aWorkstationThatMustEndEnds()
{
    if (!m_profile.isEmbedded())
        QSKIP("the windows are the same on both backends");
    const auto popUp = [] {
        auto *w = new QWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setProperty(OperatorPopUpProperty, true);
        w->show();
        return QPointer<QWidget>(w);
    };
    int asked = 0, ended = 0;
    {
        TfrmMain main(m_dmfm, m_session, m_env.home());
        main.messages.ask = [&](const QString &) {
            ++asked;
            return false; // "No" to every question
        };
        main.messages.show = [](const QString &, const QString &) {
        };
        main.endProgram = [&] {
            ++ended;
        };
        main.show();
        QPointer<QWidget> message = popUp();
        // After a restore made here: no question, and it ends.
        EndWorkstationWithoutAsking();
        QCOMPARE(ended, 1);
        QVERIFY(main.close());
        QCOMPARE(asked, 0);
        QTRY_VERIFY(!message);
    }
    {
        TfrmMain main(m_dmfm, m_session, m_env.home());
        main.messages.ask = [&](const QString &) {
            ++asked;
            return true;
        };
        main.messages.show = [](const QString &, const QString &) {
        };
        main.endProgram = [&] {
            ++ended;
        };
        main.show();
        QPointer<QWidget> message = popUp();
        // Exit System with a pop-up open: the program ends all the same.
        QVERIFY(main.close());
        QCOMPARE(asked, 1);
        QCOMPARE(ended, 2);
        QTRY_VERIFY(!message);
        // A new operator does not see what the last one was shown.
        message = popUp();
        TfrmMain::closeOperatorPopUps();
        QTRY_VERIFY(!message);
    }
}

void TestHome::iconsComeFromOneSet()
{
    // Every action icon is there whether or not the machine has the theme: the program
    // carries its own copy of each.
    for (const char *action : {"bAdd", "bEdit", "bDeleteLine", "bDeleteOrder", "bSave", "bCancel",
                               "bPrint", "bExport", "bRed", "bCheck", "bUnCheck", "bQuit", "bQuery",
                               "bCopy", "bFirOrder", "bLastOrder", "bPreOrder", "bNextOrder"}) {
        QVERIFY2(!ActionIcon(action).pixmap(22).isNull(), action);
    }
    QVERIFY(ActionIcon("bOtherA").isNull()); // captioned by each window, no icon of its own
    // A machine without the theme draws the copies built into the program.
    const QString theme = QIcon::themeName();
    QIcon::setThemeName("no-such-theme");
    for (const char *name : {"list-add", "document-save", "view-catalog", "go-home"})
        QVERIFY2(!ProgramIcon(name).pixmap(22).isNull(), name);
    QIcon::setThemeName(theme);
}

void TestHome::tilesAreTheMenuEntries()
{
    if (!m_profile.isEmbedded())
        QSKIP("the windows are the same on both backends");
    // Colours as the older program stored them (a BGR number) and as names; a collapsed bar.
    const QString ini = m_env.home() + "/ConfigServer.ini";
    WriteIniString(ini, "TileColor", "BtFont", "255");
    WriteIniString(ini, "ZCDHColor", "HitButtonColor1", "lightblue");
    WriteIniString(ini, "ZCDHColor", "ZCDHForm", "True");
    TfrmMain main(m_dmfm, m_session, m_env.home());
    main.resize(1280, 800);
    main.show();
    QTRY_VERIFY(subWindow(main, "frmGuidForm") && subWindow(main, "frmMainDock"));
    auto *nav = qobject_cast<TfrmGuidForm *>(subWindow(main, "frmGuidForm"));
    QVERIFY(nav);
    QTRY_VERIFY(!nav->tiles().isEmpty());
    QVERIFY(nav->styleSheet().contains("color: #ff0000"));
    QVERIFY(nav->styleSheet().contains("::item:selected { background: #add8e6; }"));
    QCOMPARE(nav->groups->viewMode(), QListView::IconMode);
    const auto tile = [nav](const QString &module) -> QToolButton * {
        for (QToolButton *t : nav->tiles())
            if (t->defaultAction() && t->defaultAction()->objectName() == module)
                return t;
        return nullptr;
    };
    // Every tile is its menu entry: same caption, enabled exactly when the entry is.
    for (QToolButton *t : nav->tiles()) {
        QCOMPARE(t->isEnabled(), t->defaultAction()->isEnabled());
        QCOMPARE(t->text(), t->defaultAction()->text());
    }
    QVERIFY(tile("frmGoodsInfo") && tile("frmGoodsInfo")->isEnabled());
    QVERIFY(tile("frmQryCKMoveTotal") && !tile("frmQryCKMoveTotal")->isEnabled()); // not built
    // An entry the operator loses takes its tile with it.
    QAction *goods = main.findChild<QAction *>("frmGoodsInfo");
    goods->setEnabled(false);
    QVERIFY(!tile("frmGoodsInfo")->isEnabled());
    goods->setEnabled(true);
    // A hidden menu section hides its group and its tiles.
    QAction *oa = nullptr;
    for (QAction *a : main.findChildren<QAction *>())
        if (a->menu() && a->text() == "OA Message")
            oa = a;
    if (oa) {
        oa->setVisible(false);
        for (QAction *entry : oa->menu()->actions())
            if (QToolButton *t = tile(entry->objectName()))
                QVERIFY(!t->isVisible());
    }
    // Clicking a tile opens the window its menu entry opens.
    nav->groups->setCurrentRow(1);
    QTest::mouseClick(tile("frmGoodsInfo"), Qt::LeftButton);
    QTRY_VERIFY(subWindow(main, "frmGoodsInfo"));
    // The workbench holds the menus as a tree; a leaf runs its entry.
    QVERIFY(nav->workbench->topLevelItemCount() == 1
            && nav->workbench->topLevelItem(0)->childCount() > 5);
    nav->setCollapsed(true);
    QCOMPARE(nav->groups->item(1)->text(), QString());
    nav->setCollapsed(false);
    QCOMPARE(nav->groups->item(1)->text(), QString("Basic Data"));
    main.mdiArea()->closeAllSubWindows();
    QTRY_VERIFY(main.mdiArea()->subWindowList().isEmpty());
}

void TestHome::desktopCountsAndFigures()
{
    bill("CKXSCheck", "S1", 1, 100, false);
    bill("CKXSCheck", "S2", 1, 50, false);
    bill("CKXSCheck", "S3", 2, 30, true);
    bill("JHOrder", "P1", 3, 70, false);
    bill("CKXSCheck", "S-old", 40, 999, false); // outside the range
    bill("CKXSCheck", "S-ret", 2, 20, true);
    book().exec("UPDATE CKXSCheck SET InOutTypeNo=2 WHERE OrderNo='S-ret'"); // a return
    bill("CKXSCheck", "S-late", 0, 15, true);
    book().exec("UPDATE CKXSCheck SET OrderDate=:d WHERE OrderNo='S-late'",
                {{"d", QDateTime(m_today, QTime(23, 59))}});
    TfrmMainDock dock(book(), m_session);
    dock.show();
    QTRY_VERIFY(!dock.isLoading());
    QStringList shown;
    for (int i = 0; i < dock.pending->count(); ++i)
        shown << dock.pending->item(i)->text();
    QCOMPARE(shown, (QStringList {"Sales Bill(2)", "Purchase Order(1)"}));
    // The chart: what the audited deliveries of each day of the range came to, as the figures
    // count them, each on its own day.
    QCOMPARE(dock.dailySales().size(), 16);
    QCOMPARE(dock.dailySales().value(m_today.addDays(-1)), 0.0);
    QCOMPARE(dock.dailySales().value(m_today.addDays(-2)), 30.0);
    QCOMPARE(dock.dailySales().value(m_today), 15.0);
    QChart *chart = dock.chart->chart();
    auto *line = qobject_cast<QLineSeries *>(chart->series().value(0));
    QVERIFY(line);
    const QList<QPointF> points = line->points();
    QCOMPARE(points.size(), 16);
    QCOMPARE(points[13].x(),
             double(QDateTime(m_today.addDays(-2), QTime(0, 0)).toMSecsSinceEpoch()));
    QCOMPARE(points[13].y(), 30.0);
    auto *days = qobject_cast<QDateTimeAxis *>(chart->axes(Qt::Horizontal).value(0));
    QVERIFY(days);
    QCOMPARE(days->min(), QDateTime(m_today.addDays(-15), QTime(0, 0)));
    QCOMPARE(days->max(), QDateTime(m_today, QTime(0, 0)));
    // Every tick on a whole day: 15 days between the ends, in 5 steps of 3.
    QCOMPARE(days->tickCount(), 6);
    auto *amounts = qobject_cast<QValueAxis *>(chart->axes(Qt::Vertical).value(0));
    QVERIFY(amounts && amounts->max() >= 30);
    // With no sales at all the amounts still read as distinct figures.
    dock.chartFrom->setDate(m_today.addDays(-400));
    dock.chartTo->setDate(m_today.addDays(-390));
    dock.searchChart();
    QTRY_VERIFY(!dock.isLoading());
    amounts = qobject_cast<QValueAxis *>(dock.chart->chart()->axes(Qt::Vertical).value(0));
    QVERIFY(amounts);
    const double step = (amounts->max() - amounts->min()) / (amounts->tickCount() - 1);
    QVERIFY(step >= 1 || amounts->labelFormat() == "%.2f");
    QVERIFY(amounts->max() > 0);
    // The figures count audited bills only.
    QVERIFY(!dock.figuresPanel->isHidden());
    QStringList figures;
    for (int i = 0; i < dock.figures->count(); ++i)
        figures << dock.figures->item(i)->text();
    QVERIFY2(figures.contains("Sales background Total Amount 45.00"),
             qPrintable(figures.join('|')));
    // A kind opens the bill report on exactly its pending bills.
    QWidget *report = nullptr;
    SetWindowOpener([&report](const QString &module, const WindowArgs &args, bool) {
        report = FindWindowFactory(module)(nullptr, args);
        report->show();
        return report;
    });
    QTest::mouseClick(dock.pending->viewport(), Qt::LeftButton, {},
                      dock.pending->visualItemRect(dock.pending->item(0)).center());
    SetWindowOpener({});
    QVERIFY(report && report->objectName() == "frmQryAllOrderMsg");
    auto *query = qobject_cast<TfrmRootReport *>(report);
    QVERIFY(query);
    QTRY_COMPARE(query->rows().rowCount(), 2);
    delete report;
}

void TestHome::desktopFollowsTheTakingsRights()
{
    book().exec("INSERT INTO JBUser(UserNo, UserCode, UserName) VALUES('002', 'clerk', 'Clerk')");
    Session clerk = m_session;
    clerk.UserNo = "002";
    clerk.UserCode = "clerk";
    clerk.UserName = "Clerk";
    TfrmMainDock dock(book(), clerk);
    dock.show();
    QVERIFY(dock.figuresPanel->isHidden());
    QVERIFY(dock.chartPanel->isHidden());
    QTRY_VERIFY(!dock.isLoading());
    QCOMPARE(dock.figures->count(), 0);
    // Without the desktop's own right the window is refused, reads nothing and closes.
    FormContext::current() = {&m_dmfm, &clerk};
    QPointer<TfrmMainDock> refused = new TfrmMainDock(book(), clerk);
    QStringList said;
    refused->messages.show = [&said](const QString &, const QString &text) {
        said << text;
    };
    refused->setAttribute(Qt::WA_DeleteOnClose);
    refused->show();
    QVERIFY(!refused->isLoading());
    QTRY_VERIFY(refused.isNull());
    QCOMPARE(said, QStringList {"You are not authorized to use this function!"});
}

void TestHome::desktopStaysResponsiveWhileLoading()
{
    book().runCommand([this](Connection &c) {
        for (int i = 0; i < 1500; ++i)
            c.exec(
                "INSERT INTO CKXSCheck(OrderNo, OrderDate, Amount, CheckFlag) VALUES(:n, :d, 2, 1)",
                {{"n", QString("R%1").arg(i)},
                 {"d", QDateTime(m_today.addDays(-(i % 10)), QTime(9, 0))}});
    });
    TfrmMainDock dock(book(), m_session);
    dock.setBatchSize(20);
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(1);
    dock.show(); // the panels start loading once the window's right is checked
    QVERIFY(dock.isLoading());
    QTRY_VERIFY(!dock.isLoading());
    QVERIFY2(ticks > 0, "the window's thread waited for the rows");
    QCOMPARE(dock.dailySales().value(m_today), 300.0);
    QVERIFY(!dock.hasFocus() && !dock.pending->hasFocus());
}

QTEST_MAIN(TestHome)
#include "tst_home.moc"
