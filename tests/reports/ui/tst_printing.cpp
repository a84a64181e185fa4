/*
 * Drives printing from a list window, the template manager window and the report designer against
 * a SQLite demo book. initTestCase connects DMFM to the registry, creates the demo book and
 * connects it as PADOConnetion1. It also adds clerk '002' without rights, points FormContext at
 * this object's DMFM and session, and replaces CurrentPrintOutput so that each prepared report and
 * its preview flag lands in m_printed. init resets the session to operator '001' and clears what
 * was recorded, and manager() builds a TfrmReportDesign whose message and question hooks feed
 * m_messages instead of opening dialogs. The book is not emptied between tests, so each test that
 * adds templates uses its own module number.
 */
#include "core/dmfm.h"
#include "core/session.h"
#include "forms/TfrmRoot.h"
#include "forms/formcontext.h"
#include "forms/printing.h"
#include "platform/dataset.h"
#include "reports/reportstore.h"
#include "reports/ui/TfrmReportDesign.h"
#include "reports/ui/reportdesigner.h"
#include "reports/ui/reportwindows.h"
#include "shell/accountbook.h"
#include "support/testenv.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

using namespace vorta;
using namespace vorta::test;

namespace {

// A list window that prints its rows.
class PrintingList : public TfrmRootMDI
{
public:
    explicit PrintingList(const QString &moduleNo)
        : TfrmRootMDI(moduleNo)
    {
        // addRow fills only columns 0 and 1, UserNo and UserName; the other fields stay empty.
        rows.setFields({{"UserNo"},
                        {"UserName"},
                        {"StopFlag", {}, FieldType::Integer},
                        {"SystemFlag", {}, FieldType::Integer},
                        {"UserCode"}});
    }
    // On an empty dataset, printing is refused with a hint that reaches messages.show and so lands
    // in m_messages.
    bool CanPrint() override
    {
        if (rows.rowCount() > 0)
            return true;
        messages.hint("No data can be print!");
        return false;
    }
    reports::ReportData PrintData() override
    {
        reports::ReportData d;
        // Only a pointer to rows is handed over, so the dataset must outlive the print; as a
        // member, it lives as long as the window.
        d.master = &rows;
        return d;
    }
    void addRow(const QString &no, const QString &name)
    {
        rows.append();
        rows.setValue(rows.currentRow(), 0, no);
        rows.setValue(rows.currentRow(), 1, name);
        rows.post();
    }
    DataSet rows;
};

QStringList entryNames(QMenu *menu)
{
    QStringList names;
    for (QAction *a : menu->actions())
        names << (a->isSeparator() ? QString("-") : a->objectName());
    return names;
}

} // namespace

// Print menus, printing through templates, the template manager and the designer.
class TestPrinting : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void menuAndPrinting();
    void managerNeedsTheRight();
    void addDesignAndSave();
    void exportImportByteForByte();
    void designerUndoAndKeys();

private:
    void designerSteps();
    TfrmReportDesign *manager(const QString &module, const reports::ReportData &data = {});

    TestEnv m_env;
    ServerProfile m_profile;
    DMFM m_dmfm;
    Session m_session;
    QStringList m_messages;
    QList<std::pair<bool, reports::PreparedReport>> m_printed;
    std::unique_ptr<TfrmReportDesign> m_manager;
    QTemporaryDir m_dir;
};

void TestPrinting::initTestCase()
{
    // Unlike the other tests, this one runs only on the SQLite backend.
    m_profile = m_env.profile("sqlite");
    QVERIFY(m_dmfm.connect(m_profile, "MSDB"));
    QVERIFY(CreateDemoAccount(m_dmfm.registry(), nullptr, "admin pw"));
    // "Quob9" is the database name of the demo book, and this connection is the book that every
    // window here uses.
    QVERIFY(ConnectServer(m_dmfm.PADOConnetion1(), m_profile, "Quob9"));
    m_dmfm.PADOConnetion1().exec(
        "INSERT INTO JBUser(UserNo, UserCode, UserName) VALUES('002', 'clerk', 'Clerk')");
    // The global context holds pointers to m_dmfm and m_session, so these members must stay in
    // place for the whole run.
    FormContext::current() = {&m_dmfm, &m_session};
    RegisterReportsWindows();
    CurrentPrintOutput() = [this](QWidget *, const reports::PreparedReport &r, bool preview) {
        m_printed << std::pair {preview, r};
    };
}

void TestPrinting::init()
{
    // The session is assigned in place, so the pointer held by FormContext keeps pointing at the
    // current session.
    m_session = Session();
    m_session.UserNo = "001";
    m_session.UserName = "Administrator";
    m_messages.clear();
    m_printed.clear();
}

void TestPrinting::cleanup()
{
    m_manager.reset();
}

TfrmReportDesign *TestPrinting::manager(const QString &module, const reports::ReportData &data)
{
    // Each call replaces the previous window, so at most one manager exists and earlier pointers
    // to it must not be used.
    m_manager
        = std::make_unique<TfrmReportDesign>(m_dmfm.PADOConnetion1(), m_session, module, data);
    m_manager->messages.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    // Any confirmation question is answered yes.
    m_manager->messages.ask = [](const QString &) {
        return true;
    };
    return m_manager.get();
}

void TestPrinting::menuAndPrinting()
{
    PrintingList empty("frmNothingToPrint");
    empty.messages.show = [this](const QString &, const QString &text) {
        m_messages << text;
    };
    empty.BuildPrintMenu();
    // A module without templates has only the separator and the designer entry.
    QCOMPARE(entryNames(empty.printMenu()), QStringList({"-", "Designer"}));
    QCOMPARE(empty.printMenu()->actions().last()->text(), QString("Design Report..."));
    empty.printMenu()->actions().last()->trigger();
    QCOMPARE(m_messages, QStringList {"No data can be print!"});

    PrintingList list("frmUserInfo"); // has a shipped template
    list.addRow("001", "Administrator");
    list.addRow("002", "Clerk");
    list.BuildPrintMenu();
    const QList<TemplateRow> rows = ListTemplates(m_dmfm.PADOConnetion1(), "frmUserInfo");
    // Each template entry is named "Pm" followed by its reportNo and comes before the separator.
    QCOMPARE(entryNames(list.printMenu()),
             QStringList({QString("Pm%1").arg(rows[0].reportNo), "-", "Designer"}));
    for (bool preview : {true, false}) {
        // PrintPrivew in the session decides between the preview and the printer, and the recorded
        // flag must follow it.
        m_session.PrintPrivew = preview;
        list.printMenu()->actions().first()->trigger();
        QCOMPARE(m_printed.size(), 1);
        QCOMPARE(m_printed[0].first, preview); // the preview, or straight to the printer
        const reports::PreparedReport &r = m_printed[0].second;
        QCOMPARE(r.title, rows[0].reportName);
        QStringList texts;
        for (const reports::PreparedItem &item : r.pages[0].items)
            texts << item.object.text;
        QVERIFY(texts.contains("Clerk"));
        // The variable is filled from the session's UserName.
        QVERIFY(texts.contains("操作员: Administrator")); // the variable, without quotes
        m_printed.clear();
    }
}

void TestPrinting::managerNeedsTheRight()
{
    m_session.UserNo = "002";
    m_session.UserName = "Clerk";
    TfrmReportDesign *m = manager("frmUserInfo");
    QVERIFY(!m->canDesign());
    // Without the design right, Add and Import are disabled while Export stays enabled.
    QVERIFY(!m->findChild<QPushButton *>("Add")->isEnabled());
    QVERIFY(!m->findChild<QPushButton *>("Import")->isEnabled());
    QVERIFY(m->findChild<QPushButton *>("Export")->isEnabled());
    // Calling add directly still checks the right, shows the refusal and stores no row.
    m->add();
    QCOMPARE(m_messages, QStringList {"You are not authorized to use this function!"});
    QCOMPARE(ListTemplates(m_dmfm.PADOConnetion1(), "frmUserInfo").size(), 1);
}

void TestPrinting::addDesignAndSave()
{
    TfrmReportDesign *m = manager("frmAddTest");
    // A name of spaces is refused before anything is stored.
    m->askName = [](const QString &, const QString &) {
        return QString("  ");
    };
    m->add();
    QCOMPARE(m_messages, QStringList {"The name can not be empty!"});
    m->askName = [](const QString &, const QString &) {
        return QString("Sales slip");
    };
    m->chooseModel = [] {
        // A model number of 0 means no model, so the new template starts blank.
        return 0;
    }; // no model: a blank template of its own
    m->runDesigner = [](ReportDesigner &d) {
        d.addObject(reports::ObjectType::Text, reports::BandType::DetailData, "[UserName]");
        // saveTemplate writes the designed bytes back to the book, and the check below reads them
        // from there.
        QVERIFY(d.saveTemplate());
    };
    m->add();
    const QList<TemplateRow> rows = ListTemplates(m_dmfm.PADOConnetion1(), "frmAddTest");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].reportName, QString("Sales slip"));
    const reports::ReportTemplate saved
        = reports::ParseTemplate(LoadTemplate(m_dmfm.PADOConnetion1(), rows[0].reportNo));
    QCOMPARE(saved.band(reports::BandType::DetailData)->objects.last().text, QString("[UserName]"));
    // The manager's table is refreshed with the new row.
    QCOMPARE(m->table()->rowCount(), 1);

    // A second one modelled on the first starts with its objects.
    m->askName = [](const QString &, const QString &) {
        return QString("Copy");
    };
    // rows is captured by reference and stays alive until this function ends.
    m->chooseModel = [&rows] {
        return rows[0].reportNo;
    };
    // This designer does not save, yet the count reaches 2, so add stores the copy itself from the
    // model.
    m->runDesigner = [](ReportDesigner &d) {
        QCOMPARE(d.report().band(reports::BandType::DetailData)->objects.last().text,
                 QString("[UserName]"));
    };
    m->add();
    QCOMPARE(ListTemplates(m_dmfm.PADOConnetion1(), "frmAddTest").size(), 2);

    // Shipped templates can be modified but not renamed or deleted.
    TfrmReportDesign *shipped = manager("frmUserInfo");
    shipped->selectRow(0);
    shipped->rename();
    shipped->remove();
    // mid(1) skips the earlier "The name can not be empty!" message.
    QCOMPARE(m_messages.mid(1),
             QStringList({"System administrator's data can not be rename! ",
                          "System administrator's data can not be deleted! "}));
}

void TestPrinting::exportImportByteForByte()
{
    Connection &book = m_dmfm.PADOConnetion1();
    QByteArray bytes = reports::SerializeTemplate(reports::BlankTemplate("交货单"));
    // CRLF line ends check that neither export nor import normalises the bytes.
    bytes.replace("\n", "\r\n"); // a file as another editor saved it
    AddTemplate(book, "frmExportTest", "交货单", bytes);
    TfrmReportDesign *m = manager("frmExportTest");
    m->selectRow(0);
    const QString chosen = m_dir.filePath("out");
    // Saving returns the chosen path without a suffix; opening returns nothing.
    m->chooseFile = [chosen](bool save, const QString &) {
        return save ? chosen : QString();
    };
    m->exportTemplate();
    QCOMPARE(m_messages, QStringList {"Export succeed!"});
    // Export added ".frf", as TemplateExportPath does.
    QFile exported(chosen + ".frf");
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QCOMPARE(exported.readAll(), bytes);

    // With a doubled suffix, import strips only one, so the new row is named "again.frf".
    QVERIFY(QFile::copy(chosen + ".frf", m_dir.filePath("again.frf.frf")));
    m->chooseFile = [this](bool, const QString &) {
        return m_dir.filePath("again.frf.frf");
    };
    m->importTemplate();
    const QList<TemplateRow> rows = ListTemplates(book, "frmExportTest");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].reportName, QString("again.frf"));
    QCOMPARE(LoadTemplate(book, rows[1].reportNo), bytes);

    QFile junk(m_dir.filePath("junk.frf"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // The file has the right suffix but not this system's format, so import refuses it and adds no
    // row.
    junk.write("FRF\x01 not ours");
    junk.close();
    m->chooseFile = [this](bool, const QString &) {
        return m_dir.filePath("junk.frf");
    };
    m->importTemplate();
    QVERIFY(m_messages.last().contains("is not a print template of this system"));
    QCOMPARE(ListTemplates(book, "frmExportTest").size(), 2);
}

void TestPrinting::designerUndoAndKeys()
{
    // Any std::exception from the steps becomes a test failure carrying its message.
    try {
        designerSteps();
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
}

void TestPrinting::designerSteps()
{
    // The designer starts from a blank template without data.
    ReportDesigner d(reports::BlankTemplate("T"), {}, "T");
    // Adding to the Summary band creates that band if the template lacks it.
    d.addObject(reports::ObjectType::Barcode, reports::BandType::Summary, "[OrderNo]");
    QVERIFY(d.report().band(reports::BandType::Summary)); // the band came with it
    const QRectF placed = d.report().band(reports::BandType::Summary)->objects[0].rect;
    // With the new object selected, Right moves it 0.5 to the right, and Shift+Down makes it 0.5
    // taller.
    QTest::keyClick(&d, Qt::Key_Right);
    QTest::keyClick(&d, Qt::Key_Down, Qt::ShiftModifier); // taller
    QRectF now = d.report().band(reports::BandType::Summary)->objects[0].rect;
    QCOMPARE(now.x(), placed.x() + 0.5);
    QCOMPARE(now.height(), placed.height() + 0.5);
    // Two undos revert both key steps back to placed; one redo reapplies only the move.
    d.undoStack()->undo();
    d.undoStack()->undo();
    QCOMPARE(d.report().band(reports::BandType::Summary)->objects[0].rect, placed);
    d.undoStack()->redo();
    QCOMPARE(d.report().band(reports::BandType::Summary)->objects[0].rect.x(), placed.x() + 0.5);
    // The trailing space is kept, and undoing the delete restores the text exactly.
    d.setSelectedText("[OrderNo] ");
    d.deleteSelected();
    QVERIFY(d.report().band(reports::BandType::Summary)->objects.isEmpty());
    d.undoStack()->undo();
    QCOMPARE(d.report().band(reports::BandType::Summary)->objects[0].text, QString("[OrderNo] "));
    d.setBandHeight(reports::BandType::Summary, 25);
    QCOMPARE(d.report().band(reports::BandType::Summary)->height, 25.0);
}

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
